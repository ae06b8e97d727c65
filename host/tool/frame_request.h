// The frame range asked for on the command line (--frames A:B, --start, --end): it becomes the
// document's time range, in the scene's own frame rate, before anything is exported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "quorhost/scene.h"

namespace objseq {

struct FrameRequest {
  std::string frames;                 // --frames A:B ("" = not given)
  std::optional<int64_t> start, end;  // --start, --end
  int64_t max_frames = 0;             // --max-frames (0 = the default)
};

// The first and last frame the user asked for (either may be absent).
struct RequestedFrames {
  std::optional<int64_t> first, last;
};

// Sets the scene's minimum and maximum time to the frames asked for (frame f is the time f/fps
// seconds, which the plug-in turns back into f). Returns false with one line in `error` when the
// request is malformed, outside the plug-in's 32-bit frame numbers, or gives no frame with the
// scene's other end; the scene is then unchanged.
bool ApplyFrameRequest(const FrameRequest& request, quorhost::Scene& scene,
                       RequestedFrames& requested, std::string& error);

// Why `text` is no frame rate the document can hold ("" when it is one): a whole number of
// frames per second from 1 to 2147483647.
std::string FpsProblem(const std::string& text);

// The --help paragraph on how the last frame decides the names' width.
inline constexpr const char* kWidthRuleHelp =
    "File names: OUTPUT without its suffix, an underscore, the frame number zero-padded to a "
    "width that the LAST frame of the range decides, and .obj:\n"
    "  last frame 1             width 1   shot_0.obj .. shot_1.obj\n"
    "  last frame 2 to 10       width 2   shot_00.obj .. shot_09.obj (last 9), shot_10.obj\n"
    "  last frame 11 to 100     width 3   shot_000.obj .. shot_099.obj (last 99), shot_100.obj\n"
    "  last frame 101 to 1000   width 4   shot_0000.obj .. shot_1000.obj\n"
    "  beyond: 10^k gives k+1, every frame between 10^k and 10^(k+1) gives k+2; a last frame "
    "of 0 or less gives 1.\n"
    "So --frames 50:60 names shot_050.obj .. shot_060.obj, and --frames 0:9 names shot_00.obj "
    ".. shot_09.obj. A minus sign counts toward the width (shot_-5.obj).";

}  // namespace objseq
