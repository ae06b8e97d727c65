/*
 * Builds the export's warnings as Warning records, each holding a kind, a subject and one line of
 * text. The range and scene checks give at most one warning each, and the polygon index check
 * gives one per problem it is handed. Times are printed as fractions at full double precision, so
 * the user sees the exact values the document holds.
 */
#include "export_warnings.h"

#include <cstdio>

#include "message_text.h"

namespace objseq {
namespace {

std::string Number(double value) {
  char text[64];
  // %.17g prints enough digits to give back the same double, and drops trailing zeros, so 24
  // prints as "24".
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string TimeText(const quorhost::Time& time) {
  return Number(time.num) + "/" + Number(time.den) + " s";
}

}  // namespace

std::vector<Warning> RangeWarnings(const quorhost::DocumentView& document,
                                   const FrameRange& range) {
  // Only an empty range warns; a range holding any frame gives no warning.
  if (!range.empty()) return {};
  return {{WarningKind::kEmptyRange, "",
           "the frame range is empty: the minimum time " + TimeText(document.min_time) +
               " (frame " + std::to_string(range.first) + ") is after the maximum time " +
               TimeText(document.max_time) + " (frame " + std::to_string(range.last) + ") at " +
               std::to_string(document.fps) + " frames per second; no file was written"}};
}

std::vector<Warning> SceneWarnings(const quorhost::Scene& scene) {
  // One object of any kind other than Null clears the warning, while an empty object list warns as
  // well.
  for (const quorhost::SceneObject& object : scene.objects)
    if (object.kind != quorhost::ObjectKind::Null) return {};
  return {{WarningKind::kNoPolygonObject, "",
           "the scene has no polygon object: every frame file holds the header line alone"}};
}

std::vector<Warning> PolygonIndexWarnings(
    const std::vector<quorhost::PolygonIndexProblem>& problems, quorhost::Generation generation) {
  std::vector<Warning> warnings;
  for (const quorhost::PolygonIndexProblem& p : problems) {
    // The frame is derived from the problem's own time and fps by FrameOfTime under the caller's
    // generation.
    const int64_t frame = FrameOfTime(p.time, p.fps, generation);
    warnings.push_back({WarningKind::kPolygonIndex, p.object_path,
                        p.object_path + ": polygon " + std::to_string(p.polygon) + " uses point " +
                            std::to_string(p.index) + ", but the object has " +
                            CountText(p.point_count, "point", "points") + " (first at frame " +
                            std::to_string(frame) + "); readers refuse such a file"});
  }
  return warnings;
}

}  // namespace objseq
