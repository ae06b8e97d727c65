// How the host's file layer names a file while it is being written. A file opened for writing is
// written as a temporary sibling, `<path>.tmp-<pid>` (the writing process's id), and renamed to
// `<path>` only when it is closed with no error; a file whose open, writes or close failed is
// removed. So a name the host writes holds a complete file or nothing new, even when the process
// is killed; a killed process can leave only temporaries, which these names let a later run find.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorhost {

// The temporary that process `pid` writes for `path`.
std::string TemporaryPathFor(std::string_view path, int64_t pid);

struct TemporaryName {
  std::string final_name;  // the name the file would have been given
  int64_t pid = 0;         // the process that wrote it
};
// `file_name` (a name without folder) read as a temporary's name; nullopt for any other name.
std::optional<TemporaryName> ParseTemporaryName(std::string_view file_name);

// True when a temporary of process `pid` may be removed: that process is not running, or it is
// this process (whose files are all closed between exports).
bool TemporaryIsAbandoned(int64_t pid);

}  // namespace quorhost
