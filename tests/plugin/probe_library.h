// A probe library loaded beside the host: a build of the binding layer that exports probes
// reaching its classes directly. Loaded as the host loads a plug-in, so the macOS probes go
// through the host's Mach-O loader.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support.h"

namespace quortest {

class Probe {
 public:
  explicit Probe(const GenerationCase& generation);
  template <class F>
  F Get(const char* name) const {
    void* symbol = library_ ? library_->Symbol(name) : nullptr;
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F>(symbol);
  }
  void Bind(quorhost::Host& host);

 private:
  std::unique_ptr<quorhost::Plugin> library_;
};

}  // namespace quortest
