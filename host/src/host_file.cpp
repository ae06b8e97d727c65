#include "host_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os.h"

namespace quorhost {
namespace {
constexpr size_t kBufferBytes = 64 * 1024;
namespace file_error = contract::file_error;
}  // namespace

HostFile::HostFile() : buffer_(kBufferBytes) {}

HostFile::~HostFile() {
  if (fd_ >= 0) os::CloseFile(fd_);
}

void HostFile::Fail(int32_t code, int error_number, const char* what) {
  if (error_ == file_error::kNone) error_ = code;
  failure_.path = path_;
  failure_.code = code;
  failure_.error_number = error_number;
  failure_.reason = error_number ? std::strerror(error_number) : what;
}

bool HostFile::Open(const std::string& path, int32_t mode, bool inject_open, int32_t injected_error,
                    bool inject_close, std::optional<FileFailure>* close_failure) {
  if (fd_ >= 0) {
    FileFailure failure;
    if (!Close(inject_close, &failure)) *close_failure = failure;
  }
  path_ = path;
  error_ = file_error::kNone;
  used_ = 0;
  if (mode != contract::file::kModeWrite) {
    Fail(file_error::kOpen, 0, "open mode not served by the host (only 2, write)");
    return false;
  }
  if (inject_open) {
    Fail(injected_error, 0, "injected open failure");
    return false;
  }
  int fd = os::OpenForWriting(path);
  if (fd < 0) {
    Fail(file_error::kOpen, errno, "open failed");
    return false;
  }
  fd_ = fd;
  return true;
}

bool HostFile::WriteSlowly(const void* data, int64_t count, int64_t allowed) {
  if (count < 0 || (count > 0 && data == nullptr)) {
    Fail(file_error::kWrite, 0, "invalid write arguments");
    return false;
  }
  if (fd_ < 0) {
    Fail(file_error::kWrite, EBADF, "file not open");
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  int64_t store = allowed < count ? allowed : count;
  for (int64_t left = store; left > 0;) {
    if (used_ == buffer_.size() && !Flush()) return false;
    size_t piece = std::min(static_cast<size_t>(left), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes, piece);
    used_ += piece;
    bytes += piece;
    left -= static_cast<int64_t>(piece);
  }
  if (store < count) {
    Fail(file_error::kWrite, 0, "injected write failure");
    return false;
  }
  return true;
}

bool HostFile::Flush() {
  size_t done = 0;
  while (fd_ >= 0 && done < used_) {
    int64_t n = os::WriteSome(fd_, buffer_.data() + done, used_ - done);
    if (n <= 0) {
      Fail(file_error::kWrite, n < 0 ? errno : ENOSPC, "write failed");
      used_ = 0;  // the bytes are lost; the error state says so
      return false;
    }
    done += static_cast<size_t>(n);
  }
  used_ = 0;
  return true;
}

bool HostFile::Close(bool inject, FileFailure* failure) {
  if (fd_ < 0) return true;
  bool ok = Flush();
  if (!ok) *failure = failure_;
  int rc = os::CloseFile(fd_);
  int close_errno = errno;
  fd_ = -1;
  if (rc != 0 || inject) {
    Fail(file_error::kClose, rc != 0 ? close_errno : 0, "injected close failure");
    *failure = failure_;
    return false;
  }
  return ok;
}

}  // namespace quorhost
