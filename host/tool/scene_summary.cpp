/*
 * Summarizes a scene as an export of a given generation would see it, and plans what an export to
 * a target leaves on disk. SummarizeScene rounds the time bounds to the generation's precision and
 * gets the frame range from RangeOf. It walks the objects in order, building each path and depth
 * from its parent's entry. It counts points and polygons and gathers the export's warnings.
 * PlanTarget compares the range with a scan of the target folder.
 */
#include "scene_summary.h"

#include <algorithm>
#include <set>

#include "quorhost/scene_generators.h"

namespace objseq {
namespace {

const char* TypeName(quorhost::ObjectKind kind) {
  switch (kind) {
    case quorhost::ObjectKind::Null:
      return "null";
    case quorhost::ObjectKind::Polygon:
      return "polygon";
    case quorhost::ObjectKind::Cube:
      return "cube";
    case quorhost::ObjectKind::Plane:
      return "plane";
    case quorhost::ObjectKind::Sphere:
      return "sphere";
  }
  return "unknown";
}

// A time as the document of `generation` holds it: generation 11.5's times are floats.
quorhost::Time HeldTime(const quorhost::Time& time, quorhost::Generation generation) {
  if (generation != quorhost::Generation::R11_5) return time;
  // Rounding the numerator and denominator through float matches what an 11.5 document stores; a
  // numerator beyond 2^24 loses its low bits.
  return {double(static_cast<float>(time.num)), double(static_cast<float>(time.den))};
}

}  // namespace

SceneSummary SummarizeScene(const quorhost::Scene& scene, quorhost::Generation generation) {
  SceneSummary summary;
  summary.fps = scene.fps;
  summary.min_time = HeldTime(scene.min_time, generation);
  summary.max_time = HeldTime(scene.max_time, generation);
  // The frame and width rules are the exporter's; RangeOf holds them.
  quorhost::DocumentView view;
  view.fps = scene.fps;
  view.min_time = summary.min_time;
  view.max_time = summary.max_time;
  summary.range = RangeOf(view, generation);

  std::vector<quorhost::PolygonIndexProblem> index_problems;
  summary.objects.reserve(scene.objects.size());
  for (const quorhost::SceneObject& object : scene.objects) {
    ObjectSummary o;
    o.name = object.name;
    o.type = TypeName(object.kind);
    o.animated = object.animator != nullptr;
    // The parent must come earlier in the list. An index that is negative or not yet summarized
    // makes the object top-level, with its name as path and depth 0.
    if (object.parent >= 0 && size_t(object.parent) < summary.objects.size()) {
      const ObjectSummary& parent = summary.objects[size_t(object.parent)];
      o.path = parent.path + "/" + object.name;
      o.depth = parent.depth + 1;
    } else {
      o.path = object.name;
    }
    if (object.kind == quorhost::ObjectKind::Polygon) {
      o.points = int64_t(object.points.size());
      o.polygons = int64_t(object.polygons.size());
      // The first polygon whose indices fall outside the points, as the host notes it in an
      // export (at the first frame: the points of a polygon object keep their count).
      for (size_t i = 0; i < object.polygons.size(); ++i) {
        const quorhost::Poly& p = object.polygons[i];
        const int32_t* bad = nullptr;
        for (const int32_t* index : {&p.a, &p.b, &p.c, &p.d}) {
          // Indices are checked against the object's own point count: with 4 points, 0 to 3 pass
          // and 4 is flagged. Checking stops at the first bad index among a, b, c and d.
          if (*index < 0 || *index >= o.points) {
            bad = index;
            break;
          }
        }
        if (!bad) continue;
        quorhost::PolygonIndexProblem problem;
        problem.object_path = o.path;
        problem.polygon = int32_t(i);
        problem.index = *bad;
        problem.point_count = int32_t(o.points);
        problem.time = summary.min_time;
        problem.fps = scene.fps;
        index_problems.push_back(std::move(problem));
        // Only the first faulty polygon of each object is recorded.
        break;
      }
    } else if (object.kind != quorhost::ObjectKind::Null) {
      // The mesh is built only to count its points and polygons.
      const quorhost::Mesh mesh = quorhost::BuildGeneratorMesh(object);
      o.points = int64_t(mesh.points.size());
      o.polygons = int64_t(mesh.polygons.size());
    }
    summary.objects.push_back(std::move(o));
  }

  // Range warnings are always kept; scene and index warnings are added only when the range holds
  // frames.
  summary.warnings = RangeWarnings(view, summary.range);
  if (!summary.range.empty()) {
    for (Warning& w : SceneWarnings(scene)) summary.warnings.push_back(std::move(w));
    // The export notes each object path once.
    std::set<std::string> seen;
    std::vector<quorhost::PolygonIndexProblem> once;
    for (quorhost::PolygonIndexProblem& p : index_problems)
      if (seen.insert(p.object_path).second) once.push_back(std::move(p));
    for (Warning& w : PolygonIndexWarnings(once, generation))
      summary.warnings.push_back(std::move(w));
  }
  return summary;
}

TargetPlan PlanTarget(const std::string& target, const FrameRange& range) {
  TargetPlan plan;
  const Sequence sequence = Sequence::Of(target);
  plan.width = range.width;
  plan.files = range.count();
  if (!range.empty()) {
    // The folder text ends in "/", so the frame's file name appends directly.
    plan.first_file = sequence.FolderText() + FrameFileName(sequence, range.first, range.width);
    plan.last_file = sequence.FolderText() + FrameFileName(sequence, range.last, range.width);
  }
  const std::vector<std::string> existing = ScanSequence(sequence).frames;
  const std::vector<std::string> replaced = NamesItWrites(sequence, range, existing);
  const std::set<std::string> replaced_set(replaced.begin(), replaced.end());
  for (const std::string& name : existing)
    if (!replaced_set.count(name)) plan.older_frames.push_back(name);
  return plan;
}

}  // namespace objseq
