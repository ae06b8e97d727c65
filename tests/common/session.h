// A host session that drives a plug-in the way the application does, and exports a scene
// through its saver: the suites' export, around the host library's one save sequence
// (quorhost::SaveThroughNewNode, which objseq's export in host/tool/export_run.cpp uses too).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "generations.h"
#include "quorhost/host.h"
#include "quorhost/plugin.h"
#include "quorhost/scene.h"
#include "quorhost/values.h"

namespace quortest {

// A host session with a plug-in loaded, started up, started and sent message 1.
class Session {
 public:
  explicit Session(const GenerationCase& generation, quorhost::HostOptions options = {},
                   bool use_probe = false);
  ~Session();

  quorhost::Host& host() { return *host_; }
  quorhost::Plugin& plugin() { return *plugin_; }
  const quorhost::Registration& registration() const;

  // Builds a document from `scene`, saves it to `target` through a new saver node, frees the
  // node and the document; returns Save's result.
  // `before_save` (may be empty) runs once the document and the node exist.
  int32_t Export(const quorhost::Scene& scene, const std::string& target, int32_t filter = 1,
                 const std::function<void(quorhost::Host&)>& before_save = {});
  // The view of the last exported document just before it was freed.
  quorhost::DocumentView last_document;

  // Ends and unloads the plug-in now (the destructor does it otherwise).
  void Shutdown();

  int32_t startup_result = 0, start_result = 0, message_result = 0;

 private:
  std::unique_ptr<quorhost::Host> host_;
  std::unique_ptr<quorhost::Plugin> plugin_;
};

}  // namespace quortest
