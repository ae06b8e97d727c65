/*
 * Compares a produced text with a golden file byte for byte and reports the first differing line.
 * CheckGolden reads the whole golden. On a match it removes any copy kept by an earlier mismatch.
 * Under QUOR_UPDATE_GOLDENS=1 it rewrites the golden and still fails. Otherwise it builds a
 * message from FirstDifference and keeps the produced text at KeptPath. Paths travel as UTF-8
 * std::string and become filesystem paths through u8string, so their bytes are read as UTF-8
 * rather than in the platform's narrow encoding.
 */
#include "golden.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace quortest {
namespace {

namespace fs = std::filesystem;

// Building from a u8string makes the path's bytes count as UTF-8, not as the locale's narrow
// encoding.
fs::path Utf8Path(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Text(const fs::path& path) {
  // The generic form separates with forward slashes on every platform.
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  // A golden that cannot be opened counts the same as one that cannot be read; a missing golden is
  // never read as an empty text.
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // Only bad() marks a read error; an empty file still yields "" because the failure flags of the
  // copy land on the output stream.
  if (in.bad()) return std::nullopt;
  return text.str();
}

bool WriteWhole(const std::string& path, const std::string& text) {
  std::error_code ignored;
  const fs::path target = Utf8Path(path);
  // A failure to create the folders is ignored here, because it shows up when the stream below
  // fails to open.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ignored);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing before the check makes a failed flush of buffered output count as a failed write.
  out.close();
  return static_cast<bool>(out);
}

// The line of `text` that starts at `begin`, with its line end, quoted and escaped.
std::string QuotedLine(const std::string& text, size_t begin) {
  // A start at or past the end means this text has no such line.
  if (begin >= text.size()) return "(end of file)";
  const size_t end = text.find('\n', begin);
  // Keeps the '\n' so the line end shows escaped; with no newline, a length of npos takes the rest
  // of the text.
  const std::string line = text.substr(begin, end == std::string::npos ? end : end + 1 - begin);
  std::string quoted = "\"";
  for (unsigned char c : line) {
    if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      quoted += escaped;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

}  // namespace

std::string FirstDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  // std::mismatch with both ends stops at the shorter text, so when one text is a prefix of the
  // other, `at` is the shorter length.
  const size_t at = static_cast<size_t>(
      std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end()).first -
      expected.begin());
  const size_t line_begin = at == 0 ? 0 : expected.rfind('\n', at - 1) + 1;  // npos + 1 is 0
  const long line = 1 + std::count(expected.begin(), expected.begin() + long(line_begin), '\n');
  // Both lines are quoted from the same offset; the texts agree up to `at`, so that offset also
  // starts the line in `actual`.
  return "line " + std::to_string(line) + ", column " + std::to_string(at - line_begin + 1) +
         "\n  expected: " + QuotedLine(expected, line_begin) +
         "\n  actual:   " + QuotedLine(actual, line_begin);
}

bool UpdatingGoldens() {
  const char* update = std::getenv("QUOR_UPDATE_GOLDENS");
  // Only the exact value "1" turns updating on; any other value, or none, only checks.
  return update && std::string(update) == "1";
}

std::string KeptPath(const std::string& golden_path) {
  // Normalising both paths first lets "." and ".." parts cancel before the relative path is taken.
  const fs::path golden = Utf8Path(golden_path).lexically_normal();
  const fs::path source = Utf8Path(QUOR_SOURCE_DIR).lexically_normal();
  fs::path below = golden.lexically_relative(source);
  // An empty result or a leading ".." means the golden is not below the source tree.
  if (below.empty() || *below.begin() == "..") {
    const bool inside = !golden.has_root_path() && !golden.empty() && *golden.begin() != "..";
    // Example: "tests/x/a.txt" keeps its whole relative path, while "/tmp/a.txt" keeps "a.txt"
    // alone.
    below = inside ? golden : golden.filename();
  }
  return Utf8Text(Utf8Path(QUOR_GOLDEN_KEEP_DIR) / below);
}

GoldenResult CheckGolden(const std::string& golden_path, const std::string& actual) {
  const std::optional<std::string> golden = ReadWhole(golden_path);
  // A missing golden falls through to the mismatch handling below.
  if (golden && *golden == actual) {
    std::error_code ignored;  // a copy kept by an earlier mismatch is stale now
    // Removal errors are ignored because no kept copy may exist.
    fs::remove(Utf8Path(KeptPath(golden_path)), ignored);
    return {true, ""};
  }
  // Updating happens only on a mismatch and still fails, so a run that rewrote goldens never
  // passes unnoticed.
  if (UpdatingGoldens()) {
    if (!WriteWhole(golden_path, actual)) return {false, "cannot write the golden " + golden_path};
    return {false, "goldens updated: " + golden_path + (golden ? " rewritten" : " written")};
  }
  std::string message = golden ? golden_path + " differs from the produced text at " +
                                     FirstDifference(*golden, actual)
                               : "cannot read the golden " + golden_path;
  // The produced text is kept even when the golden could not be read, so a new golden can be
  // started from it.
  const std::string kept = KeptPath(golden_path);
  message += WriteWhole(kept, actual) ? "\n  produced text kept at " + kept
                                      : "\n  (cannot keep the produced text at " + kept + ")";
  return {false, message + "\n  QUOR_UPDATE_GOLDENS=1 rewrites the golden with it"};
}

}  // namespace quortest
