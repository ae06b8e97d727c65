/*
 * Builds a generation's plug-in library name, file name and command-line label, and looks for that
 * library near the running executable. FindBuiltPlugin takes the folder that ExecutableDirectory
 * gives and tries the build tree's plugins folder before the installed one. It returns the first
 * regular file it finds.
 */
#include "plugin_locator.h"

#include <filesystem>
#include <system_error>

#include "quorhost/plugin.h"

namespace objseq {

namespace fs = std::filesystem;

std::string PluginLibraryName(quorhost::Generation generation) {
  // Every generation other than R12 gets the 11.5 name.
  return generation == quorhost::Generation::R12 ? "QuorOBJExport_R12" : "QuorOBJExport_R11_5";
}

std::string GenerationLabel(quorhost::Generation generation) {
  return generation == quorhost::Generation::R12 ? "12" : "11.5";
}

std::string PluginLibraryFileName(quorhost::Generation generation) {
  return PluginLibraryName(generation) + std::string(quorhost::PluginLibrarySuffix());
}

std::string ExecutableDirectory() {
  std::string self = quorhost::ExecutablePath();
  if (self.empty()) return {};
  return fs::path(self).parent_path().string();
}

std::optional<std::string> FindBuiltPlugin(quorhost::Generation generation,
                                           const std::string& executable_dir,
                                           std::vector<std::string>* searched) {
  if (executable_dir.empty()) return std::nullopt;
  const std::string name = PluginLibraryName(generation);
  // This is the executable folder's parent: for "<build>/bin" it is "<build>".
  const fs::path prefix = fs::path(executable_dir).parent_path();
  // Build tree first: a build folder that was also installed into keeps using its fresh build.
  for (const fs::path& folder : {prefix / "plugins", prefix / "lib" / "quorvan" / "plugins"}) {
    fs::path candidate = (folder / name / PluginLibraryFileName(generation)).lexically_normal();
    if (searched) searched->push_back(candidate.string());
    std::error_code error;
    // An error from the check counts as not found, so the search moves on to the next folder.
    if (fs::is_regular_file(candidate, error)) return candidate.string();
  }
  return std::nullopt;
}

}  // namespace objseq
