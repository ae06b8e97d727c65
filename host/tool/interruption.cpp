/*
 * Handles SIGINT and SIGTERM through one atomic that the rest of the program reads. The first
 * signal's number is stored there, and both signals go back to their default action, so a second
 * one ends the process. DescribeStop turns an export report into the closing line, naming the
 * frame whose file was being written and the frames written before it.
 */
#include "interruption.h"

#include <csignal>
#include <optional>

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace objseq {
namespace {

// The handler writes this atomic from signal context, which is well defined only for a lock-free
// type.
static_assert(std::atomic<int>::is_always_lock_free, "the handler stores into it");
std::atomic<int> g_stop{0};

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

extern "C" void OnStopSignal(int signal) {
  int none = 0;
  // The exchange from 0 keeps the first signal's number, so any later store leaves it as it was.
  g_stop.compare_exchange_strong(none, signal, std::memory_order_relaxed);
  // Any second stop signal ends the process at once: give both their default action.
#if defined(_WIN32)
  for (int s : kStopSignals) std::signal(s, SIG_DFL);
#else
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals) sigaction(s, &action, nullptr);
#endif
}

std::optional<int64_t> FrameOfPath(const Sequence& sequence, const std::string& path) {
  if (path.empty()) return std::nullopt;
  return sequence.FrameOf(FileNameOf(path));
}

}  // namespace

void InstallStopHandlers() {
  for (int signal : kStopSignals) {
#if defined(_WIN32)
    std::signal(signal, OnStopSignal);
#else
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    // The other stop signal waits until the handler has made it end the process.
    sigemptyset(&action.sa_mask);
    for (int s : kStopSignals) sigaddset(&action.sa_mask, s);
    sigaction(signal, &action, nullptr);
#endif
  }
}

const std::atomic<int>& StopRequest() { return g_stop; }

int StopExitStatus(int signal) { return 128 + signal; }

std::string DescribeStop(const Sequence& sequence, const ExportReport& report) {
  std::string line = "interrupted";
  if (std::optional<int64_t> frame = FrameOfPath(sequence, report.failing_file))
    line += " at frame " + std::to_string(*frame);
  std::optional<int64_t> first, last;
  if (!report.frames_written.empty()) {
    first = FrameOfPath(sequence, report.frames_written.front());
    last = FrameOfPath(sequence, report.frames_written.back());
  }
  // With no frame written, or with names the sequence cannot map to a frame, the line reports that
  // no frame is complete.
  if (!first || !last) return line + ": no frame is complete in " + sequence.FolderText();
  if (*first == *last)
    return line + ": frame " + std::to_string(*first) + " is complete in " + sequence.FolderText();
  // The first and last names in frames_written give the ends, for example "frames 0-125".
  return line + ": frames " + std::to_string(*first) + "-" + std::to_string(*last) +
         " are complete in " + sequence.FolderText();
}

}  // namespace objseq
