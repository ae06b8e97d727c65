// Writes full buffers on a thread of its own while the caller fills the next: two buffers, at most
// one in flight, so a large file's copy into the system overlaps the work that produces its bytes.
// Each buffer names the descriptor it goes to, so one writer serves one file after another
// (file_writers.h keeps them between files). Everything else about a file (its error state, the
// stop request, the rename) stays with HostFile on the caller's thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace quorhost {

class BackgroundWriter {
 public:
  // Starts the thread, with an empty buffer of `buffer_bytes` to swap for the first one handed
  // over. The thread takes no signals: they reach the process's other threads as before. Throws
  // std::system_error when no thread can be started.
  explicit BackgroundWriter(size_t buffer_bytes);
  // Waits for the buffer in flight to be written, then ends and joins the thread.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Waits until the buffer in flight is written, then takes `buffer`'s first `used` bytes for
  // writing to descriptor `fd` and leaves in `buffer` the empty one it swapped out. `fd` stays the
  // caller's (never closed here) and must stay open until Wait returns. Returns the system's
  // error number of a write that failed since the last Submit or Wait (ENOSPC when the device
  // took no byte), or 0. After a failure the rest of that buffer is dropped; later buffers are
  // still tried.
  int Submit(int fd, std::vector<char>& buffer, size_t used);
  // Waits until every buffer handed over is written; an error number as for Submit, or 0. After
  // it the writer holds no error and nothing of any descriptor: it may serve another file.
  int Wait();

 private:
  void Run();
  // Writes `count` bytes of `data` to `fd`; 0, or the error number of the first failure.
  static int WriteAll(int fd, const char* data, size_t count);

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_; in_flight_'s bytes belong to the thread while busy_ is set.
  std::vector<char> in_flight_;
  size_t in_flight_used_ = 0;
  int in_flight_fd_ = -1;
  bool busy_ = false;
  bool quit_ = false;
  int error_ = 0;
  std::thread thread_;  // last: started once the members above exist
};

}  // namespace quorhost
