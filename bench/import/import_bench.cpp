// What reading an interchange file in a child process costs objseq: the import in-process (as
// objseq did before), the import through the child (fork, assimp and the conversion in the
// child, the answer over the pipe, its check, the animators), and the answer's encoding and
// check alone. Files: the shipped samples, and a large skinned glTF made here (a grid of
// 512 x 512 points bound to a chain of 16 bones, 60 rotation keys each).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "interchange_import.h"
#include "quorhost/scene_assimp.h"
#include "quorhost/scene_rigged.h"
#include "quorhost/scene_transfer.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// 512 x 512 gives 262144 vertices, past what 16-bit indices can address, so the index accessor
// uses uint32_t.
constexpr int kGrid = 512, kBones = 16, kKeys = 60;

// Appends `values` to the binary chunk as one buffer view and accessor; returns its index.
template <typename T>
int AddAccessor(json& gltf, std::string& bin, const std::vector<T>& values, int component,
                const char* type, size_t count, json extra = json::object()) {
  while (bin.size() % 4) bin.push_back('\0');
  // The padding just above puts every view at a 4-byte boundary, which glTF needs for accessor
  // data of 4-byte components.
  const size_t offset = bin.size();
  bin.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
  gltf["bufferViews"].push_back(
      {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", values.size() * sizeof(T)}});
  // The new view is the last one pushed, so its index is size - 1.
  json accessor = {{"bufferView", gltf["bufferViews"].size() - 1},
                   {"componentType", component},
                   {"count", count},
                   {"type", type}};
  // The extra keys, such as min and max, are merged in; glTF requires them on POSITION and on
  // animation sampler inputs.
  accessor.update(extra);
  gltf["accessors"].push_back(accessor);
  return static_cast<int>(gltf["accessors"].size() - 1);
}

// A grid along Z, each row bound to the bone of its stretch, the bones bending about X.
std::string MakeLargeSkinnedGlb() {
  // Sixteen bones over a length of 16 give step = 1, so each bone covers one unit of Z.
  const float length = 16.0f, step = length / kBones;
  std::vector<float> positions;
  std::vector<uint16_t> joints;
  std::vector<float> weights;
  for (int row = 0; row < kGrid; ++row) {
    const float z = length * static_cast<float>(row) / (kGrid - 1);
    // The bone is the stretch the row falls in, clamped to the last bone because the last row has
    // z = 16 exactly. For example, row 100 gives z = 1600/511 ≈ 3.13, so bone 3.
    const auto bone = static_cast<uint16_t>(std::min(kBones - 1, static_cast<int>(z / step)));
    for (int column = 0; column < kGrid; ++column) {
      positions.insert(positions.end(), {static_cast<float>(column) / (kGrid - 1), 0.0f, z});
      // Each vertex hangs fully on one joint: the other three joint slots are 0 with weight 0.
      joints.insert(joints.end(), {bone, 0, 0, 0});
      weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
    }
  }
  std::vector<uint32_t> indices;
  for (uint32_t row = 0; row + 1 < kGrid; ++row) {
    for (uint32_t column = 0; column + 1 < kGrid; ++column) {
      // a is the corner at (row, column), b the one to its right, c the one below and d the
      // diagonal one. Each cell becomes the triangles a-b-d and a-d-c, which gives 511 * 511 * 2 =
      // 522242 triangles.
      const uint32_t a = row * kGrid + column, b = a + 1, c = a + kGrid, d = c + 1;
      indices.insert(indices.end(), {a, b, d, a, d, c});
    }
  }
  std::vector<float> inverse_binds;
  for (int j = 0; j < kBones; ++j) {
    // A column-major matrix that translates by -j * step in Z, the inverse of bone j's rest
    // position, since each bone sits one step above its parent.
    inverse_binds.insert(inverse_binds.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,
                                               -step * static_cast<float>(j), 1});
  }
  std::vector<float> times;
  // Keys at 24 per second: 60 keys span 0 to 59/24 ≈ 2.46 s.
  for (int k = 0; k < kKeys; ++k) times.push_back(static_cast<float>(k) / 24.0f);

  json gltf = {{"asset", {{"version", "2.0"}}},
               {"scene", 0},
               {"bufferViews", json::array()},
               {"accessors", json::array()}};
  std::string bin;
  const int position = AddAccessor(gltf, bin, positions, 5126, "VEC3", positions.size() / 3,
                                   {{"min", {0, 0, 0}}, {"max", {1, 0, length}}});
  const int joint = AddAccessor(gltf, bin, joints, 5123, "VEC4", joints.size() / 4);
  const int weight = AddAccessor(gltf, bin, weights, 5126, "VEC4", weights.size() / 4);
  const int index = AddAccessor(gltf, bin, indices, 5125, "SCALAR", indices.size());
  const int binds = AddAccessor(gltf, bin, inverse_binds, 5126, "MAT4", kBones);
  const int input = AddAccessor(gltf, bin, times, 5126, "SCALAR", times.size(),
                                {{"min", {times.front()}}, {"max", {times.back()}}});
  json nodes = json::array(), skin_joints = json::array(), samplers = json::array(),
       channels = json::array();
  // Node 0 is the skinned mesh, and bone j is node j + 1.
  nodes.push_back({{"name", "Grid"}, {"mesh", 0}, {"skin", 0}});
  for (int j = 0; j < kBones; ++j) {
    json node = {{"name", "Bone" + std::to_string(j)}};
    if (j > 0) node["translation"] = {0, 0, step};
    // The next bone's node index is j + 2 because bones start at node 1. The last bone has no
    // child, so the nodes form one chain.
    if (j + 1 < kBones) node["children"] = {j + 2};
    nodes.push_back(node);
    skin_joints.push_back(j + 1);
    std::vector<float> rotations;
    for (int k = 0; k < kKeys; ++k) {
      // The half angle of a rotation about X of 0.3 * sin(0.2k + 0.4j) rad, at most ±0.3 rad. The
      // 0.4j phase puts each bone out of step with its neighbour, and the quaternion is stored x,
      // y, z, w.
      const double half = 0.5 * 0.3 * std::sin(k * 0.2 + j * 0.4);
      rotations.insert(rotations.end(), {static_cast<float>(std::sin(half)), 0.0f, 0.0f,
                                         static_cast<float>(std::cos(half))});
    }
    const int output = AddAccessor(gltf, bin, rotations, 5126, "VEC4", kKeys);
    // All samplers share the single time accessor.
    samplers.push_back({{"input", input}, {"output", output}, {"interpolation", "LINEAR"}});
    // Channel j reads sampler j and drives the rotation of bone node j + 1.
    channels.push_back({{"sampler", j}, {"target", {{"node", j + 1}, {"path", "rotation"}}}});
  }
  while (bin.size() % 4) bin.push_back('\0');
  const json primitive = {
      {"attributes", {{"POSITION", position}, {"JOINTS_0", joint}, {"WEIGHTS_0", weight}}},
      {"indices", index}};
  // The scene roots are the mesh node and the root bone; the other bones hang below the root bone
  // through children.
  gltf["scenes"] = json::array({json{{"nodes", {0, 1}}}});
  gltf["nodes"] = nodes;
  gltf["meshes"] = json::array({json{{"name", "Grid"}, {"primitives", json::array({primitive})}}});
  gltf["skins"] = json::array({json{{"joints", skin_joints}, {"inverseBindMatrices", binds}}});
  gltf["animations"] =
      json::array({json{{"name", "Bend"}, {"samplers", samplers}, {"channels", channels}}});
  // A buffer with no uri refers to the GLB binary chunk.
  gltf["buffers"] = json::array({json{{"byteLength", bin.size()}}});
  std::string text = gltf.dump();
  while (text.size() % 4) text.push_back(' ');
  // Writes the four bytes of v as the host holds them in memory.
  auto u32 = [](std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  std::string glb;
  u32(glb, 0x46546C67);  // "glTF"
  u32(glb, 2);
  // The total length is the 12-byte header, the 8-byte JSON chunk header, the JSON, the 8-byte BIN
  // chunk header and the binary data.
  u32(glb, static_cast<uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
  u32(glb, static_cast<uint32_t>(text.size()));
  u32(glb, 0x4E4F534A);  // "JSON"
  glb += text;
  u32(glb, static_cast<uint32_t>(bin.size()));
  u32(glb, 0x004E4942);  // "BIN"
  glb += bin;
  const fs::path path = fs::temp_directory_path() / "quor_bench_large_skinned.glb";
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before its path is returned.
  std::ofstream(path, std::ios::binary) << glb;
  return path.string();
}

void InProcess(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    // A fresh scene on each pass makes every iteration a full import.
    quorhost::Scene scene;
    std::string error;
    if (!quorhost::LoadSceneAssimp(path, {}, scene, error, nullptr))
      state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(scene);
  }
}

// CPU seconds (user and system) of the children that have ended, so far.
double ChildrenCpuSeconds() {
  rusage usage{};
  // RUSAGE_CHILDREN counts only children that have ended and been waited for.
  getrusage(RUSAGE_CHILDREN, &usage);
  // Adds seconds and microseconds, e.g. 1 s and 250000 µs give 1.25.
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Also counts the child's CPU time (`child_cpu_ms` per import): on a busy machine the sum of the
// two CPU times says more than the wall time.
void InChild(benchmark::State& state, const std::string& path) {
  // Taken before the loop, so CPU time of children from earlier benchmarks is subtracted out.
  const double children_before = ChildrenCpuSeconds();
  for (auto _ : state) {
    quorhost::RiggedScene rigged;
    std::string error;
    std::vector<std::string> warnings;
    if (!objseq::ImportInterchange(path, {}, {}, rigged, error, warnings))
      state.SkipWithError(error.c_str());
    // Building the animators is inside the timed loop because it is the last step of the child
    // path.
    quorhost::Scene scene = quorhost::MakeRiggedAnimators(std::move(rigged));
    benchmark::DoNotOptimize(scene);
  }
  // The child CPU time is averaged per iteration, e.g. 2.4 s over 40 iterations gives 60 ms.
  state.counters["child_cpu_ms"] =
      1e3 * (ChildrenCpuSeconds() - children_before) / static_cast<double>(state.iterations());
}

// The answer alone: encoding in the child, the check and the copy out of it in objseq.
void Transfer(benchmark::State& state, const std::string& path) {
  quorhost::ImportAnswer answer;
  // The import runs once, untimed, so only encoding and decoding are measured.
  answer.ok = quorhost::ImportSceneAssimp(path, {}, answer.scene, answer.error, &answer.warnings);
  if (!answer.ok) state.SkipWithError(answer.error.c_str());
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string encoded = quorhost::EncodeImportAnswer(answer);
    quorhost::ImportAnswer received;
    std::string problem;
    if (!quorhost::DecodeImportAnswer(encoded, received, problem))
      state.SkipWithError(problem.c_str());
    // The answer is fixed, so every encoding has the same size and the last one stands for all.
    bytes = encoded.size();
    benchmark::DoNotOptimize(received);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
  // Iterations times encoded size lets the library report bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string samples = QUOR_TEST_SCENES;
  std::vector<std::pair<std::string, std::string>> files = {
      {"AnimatedTriangle", samples + "/AnimatedTriangle/AnimatedTriangle.gltf"},
      {"BoxAnimated", samples + "/BoxAnimated/BoxAnimated.gltf"},
      {"SimpleSkin", samples + "/SimpleSkin/SimpleSkin.gltf"},
      {"RiggedSimple", samples + "/RiggedSimple/RiggedSimple.gltf"},
      {"AnimatedMorphCube", samples + "/AnimatedMorphCube/AnimatedMorphCube.gltf"},
      {"Fox", samples + "/Fox/Fox.glb"},
      {"bevy_animations", samples + "/bevy_animations/animations.gltf"},
      {"box_nested_animation", samples + "/assimp_box_nested_animation/box_nested_animation.dae"},
      {"anims_full_rotations", samples + "/assimp_anims_full_rotations/"
                                         "anims_with_full_rotations_between_keys.DAE"},
      {"animation_with_skeleton",
       samples + "/assimp_animation_with_skeleton/animation_with_skeleton.fbx"},
      {"LargeSkinned", MakeLargeSkinnedGlb()},
  };
  // Each file gets three benchmarks whose names end in the file's label.
  for (const auto& [name, path] : files) {
    benchmark::RegisterBenchmark(("BM_ImportInProcess/" + name).c_str(), InProcess, path)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_ImportInChild/" + name).c_str(), InChild, path)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Transfer/" + name).c_str(), Transfer, path)
        ->Unit(benchmark::kMillisecond);
  }
  // Flags such as the benchmark filter are parsed here, after registration, so they apply to the
  // registered set.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
