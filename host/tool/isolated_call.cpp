#include "isolated_call.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

namespace objseq {
namespace {

using Clock = std::chrono::steady_clock;

// The child's exit status when an allocation fails under the memory limit.
constexpr int kOutOfMemoryStatus = 86;
// The child's exit status when it cannot hand its answer over (the parent is gone).
constexpr int kCannotAnswerStatus = 87;

constexpr double kLongestSeconds = 365.0 * 24 * 3600;

[[noreturn]] void OutOfMemory() { _exit(kOutOfMemoryStatus); }

// The address space the process holds now, from /proc/self/statm; 0 when it cannot be read.
uint64_t AddressSpaceNow() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long long pages = 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  return read ? pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void RunChild(const std::function<std::string()>& work, const IsolationLimits& limits,
                           int answer_fd, pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(kCannotAnswerStatus);  // the parent died before the line above
  // A fault ends the child by its signal, whatever handlers the parent (or a sanitizer) set.
  for (int s :
       {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGPIPE, SIGINT, SIGTERM})
    signal(s, SIG_DFL);
  // What the parser prints as it fails (assertion texts) is not objseq's to show: the parent
  // reports the end in one line.
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  // Relative to what the child already holds (libraries, and a sanitizer's reserved shadow).
  const uint64_t held = AddressSpaceNow();
  const rlim_t limit = limits.memory_bytes > RLIM_INFINITY - 1 - held
                           ? RLIM_INFINITY
                           : static_cast<rlim_t>(held + limits.memory_bytes);
  const rlimit address_space{limit, limit};
  setrlimit(RLIMIT_AS, &address_space);
  std::set_new_handler(OutOfMemory);
  const std::string answer = work();
  const bool sent = WriteAll(answer_fd, answer);
  // The parent sees the end of the answer now, not after this process's memory is torn down.
  close(answer_fd);
  _exit(sent ? 0 : kCannotAnswerStatus);
}

// Waits for the child to end, at most until `deadline`; true when it ended (`status` set).
bool WaitUntil(pid_t pid, Clock::time_point deadline, int& status) {
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return true;  // not ours to wait for any more
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void KillAndReap(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

IsolatedResult RunIsolated(const std::function<std::string()>& work,
                           const IsolationLimits& limits) {
  IsolatedResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    result.reason = std::strerror(errno);
    return result;
  }
  fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);  // fewer switches for large answers; a refusal is fine
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    result.reason = std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    close(fds[0]);
    RunChild(work, limits, fds[1], parent);
  }
  close(fds[1]);

  // A year stands for any longer limit (infinity included): the clock's count must not overflow.
  const double seconds = std::min(limits.seconds, kLongestSeconds);
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(seconds));
  bool timed_out = false, too_long = false;  // too long: more than the child could have held
  char chunk[1 << 16];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd watch{fds[0], POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(std::min<int64_t>(left.count() + 1, 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the child closed its end: it has ended or is ending
    if (result.bytes.size() + static_cast<size_t>(n) > limits.memory_bytes) {
      too_long = true;
      break;
    }
    result.bytes.append(chunk, static_cast<size_t>(n));
  }
  close(fds[0]);

  int status = 0;
  if (timed_out || too_long || !WaitUntil(pid, deadline, status)) {
    KillAndReap(pid);
    result.bytes.clear();
    result.end = too_long ? IsolatedResult::End::OutOfMemory : IsolatedResult::End::TimedOut;
    return result;
  }
  if (WIFSIGNALED(status)) {
    result.end = IsolatedResult::End::Crashed;
    result.signal = WTERMSIG(status);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.end = IsolatedResult::End::Answered;
    return result;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryStatus) {
    result.end = IsolatedResult::End::OutOfMemory;
  } else {
    result.end = IsolatedResult::End::Exited;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  result.bytes.clear();
  return result;
}

std::string SignalWords(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "segmentation fault";
    case SIGABRT:
      return "abort";
    case SIGBUS:
      return "bus error";
    case SIGFPE:
      return "arithmetic exception";
    case SIGILL:
      return "illegal instruction";
    case SIGKILL:
      return "killed";
    case SIGTRAP:
      return "trap";
    case SIGSYS:
      return "bad system call";
    default:
      return "signal " + std::to_string(signal);
  }
}

std::string SizeWords(uint64_t bytes) {
  static constexpr struct {
    uint64_t size;
    const char* unit;
  } kUnits[] = {{uint64_t{1} << 40, "TiB"},
                {uint64_t{1} << 30, "GiB"},
                {uint64_t{1} << 20, "MiB"},
                {uint64_t{1} << 10, "KiB"}};
  for (const auto& u : kUnits) {
    if (bytes >= u.size && bytes % u.size == 0)
      return std::to_string(bytes / u.size) + " " + u.unit;
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace objseq
