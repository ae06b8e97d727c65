// Files and folders for the tests: a temporary folder that cleans up after itself, whole-file
// reads and writes, and whole-file goldens.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quortest {

// Paths as UTF-8 text, the form the host takes them in, on every system (a plain std::string
// converts through the system's code page on Windows).
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string Utf8(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with everything in it (read-only
// sub-folders included).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The UTF-8 path of `name` (UTF-8) in the folder.
  std::string operator/(const std::string& name) const { return Utf8(path_ / PathFromUtf8(name)); }
  // The names of the entries in the folder (or in its sub-folder `sub`), sorted, as UTF-8.
  std::vector<std::string> Files(const std::string& sub = {}) const;

 private:
  std::filesystem::path path_;
};

// The whole file, "" when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes `text` as the whole file; a test failure when it cannot.
void WriteFile(const std::string& path, const std::string& text);

// `actual` against the golden file at `golden_path` (see golden.h: the first differing line, the
// produced text kept under the build tree, QUOR_UPDATE_GOLDENS=1). Use as
// EXPECT_TRUE(MatchesGolden(path, text)).
testing::AssertionResult MatchesGolden(const std::string& golden_path, const std::string& actual);

}  // namespace quortest
