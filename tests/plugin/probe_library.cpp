/*
 * Loads a generation's probe library like a plug-in and binds it to the host's root table.
 */
#include "probe_library.h"

namespace quortest {

Probe::Probe(const GenerationCase& generation) {
  std::string error;
  library_ = quorhost::Plugin::Load(generation.probe_path, &error);
  if (!library_) ADD_FAILURE() << error;
}

void Probe::Bind(quorhost::Host& host) {
  Get<void (*)(void*)>("quor_probe_bind")(host.root_table());
}

}  // namespace quortest
