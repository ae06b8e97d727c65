// Strict parsing of JSON scene text: nlohmann's DOM builder behind a SAX filter that refuses a
// field repeated in one JSON object (naming its path) and keeps the position of a syntax error.
// nlohmann's parser and its destructor are both iterative, so depth costs memory only. Safe from
// any thread; no shared state.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace quorhost {

// Parses `text` into `root`. On failure returns false with the one-line reason, without a file
// name: "objects[0].name: repeated field", "line 2, column 15: syntax error while parsing ...".
bool ParseStrictJson(std::string_view text, nlohmann::json& root, std::string& reason);

}  // namespace quorhost
