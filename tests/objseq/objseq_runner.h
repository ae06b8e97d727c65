// Running the objseq executable from tests: arguments, working folder and environment in; exit
// status and both output streams out.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "generations.h"
#include "test_files.h"

namespace quortest {

// The native plug-in libraries (NativeGenerations()): flag, name, plugin_path, header.
using Generation = GenerationCase;

struct RunResult {
  int exit_code = -1;  // the exit status, or -1 when the program did not exit normally
  std::string out, err;
};

struct RunOptions {
  std::string cwd;                                        // "" = the test's own
  std::map<std::string, std::optional<std::string>> env;  // set (value) or unset (nullopt)
  // Runs with stderr on a pseudo-terminal; `err` then holds what the terminal received.
  bool stderr_terminal = false;
  int terminal_columns = 80;  // the pseudo-terminal's width
};

// Runs `program` (default: the objseq under test) with `args`; waits for it.
RunResult RunObjseq(const std::vector<std::string>& args, const RunOptions& options = {},
                    const std::string& program = {});

std::string ObjseqPath();
std::string ExamplesDir();
std::string GoldenDir();

// The lines of `text` that are not empty.
std::vector<std::string> Lines(const std::string& text);

// What `objseq info` prints for a plug-in of generation `g` at `plugin_path` that starts up and
// registers its saver.
std::string ExpectedInfo(const Generation& g, const std::string& plugin_path);

}  // namespace quortest
