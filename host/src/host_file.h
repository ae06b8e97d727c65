// A BaseFile: a POSIX file descriptor written through a 64 KiB host buffer, with the host's
// error state (contract::file_error: none, open, close or write failed). A file opened for writing
// is written as a temporary sibling and given its name when it closes with no error
// (quorhost/temporary_files.h); this class is the one place that does so.
//
// Once a file has grown past 1 MiB its buffer grows to 1 MiB and full buffers are written on a
// thread of the host's (background_writer.h, taken from and given back to the session's
// FileWriters, file_writers.h) while the next one fills. The system's answer to a
// buffer then arrives later: a failed write is reported by the next flush of the same file, at the
// latest by Flush (BaseFile::GetError) or Close, which wait for every byte handed over. The stop
// request, the error state and the rename stay on the caller's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "background_writer.h"
#include "file_writers.h"
#include "quorhost/books.h"
#include "quorhost/contract.h"

namespace quorhost {

class HostFile {
 public:
  // `stop` (may be null; read, never written) is the process's stop request: once it is non-zero,
  // opens fail and buffered bytes are no longer written (error state: cancelled). With `discard`,
  // every open writes to the null device instead: nothing is created, nothing gets a name.
  // `writers` lends the thread and buffers of a large file; it must outlive this file.
  HostFile(FileWriters& writers, const std::atomic<int>* stop, bool discard);
  ~HostFile();  // closes and removes the temporary without reporting; Close() first to commit
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // contract::file::kModeWrite creates a temporary for `path`; other modes are refused, and so is a
  // `path` that names a folder. The file must not be open (close it first). `inject_open` fails
  // the open, leaving the error state `injected_error`.
  bool Open(const std::string& path, int32_t mode, bool inject_open, int32_t injected_error);
  // Appends bytes; false when they could not all be stored. `allowed` bytes of `count` may be
  // stored before an injected failure (count when none).
  bool Write(const void* data, int64_t count, int64_t allowed) {
    if (allowed == count && Fits(data, count)) {
      Append(data, count);
      return true;
    }
    return WriteSlowly(data, count, allowed);
  }
  // The common case of Write, inline: the file is open and `count` valid bytes fit the buffer
  // as it is. Append stores them; Write does nothing else for them.
  bool Fits(const void* data, int64_t count) const {
    // A negative count is a huge unsigned one: it never fits.
    return data != nullptr && fd_ >= 0 && static_cast<uint64_t>(count) <= buffer_.size() - used_;
  }
  void Append(const void* data, int64_t count) {
    char* to = buffer_.data() + used_;
    used_ += static_cast<size_t>(count);
    std::memcpy(to, data, static_cast<size_t>(count));
  }
  // Writes the buffer out and waits for every byte handed to the file's thread; false when the
  // system refused bytes (error state: write failed) or a stop was requested (error state:
  // cancelled).
  bool Flush() { return WriteOut(true, true); }
  // Flushes and closes; false, with the failure in `failure`, when either fails or the temporary
  // cannot be given its name. `inject` fails the close. The file gets its name only when its error
  // state is still none; otherwise the temporary is removed (see committed()).
  bool Close(bool inject, FileFailure* failure);
  // True once Close gave the file its name.
  bool committed() const { return committed_; }

  int32_t error() const { return error_; }
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  const FileFailure& last_failure() const { return failure_; }

 private:
  void Fail(int32_t code, int error_number, const char* what);
  // Write for every other case: checks, buffer flushes, injected failures.
  bool WriteSlowly(const void* data, int64_t count, int64_t allowed);
  // Writes the buffer out, ignoring a stop request when `honour_stop` is false. With the file's
  // thread running, the buffer is handed to it, and `wait` waits until it is written.
  bool WriteOut(bool honour_stop, bool wait);
  // Writes the buffer on this thread.
  bool WriteHere();
  // Takes a thread and a large buffer for the file (nothing when no thread can be started: the
  // file goes on being written here).
  void StartBackground();
  // Waits for the bytes handed to the file's thread and gives the thread and the large buffer
  // back; the buffer is then empty (Open gives the file a small one again).
  void EndBackground();
  bool StopRequested() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }

  FileWriters& writers_;
  const std::atomic<int>* stop_;
  bool discard_;
  int fd_ = -1;
  std::string path_;       // the name the file gets
  std::string temporary_;  // where it is written until then
  bool committed_ = false;
  int32_t error_ = contract::file_error::kNone;
  std::vector<char> buffer_;
  size_t used_ = 0;
  int64_t written_here_ = 0;                      // bytes written on this thread since the open
  std::unique_ptr<BackgroundWriter> background_;  // while the open file is large
  FileFailure failure_;
};

}  // namespace quorhost
