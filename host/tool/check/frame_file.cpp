#include "frame_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "read_ahead.h"

namespace objseq {
namespace fs = std::filesystem;
namespace {

// Blocks read ahead of the reader: the disk stays busy while a block is checked.
constexpr int kBlocksAhead = 8;
constexpr int64_t kStretch = int64_t(kFrameFileStretch);
// Past a stretch's end, the bytes a run may need: its last line's start lies at or before the end
// and is read with up to 64 bytes after it.
constexpr int64_t kStretchTail = 256;

// The plain runs of the odd stretches (1, 3, 5, ...) of a file, read by a thread of its own through
// the caller's open file while the caller reads it in order. The run of stretch i starts at the
// first line start at or after byte i * kStretch and takes the plain lines that start up to byte
// (i + 1) * kStretch, so the caller, having taken it, goes on at a line start.
class RunsAhead {
 public:
  RunsAhead(SharedFile& file, int64_t size)
      : file_(file),
        size_(size),
        count_(size_t((size + kStretch - 1) / kStretch)),
        slots_(std::make_unique<Slot[]>(count_)) {
    try {
      thread_ = std::thread(&RunsAhead::Run, this);
    } catch (const std::system_error&) {
      // No thread: the caller reads every stretch itself.
    }
  }
  ~RunsAhead() {
    quit_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
  }
  RunsAhead(const RunsAhead&) = delete;
  RunsAhead& operator=(const RunsAhead&) = delete;

  // The run read for stretch `index`, when it is read and holds lines; it stays until this object
  // is destroyed.
  const PlainRun* RunOf(int64_t index) const {
    if (index < 0 || size_t(index) >= count_) return nullptr;
    const Slot& slot = slots_[size_t(index)];
    if (!slot.ready.load(std::memory_order_acquire)) return nullptr;
    return slot.run.lines > 0 ? &slot.run : nullptr;
  }
  // The caller has read up to file offset `offset`: stretches before it are not wanted.
  void Passed(int64_t offset) { passed_.store(offset, std::memory_order_relaxed); }

 private:
  struct Slot {
    std::atomic<bool> ready{false};
    PlainRun run;  // written before `ready`, read after
  };

  void Run() {
    std::vector<char> bytes;
    for (size_t index = 1; index < count_; index += 2) {
      if (quit_.load(std::memory_order_relaxed)) return;
      const int64_t start = int64_t(index) * kStretch;
      // A stretch the caller is already in is no use: go on with the next.
      if (passed_.load(std::memory_order_relaxed) >= start - kStretch / 2) continue;
      // From the byte before the stretch (a line end there puts a line start at its first byte).
      const int64_t from = start - 1;
      const int64_t until = std::min(size_, start + kStretch + kStretchTail);
      bytes.resize(size_t(until - from));
      const int64_t got = file_.ReadAt(from, bytes.data(), bytes.size());
      if (got < 0) return;
      bytes.resize(size_t(got));  // shorter when the file was cut meanwhile
      const char* const newline =
          static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
      if (!newline) continue;
      const size_t line_start = size_t(newline - bytes.data()) + 1;
      Slot& slot = slots_[index];
      slot.run = ReadPlainRun(bytes.data() + line_start, bytes.size() - line_start,
                              from + int64_t(line_start), start + kStretch);
      slot.ready.store(true, std::memory_order_release);
    }
  }

  SharedFile& file_;
  const int64_t size_;
  const size_t count_;  // stretches
  std::unique_ptr<Slot[]> slots_;
  std::atomic<int64_t> passed_{0};
  std::atomic<bool> quit_{false};
  std::thread thread_;  // last: started once the members above exist
};

}  // namespace

FrameSummary ReadFrameFile(const fs::path& path, bool second_core) {
  FrameReader reader;
  auto cannot_read = [&](const std::string& why) {
    FrameSummary summary = reader.Finish();
    summary.format_problem = FrameProblem{0, why};
    return summary;
  };
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) return cannot_read("cannot read it: " + error.message());
  if (fs::is_directory(status)) return cannot_read("it is a folder, not a frame file");
  if (!fs::is_regular_file(status)) return cannot_read("it is not a regular file");
  ReadAhead in(path, kFrameFileStretch, kBlocksAhead);
  if (!in.is_open()) return cannot_read("cannot open it");
  const int64_t size = int64_t(fs::file_size(path, error));
  std::optional<RunsAhead> runs;
  if (second_core && !error && size >= kSplitFrom) runs.emplace(in.file(), size);

  int64_t offset = 0;  // of the block's first byte
  std::string_view block;
  while (!reader.done()) {
    if (!in.Next(block)) return cannot_read("reading it failed");
    if (block.empty()) break;
    const char* p = block.data();
    const char* const end = p + block.size();
    // Bytes the reader has taken in a run are not fed again.
    p += std::min<int64_t>(int64_t(block.size()), std::max<int64_t>(0, reader.offset() - offset));
    // The stretch this block begins, when its run was read apart and starts in this block.
    const PlainRun* run = runs && offset % kStretch == 0 ? runs->RunOf(offset / kStretch) : nullptr;
    if (run && run->begin >= offset + (p - block.data()) &&
        run->begin < offset + int64_t(block.size())) {
      const char* const run_start = block.data() + (run->begin - offset);
      reader.Feed(p, size_t(run_start - p));
      p = run_start;
      if (reader.TakeRun(*run)) p = std::min(end, block.data() + (run->end - offset));
    }
    reader.Feed(p, size_t(end - p));
    offset += int64_t(block.size());
    if (runs) runs->Passed(offset);
  }
  return reader.Finish();
}

}  // namespace objseq
