// Reading the values of a parsed JSON scene: each reader checks one value's shape, stores it, and
// on the first problem keeps one error line naming the file and the value's path. The fields of
// each JSON object of the format are declared as tables of FieldRule rows and read by ReadFields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorhost/scene.h"

namespace quorhost::scene_json {

using Json = nlohmann::json;

// A position in the JSON tree, as a chain of links on the stack. The text of a path is built
// only for an error message: building it for every value would cost time in the depth.
struct Where {
  enum Kind { kRoot, kObject, kField, kIndex };
  const Where* up = nullptr;
  Kind kind = kRoot;
  std::string_view field;  // kField
  size_t number = 0;       // kIndex: the array index; kObject: the object's index in the scene
};

inline Where Field(const Where& up, std::string_view field) {
  return {&up, Where::kField, field, 0};
}
inline Where At(const Where& up, size_t index) { return {&up, Where::kIndex, {}, index}; }

class JsonReader {
 public:
  // `name_for_errors` starts the error line, which goes to `error`; both outlive the reader.
  JsonReader(const std::string& name_for_errors, std::string& error)
      : name_(name_for_errors), error_(error) {}

  // Keeps "<name>: <path>: <message>" (no path at the root) and returns false.
  bool Fail(const Where& where, const std::string& message);
  // Fails at `where` with "missing field "<field>"".
  bool Missing(const Where& where, std::string_view field);

  // The readers of plain values; the type stored decides the JSON value expected.
  bool Read(const Json& value, const Where& where, std::string& out);
  bool Read(const Json& value, const Where& where, double& out);
  bool Read(const Json& value, const Where& where, int32_t& out);  // an integer in 32-bit range
  bool Read(const Json& value, const Where& where, Vec3& out);     // an array of 3 numbers
  bool Read(const Json& value, const Where& where, std::optional<Vec3>& out);
  bool Read(const Json& value, const Where& where, std::vector<Vec3>& out);  // points
  bool Read(const Json& value, const Where& where, std::vector<Poly>& out);  // 3 or 4 indices each

  // Registers the next scene object, entry `index` of its parent's children (or of the top-level
  // objects when `parent` is -1), and returns where it is, for the paths of its fields.
  Where AddObject(int32_t parent, size_t index);

 private:
  struct Link {
    int32_t parent;
    size_t index;
  };

  std::string Render(const Where& where) const;
  std::string ObjectPath(size_t object) const;

  const std::string& name_;
  std::string& error_;
  std::vector<Link> links_;  // per scene object: where it sits in the file
};

// The kinds of scene object that take a field, one bit per ObjectKind.
using KindSet = uint32_t;
constexpr KindSet KindBit(ObjectKind kind) { return KindSet{1} << static_cast<uint32_t>(kind); }
constexpr KindSet kEveryKind = ~KindSet{0};

// One field of a JSON object of the format: its name, the kinds of scene object that take it (the
// objects of "objects" only; every kind elsewhere), whether it must be given, and the reader that
// checks its value and stores it in `Target`. A null reader: the field is read by other means.
template <typename Target>
struct FieldRule {
  using Reader = bool (*)(JsonReader& reader, const Json& value, const Where& where,
                          Target& target);
  const char* name;
  Reader read;
  KindSet kinds = kEveryKind;
  bool required = false;
};

// A reader that stores the value in `Member` of the target, through JsonReader::Read. The target
// may derive from the member's class.
template <auto Member>
inline constexpr auto Into = [](JsonReader& reader, const Json& value, const Where& where,
                                auto& target) { return reader.Read(value, where, target.*Member); };

inline const Json* Find(const Json& object, const char* field) {
  const auto it = object.find(field);
  return it == object.end() ? nullptr : &*it;
}

// Refuses the first field of `object` (in nlohmann's order, which is by name) that has no rule.
template <typename Target, size_t N>
bool RejectUnknownFields(JsonReader& reader, const Json& object, const Where& where,
                         const FieldRule<Target> (&rules)[N]) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const FieldRule<Target>& rule : rules) known = known || key == rule.name;
    if (!known) return reader.Fail(Field(where, key), "unknown field \"" + key + "\"");
  }
  return true;
}

// Reads the fields of `object` in the order of `rules`: a missing field is refused when required
// and skipped otherwise.
template <typename Target, size_t N>
bool ReadKnownFields(JsonReader& reader, const Json& object, const Where& where,
                     const FieldRule<Target> (&rules)[N], Target& target) {
  for (const FieldRule<Target>& rule : rules) {
    const Where at = Field(where, rule.name);
    const Json* value = Find(object, rule.name);
    if (!value) {
      if (rule.required) return reader.Missing(at, rule.name);
      continue;
    }
    if (rule.read && !rule.read(reader, *value, at, target)) return false;
  }
  return true;
}

// Refuses the first required field that `object` lacks, before any field is read.
template <typename Target, size_t N>
bool RequireFields(JsonReader& reader, const Json& object, const Where& where,
                   const FieldRule<Target> (&rules)[N]) {
  for (const FieldRule<Target>& rule : rules) {
    if (rule.required && !Find(object, rule.name)) {
      return reader.Missing(Field(where, rule.name), rule.name);
    }
  }
  return true;
}

// Refuses unknown fields, then reads the known ones.
template <typename Target, size_t N>
bool ReadFields(JsonReader& reader, const Json& object, const Where& where,
                const FieldRule<Target> (&rules)[N], Target& target) {
  return RejectUnknownFields(reader, object, where, rules) &&
         ReadKnownFields(reader, object, where, rules, target);
}

}  // namespace quorhost::scene_json
