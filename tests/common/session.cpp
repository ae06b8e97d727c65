#include "session.h"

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

}  // namespace quortest
