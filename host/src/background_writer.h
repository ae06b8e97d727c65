// Writes the full buffers of one open file on a thread of its own while the caller fills the next:
// two buffers, at most one in flight, so a large file's copy into the system overlaps the work
// that produces its bytes. HostFile uses one per file that has grown large; everything else about
// the file (its error state, the stop request, the rename) stays with HostFile on the caller's
// thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace quorhost {

class BackgroundWriter {
 public:
  // Starts the thread for descriptor `fd`, which stays the caller's (never closed here) and must
  // stay open until this object is destroyed. The thread takes no signals: they reach the
  // process's other threads as before. Throws std::system_error when no thread can be started.
  BackgroundWriter(int fd, size_t buffer_bytes);
  // Waits for the buffer in flight to be written, then ends and joins the thread.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Waits until the buffer in flight is written, then takes `buffer`'s first `used` bytes for
  // writing and leaves in `buffer` an empty one of the size given at construction. Returns the
  // system's error number of a write that failed since the last Submit or Wait (ENOSPC when the
  // device took no byte), or 0. After a failure the rest of that buffer is dropped; later buffers
  // are still tried.
  int Submit(std::vector<char>& buffer, size_t used);
  // Waits until every buffer handed over is written; an error number as for Submit, or 0.
  int Wait();

 private:
  void Run();
  // Writes `count` bytes of `data`; 0, or the error number of the first failure.
  int WriteAll(const char* data, size_t count) const;

  const int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_; in_flight_'s bytes belong to the thread while busy_ is set.
  std::vector<char> in_flight_;
  size_t in_flight_used_ = 0;
  bool busy_ = false;
  bool quit_ = false;
  int error_ = 0;
  std::thread thread_;  // last: started once the members above exist
};

}  // namespace quorhost
