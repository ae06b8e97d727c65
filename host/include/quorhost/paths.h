// The host's rules for paths, as Filename applies them. Paths are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace quorhost {

// `path` without the suffix of its last part (Filename::ClearSuffix): "/x/shot.obj" gives
// "/x/shot"; a name without a dot, or only leading dots, is kept whole.
std::string PathWithoutSuffix(std::string_view path);
// The folder part of `path`, "" when it has none.
std::string PathDirectory(std::string_view path);

}  // namespace quorhost
