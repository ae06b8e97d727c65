/*
 * Turns values of a parsed nlohmann JSON scene into typed fields, checking each value's shape. On
 * a mismatch it writes one error line (name, path, message) through Fail and returns false, so
 * callers can stop at once. Nested readers pass down Where links built with At, and only Render
 * turns them into path text, and only when something fails. Each scene object registered with
 * AddObject is recorded in links_ as a parent and index pair, which ObjectPath walks to name the
 * object as objects[i].children[j] and so on.
 */
#include "scene_json_reader.h"

#include <limits>

namespace quorhost::scene_json {

// Assigns rather than appends. Every reader here returns at its first false, so the line left is
// the first problem met.
bool JsonReader::Fail(const Where& where, const std::string& message) {
  const std::string path = Render(where);
  error_ = name_ + ": " + (path.empty() ? "" : path + ": ") + message;
  return false;
}

bool JsonReader::Missing(const Where& where, std::string_view field) {
  return Fail(where, "missing field \"" + std::string(field) + "\"");
}

bool JsonReader::Read(const Json& value, const Where& where, std::string& out) {
  if (!value.is_string()) return Fail(where, "expected a string");
  out = value.get<std::string>();
  return true;
}

bool JsonReader::Read(const Json& value, const Where& where, double& out) {
  if (!value.is_number()) return Fail(where, "expected a number");
  out = value.get<double>();
  return true;
}

// nlohmann keeps non-negative integers as unsigned and negative ones as signed, so both kinds are
// range-checked. A float such as 2.0 is neither and is refused. For example, 3000000000 fails the
// unsigned test, while -7 passes the signed one.
bool JsonReader::Read(const Json& value, const Where& where, int32_t& out) {
  constexpr int64_t kLeast = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
  bool fits = false;
  if (value.is_number_unsigned()) {
    fits = value.get<uint64_t>() <= static_cast<uint64_t>(kMost);
  } else if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    fits = v >= kLeast && v <= kMost;
  }
  if (!fits) return Fail(where, "expected an integer in 32-bit range");
  // Once fits holds, an unsigned value up to INT32_MAX converts to int64_t unchanged, so one
  // conversion serves both cases.
  out = static_cast<int32_t>(value.get<int64_t>());
  return true;
}

bool JsonReader::Read(const Json& value, const Where& where, Vec3& out) {
  if (!value.is_array() || value.size() != 3 || !value[0].is_number() || !value[1].is_number() ||
      !value[2].is_number()) {
    return Fail(where, "expected an array of 3 numbers");
  }
  out = {value[0].get<double>(), value[1].get<double>(), value[2].get<double>()};
  return true;
}

// Reads into a local first, so a refused value leaves out as it was instead of engaging it.
bool JsonReader::Read(const Json& value, const Where& where, std::optional<Vec3>& out) {
  Vec3 read;
  if (!Read(value, where, read)) return false;
  out = read;
  return true;
}

bool JsonReader::Read(const Json& value, const Where& where, std::vector<Vec3>& out) {
  if (!value.is_array()) return Fail(where, "expected an array of points");
  // When a later element fails, out keeps the elements already read and resized ones after them.
  out.resize(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (!Read(value[i], At(where, i), out[i])) return false;
  }
  return true;
}

bool JsonReader::Read(const Json& value, const Where& where, std::vector<Poly>& out) {
  if (!value.is_array()) return Fail(where, "expected an array of polygons");
  out.resize(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const Json& poly = value[i];
    const Where at = At(where, i);
    if (!poly.is_array() || (poly.size() != 3 && poly.size() != 4)) {
      return Fail(at, "expected an array of 3 or 4 indices");
    }
    // Sized for a quad; for a triangle, index[3] is filled by the copy below.
    int32_t index[4];
    for (size_t c = 0; c < poly.size(); ++c) {
      if (!Read(poly[c], At(at, c), index[c])) return false;
    }
    if (poly.size() == 3) index[3] = index[2];  // a triangle repeats its last index
    out[i] = {index[0], index[1], index[2], index[3]};
  }
  return true;
}

// The returned Where has no up link, so Render starts the path at this object. Its number is the
// object's slot in links_, which later calls pass as parent. A parent must already be registered,
// since ObjectPath indexes links_ with it.
Where JsonReader::AddObject(int32_t parent, size_t index) {
  links_.push_back({parent, index});
  return {nullptr, Where::kObject, {}, links_.size() - 1};
}

std::string JsonReader::Render(const Where& where) const {
  std::vector<const Where*> chain;
  // Follows up links from the innermost position until the root or a link without an up link.
  // Reversed, they give the path outermost first: an object, the field "points" and index 2 render
  // as objects[0].points[2].
  for (const Where* at = &where; at && at->kind != Where::kRoot; at = at->up) chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Where& link = **it;
    switch (link.kind) {
      case Where::kObject:
        path += ObjectPath(link.number);
        break;
      case Where::kField:
        if (!path.empty()) path += '.';
        path += link.field;
        break;
      case Where::kIndex:
        path += "[" + std::to_string(link.number) + "]";
        break;
      case Where::kRoot:
        break;
    }
  }
  return path;
}

// "objects[i].children[j]...", with the middle of a very deep chain shortened.
std::string JsonReader::ObjectPath(size_t object) const {
  std::vector<size_t> chain;  // innermost first
  // Walks parent links until -1, collecting each object's index within its parent, so chain.back()
  // is the top-level object's place in objects.
  for (auto at = static_cast<int32_t>(object); at >= 0;
       at = links_[static_cast<size_t>(at)].parent) {
    chain.push_back(links_[static_cast<size_t>(at)].index);
  }
  // Chains of 13 levels or fewer print in full. With 20 levels, levels 1 to 3 print, level 4
  // prints "(8 more levels of children)", the jump to 11 plus the increment resumes at 12, and
  // levels 12 to 19 follow.
  constexpr size_t kHead = 4, kTail = 8;
  std::string path = "objects[" + std::to_string(chain.back()) + "]";
  const size_t levels = chain.size();
  for (size_t level = 1; level < levels; ++level) {
    if (levels > kHead + kTail + 1 && level == kHead) {
      path += ".(" + std::to_string(levels - kHead - kTail) + " more levels of children)";
      level = levels - kTail - 1;
      continue;
    }
    path += ".children[" + std::to_string(chain[levels - 1 - level]) + "]";
  }
  return path;
}

}  // namespace quorhost::scene_json
