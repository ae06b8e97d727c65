#include "probe_library.h"

namespace quortest {

Probe::Probe(const GenerationCase& generation) {
  handle_ = dlopen(generation.probe_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) ADD_FAILURE() << dlerror();
}

Probe::~Probe() {
  if (handle_) dlclose(handle_);
}

void Probe::Bind(quorhost::Host& host) {
  Get<void (*)(void*)>("quor_probe_bind")(host.root_table());
}

}  // namespace quortest
