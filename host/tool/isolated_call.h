// Running work that may crash, hang or exhaust memory (a third-party parser on a file from
// anywhere) in a child process of its own, under a time and a memory limit, and taking back the
// bytes it answers. POSIX only: the Windows build of objseq has no such work.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace objseq {

struct IsolationLimits {
  double seconds = 30;                        // wall-clock time from the start to the answer's end
  uint64_t memory_bytes = uint64_t{2} << 30;  // address space the child may add to what it had
};

struct IsolatedResult {
  enum class End {
    Answered,     // exited with status 0; `bytes` holds everything it wrote
    Crashed,      // ended by a signal it did not get from us: `signal`
    TimedOut,     // still running at the time limit; killed
    OutOfMemory,  // an allocation failed under the memory limit, or it wrote more than that
    Exited,       // exited with another status: `status`
    NotStarted,   // the pipe or the process could not be made: `reason`
  };
  End end = End::NotStarted;
  std::string bytes;
  int signal = 0;
  int status = 0;
  std::string reason;
};

// Runs `work` in a forked child with `limits` and returns how it ended. The child writes what
// `work` returns to a pipe and exits without running the parent's exit handlers or flushing its
// streams; its own output goes nowhere; faults end it by their signal; it dies with the caller
// and never leaves a core file. Call it while the process has
// one thread: the child starts from a copy of this one.
IsolatedResult RunIsolated(const std::function<std::string()>& work, const IsolationLimits& limits);

// "segmentation fault", "abort", ... or "signal N".
std::string SignalWords(int signal);

// "2 GiB", "512 MiB", "64 KiB" or "1000 bytes".
std::string SizeWords(uint64_t bytes);

}  // namespace objseq
