/*
 * Builds the tables of plug-in generations that the test suites run over, each once per process
 * through a function-local static. Generations lists the native rows and, when the build defines
 * the macOS paths, the macOS rows, then drops any row whose plug-in path is empty.
 * NativeGenerations filters that list down to the rows not marked macOS. GenerationRow looks up
 * one row by generation and platform. CaseName and GenerationLabel give the names used for test
 * instances and for printing.
 */
#include "generations.h"

#include <algorithm>

namespace quortest {
namespace {

// The first line each generation writes at the top of every frame file.
const char* const kR12Header = "#OBJ File Created by Quorvan OBJ Sequence Exporter for C4D R12";
const char* const kR11_5Header = "#OBJ File Created by Quorvan OBJ Sequence Exporter for C4D R11.5";

}  // namespace

const std::vector<GenerationCase>& Generations() {
  // A lambda-initialised static is built on the first call only, so the references handed out stay
  // valid for the whole run.
  static const std::vector<GenerationCase> cases = [] {
    using quorhost::Generation;
    std::vector<GenerationCase> all = {
      {Generation::R12, "R12", "12", QUOR_PLUGIN_R12, QUOR_PROBE_R12, kR12Header},
      {Generation::R11_5, "R11_5", "11.5", QUOR_PLUGIN_R11_5, QUOR_PROBE_R11_5, kR11_5Header},
#if defined(QUOR_MACOS_PLUGIN_R12)
      {Generation::R12, "R12", "12", QUOR_MACOS_PLUGIN_R12, QUOR_MACOS_PROBE_R12, kR12Header, true},
      {Generation::R11_5, "R11_5", "11.5", QUOR_MACOS_PLUGIN_R11_5, QUOR_MACOS_PROBE_R11_5,
       kR11_5Header, true},
#endif
    };
    // A plug-in macro that expands to an empty path removes its row, so a build without that
    // library runs no instance for it.
    std::erase_if(all, [](const GenerationCase& c) { return c.plugin_path.empty(); });
    return all;
  }();
  return cases;
}

const std::vector<GenerationCase>& NativeGenerations() {
  static const std::vector<GenerationCase> native = [] {
    // Copies the finished list rather than rebuilding it; erase_if keeps the order, so the native
    // rows come out in the same order as in Generations.
    std::vector<GenerationCase> rows = Generations();
    std::erase_if(rows, [](const GenerationCase& c) { return c.macos; });
    return rows;
  }();
  return native;
}

const GenerationCase& GenerationRow(quorhost::Generation generation, bool macos) {
  const std::vector<GenerationCase>& all = Generations();
  const auto row = std::find_if(all.begin(), all.end(), [&](const GenerationCase& c) {
    return c.generation == generation && c.macos == macos;
  });
  if (row != all.end()) return *row;
  // With no matching row, ADD_FAILURE fails the test but lets it go on, and this empty static row
  // gives the caller a reference that stays valid.
  static const GenerationCase none{generation, GenerationLabel(generation), "", "", "", "", macos};
  ADD_FAILURE() << "this build has no " << (macos ? "macOS " : "") << "plug-in of generation "
                << none.name;
  return none;
}

// Any generation other than R12 is labelled R11_5.
std::string GenerationLabel(quorhost::Generation generation) {
  return generation == quorhost::Generation::R12 ? "R12" : "R11_5";
}

std::string CaseName(const GenerationCase& c) { return c.name + (c.macos ? "_macOS" : ""); }

}  // namespace quortest
