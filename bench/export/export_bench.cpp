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
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export_run.h"
#include "probe_writers.h"
#include "quorhost/host.h"
#include "quorhost/scene_animation.h"
#include "quorhost/scene_generators.h"
#include "quorhost/scene_json.h"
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
  std::string error;
  if (!quorhost::LoadSceneJson(QUOR_EXAMPLES_DIR "/keyed_cube.json", scene, error)) {
    std::fprintf(stderr, "cannot load the small scene: %s\n", error.c_str());
    std::exit(1);
  }
  scene.max_time = {double(frames - 1), double(scene.fps)};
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
    probe = std::make_unique<quorbench::ProbeWriters>(QUOR_PROBE_R12, *host);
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
    probe.reset();
    host.reset();
  }
  std::unique_ptr<quorhost::Host> host;
  std::unique_ptr<quorbench::ProbeWriters> probe;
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
    if (f.probe->write(f.doc, name.get(), int(state.range(0))) != 0)
      state.SkipWithError("write failed");
  }
  EmptyFolder(folder);
}

// The frame's bytes, made once by the exporter's writer.
const std::string& FrameBytes() {
  static const std::string bytes = [] {
    WriterFixture& f = Writer();
    const fs::path path = Folder() / "frame.obj";
    quorhost::PluginFilename name(path.string());
    if (f.probe->write(f.doc, name.get(), 0) != 0) std::abort();
    std::string text(fs::file_size(path), '\0');
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in || std::fread(text.data(), 1, text.size(), in) != text.size()) std::abort();
    std::fclose(in);
    fs::remove(path);
    return text;
  }();
  return bytes;
}

// The I/O floor's work: `bytes` to a new file at `path`, 1 MiB per write. False when it failed.
bool WriteFloorFile(const std::string& path, const std::string& bytes) {
  constexpr size_t kChunk = 1 << 20;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t at = 0; ok && at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, std::min(kChunk, bytes.size() - at));
    ok = n > 0;
    at += ok ? size_t(n) : 0;
  }
  return ::close(fd) == 0 && ok;
}

void BM_IoFloor(benchmark::State& state) {
  const std::string& bytes = FrameBytes();
  const fs::path folder = Folder();
  const std::string path = (folder / "floor.obj").string();
  for (auto _ : state) {
    ClearOutsideTiming(state, folder);
    if (!WriteFloorFile(path, bytes)) state.SkipWithError("write failed");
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

// --- Paired rounds -------------------------------------------------------------------------------
// This machine's speed drifts by as much as a third over tens of seconds, while the repetitions of
// one benchmark follow each other within seconds: ratios of figures measured a minute apart say as
// much about the drift as about the code. The goals are therefore judged from rounds: a round
// times every figure once, within a few seconds, in alternating order, and each figure is the
// median of its rounds, which a stall of the machine in one round does not move.

// A round's marginal frame: (kRoundFrames frames - 1 frame) / (kRoundFrames - 1).
constexpr int kRoundFrames = 11;

template <class Work>
double TimedMs(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

struct Round {
  double objseq = 0, sink = 0, writer = 0, snprintf_ms = 0, to_chars = 0, floor = 0;
};

// The marginal frame of objseq's export, into files or into the null sink.
double MarginalFrameMs(bool discard) {
  objseq::PluginSession& session = SessionFor(discard);
  const fs::path folder = Folder();
  double ms[2];
  for (int i = 0; i < 2; ++i) {
    const quorhost::Scene scene = GridScene(i == 0 ? 1 : kRoundFrames);
    EmptyFolder(folder);
    ms[i] = TimedMs([&] {
      if (!Export(session, scene, folder / "scene.obj")) std::abort();
    });
  }
  EmptyFolder(folder);
  return (ms[1] - ms[0]) / (kRoundFrames - 1);
}

double WriterMs(int mode) {
  WriterFixture& f = Writer();
  const fs::path folder = Folder();
  EmptyFolder(folder);
  quorhost::PluginFilename name((folder / "writer.obj").string());
  const double ms = TimedMs([&] {
    if (f.probe->write(f.doc, name.get(), mode) != 0) std::abort();
  });
  EmptyFolder(folder);
  return ms;
}

double FloorMs() {
  const std::string& bytes = FrameBytes();
  const fs::path folder = Folder();
  EmptyFolder(folder);
  const double ms = TimedMs([&] {
    if (!WriteFloorFile((folder / "floor.obj").string(), bytes)) std::abort();
  });
  EmptyFolder(folder);
  return ms;
}

Round MeasureRound(bool reversed) {
  Round r;
  std::vector<std::function<void()>> steps = {
      [&] { r.objseq = MarginalFrameMs(false); },
      [&] { r.sink = MarginalFrameMs(true); },
      [&] { r.writer = WriterMs(0); },
      [&] { r.snprintf_ms = WriterMs(1); },
      [&] { r.to_chars = WriterMs(2); },
      [&] { r.floor = FloorMs(); },
  };
  if (reversed) std::reverse(steps.begin(), steps.end());
  for (const std::function<void()>& step : steps) step();
  return r;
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
  const bool met = relation[0] == '<' ? value <= limit : value >= limit;
  std::printf("  %-44s %9.2fx (goal %s %.2fx) %s\n", what, value, relation, limit,
              met ? "met" : "NOT MET");
}

void PrintSummary(const SummaryReporter& r, const std::vector<Round>& rounds, long rss1,
                  long rss50) {
  const std::string frames = "/frames:";
  auto marginal = [&](int sink, bool cpu) {
    std::string base = "BM_Export/sink:" + std::to_string(sink) + frames;
    double one = r.Ms(base + "1", cpu), many = r.Ms(base + std::to_string(kFramesLong), cpu);
    return (many - one) / (kFramesLong - 1);
  };
  const double small = r.Ms("BM_SmallScene");
  if (r.Count("BM_Export/sink:0/frames:1") > 0) {
    std::printf(
        "\nFigures (medians of %zu repetitions, temporary folder %s; wall clock, and in\n"
        "brackets the CPU time of the thread that calls the plug-in):\n",
        r.Count("BM_Export/sink:0/frames:1"), fs::temp_directory_path().c_str());
    Line("objseq's marginal frame", marginal(0, false), marginal(0, true));
    Line("the same into a null sink", marginal(1, false), marginal(1, true));
    Line("the plug-in's writer alone", r.Ms("BM_Writer/mode:0"), r.Ms("BM_Writer/mode:0", true));
    Line("snprintf reference writer", r.Ms("BM_Writer/mode:1"), r.Ms("BM_Writer/mode:1", true));
    Line("std::to_chars reference writer", r.Ms("BM_Writer/mode:2"),
         r.Ms("BM_Writer/mode:2", true));
    Line("I/O floor (1 MiB writes)", r.Ms("BM_IoFloor"), r.Ms("BM_IoFloor", true));
    Line("small scene, 10,000 frames", small, r.Ms("BM_SmallScene", true));
  }
  std::printf("  %-44s %10.1f MiB\n", "peak resident memory, 1 frame", rss1 / 1024.0);
  std::printf("  %-44s %10.1f MiB\n", "peak resident memory, 50 frames", rss50 / 1024.0);

  std::printf("\nGoals\n");
  double objseq = 0, sink = 0, snprintf_ms = 0, to_chars = 0, floor = 0;
  if (!rounds.empty()) {
    std::printf(
        "From %zu rounds, each timing every figure once within seconds (a marginal frame: %d\n"
        "frames minus 1, divided by %d); each figure's median over the rounds, and its range:\n",
        rounds.size(), kRoundFrames, kRoundFrames - 1);
    auto figure = [&](const char* what, double Round::*field) {
      std::vector<double> values;
      for (const Round& round : rounds) values.push_back(round.*field);
      const double median = Median(values);
      std::printf("  %-44s %10.1f ms (%.1f to %.1f)\n", what, median,
                  *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()));
      return median;
    };
    objseq = figure("objseq's marginal frame", &Round::objseq);
    sink = figure("the same into a null sink", &Round::sink);
    figure("the plug-in's writer alone", &Round::writer);
    snprintf_ms = figure("snprintf reference writer", &Round::snprintf_ms);
    to_chars = figure("std::to_chars reference writer", &Round::to_chars);
    floor = figure("I/O floor (1 MiB writes)", &Round::floor);
    Goal("objseq / null sink", objseq / sink, "<=", 1.3);
    Goal("snprintf / objseq", snprintf_ms / objseq, ">=", 12);
    Goal("to_chars / objseq", to_chars / objseq, ">=", 4);
    Goal("objseq / I/O floor", objseq / floor, "<=", 3);
  }
  if (rss1 > 0 && rss50 > 0)
    Goal("peak memory, 50 frames / 1 frame", double(rss50) / rss1, "<=", 1.05);
  if (small > 0)
    std::printf("  %-44s %s\n", "small scene under a second", small < 1000 ? "met" : "NOT MET");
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

// `--rounds=N` (default 9; 0 for none), taken out of the arguments Google Benchmark reads.
int TakeRounds(int& argc, char** argv) {
  int rounds = 9;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--rounds="))
      rounds = std::atoi(arg.c_str() + 9);
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  return rounds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == kRssChildFlag) return RssChild(std::atoi(argv[2]));
  const int round_count = TakeRounds(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::vector<Round> rounds;
  for (int i = 0; i < round_count; ++i) {
    const Round& r = rounds.emplace_back(MeasureRound(i % 2 == 1));
    std::fprintf(stderr,
                 "round %d of %d: objseq %.1f, null sink %.1f, writer %.1f, snprintf %.1f, "
                 "to_chars %.1f, I/O floor %.1f ms\n",
                 i + 1, round_count, r.objseq, r.sink, r.writer, r.snprintf_ms, r.to_chars,
                 r.floor);
  }
  fixtures() = Fixtures();
  const long rss1 = PeakRssOfExport(1), rss50 = PeakRssOfExport(50);
  PrintSummary(reporter, rounds, rss1, rss50);
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(fs::temp_directory_path() / "quor_export_bench", ignored);
  return 0;
}
