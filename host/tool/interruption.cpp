#include "interruption.h"

#include <csignal>
#include <optional>

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace objseq {
namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the handler stores into it");
std::atomic<int> g_stop{0};

extern "C" void OnStopSignal(int signal) {
  int none = 0;
  g_stop.compare_exchange_strong(none, signal, std::memory_order_relaxed);
#if defined(_WIN32)
  std::signal(signal, SIG_DFL);  // the C runtime resets it already; say so
#endif
}

std::optional<int64_t> FrameOfPath(const Sequence& sequence, const std::string& path) {
  if (path.empty()) return std::nullopt;
  return sequence.FrameOf(FileNameOf(path));
}

}  // namespace

void InstallStopHandlers() {
  for (int signal : {SIGINT, SIGTERM}) {
#if defined(_WIN32)
    std::signal(signal, OnStopSignal);
#else
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // a second signal takes its default action: the end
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
  if (!first || !last) return line + ": no frame is complete in " + sequence.FolderText();
  if (*first == *last)
    return line + ": frame " + std::to_string(*first) + " is complete in " + sequence.FolderText();
  return line + ": frames " + std::to_string(*first) + "-" + std::to_string(*last) +
         " are complete in " + sequence.FolderText();
}

}  // namespace objseq
