/*
 * Names a temporary file by appending ".tmp-" and a process id to a path, and parses such names
 * back. A temporary counts as abandoned when its id is this process's own or names no running
 * process.
 */
#include "quorhost/temporary_files.h"

#include "os.h"

namespace quorhost {
namespace {
constexpr std::string_view kMarker = ".tmp-";
}  // namespace

std::string TemporaryPathFor(std::string_view path, int64_t pid) {
  return std::string(path) + std::string(kMarker) + std::to_string(pid);
}

std::optional<TemporaryName> ParseTemporaryName(std::string_view file_name) {
  const size_t marker = file_name.rfind(kMarker);
  if (marker == std::string_view::npos || marker == 0) return std::nullopt;
  const std::string_view digits = file_name.substr(marker + kMarker.size());
  // At most 18 digits, so the accumulated id cannot overflow int64_t.
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  int64_t pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  return TemporaryName{std::string(file_name.substr(0, marker)), pid};
}

bool TemporaryIsAbandoned(int64_t pid) {
  return pid == os::CurrentProcessId() || !os::ProcessIsRunning(pid);
}

}  // namespace quorhost
