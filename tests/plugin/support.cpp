#include "support.h"

#include <fstream>
#include <random>
#include <sstream>

namespace quortest {

Session::Session(const GenerationCase& generation, quorhost::HostOptions options, bool use_probe) {
  options.generation = generation.generation;
  host_ = std::make_unique<quorhost::Host>(options);
  std::string error;
  plugin_ =
      quorhost::Plugin::Load(use_probe ? generation.probe_path : generation.plugin_path, &error);
  if (!plugin_) {
    ADD_FAILURE() << "cannot load the plug-in: " << error;
    return;
  }
  startup_result = plugin_->StartUp();
  start_result = plugin_->Start();
  message_result = plugin_->Message(1);
}

Session::~Session() { Shutdown(); }

void Session::Shutdown() {
  if (!plugin_) return;
  plugin_->End();
  plugin_.reset();
}

const quorhost::Registration& Session::registration() const {
  static const quorhost::Registration none;
  const auto& all = host_->registrations();
  return all.empty() ? none : all.back();
}

int32_t Session::Export(const quorhost::Scene& scene, const std::string& target, int32_t filter,
                        const std::function<void(quorhost::Host&)>& before_save) {
  std::string error;
  quorhost::Document* doc = host_->BuildDocument(scene, &error);
  if (!doc) {
    ADD_FAILURE() << error;
    return 1;
  }
  int32_t result = 1;
  {
    auto node = quorhost::SaverNode::Create(registration(), &error);
    if (!node) {
      ADD_FAILURE() << error;
    } else {
      quorhost::PluginFilename name(target);
      if (before_save) before_save(*host_);
      result = node->Save(name.get(), doc, filter);
      host_->faults().DisarmAll();
    }
  }
  last_document = host_->ReadDocument(doc);
  host_->FreeDocument(doc);
  return result;
}

namespace {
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
  scene.min_time = {first, double(fps)};
  scene.max_time = {last, double(fps)};
  scene.objects.push_back(
      Polygon("Tri", {0, 0, 0}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 2}}, -1));
  return scene;
}

quorhost::Scene ChainScene(int depth) {
  quorhost::Scene scene = FrameRangeScene(30, 0, 0);
  for (int i = 1; i < depth; ++i) {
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
