#include "scene_json_sax.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

namespace quorhost {
namespace {

using Json = nlohmann::json;

// nlohmann counts the characters read, the offending one (or the end of the text) included.
std::string LineAndColumn(std::string_view text, size_t characters_read) {
  const size_t position = std::min(characters_read > 0 ? characters_read - 1 : 0, text.size());
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < position; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(position - line_start + 1);
}

// nlohmann's messages start with "[json.exception.parse_error.101] parse error at line 1,
// column 4: "; the position is reported separately, so keep only the description.
std::string Description(const std::string& what) {
  std::string text = what;
  if (const size_t bracket = text.find("] ");
      text.rfind("[json.exception", 0) == 0 && bracket != std::string::npos) {
    text.erase(0, bracket + 2);
  }
  if (text.rfind("parse error at line", 0) == 0) {
    if (const size_t colon = text.find(": "); colon != std::string::npos) text.erase(0, colon + 2);
  }
  return text;
}

class StrictSax {
 public:
  explicit StrictSax(Json& root) : dom_(root, false) {}

  bool null() { return Value() && dom_.null(); }
  bool boolean(bool v) { return Value() && dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return Value() && dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return Value() && dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const std::string& s) {
    return Value() && dom_.number_float(v, s);
  }
  bool string(std::string& v) { return Value() && dom_.string(v); }
  bool binary(Json::binary_t& v) { return Value() && dom_.binary(v); }

  bool start_object(std::size_t n) {
    if (!Value()) return false;
    frames_.push_back({false, keys_.size(), 0});
    return dom_.start_object(n);
  }
  bool key(std::string& k) {
    Frame& frame = frames_.back();
    for (size_t i = frame.first_key; i < keys_.size(); ++i) {
      if (keys_[i] == k) {
        keys_.push_back(k);
        frame.current = keys_.size() - 1;
        duplicate_path_ = Path();
        return false;
      }
    }
    keys_.push_back(k);
    frame.current = keys_.size() - 1;
    return dom_.key(k);
  }
  bool end_object() {
    keys_.resize(frames_.back().first_key);
    frames_.pop_back();
    return dom_.end_object();
  }
  bool start_array(std::size_t n) {
    if (!Value()) return false;
    frames_.push_back({true, 0, 0});
    return dom_.start_array(n);
  }
  bool end_array() {
    frames_.pop_back();
    return dom_.end_array();
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    syntax_position_ = position;
    syntax_message_ = Description(e.what());
    return false;
  }

  // After a failed parse: the one-line reason, without the file name.
  std::string Error(std::string_view text) const {
    if (!duplicate_path_.empty()) return duplicate_path_ + ": repeated field";
    if (!syntax_message_.empty())
      return LineAndColumn(text, syntax_position_) + ": " + syntax_message_;
    return "the JSON text could not be parsed";
  }

 private:
  struct Frame {
    bool array;
    size_t first_key;  // objects: where this object's keys start in keys_; arrays: next index
    size_t current;    // objects: index in keys_ of the key being read
  };

  // Every value advances the index of the array that holds it.
  bool Value() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().first_key;
    return true;
  }

  std::string Path() const {
    std::string path;
    for (const Frame& frame : frames_) {
      if (frame.array) {
        path += "[" + std::to_string(frame.first_key - 1) + "]";
      } else {
        if (!path.empty()) path += '.';
        path += keys_[frame.current];
      }
    }
    return path;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::vector<Frame> frames_;
  std::vector<std::string> keys_;  // keys of all open objects, outermost first
  std::string duplicate_path_;
  std::string syntax_message_;
  size_t syntax_position_ = 0;
};

}  // namespace

bool ParseStrictJson(std::string_view text, Json& root, std::string& reason) {
  StrictSax sax(root);
  if (Json::sax_parse(text.begin(), text.end(), &sax)) return true;
  reason = sax.Error(text);
  return false;
}

}  // namespace quorhost
