/*
 * Checks the command line's frame range and frame rate, and turns the range into the scene's time
 * range. ApplyFrameRequest parses --frames A:B and lets --start and --end replace either end. It
 * checks both ends against 32-bit frame numbers and fills a missing end from the scene's own
 * times. A range whose last frame comes before its first is refused before the scene is touched.
 * FpsProblem checks a frame rate text on its own.
 */
#include "frame_request.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "stale_frames.h"

namespace objseq {
namespace {

// A whole decimal number, optionally negative, in the plug-in's 32-bit range.
std::optional<int64_t> FrameNumber(const std::string& text) {
  // Twelve characters hold a minus sign and at most eleven digits, so strtoll cannot overflow on
  // any text that gets through. The range check below rejects the rest.
  if (text.empty() || text.size() > 12) return std::nullopt;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return value;
}

bool InFrameRange(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

std::string Frames(int64_t first, int64_t last) {
  return std::to_string(first) + ":" + std::to_string(last);
}

}  // namespace

bool ApplyFrameRequest(const FrameRequest& request, quorhost::Scene& scene,
                       RequestedFrames& requested, std::string& error) {
  RequestedFrames asked;
  if (!request.frames.empty()) {
    // Searching from index 1 means a text starting with a colon, such as ":9", has no first frame
    // and is refused.
    const size_t colon = request.frames.find(':', 1);
    std::optional<int64_t> first, last;
    if (colon != std::string::npos) {
      first = FrameNumber(request.frames.substr(0, colon));
      last = FrameNumber(request.frames.substr(colon + 1));
    }
    // With no colon, both ends stay empty, so "90" on its own is refused just like a non-numeric
    // end.
    if (!first || !last) {
      error = "--frames " + request.frames +
              ": give the first and the last frame as A:B, such as 0:90 or -5:5, each from " +
              std::to_string(INT32_MIN) + " to " + std::to_string(INT32_MAX);
      return false;
    }
    asked = {first, last};
  }
  // --start and --end override the matching end of --frames, so --frames 0:90 --end 50 asks for
  // 0:50.
  if (request.start) asked.first = request.start;
  if (request.end) asked.last = request.end;
  for (const auto& [name, value] : {std::pair{"--start", asked.first}, {"--end", asked.last}}) {
    // --start and --end arrive as 64-bit values, so they need the range check that FrameNumber
    // gave --frames.
    if (value && !InFrameRange(*value)) {
      error = std::string(name) + " " + std::to_string(*value) +
              ": the plug-in numbers frames from " + std::to_string(INT32_MIN) + " to " +
              std::to_string(INT32_MAX);
      return false;
    }
  }
  // When no end is asked for, the scene keeps its own times and nothing is checked against it.
  if (!asked.first && !asked.last) {
    requested = asked;
    return true;
  }
  const int32_t fps = scene.fps;
  const auto frame_of = [&](const quorhost::Time& t) {
    return FrameOfTime(t, fps, quorhost::Generation::R12);
  };
  // A missing end comes from the scene's time under R12. For example, --start 10 with a scene
  // ending at frame 5 gives 10:5, which fails below and leaves the scene unchanged.
  const int64_t first = asked.first.value_or(frame_of(scene.min_time));
  const int64_t last = asked.last.value_or(frame_of(scene.max_time));
  if (last < first) {
    error = "the frame range " + Frames(first, last) + " holds no frame: the last frame " +
            std::to_string(last) + " is before the first " + std::to_string(first) +
            (asked.first && asked.last ? "" : " (the scene gives the other end)");
    return false;
  }
  // Frame f becomes the time f/fps, so --start 12 at 24 fps stores 12/24.
  if (asked.first) scene.min_time = {double(*asked.first), double(fps)};
  if (asked.last) scene.max_time = {double(*asked.last), double(fps)};
  requested = asked;
  return true;
}

std::string FpsProblem(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The parse must reach the text's last character, so "24fps" is refused, and NaN and infinity
  // are refused as well.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value))
    return "\"" + text + "\" is not a number of frames per second";
  // For example, 23.976 is refused here with the hint 24, which comes from llround.
  if (value != std::floor(value))
    return text +
           " is not a whole number: the document's frame rate is an integer number of frames "
           "per second (give " +
           std::to_string(std::llround(value)) + ")";
  // Zero and negative rates end here, since any fraction was already refused above.
  if (value < 1) return "must be at least 1";
  if (value > INT32_MAX) return "must be at most " + std::to_string(INT32_MAX);
  return "";
}

}  // namespace objseq
