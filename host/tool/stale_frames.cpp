/*
 * Works out which frame files an export of a document writes and which older ones it leaves
 * behind. RangeOf turns the document's time span into first and last frame numbers through
 * FrameOfTime and picks a digit width with WidthOfLastFrame. FrameFileName builds each name from
 * that width, and NamesItWrites uses it to find the files an export overwrites. FramesNotWritten
 * lists scanned frames missing from the written paths, and DescribeStaleFrames turns that list
 * into a message.
 */
#include "stale_frames.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

namespace objseq {
namespace {

// A NaN fails the self-comparison and gives 0; other values are clamped to the int32 range even
// though the result is int64, so 3.9 gives 3 and -2.5 gives -2.
int64_t Saturated(double value) {
  if (!(value == value)) return 0;
  if (value >= double(INT32_MAX)) return INT32_MAX;
  if (value <= double(INT32_MIN)) return INT32_MIN;
  return static_cast<int64_t>(value);  // truncates toward zero
}

}  // namespace

int64_t FrameOfTime(const quorhost::Time& time, int32_t fps, quorhost::Generation generation) {
  // For R11_5, num, fps and den are each rounded to float and the product is taken in float before
  // flooring, so large times can land on a different frame than the double path below.
  if (generation == quorhost::Generation::R11_5) {
    const float product = static_cast<float>(time.num) * static_cast<float>(fps);
    return Saturated(std::floor(double(product)) /
                     std::floor(double(static_cast<float>(time.den))));
  }
  return Saturated(std::floor(time.num * double(fps)) / std::floor(time.den));
}

int32_t WidthOfLastFrame(int64_t last) {
  // 9 gives 1 + ceil(0.954) = 2, 10 gives 1 + 1 = 2, and 11 gives 1 + ceil(1.04) = 3.
  return last <= 0 ? 1 : int32_t(1.0 + std::ceil(std::log10(double(last))));
}

FrameRange RangeOf(const quorhost::DocumentView& document, quorhost::Generation generation) {
  FrameRange range;
  range.first = FrameOfTime(document.min_time, document.fps, generation);
  range.last = FrameOfTime(document.max_time, document.fps, generation);
  range.width = WidthOfLastFrame(range.last);
  return range;
}

std::string RangeRefusal(const FrameRange& range, int64_t max_frames) {
  // An empty range has count 0 and passes whenever max_frames is not negative.
  if (range.count() <= max_frames) return "";
  return "the frame range " + std::to_string(range.first) + ":" + std::to_string(range.last) +
         " holds " + std::to_string(range.count()) + " frames, more than " +
         std::to_string(max_frames) + "; --max-frames " + std::to_string(range.count()) +
         " allows it";
}

std::string FrameFileName(const Sequence& sequence, int64_t frame, int32_t width) {
  // The minus sign uses one place of the width: frame -5 at width 2 leaves room 1, so "5" gets no
  // padding.
  std::string digits = std::to_string(frame < 0 ? -frame : frame);
  const int32_t room = width - (frame < 0 ? 1 : 0);
  if (int32_t(digits.size()) < room) digits.insert(0, size_t(room) - digits.size(), '0');
  return sequence.base + "_" + (frame < 0 ? "-" : "") + digits + ".obj";
}

std::vector<std::string> NamesItWrites(const Sequence& sequence, const FrameRange& range,
                                       const std::vector<std::string>& existing) {
  std::vector<std::string> names;
  for (const std::string& name : existing) {
    std::optional<int64_t> frame = sequence.FrameOf(name);
    // The name must also match the padded form exactly, so "shot_7.obj" is skipped at width 3 even
    // when FrameOf reads 7 from it.
    if (frame && *frame >= range.first && *frame <= range.last &&
        name == FrameFileName(sequence, *frame, range.width))
      names.push_back(name);
  }
  return names;
}

std::vector<std::string> FramesNotWritten(const Sequence& sequence,
                                          const std::vector<std::string>& written) {
  std::set<std::string> names;
  // Written paths are reduced with FileNameOf so they can be compared with the bare names from
  // ScanSequence.
  for (const std::string& path : written) names.insert(FileNameOf(path));
  std::vector<std::string> stale;
  for (const std::string& name : ScanSequence(sequence).frames)
    if (!names.count(name)) stale.push_back(name);
  return stale;
}

std::string DescribeStaleFrames(const std::vector<std::string>& stale) {
  // A single file is named alone; otherwise the first and last names in list order stand for the
  // whole list.
  if (stale.size() == 1)
    return "1 older file of this sequence remains (" + stale.front() + "); --clean removes it";
  return std::to_string(stale.size()) + " older files of this sequence remain (" + stale.front() +
         " .. " + stale.back() + "); --clean removes them";
}

}  // namespace objseq
