// What objseq warns about: an export that succeeds but may not give the user what they want. Each
// warning is one line naming what it is about, kept as data so that it can be printed or reported
// in another form.
#pragma once

#include <string>
#include <vector>

#include "quorhost/host.h"
#include "quorhost/scene.h"
#include "stale_frames.h"

namespace objseq {

enum class WarningKind {
  kSceneLoader,      // something the scene loader ignored
  kEmptyRange,       // the frame range holds no frame: nothing is written
  kNoPolygonObject,  // every frame file holds the header line alone
  kPolygonIndex,     // a polygon uses a point its object does not have
  kOlderFrames,      // files of the sequence the export did not write remain
};

struct Warning {
  WarningKind kind;
  std::string subject;  // what it is about: an object path, a file name, "" for the scene
  std::string text;     // the line, without "objseq: warning: "
};

// The range's warning, when it holds no frame: why, with the document's times.
std::vector<Warning> RangeWarnings(const quorhost::DocumentView& document, const FrameRange& range);
// The scene has no object that gives polygons.
std::vector<Warning> SceneWarnings(const quorhost::Scene& scene);
// Polygons the host served with indices outside their object's points.
std::vector<Warning> PolygonIndexWarnings(
    const std::vector<quorhost::PolygonIndexProblem>& problems, quorhost::Generation generation);

}  // namespace objseq
