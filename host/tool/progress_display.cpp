/*
 * Turns an export's percentage and frame count into one terminal line and redraws it in place.
 * ProgressLine is pure: it builds detail texts from richest to barest, keeps the first that leaves
 * room for a bar, and gives the bar the rest, up to 50 cells. ProgressDisplay keeps state between
 * calls. Start sets the total and the clock, Show records every update but draws at most every 100
 * ms, and Finish ends the line once.
 */
#include "progress_display.h"

#if !defined(_WIN32)
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace objseq {
namespace {

constexpr int kMinBar = 6, kMaxBar = 50;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Duration(double seconds) {
  // NaN fails the >= test, so it shows "--:--" like negatives and anything past 99:59:59. Seconds
  // round to nearest: 59.6 gives "1:00", 3725 gives "1:02:05".
  if (!(seconds >= 0) || seconds > 359999) return "--:--";
  const long long total = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  return text;
}

// The details after the bar, from the richest to the barest.
std::vector<std::string> Details(const ProgressState& s) {
  const std::string percent = Format("%3.0f%%", s.percent);
  const std::string done = std::to_string(s.frames_done);
  // With no known total there is no rate or time left to show, only the percentage and the frame
  // count.
  if (s.frames_total <= 0) {
    const std::string frames = done + (s.frames_done == 1 ? " frame" : " frames");
    return {" " + percent + "  " + frames, " " + percent};
  }
  const std::string of = done + "/" + std::to_string(s.frames_total);
  const double rate = s.seconds > 0 ? double(s.frames_done) / s.seconds : 0;
  const std::string fps = rate <= 0        ? "-- fps"
                          : rate < 10      ? Format("%.1f fps", rate)
                          : rate < 1000    ? Format("%.0f fps", rate)
                          : rate < 10000   ? Format("%.1fk fps", rate / 1000)
                          : rate < 1000000 ? Format("%.0fk fps", rate / 1000)
                                           : "1M+ fps";
  const int64_t left_frames = std::max<int64_t>(0, s.frames_total - s.frames_done);
  // No frames left gives "0:00"; no rate yet passes -1, which shows "--:--". Example: 300 of 1000
  // frames in 10 s is 30 fps, and 700 / 30 = 23.3 s shows "0:23".
  const std::string left = Duration(left_frames == 0 ? 0 : rate > 0 ? left_frames / rate : -1);
  return {" " + percent + "  " + of + " frames  " + fps + "  " + left + " left",
          " " + percent + " " + of + " " + fps + " " + left + " left",
          " " + percent + " " + of + " " + left + " left", " " + percent + " " + of, " " + percent};
}

}  // namespace

std::string ProgressLine(const ProgressState& state, int columns) {
  ProgressState s = state;
  s.percent = std::clamp<int32_t>(s.percent, 0, 100);
  // One column stays free so the line never reaches the last column.
  const int room = std::max(columns - 1, 0);
  const std::vector<std::string> details = Details(s);
  std::string chosen = details.back();
  for (const std::string& d : details) {
    // A detail fits when it, the two brackets and a six-cell bar fit in the room. At 80 columns
    // the room is 79, so a 45-character detail fits (53 <= 79), and the bar gets min(50, 79 - 2 -
    // 45) = 32 cells.
    if (int(d.size()) + 2 + kMinBar <= room) {
      chosen = d;
      break;
    }
  }
  const int bar = std::min(kMaxBar, room - 2 - int(chosen.size()));
  // When even the barest detail leaves no cell for a bar, the line is that detail alone, cut to
  // the room.
  if (bar < 1) return (chosen.size() > size_t(room) ? chosen.substr(0, size_t(room)) : chosen);
  // Integer division rounds down: 99 % of a 32-cell bar fills 31 cells.
  const int filled = s.percent * bar / 100;
  return "[" + std::string(size_t(filled), '#') + std::string(size_t(bar - filled), '-') + "]" +
         chosen;
}

int TerminalColumns(std::FILE* stream) {
#if !defined(_WIN32)
  winsize size{};
  // A width of zero from the terminal falls through to COLUMNS, then to 80.
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#else
  (void)stream;
#endif
  if (const char* columns = std::getenv("COLUMNS")) {
    const int value = std::atoi(columns);
    if (value > 0) return value;
  }
  return 80;
}

void ProgressDisplay::Start(int64_t frames_total) {
  state_.frames_total = frames_total;
  started_ = Clock::now();
}

void ProgressDisplay::Show(int32_t percent, int64_t frames) {
  if (!terminal_ || finished_) return;
  state_.percent = percent;
  state_.frames_done = frames;
  const Clock::time_point now = Clock::now();
  // Updates within 100 ms of the last draw only change state_; the first update always draws
  // because drawn_ is still false.
  if (drawn_ && now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  state_.seconds = std::chrono::duration<double>(now - started_).count();
  Draw(state_);
}

void ProgressDisplay::Draw(const ProgressState& state) {
  // Carriage return and erase-line redraw the bar in place.
  const std::string line = ProgressLine(state, TerminalColumns(out_));
  std::fprintf(out_, "\r\033[K%s", line.c_str());
  std::fflush(out_);
  drawn_ = true;
}

void ProgressDisplay::Finish(bool succeeded) {
  if (finished_) return;
  finished_ = true;
  if (!terminal_) return;
  // The plug-in's last percentage stays below 100, so a successful export with a known total is
  // drawn complete.
  if (succeeded && state_.frames_total > 0) {
    state_.percent = 100;
    state_.frames_done = state_.frames_total;
    state_.seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    Draw(state_);
  } else if (drawn_) {
    // The last value shown may be up to 100 ms old.
    Draw(state_);
  }
  // With nothing drawn there is no line to end, so a stream that is no terminal gets no output at
  // all.
  if (!drawn_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
}

}  // namespace objseq
