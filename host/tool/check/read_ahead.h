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

// One open file read at given offsets by any thread, one read at a time: readers that share it
// read the same file, even when its name is given to another file meanwhile.
class SharedFile {
 public:
  explicit SharedFile(const std::filesystem::path& path) : in_(path, std::ios::binary) {}
  bool is_open() const { return open_; }
  // Reads up to `size` bytes at `offset` into `out`; the bytes read (fewer only at the end), or
  // -1 when reading failed.
  int64_t ReadAt(int64_t offset, char* out, std::size_t size);

 private:
  std::mutex mutex_;
  std::ifstream in_;  // guarded by mutex_
  const bool open_ = bool(in_);
};

class ReadAhead {
 public:
  // Opens `path` and starts reading it, up to `blocks` (at least 2) blocks of `block_bytes` ahead
  // of the caller; see is_open().
  ReadAhead(const std::filesystem::path& path, std::size_t block_bytes, int blocks);
  // Stops reading (a block being read is finished first) and joins the thread.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  bool is_open() const { return file_.is_open(); }
  // The next block of the file, valid until the next call; empty at the end. False when reading
  // failed (the file's end is then not known).
  bool Next(std::string_view& block);
  // The open file, for other readers of the same file.
  SharedFile& file() { return file_; }

 private:
  struct Block {
    std::vector<char> bytes;
    std::size_t size = 0;
  };
  // Reads the next block into `block`: false when reading failed. Called by one thread only: the
  // reading thread, or the caller's when there is none.
  bool ReadInto(Block& block);
  void Run();

  SharedFile file_;
  int64_t next_offset_ = 0;  // of the next block's first byte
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
