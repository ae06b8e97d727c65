// A probe library loaded beside the host: a build of the binding layer that exports probes
// reaching its classes directly.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "support.h"

namespace quortest {

class Probe {
 public:
  explicit Probe(const GenerationCase& generation);
  ~Probe();
  template <class F>
  F Get(const char* name) const {
    void* symbol = dlsym(handle_, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F>(symbol);
  }
  void Bind(quorhost::Host& host);

 private:
  void* handle_ = nullptr;
};

}  // namespace quortest
