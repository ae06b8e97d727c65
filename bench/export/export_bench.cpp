// A whole export as objseq runs it, against the limits it should approach: the grid scene (a plane
// of 999 x 999 segments, 1,000,000 points and 998,001 quads, under an animated null) exported
// through the real R12 plug-in by objseq's export flow, into the temporary folder and into a null
// sink (the same host calls, the bytes discarded); the plug-in's writer alone on the polygonized
// frame, the snprintf and std::to_chars reference writers, the I/O floor (the frame's bytes to a
// new file in the same folder, 1 MiB per write), a small scene of 10,000 frames, and the peak
// resident memory of an export of 1 and of 50 frames. After the runs it prints the marginal frame
// (20 frames minus 1 frame, divided by 19) and the ratios the export is held to, from the medians
// of this one run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export_run.h"
#include "quorhost/host.h"
#include "quorhost/scene_animation.h"
#include "quorhost/scene_generators.h"
#include "quorhost/values.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGridSegments = 999;
constexpr int kFramesLong = 20;
constexpr int kSmallFrames = 10000;
constexpr const char* kRssChildFlag = "--peak-rss-child";

// The grid scene of `frames` frames (0 to frames - 1 at 30 fps): a null turning and moving, with
// the plane below it. `as_polygon` makes the plane a polygon object holding its mesh (what the
// polygonized copy holds) instead of a generator.
quorhost::Scene GridScene(int frames, bool as_polygon = false) {
  quorhost::Scene scene;
  scene.fps = 30;
  scene.min_time = {0, 30};
  scene.max_time = {double(frames - 1), 30};
  quorhost::SceneObject rig;
  rig.name = "Rig";
  rig.kind = quorhost::ObjectKind::Null;
  quorhost::KeyedAnimation animation;
  animation.fps = 30;
  animation.keys.push_back({0, quorhost::Vec3{0, 0, 0}, quorhost::Vec3{0, 0, 0}, std::nullopt});
  animation.keys.push_back(
      {49, quorhost::Vec3{120.5, -40.25, 300}, quorhost::Vec3{15, 60, -5}, std::nullopt});
  rig.animator = quorhost::MakeKeyedAnimator(animation);
  scene.objects.push_back(std::move(rig));
  quorhost::SceneObject plane;
  plane.name = "Grid";
  plane.kind = quorhost::ObjectKind::Plane;
  plane.parent = 0;
  plane.width = 1000;
  plane.height = 1000;
  plane.width_segments = kGridSegments;
  plane.height_segments = kGridSegments;
  if (as_polygon) {
    quorhost::Mesh mesh = quorhost::BuildGeneratorMesh(plane);
    plane.kind = quorhost::ObjectKind::Polygon;
    plane.points = std::move(mesh.points);
    plane.polygons = std::move(mesh.polygons);
  }
  scene.objects.push_back(std::move(plane));
  return scene;
}

// The keyed cube of examples/keyed_cube.json (8 points, 6 quads) over `frames` frames.
quorhost::Scene SmallScene(int frames) {
  quorhost::Scene scene;
  scene.fps = 25;
  scene.min_time = {0, 25};
  scene.max_time = {double(frames - 1), 25};
  quorhost::SceneObject cube;
  cube.name = "Cube";
  cube.kind = quorhost::ObjectKind::Cube;
  cube.size = {100, 50, 20};
  quorhost::KeyedAnimation animation;
  animation.fps = 25;
  animation.keys.push_back({0, quorhost::Vec3{0, 0, 0}, quorhost::Vec3{0, 0, 0}, std::nullopt});
  animation.keys.push_back({25, quorhost::Vec3{100, 0, 0}, quorhost::Vec3{0, 90, 0}, std::nullopt});
  animation.keys.push_back(
      {50, quorhost::Vec3{100, 100, 0}, std::nullopt, quorhost::Vec3{2, 2, 2}});
  cube.animator = quorhost::MakeKeyedAnimator(animation);
  scene.objects.push_back(std::move(cube));
  return scene;
}

fs::path Folder() {
  fs::path folder = fs::temp_directory_path() / "quor_export_bench";
  fs::create_directories(folder);
  return folder;
}

void EmptyFolder(const fs::path& folder) {
  std::error_code ignored;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ignored))
    fs::remove(e.path(), ignored);
}

// objseq's plug-in session; `discard` makes the host's files a null sink.
std::unique_ptr<objseq::PluginSession> OpenSession(bool discard) {
  objseq::PluginChoice choice;
  choice.generation = quorhost::Generation::R12;
  choice.generation_given = true;
  choice.plugin_path = QUOR_PLUGIN_R12;
  choice.discard_file_bytes = discard;
  std::string error;
  std::unique_ptr<objseq::PluginSession> session = objseq::PluginSession::Open(choice, error);
  if (!session || !session->Ready(error)) {
    std::fprintf(stderr, "cannot open the plug-in session: %s\n", error.c_str());
    std::exit(1);
  }
  return session;
}

bool Export(objseq::PluginSession& session, const quorhost::Scene& scene, const fs::path& target) {
  objseq::ProgressDisplay progress(stderr, false);
  objseq::ExportReport report =
      objseq::RunExport(session, scene, "bench", target.string(), progress);
  return report.exit_code == objseq::kExitOk;
}

// The probe library (the exporter's writer and the two reference writers) bound to a host of its
// own, with the polygonized grid frame as a document.
struct WriterFixture {
  WriterFixture() {
    host = std::make_unique<quorhost::Host>(quorhost::HostOptions{quorhost::Generation::R12});
    handle = dlopen(QUOR_PROBE_R12, RTLD_NOW | RTLD_LOCAL);
    if (!handle) std::abort();
    reinterpret_cast<void (*)(void*)>(dlsym(handle, "quor_probe_bind"))(host->root_table());
    write = reinterpret_cast<int32_t (*)(void*, const void*, int)>(
        dlsym(handle, "quor_probe_bench_write"));
    // The polygonized frame: the plane's mesh as one top-level polygon object at the null's
    // pose (the reference writers write top-level polygon objects alone).
    quorhost::Scene scene = GridScene(1, true);
    quorhost::SceneObject grid = std::move(scene.objects[1]);
    grid.parent = -1;
    grid.matrix = quorhost::ComposeMatrix({120.5, -40.25, 300}, {15, 60, -5}, {1, 1, 1});
    scene.objects.clear();
    scene.objects.push_back(std::move(grid));
    doc = host->BuildDocument(scene);
  }
  ~WriterFixture() {
    host->FreeDocument(doc);
    dlclose(handle);
    host.reset();
  }
  std::unique_ptr<quorhost::Host> host;
  void* handle = nullptr;
  int32_t (*write)(void*, const void*, int) = nullptr;
  quorhost::Document* doc = nullptr;
};

// One host session exists at a time: taking a fixture of one kind drops the other.
struct Fixtures {
  std::unique_ptr<objseq::PluginSession> session;
  bool discard = false;
  std::unique_ptr<WriterFixture> writer;
};

Fixtures& fixtures() {
  static Fixtures f;
  return f;
}

objseq::PluginSession& SessionFor(bool discard) {
  Fixtures& f = fixtures();
  f.writer.reset();
  if (!f.session || f.discard != discard) {
    f.session.reset();
    f.session = OpenSession(discard);
    f.discard = discard;
  }
  return *f.session;
}

WriterFixture& Writer() {
  Fixtures& f = fixtures();
  f.session.reset();
  if (!f.writer) f.writer = std::make_unique<WriterFixture>();
  return *f.writer;
}

// Each iteration starts with an empty folder, emptied outside the timed region: an export writes
// new files, and removing the last iteration's would otherwise be timed.
void ClearOutsideTiming(benchmark::State& state, const fs::path& folder) {
  state.PauseTiming();
  EmptyFolder(folder);
  state.ResumeTiming();
}

// Times exports of `scene` through objseq's flow into an emptied folder, `discard`: the null sink.
void TimeExports(benchmark::State& state, const quorhost::Scene& scene, bool discard) {
  objseq::PluginSession& session = SessionFor(discard);
  const fs::path folder = Folder();
  for (auto _ : state) {
    ClearOutsideTiming(state, folder);
    if (!Export(session, scene, folder / "scene.obj")) state.SkipWithError("export failed");
  }
  EmptyFolder(folder);
}

// sink 0: files in the temporary folder; 1: the null sink.
void BM_Export(benchmark::State& state) {
  const int frames = int(state.range(1));
  TimeExports(state, GridScene(frames), state.range(0) != 0);
  state.counters["frames"] = frames;
}

void BM_SmallScene(benchmark::State& state) { TimeExports(state, SmallScene(kSmallFrames), false); }

// mode 0: the exporter's writer; 1: snprintf; 2: std::to_chars.
void BM_Writer(benchmark::State& state) {
  WriterFixture& f = Writer();
  const fs::path folder = Folder();
  const fs::path path = folder / "writer.obj";
  quorhost::PluginFilename name(path.string());
  for (auto _ : state) {
    ClearOutsideTiming(state, folder);
    if (f.write(f.doc, name.get(), int(state.range(0))) != 0) state.SkipWithError("write failed");
  }
  EmptyFolder(folder);
}

// The frame's bytes, made once by the exporter's writer.
const std::string& FrameBytes() {
  static const std::string bytes = [] {
    WriterFixture& f = Writer();
    const fs::path path = Folder() / "frame.obj";
    quorhost::PluginFilename name(path.string());
    if (f.write(f.doc, name.get(), 0) != 0) std::abort();
    std::string text(fs::file_size(path), '\0');
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in || std::fread(text.data(), 1, text.size(), in) != text.size()) std::abort();
    std::fclose(in);
    fs::remove(path);
    return text;
  }();
  return bytes;
}

void BM_IoFloor(benchmark::State& state) {
  const std::string& bytes = FrameBytes();
  const fs::path folder = Folder();
  const std::string path = (folder / "floor.obj").string();
  constexpr size_t kChunk = 1 << 20;
  for (auto _ : state) {
    ClearOutsideTiming(state, folder);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) state.SkipWithError("open failed");
    for (size_t at = 0; fd >= 0 && at < bytes.size();) {
      ssize_t n = ::write(fd, bytes.data() + at, std::min(kChunk, bytes.size() - at));
      if (n <= 0) {
        state.SkipWithError("write failed");
        break;
      }
      at += size_t(n);
    }
    if (fd >= 0) ::close(fd);
  }
  EmptyFolder(folder);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The child's side of the peak memory measure: one export of the grid, then its own peak resident
// memory (VmHWM, KiB) on stdout. The child measures itself: a parent's rusage of a child counts
// the memory of the process it was forked from.
int RssChild(int frames) {
  const fs::path folder =
      fs::temp_directory_path() / ("quor_export_bench_rss_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  bool ok;
  {
    std::unique_ptr<objseq::PluginSession> session = OpenSession(false);
    ok = Export(*session, GridScene(frames), folder / "grid.obj");
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  std::FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  long peak = -1;
  while (status && std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1) break;
  }
  if (status) std::fclose(status);
  std::printf("%ld\n", ok ? peak : -1);
  return ok ? 0 : 1;
}

// Peak resident memory (KiB) of a fresh process that exports `frames` frames of the grid; -1 when
// it failed.
long PeakRssOfExport(int frames) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string command = "'" + self + "' " + kRssChildFlag + " " + std::to_string(frames);
  std::FILE* child = ::popen(command.c_str(), "r");
  long peak = -1;
  if (!child) return peak;
  if (std::fscanf(child, "%ld", &peak) != 1) peak = -1;
  if (::pclose(child) != 0) peak = -1;
  return peak;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The console output as usual, and each run's time per iteration kept by name for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // GetAdjustedRealTime is in the benchmark's unit: milliseconds here.
      std::string name = run.run_name.str();
      const std::string suffix = "/real_time";
      if (name.size() > suffix.size() && name.ends_with(suffix))
        name.resize(name.size() - suffix.size());
      times_[name].push_back(run.GetAdjustedRealTime());
      cpu_times_[name].push_back(run.GetAdjustedCPUTime());
    }
  }
  // The median in ms of the runs named `name` (wall clock, or the benchmark thread's CPU time);
  // 0 when there were none.
  double Ms(const std::string& name, bool cpu = false) const {
    const auto& times = cpu ? cpu_times_ : times_;
    auto it = times.find(name);
    return it == times.end() ? 0 : Median(it->second);
  }
  size_t Count(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second.size();
  }

 private:
  std::map<std::string, std::vector<double>> times_, cpu_times_;
};

void Line(const char* what, double ms, double cpu_ms) {
  std::printf("  %-44s %10.1f ms (%.1f ms)\n", what, ms, cpu_ms);
}

void Goal(const char* what, double value, const char* relation, double limit) {
  bool met = relation[0] == '<' ? value <= limit : value >= limit;
  std::printf("  %-44s %9.2fx (goal %s %.2fx) %s\n", what, value, relation, limit,
              met ? "met" : "NOT MET");
}

void PrintSummary(const SummaryReporter& r, long rss1, long rss50) {
  const std::string frames = "/frames:";
  auto marginal = [&](int sink, bool cpu) {
    std::string base = "BM_Export/sink:" + std::to_string(sink) + frames;
    double one = r.Ms(base + "1", cpu), many = r.Ms(base + std::to_string(kFramesLong), cpu);
    return (many - one) / (kFramesLong - 1);
  };
  const double objseq = marginal(0, false), sink = marginal(1, false);
  const double writer = r.Ms("BM_Writer/mode:0"), snprintf_ms = r.Ms("BM_Writer/mode:1");
  const double to_chars = r.Ms("BM_Writer/mode:2"), floor = r.Ms("BM_IoFloor");
  const double small = r.Ms("BM_SmallScene");
  std::printf(
      "\nSummary (medians of %zu repetitions, temporary folder %s; wall clock, and in\n"
      "brackets the CPU time of the thread that calls the plug-in):\n",
      r.Count("BM_Export/sink:0/frames:1"), fs::temp_directory_path().c_str());
  Line("objseq's marginal frame", objseq, marginal(0, true));
  Line("the same into a null sink", sink, marginal(1, true));
  Line("the plug-in's writer alone", writer, r.Ms("BM_Writer/mode:0", true));
  Line("snprintf reference writer", snprintf_ms, r.Ms("BM_Writer/mode:1", true));
  Line("std::to_chars reference writer", to_chars, r.Ms("BM_Writer/mode:2", true));
  Line("I/O floor (1 MiB writes)", floor, r.Ms("BM_IoFloor", true));
  Line("small scene, 10,000 frames", small, r.Ms("BM_SmallScene", true));
  std::printf("  %-44s %10.1f MiB\n", "peak resident memory, 1 frame", rss1 / 1024.0);
  std::printf("  %-44s %10.1f MiB\n", "peak resident memory, 50 frames", rss50 / 1024.0);
  if (objseq > 0 && sink > 0) {
    Goal("objseq / null sink", objseq / sink, "<=", 1.3);
    Goal("snprintf / objseq", snprintf_ms / objseq, ">=", 12);
    Goal("to_chars / objseq", to_chars / objseq, ">=", 4);
    Goal("objseq / I/O floor", objseq / floor, "<=", 3);
  }
  if (rss1 > 0 && rss50 > 0)
    Goal("peak memory, 50 frames / 1 frame", double(rss50) / rss1, "<=", 1.05);
  std::printf("  %-44s %s\n", "small scene under a second",
              small > 0 && small < 1000 ? "met" : "NOT MET");
}

void ExportArguments(benchmark::internal::Benchmark* b) {
  for (int sink = 0; sink < 2; ++sink) {
    b->Args({sink, 1});
    b->Args({sink, kFramesLong});
  }
  b->ArgNames({"sink", "frames"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Export)->Apply(ExportArguments);
BENCHMARK(BM_Writer)
    ->DenseRange(0, 2)
    ->ArgName("mode")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_IoFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallScene)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == kRssChildFlag) return RssChild(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fixtures() = Fixtures();
  const long rss1 = PeakRssOfExport(1), rss50 = PeakRssOfExport(50);
  PrintSummary(reporter, rss1, rss50);
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(fs::temp_directory_path() / "quor_export_bench", ignored);
  return 0;
}
