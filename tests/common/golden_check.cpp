// quor_golden_check GOLDEN PRODUCED: the test suites' golden comparison for scripts.
//
// GOLDEN and PRODUCED are two files, or two folders: then every file in GOLDEN is compared with
// the file of the same name in PRODUCED. Prints one report per difference; with
// QUOR_UPDATE_GOLDENS=1 rewrites the goldens that differ instead. Exit status: 0 when every
// golden matches, 1 when one does not (or was rewritten), 2 on a usage error.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "golden.h"

namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

fs::path PathFromUtf8(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// Compares one golden with its produced file; prints the report when they differ.
bool Matches(const fs::path& golden, const fs::path& produced) {
  std::ifstream in(produced, std::ios::binary);
  if (!in) {
    std::printf("no produced file %s for the golden %s\n", Utf8(produced).c_str(),
                Utf8(golden).c_str());
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const quortest::GoldenResult result = quortest::CheckGolden(Utf8(golden), text.str());
  if (!result.ok) std::printf("%s\n", result.message.c_str());
  return result.ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quor_golden_check GOLDEN PRODUCED (two files or two folders)\n");
    return 2;
  }
  const fs::path golden = PathFromUtf8(argv[1]), produced = PathFromUtf8(argv[2]);
  std::error_code error;
  if (!fs::is_directory(golden, error)) return Matches(golden, produced) ? 0 : 1;

  std::vector<fs::path> goldens;
  for (const auto& entry : fs::directory_iterator(golden, error)) {
    if (entry.is_regular_file()) goldens.push_back(entry.path());
  }
  if (goldens.empty()) {
    std::printf("no golden files in %s\n", argv[1]);
    return 1;
  }
  std::sort(goldens.begin(), goldens.end());
  bool all = true;
  for (const fs::path& g : goldens) all = Matches(g, produced / g.filename()) && all;
  return all ? 0 : 1;
}
