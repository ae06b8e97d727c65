#include "host_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "os.h"
#include "quorhost/temporary_files.h"

namespace quorhost {
namespace {
constexpr size_t kBufferBytes = 64 * 1024;
// A file that has had this much written is written on a thread of the host's, in buffers of
// FileWriters::kBufferBytes: small files never take a thread.
constexpr int64_t kBackgroundAfterBytes = 1 << 20;
namespace file_error = contract::file_error;
}  // namespace

HostFile::HostFile(FileWriters& writers, const std::atomic<int>* stop, bool discard)
    : writers_(writers), stop_(stop), discard_(discard), buffer_(kBufferBytes) {}

HostFile::~HostFile() {
  EndBackground();  // the buffer in flight is written before the descriptor closes
  if (fd_ < 0) return;
  os::CloseFile(fd_);
  if (!temporary_.empty()) os::RemoveFile(temporary_);
}

void HostFile::Fail(int32_t code, int error_number, const char* what) {
  if (error_ == file_error::kNone) error_ = code;
  failure_.path = path_;
  failure_.code = code;
  failure_.error_number = error_number;
  failure_.reason = error_number ? std::strerror(error_number) : what;
}

bool HostFile::Open(const std::string& path, int32_t mode, bool inject_open,
                    int32_t injected_error) {
  if (fd_ >= 0) return false;  // the caller closes first
  path_ = path;
  error_ = file_error::kNone;
  if (buffer_.empty()) buffer_.resize(kBufferBytes);
  used_ = 0;
  written_here_ = 0;
  committed_ = false;
  if (mode != contract::file::kModeWrite) {
    Fail(file_error::kOpen, 0, "open mode not served by the host (only 2, write)");
    return false;
  }
  if (inject_open) {
    Fail(injected_error, 0, "injected open failure");
    return false;
  }
  if (StopRequested()) {
    Fail(file_error::kCancelled, 0, "interrupted");
    return false;
  }
  // A new or regular file is written as a temporary and renamed at close. A folder would refuse
  // the rename: say so now. A link, device or pipe is written through as it stands (a link to
  // /dev/full must stay one): it is nothing a rename could make complete.
  if (discard_) {
    temporary_.clear();
    fd_ = os::OpenForWriting(os::kNullDevice);
    if (fd_ < 0) Fail(file_error::kOpen, errno, "open failed");
    return fd_ >= 0;
  }
  const os::PathKind kind = os::KindOf(path);
  if (kind == os::PathKind::Folder) {
    Fail(file_error::kOpen, EISDIR, "is a folder");
    return false;
  }
  const bool through_temporary = kind != os::PathKind::Other;
  temporary_ = through_temporary ? TemporaryPathFor(path, os::CurrentProcessId()) : std::string();
  int fd = os::OpenForWriting(through_temporary ? temporary_ : path);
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
    if (used_ == buffer_.size() && !WriteOut(true, false)) return false;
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

bool HostFile::WriteOut(bool honour_stop, bool wait) {
  if (honour_stop && fd_ >= 0 && StopRequested()) {
    Fail(file_error::kCancelled, 0, "interrupted");
    used_ = 0;
    return false;
  }
  if (!background_) return WriteHere();
  int error = used_ > 0 ? background_->Submit(fd_, buffer_, used_) : 0;
  used_ = 0;
  if (wait) {
    const int later = background_->Wait();
    if (error == 0) error = later;
  }
  if (error == 0) return true;
  Fail(file_error::kWrite, error, "write failed");  // the bytes are lost; the error state says so
  return false;
}

bool HostFile::WriteHere() {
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
  written_here_ += static_cast<int64_t>(done);
  if (written_here_ >= kBackgroundAfterBytes && fd_ >= 0) StartBackground();
  return true;
}

void HostFile::StartBackground() {
  if (discard_) return;  // the null device takes bytes as fast as they come
  background_ = writers_.TakeWriter();
  if (background_) buffer_ = writers_.TakeBuffer();  // empty here: WriteHere wrote it out
}

void HostFile::EndBackground() {
  if (!background_) return;
  writers_.GiveBack(std::move(background_));
  writers_.GiveBack(std::move(buffer_));
  buffer_.clear();
  used_ = 0;
}

bool HostFile::Close(bool inject, FileFailure* failure) {
  if (fd_ < 0) return true;
  // A frame whose error state was read as none is complete: a stop requested since then does not
  // keep it from its name.
  bool ok = WriteOut(false, true);
  if (!ok) *failure = failure_;
  EndBackground();
  int rc = os::CloseFile(fd_);
  int close_errno = errno;
  fd_ = -1;
  if (rc != 0 || inject) {
    Fail(file_error::kClose, rc != 0 ? close_errno : 0, "injected close failure");
    *failure = failure_;
    ok = false;
  }
  if (temporary_.empty()) {
    // Written through: nothing to rename. The null device names nothing.
    committed_ = ok && error_ == file_error::kNone && !discard_;
    return ok;
  }
  if (error_ == file_error::kNone) {
    if (os::RenameOver(temporary_, path_) == 0) {
      committed_ = true;
      return true;
    }
    Fail(file_error::kClose, errno, "rename failed");
    *failure = failure_;
    ok = false;
  }
  os::RemoveFile(temporary_);
  return ok;
}

}  // namespace quorhost
