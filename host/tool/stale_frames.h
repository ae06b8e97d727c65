// Frames of a sequence that an export replaces and frames it leaves: what --no-clobber refuses,
// what the stale-frame warning names and what --clean removes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorhost/contract.h"
#include "quorhost/host.h"
#include "sequence_files.h"

namespace objseq {

// The frames an export of a document writes, numbered and named as the plug-in numbers and names
// them (frame of a time: Floor(numerator x fps) / Floor(denominator), truncated; the product in
// single precision for generation 11.5).
struct FrameRange {
  int64_t first = 0, last = -1;
  int32_t width = 1;  // digits of the numbers in the names
  bool empty() const { return last < first; }
  int64_t count() const { return empty() ? 0 : last - first + 1; }
};
// The default of --max-frames: more is taken for a mistake.
inline constexpr int64_t kDefaultMaxFrames = 1000000;

FrameRange RangeOf(const quorhost::DocumentView& document, quorhost::Generation generation);
// The digits of the frame numbers in the names of a sequence whose last frame is `last`: those of
// `last`, plus one unless it is a power of ten (9 gives 2, 10 gives 2, 11 gives 3); 1 when `last`
// is 0 or less.
int32_t WidthOfLastFrame(int64_t last);
// Why an export of `range` is refused when it holds more than `max_frames` frames; "" otherwise.
std::string RangeRefusal(const FrameRange& range, int64_t max_frames);
// The frame of one time, likewise.
int64_t FrameOfTime(const quorhost::Time& time, int32_t fps, quorhost::Generation generation);

// "shot_007.obj" for frame 7 of width 3; "shot_-5.obj" for -5 of width 2.
std::string FrameFileName(const Sequence& sequence, int64_t frame, int32_t width);

// The names among `existing` (file names in the sequence's folder) that an export of `range`
// writes.
std::vector<std::string> NamesItWrites(const Sequence& sequence, const FrameRange& range,
                                       const std::vector<std::string>& existing);

// The frame files of the sequence now in its folder that are not among `written` (paths).
std::vector<std::string> FramesNotWritten(const Sequence& sequence,
                                          const std::vector<std::string>& written);

// "60 older files of this sequence remain (shot_0061.obj .. shot_0120.obj); --clean removes them"
std::string DescribeStaleFrames(const std::vector<std::string>& stale);

}  // namespace objseq
