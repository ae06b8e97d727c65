// A BaseFile: a POSIX file descriptor written through a 64 KiB host buffer, with the host's
// error state (contract::file_error: none, open, close or write failed).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "quorhost/books.h"
#include "quorhost/contract.h"

namespace quorhost {

class HostFile {
 public:
  HostFile();
  ~HostFile();  // closes without reporting; Close() first to learn the outcome
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // contract::file::kModeWrite creates or truncates for writing; other modes are refused. An open
  // file is closed first (`inject_open` fails the open, leaving the error state `injected_error`;
  // `inject_close` fails that close; a failure is returned through `close_failure`).
  bool Open(const std::string& path, int32_t mode, bool inject_open, int32_t injected_error,
            bool inject_close, std::optional<FileFailure>* close_failure);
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
  // Writes the buffer out; false when the system refused bytes (error state: write failed).
  bool Flush();
  // Flushes and closes; false, with the failure in `failure`, when either fails. `inject`
  // fails the close.
  bool Close(bool inject, FileFailure* failure);

  int32_t error() const { return error_; }
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  const FileFailure& last_failure() const { return failure_; }

 private:
  void Fail(int32_t code, int error_number, const char* what);
  // Write for every other case: checks, buffer flushes, injected failures.
  bool WriteSlowly(const void* data, int64_t count, int64_t allowed);

  int fd_ = -1;
  std::string path_;
  int32_t error_ = contract::file_error::kNone;
  std::vector<char> buffer_;
  size_t used_ = 0;
  FileFailure failure_;
};

}  // namespace quorhost
