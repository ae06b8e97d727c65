/*
 * Holds one plug-in session for a test: the constructor builds a Host for the case's generation,
 * loads the plug-in (or its probe), then calls StartUp, Start and Message(1) in that order and
 * keeps their results. Export builds a document in that host, saves it through
 * quorhost::SaveThroughNewNode with the session's hooks, records the document's view and frees it.
 * The destructor, or an earlier Shutdown, ends the plug-in and releases it.
 */
#include "session.h"

#include <optional>

namespace quortest {

Session::Session(const GenerationCase& generation, quorhost::HostOptions options, bool use_probe) {
  options.generation = generation.generation;
  host_ = std::make_unique<quorhost::Host>(options);
  std::string error;
  plugin_ =
      quorhost::Plugin::Load(use_probe ? generation.probe_path : generation.plugin_path, &error);
  // When the load fails, the test is failed, plugin_ stays null and the three results stay 0.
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
  // The host's last registration; a static empty Registration stands in when the plug-in
  // registered nothing.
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
  quorhost::SaveHooks hooks;
  hooks.before_save = [&](quorhost::SaverNode&) {
    if (before_save) before_save(*host_);
  };
  // After the save, every fault the test armed is disarmed before the document is read and freed.
  hooks.after_save = [&] { host_->faults().DisarmAll(); };
  const std::optional<int32_t> result =
      quorhost::SaveThroughNewNode(registration(), doc, target, filter, hooks, &error);
  if (!result) ADD_FAILURE() << error;
  last_document = host_->ReadDocument(doc);
  host_->FreeDocument(doc);
  // Both a failed build and a failed save give 1.
  return result.value_or(1);
}

}  // namespace quortest
