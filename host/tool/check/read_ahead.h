// Reads a file from start to end in blocks, the next ones on a thread of its own while the caller
// works on the current one, so that reading a large file overlaps what is done with its bytes and
// the disk is kept busy when the caller is slow for a moment. Without a thread to be had, each
// block is read on the caller's thread when asked for.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace objseq {

class ReadAhead {
 public:
  // Opens `path` and starts reading it, up to `blocks` (at least 2) blocks of `block_bytes` ahead
  // of the caller; see is_open().
  ReadAhead(const std::filesystem::path& path, std::size_t block_bytes, int blocks);
  // Stops reading (a block being read is finished first) and joins the thread.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  bool is_open() const { return open_; }
  // The next block of the file, valid until the next call; empty at the end. False when reading
  // failed (the file's end is then not known).
  bool Next(std::string_view& block);

 private:
  struct Block {
    std::vector<char> bytes;
    std::size_t size = 0;
  };
  // Reads the next block into `block`: false when reading failed. The stream is read by one
  // thread only: the reading thread, or the caller's when there is none.
  bool ReadInto(Block& block);
  void Run();

  std::ifstream in_;
  bool open_ = false;
  std::vector<Block> ring_;  // block k of the file goes into ring_[k % size]
  // Guarded by mutex_. Blocks [0, filled_) are read; the caller has taken [0, taken_) and is done
  // with [0, released_); the last block read was the file's end (or a failure) once `ended_`.
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t filled_ = 0, taken_ = 0, released_ = 0;
  bool ended_ = false, failed_ = false, quit_ = false;
  std::thread thread_;  // last: started once the members above exist; not joinable without one
};

}  // namespace objseq
