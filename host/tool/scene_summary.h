// What `objseq inspect` reports of a scene, and what an export of it would write: kept as data,
// printed as text for people and as JSON for scripts by the command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export_warnings.h"
#include "quorhost/host.h"
#include "quorhost/scene.h"
#include "scene_input.h"
#include "sequence_files.h"
#include "stale_frames.h"

namespace objseq {

struct ObjectSummary {
  std::string path;  // names from the top level down, joined by "/"
  std::string name;
  int32_t depth = 0;                 // 0 for a top-level object
  const char* type = "";             // "null", "polygon", "cube", "plane", "sphere"
  int64_t points = 0, polygons = 0;  // of its mesh at rest (generators: the mesh they make)
  bool animated = false;
};

struct SceneSummary {
  int32_t fps = 0;
  quorhost::Time min_time, max_time;   // as the document of the generation holds them
  FrameRange range;                    // the frames an export writes
  std::vector<ObjectSummary> objects;  // depth-first pre-order
  // The warnings an export of the scene would print about the scene itself (an empty range, no
  // polygon object, polygon indices outside their points), in the export's words.
  std::vector<Warning> warnings;
};

// Summarizes `scene` as a document of `generation` holds it (its times in that generation's
// precision). Generator meshes are built to count them.
SceneSummary SummarizeScene(const quorhost::Scene& scene, quorhost::Generation generation);

// What an export of `range` to `target` would leave: its first and last file (paths as the
// closing lines name them), the names' width and the older frames of the sequence it would not
// replace.
struct TargetPlan {
  std::string first_file, last_file;  // "" when the range is empty
  int32_t width = 1;
  int64_t files = 0;
  std::vector<std::string> older_frames;  // file names, sorted by frame
};
TargetPlan PlanTarget(const std::string& target, const FrameRange& range);

}  // namespace objseq
