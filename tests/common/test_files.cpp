/*
 * Provides the file helpers for the tests. Paths cross as UTF-8 byte strings through PathFromUtf8
 * and Utf8. TempDir makes a uniquely named folder under the system's temporary folder and deletes
 * it with its contents. ReadFile and WriteFile move whole files as raw bytes, and MatchesGolden
 * turns CheckGolden's result into a gtest assertion.
 */
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "golden.h"

namespace quortest {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

TempDir::TempDir() {
  // A new name until one is free: creating the folder is the test, so two tests never share one.
  static std::mt19937_64 random{std::random_device{}()};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "quortest-%016llx", static_cast<unsigned long long>(random()));
    std::error_code error;
    // create_directory returns false when the name already exists, so a clash moves on to the next
    // random name. After 100 clashes path_ stays empty and the test fails.
    if (std::filesystem::create_directory(base / name, error)) {
      path_ = base / name;
      return;
    }
  }
  ADD_FAILURE() << "cannot create a temporary folder in " << base;
}

// Owner permissions are added back on every sub-folder first, so remove_all can enter and empty
// folders a test made read-only. Errors are ignored, because a destructor cannot fail the test.
TempDir::~TempDir() {
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Files(const std::string& sub) const {
  std::vector<std::string> names;
  std::error_code error;
  // A missing sub-folder only sets `error`, so the result is an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(path_ / PathFromUtf8(sub), error)) {
    names.push_back(Utf8(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  // Binary mode writes the bytes unchanged, with no line-end translation.
  std::ofstream out(PathFromUtf8(path), std::ios::binary);
  out << text;
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

testing::AssertionResult MatchesGolden(const std::string& golden_path, const std::string& actual) {
  const GoldenResult result = CheckGolden(golden_path, actual);
  if (result.ok) return testing::AssertionSuccess();
  // The golden's report becomes the assertion's failure text.
  return testing::AssertionFailure() << result.message;
}

}  // namespace quortest
