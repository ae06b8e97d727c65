/*
 * Builds the scenes the plug-in tests export, each from polygon objects made by one local helper.
 */
#include "support.h"

#include <fstream>
#include <random>
#include <sstream>

namespace quortest {

namespace {
// Only the translation of the matrix is set, leaving its axes at their defaults; parent -1 marks a
// top-level object.
quorhost::SceneObject Polygon(const char* name, quorhost::Vec3 t,
                              std::vector<quorhost::Vec3> points,
                              std::vector<quorhost::Poly> polygons, int32_t parent) {
  quorhost::SceneObject o;
  o.name = name;
  o.kind = quorhost::ObjectKind::Polygon;
  o.parent = parent;
  o.matrix.t = t;
  o.points = std::move(points);
  o.polygons = std::move(polygons);
  return o;
}
}  // namespace

quorhost::Scene FrameRangeScene(int32_t fps, double first, double last) {
  quorhost::Scene scene;
  scene.fps = fps;
  // Times are value-and-rate pairs, so FrameRangeScene(30, 0, 1) spans {0, 30} to {1, 30}.
  scene.min_time = {first, double(fps)};
  scene.max_time = {last, double(fps)};
  scene.objects.push_back(
      Polygon("Tri", {0, 0, 0}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 2}}, -1));
  return scene;
}

quorhost::Scene ChainScene(int depth) {
  quorhost::Scene scene = FrameRangeScene(30, 0, 0);
  for (int i = 1; i < depth; ++i) {
    // Copy i gets parent i - 1, so depth 3 gives parents -1, 0, 1; a depth below 2 leaves the lone
    // triangle.
    scene.objects.push_back(scene.objects[0]);
    scene.objects.back().parent = i - 1;
  }
  return scene;
}

quorhost::Scene ExampleScene() {
  quorhost::Scene scene;
  scene.fps = 30;
  scene.min_time = {0, 30};
  scene.max_time = {0, 30};
  scene.objects.push_back(Polygon("Quad", {10, 0, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                  {{0, 1, 2, 3}}, -1));
  scene.objects.push_back(
      Polygon("Tri", {0, 0, 5}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 2}}, 0));
  return scene;
}

}  // namespace quortest
