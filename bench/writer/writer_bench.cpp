// One polygon object of 1,000,000 points and 1,000,000 quads written through the stand-in host's
// real BaseFile, per generation: the exporter's writer against snprintf, std::to_chars and the
// I/O floor (the same bytes pre-formatted, handed over line by line).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "probe_writers.h"
#include "quorhost/host.h"
#include "quorhost/values.h"

namespace {

constexpr int kPoints = 1000000;

struct Generation {
  quorhost::Generation generation;
  const char* probe;
};

const Generation kGenerations[] = {{quorhost::Generation::R12, QUOR_PROBE_R12},
                                   {quorhost::Generation::R11_5, QUOR_PROBE_R11_5}};

quorhost::Scene BigScene() {
  quorhost::Scene scene;
  quorhost::SceneObject o;
  o.kind = quorhost::ObjectKind::Polygon;
  o.matrix.t = {12.5, -3.25, 100};
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> coordinate(-500, 500);
  o.points.resize(kPoints);
  for (auto& p : o.points) p = {coordinate(random), coordinate(random), coordinate(random)};
  o.polygons.resize(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    o.polygons[i] = {i, (i + 1) % kPoints, (i + 2) % kPoints, (i + 3) % kPoints};
  }
  scene.objects.push_back(std::move(o));
  return scene;
}

// Host, probe library and document for one generation, made once.
struct Fixture {
  explicit Fixture(const Generation& g) {
    host = std::make_unique<quorhost::Host>(quorhost::HostOptions{g.generation});
    probe = std::make_unique<quorbench::ProbeWriters>(g.probe, *host);
    doc = host->BuildDocument(BigScene());
    path = (std::filesystem::temp_directory_path() / "quor_writer_bench.obj").string();
  }
  ~Fixture() {
    host->FreeDocument(doc);
    probe.reset();
    host.reset();
  }
  std::unique_ptr<quorhost::Host> host;
  std::unique_ptr<quorbench::ProbeWriters> probe;
  quorhost::Document* doc = nullptr;
  std::string path;
};

// One host session exists at a time: switching generations replaces the fixture.
Fixture& For(int generation) {
  static std::unique_ptr<Fixture> fixture;
  static int current = -1;
  if (current != generation) {
    fixture.reset();
    fixture = std::make_unique<Fixture>(kGenerations[generation]);
    current = generation;
  }
  return *fixture;
}

void Report(benchmark::State& state, const std::string& path) {
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);  // vertex lines
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

// An export writes every frame to a file of its own, so each iteration starts without the last
// one's file. Truncating that 63 MB file instead would make ext4 write it out inside open() (the
// delayed blocks of a file truncated to zero are flushed first): a wait of 35 to 80 ms that no
// export pays, the same for every writer, outside the work being compared.
void RemovePreviousFile(benchmark::State& state, const std::string& path) {
  state.PauseTiming();
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  state.ResumeTiming();
}

// mode 0: the exporter; 1: snprintf; 2: std::to_chars.
void BM_Write(benchmark::State& state) {
  Fixture& f = For(int(state.range(0)));
  quorhost::PluginFilename name(f.path);
  for (auto _ : state) {
    RemovePreviousFile(state, f.path);
    if (f.probe->write(f.doc, name.get(), int(state.range(1))) != 0)
      state.SkipWithError("write failed");
  }
  Report(state, f.path);
}

void BM_IoFloor(benchmark::State& state) {
  Fixture& f = For(int(state.range(0)));
  quorhost::PluginFilename name(f.path);
  f.probe->write(f.doc, name.get(), 0);  // the exporter's bytes, split into lines
  std::FILE* in = std::fopen(f.path.c_str(), "rb");
  std::string text(std::filesystem::file_size(f.path), '\0');
  if (!in || std::fread(text.data(), 1, text.size(), in) != text.size()) std::abort();
  std::fclose(in);
  std::vector<int64_t> offsets{0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') offsets.push_back(int64_t(i + 1));
  }
  for (auto _ : state) {
    RemovePreviousFile(state, f.path);
    if (f.probe->write_lines(name.get(), text.data(), offsets.data(),
                             int64_t(offsets.size() - 1)) != 0) {
      state.SkipWithError("write failed");
    }
  }
  Report(state, f.path);
}

void Arguments(benchmark::internal::Benchmark* b) {
  for (int g = 0; g < 2; ++g) {
    for (int mode = 0; mode < 3; ++mode) b->Args({g, mode});
  }
  b->ArgNames({"gen11_5", "mode"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Write)->Apply(Arguments);
BENCHMARK(BM_IoFloor)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("gen11_5")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
