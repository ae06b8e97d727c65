// objseq check reading one frame file of 64 MB (one group of random vertices and quads), and a
// sequence of four such frames, against the disk's own read speed: the same files read in the same
// 1 MiB blocks, doing nothing with the bytes. Warm runs read from the page cache; cold runs
// (`cold:1`) drop the files' pages before every iteration, outside the timed region, so each read
// comes from the disk. Times are wall-clock times: objseq check reads on threads of its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "frame_reader.h"
#include "sequence_check.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kTargetBytes = size_t(64) << 20;

// A frame file as the plug-in writes it, of about 64 MB; written once per process.
const fs::path& FrameFile() {
  static const fs::path path = [] {
    const fs::path file =
        fs::temp_directory_path() / ("quor_check_bench_" + std::to_string(getpid()) + "_000.obj");
    std::string text =
        "#OBJ File Created by Quorvan OBJ Sequence Exporter for C4D R12\ng Group 1\n";
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> coordinate(-500, 500);
    char line[128];
    // Vertex lines take about 36 bytes, face lines about 34: half the file each.
    const int points = int(kTargetBytes / 70);
    for (int i = 0; i < points; ++i) {
      const int n = std::snprintf(line, sizeof line, "v %f %f %f \n", coordinate(random),
                                  coordinate(random), coordinate(random));
      text.append(line, size_t(n));
    }
    text += "\n\nrf vcount 0\n";
    for (int i = 0; i < points; ++i) {
      const int n = std::snprintf(line, sizeof line, "f %d %d %d %d\n", i + 1, (i + 1) % points + 1,
                                  (i + 2) % points + 1, (i + 3) % points + 1);
      text.append(line, size_t(n));
    }
    text += "\n\n";
    std::ofstream(file, std::ios::binary).write(text.data(), std::streamsize(text.size()));
    return file;
  }();
  // Registered once the path is made, so that it runs before the path is destroyed.
  static const int removed_at_exit = std::atexit([] { fs::remove(FrameFile()); });
  (void)removed_at_exit;
  return path;
}

constexpr int kSequenceFrames = 4;

// The frame file copied to the frames of a sequence of its own, "_00" to "_03" (the width the last
// frame gives): copies, so that each is read from the disk in a cold run. Written once per process.
const std::vector<fs::path>& SequenceFiles() {
  static const std::vector<fs::path> paths = [] {
    std::vector<fs::path> files;
    for (int i = 0; i < kSequenceFrames; ++i) {
      const fs::path file =
          fs::temp_directory_path() /
          ("quor_check_bench_seq_" + std::to_string(getpid()) + "_0" + std::to_string(i) + ".obj");
      fs::copy_file(FrameFile(), file, fs::copy_options::overwrite_existing);
      files.push_back(file);
    }
    return files;
  }();
  static const int removed_at_exit = std::atexit([] {
    for (const fs::path& file : SequenceFiles()) fs::remove(file);
  });
  (void)removed_at_exit;
  return paths;
}

// Drops the file's pages from the page cache, so that the next read comes from the disk.
void DropCached(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

// Times `read(files)`, which returns the bytes it read.
template <typename Read>
void Measure(benchmark::State& state, const std::vector<fs::path>& files, Read read) {
  const bool cold = state.range(0) != 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      for (const fs::path& file : files) DropCached(file);
      state.ResumeTiming();
    }
    bytes += read(files);
  }
  state.SetBytesProcessed(bytes);
}

int64_t ReadEach(const std::vector<fs::path>& files) {
  std::vector<char> buffer(size_t(1) << 20);
  int64_t bytes = 0;
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
      bytes += in.gcount();
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  return bytes;
}

// Each reading from the page cache (cold:0) and from the disk (cold:1), by the wall clock.
void WarmAndCold(benchmark::internal::Benchmark* b) {
  b->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The disk's own speed: the file read in the checker's blocks, the bytes unused.
void BM_ReadOnly(benchmark::State& state) { Measure(state, {FrameFile()}, ReadEach); }
BENCHMARK(BM_ReadOnly)->Apply(WarmAndCold);

// objseq check's reading of the same file.
void BM_CheckFrame(benchmark::State& state) {
  Measure(state, {FrameFile()}, [&](const std::vector<fs::path>& files) {
    const objseq::FrameSummary summary = objseq::ReadFrameFile(files[0]);
    if (!summary.sound()) state.SkipWithError("the generated frame is not sound");
    return summary.bytes;
  });
}
BENCHMARK(BM_CheckFrame)->Apply(WarmAndCold);

// The four frames read one after the other, and objseq check of them as a sequence.
void BM_ReadOnlySequence(benchmark::State& state) { Measure(state, SequenceFiles(), ReadEach); }
BENCHMARK(BM_ReadOnlySequence)->Apply(WarmAndCold);

void BM_CheckSequence(benchmark::State& state) {
  const fs::path& first = SequenceFiles().front();
  const std::string name = first.filename().string();
  const objseq::Sequence sequence{first.parent_path(), name.substr(0, name.rfind('_'))};
  Measure(state, SequenceFiles(), [&](const std::vector<fs::path>&) {
    const objseq::SequenceReport report = objseq::CheckSequence(sequence);
    if (!report.sound() || report.files.size() != kSequenceFrames)
      state.SkipWithError("the generated sequence is not sound");
    return report.bytes;
  });
}
BENCHMARK(BM_CheckSequence)->Apply(WarmAndCold);

// The reader alone, on the bytes in memory.
void BM_ReaderInMemory(benchmark::State& state) {
  std::ifstream in(FrameFile(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) {
    const objseq::FrameSummary summary = objseq::ReadFrame(bytes);
    if (!summary.sound()) state.SkipWithError("the generated frame is not sound");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReaderInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
