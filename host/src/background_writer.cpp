/*
 * Runs a writer thread that the caller hands buffers to through Submit. Submit swaps the filled
 * buffer into in_flight_ under the mutex and sets busy_. Run writes it with the lock released,
 * then clears busy_. Wait, the next Submit and the destructor block on changed_ until busy_ is
 * clear. Only the first write error is kept in error_, and it is handed back, then cleared, by the
 * next Submit or Wait.
 */
#include "background_writer.h"

#include <cerrno>
#include <utility>

#include "os.h"

namespace quorhost {

BackgroundWriter::BackgroundWriter(size_t buffer_bytes)
    : in_flight_(buffer_bytes), thread_(os::StartThreadWithoutSignals([this] { Run(); })) {}

BackgroundWriter::~BackgroundWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  // quit_ is set under the lock so Run's wait sees it. Run still finishes a buffer in flight,
  // because it returns only when busy_ is clear.
  changed_.notify_all();
  thread_.join();
}

int BackgroundWriter::Submit(int fd, std::vector<char>& buffer, size_t used) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  in_flight_.swap(buffer);
  in_flight_used_ = used;
  in_flight_fd_ = fd;
  busy_ = true;
  const int error = std::exchange(error_, 0);
  lock.unlock();
  changed_.notify_all();
  return error;
}

int BackgroundWriter::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  return std::exchange(error_, 0);
}

void BackgroundWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || quit_; });
    if (!busy_) return;  // quit_ with nothing in flight
    const char* data = in_flight_.data();
    const size_t count = in_flight_used_;
    const int fd = in_flight_fd_;
    // The lock is released during the write so callers can wait on changed_. They block on busy_,
    // so in_flight_ is not swapped while its bytes are being written.
    lock.unlock();
    const int error = WriteAll(fd, data, count);
    lock.lock();
    if (error != 0 && error_ == 0) error_ = error;
    busy_ = false;
    in_flight_fd_ = -1;
    changed_.notify_all();
  }
}

int BackgroundWriter::WriteAll(int fd, const char* data, size_t count) {
  for (size_t done = 0; done < count;) {
    const int64_t n = os::WriteSome(fd, data + done, count - done);
    // A write that takes no byte is reported as ENOSPC instead of looping forever.
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace quorhost
