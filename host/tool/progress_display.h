// The export's progress on stderr, live from the percentages the plug-in gives the host's status
// bar: a bar that fits the terminal's width, frames done of the total, frames per second and the
// time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace objseq {

// What one redraw shows.
struct ProgressState {
  int32_t percent = 0;       // clamped to 0..100
  int64_t frames_done = 0;   // files completed so far
  int64_t frames_total = 0;  // 0 when unknown
  double seconds = 0;        // since the export began
};

// The bar's line for a terminal of `columns` columns: never longer than columns - 1 characters
// (a line that reaches the last column wraps on some terminals). The details it cannot fit are
// dropped, the least useful first. Pure.
std::string ProgressLine(const ProgressState& state, int columns);

// Draws the bar redrawn in place on a terminal, at most about ten times a second; prints nothing
// when the stream is no terminal (no control characters end up in logs). Not thread-safe; `out`
// must outlive the display.
class ProgressDisplay {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressDisplay(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}
  ~ProgressDisplay() { Finish(false); }
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // The number of frames the export writes; starts the clock.
  void Start(int64_t frames_total);
  // Shows `percent` and the number of frames written so far (redrawn when the last redraw is
  // 100 ms old, or for the first frame).
  void Show(int32_t percent, int64_t frames);
  // Ends the bar's line, once; with `succeeded`, the bar shows 100 % and every frame first
  // (the plug-in's last value is 100 x (count - 1) / count). Nothing when no bar was drawn.
  void Finish(bool succeeded = false);

 private:
  void Draw(const ProgressState& state);

  std::FILE* out_;
  bool terminal_;
  bool drawn_ = false;
  bool finished_ = false;
  ProgressState state_;
  Clock::time_point started_ = Clock::now();
  Clock::time_point last_draw_{};
};

// The width of the terminal behind `stream` in columns; COLUMNS, then 80, when it does not say.
int TerminalColumns(std::FILE* stream);

}  // namespace objseq
