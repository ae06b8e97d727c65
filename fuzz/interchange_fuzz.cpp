// The interchange import as the importing child runs it: assimp reads the bytes as a file, our
// conversion turns its scene into the host's, the answer is encoded, and objseq's check must
// accept it and its animators evaluate. Crashes inside assimp are expected (that is why the child
// exists) and scripts/fuzz-smoke.sh tolerates them by the frame that faulted; a crash anywhere in
// our code, or an answer our own check refuses, is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "quorhost/scene_assimp.h"
#include "quorhost/scene_transfer.h"

namespace {

// assimp picks its reader by the suffix and the first bytes: give each input the suffix its
// content asks for, so that mutated samples stay with their reader.
const char* SuffixFor(std::string_view bytes) {
  if (bytes.substr(0, 4) == "glTF") return ".glb";
  if (bytes.substr(0, 18) == "Kaydara FBX Binary" || bytes.find("FBXHeaderExtension") != bytes.npos)
    return ".fbx";
  if (bytes.find("<COLLADA") != bytes.npos) return ".dae";
  return ".gltf";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string path =
      "/tmp/quor-fuzz-interchange-" + std::to_string(getpid()) + SuffixFor(bytes);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  if (!written) return 0;

  quorhost::ImportAnswer sent;
  sent.ok = quorhost::ImportSceneAssimp(path, {}, sent.scene, sent.error, &sent.warnings);
  std::remove(path.c_str());
  if (!sent.ok && sent.error.empty()) __builtin_trap();  // a failure always says why

  quorhost::ImportAnswer received;
  std::string problem;
  if (!quorhost::DecodeImportAnswer(quorhost::EncodeImportAnswer(sent), received, problem))
    __builtin_trap();  // our conversion made something our own check refuses
  if (!received.ok) return 0;
  const quorhost::Scene scene = quorhost::MakeRiggedAnimators(std::move(received.scene));
  const double last = scene.max_time.num / scene.max_time.den;
  for (double seconds : {0.0, last / 2, last}) {
    for (const auto& object : scene.objects) {
      quorhost::EvaluatedState state{object.matrix, object.points};
      if (object.animator) object.animator->Evaluate(seconds, state);
    }
  }
  return 0;
}
