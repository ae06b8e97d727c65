// The probe library's writers, for the benchmarks: the exporter's writer and the two reference
// writers (snprintf and std::to_chars per line), and the pre-formatted lines handed over one by
// one, each bound to the host given, loaded as the host loads a plug-in (quorhost::Plugin).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "quorhost/host.h"
#include "quorhost/plugin.h"

namespace quorbench {

struct ProbeWriters {
  // Stops the process when the library or one of its probes cannot be had: nothing to measure.
  ProbeWriters(const char* probe_path, quorhost::Host& host) {
    std::string error;
    library = quorhost::Plugin::Load(probe_path, &error);
    if (!library) {
      std::fprintf(stderr, "cannot load the probe library %s: %s\n", probe_path, error.c_str());
      std::exit(1);
    }
    reinterpret_cast<void (*)(void*)>(Symbol("quor_probe_bind"))(host.root_table());
    write =
        reinterpret_cast<int32_t (*)(void*, const void*, int)>(Symbol("quor_probe_bench_write"));
    write_lines = reinterpret_cast<int32_t (*)(const void*, const char*, const int64_t*, int64_t)>(
        Symbol("quor_probe_bench_write_lines"));
  }

  // `mode` 0: the exporter's writer; 1: snprintf; 2: std::to_chars. 0 when the file was written.
  int32_t (*write)(void* doc, const void* filename, int mode) = nullptr;
  // The `lines` lines of `text` between consecutive `offsets` (lines + 1 of them) to the file,
  // one write each. 0 when the file was written.
  int32_t (*write_lines)(const void* filename, const char* text, const int64_t* offsets,
                         int64_t lines) = nullptr;
  std::unique_ptr<quorhost::Plugin> library;

 private:
  void* Symbol(const char* name) const {
    void* symbol = library->Symbol(name);
    if (!symbol) {
      std::fprintf(stderr, "the probe library has no %s\n", name);
      std::exit(1);
    }
    return symbol;
  }
};

}  // namespace quorbench
