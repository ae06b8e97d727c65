// The JSON scene format: one table of field rules per kind of JSON object. A table's order is the
// order its fields are read in, and so decides which problem a file with several is refused for.
#include "quorhost/scene_json.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "quorhost/scene_animation.h"
#include "scene_json_reader.h"
#include "scene_json_sax.h"

namespace quorhost {
namespace {

using scene_json::At;
using scene_json::Field;
using scene_json::FieldRule;
using scene_json::Find;
using scene_json::Into;
using scene_json::Json;
using scene_json::JsonReader;
using scene_json::KindBit;
using scene_json::KindSet;
using scene_json::Where;

// ---------------------------------------------------------------------------------------------
// Times: {"num": N, "den": D}.

const FieldRule<Time> kTimeFields[] = {
    {.name = "num", .read = Into<&Time::num>, .required = true},
    {.name = "den", .read = Into<&Time::den>, .required = true},
};

bool ReadTime(JsonReader& reader, const Json& value, const Where& where, Time& out) {
  if (!value.is_object()) return reader.Fail(where, "expected an object {\"num\": N, \"den\": D}");
  // Both parts are looked for before either is read.
  if (!scene_json::RejectUnknownFields(reader, value, where, kTimeFields) ||
      !scene_json::RequireFields(reader, value, where, kTimeFields) ||
      !scene_json::ReadKnownFields(reader, value, where, kTimeFields, out)) {
    return false;
  }
  // The exporter takes the floor of the denominator: below 1 it would divide by 0 or less, and
  // a range of billions of frames would follow.
  if (!std::isfinite(out.num)) return reader.Fail(Field(where, "num"), "expected a finite number");
  if (!std::isfinite(out.den) || out.den < 1) {
    return reader.Fail(Field(where, "den"), "expected a finite number of at least 1");
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Keys of an object's animation.

const FieldRule<TransformKey> kTransformKeyFields[] = {
    {.name = "frame", .read = Into<&TransformKey::frame>, .required = true},
    {"position", Into<&TransformKey::position>},
    {"rotation", Into<&TransformKey::rotation>},
    {"scale", Into<&TransformKey::scale>},
};

const FieldRule<PointKey> kPointKeyFields[] = {
    {.name = "frame", .read = Into<&PointKey::frame>, .required = true},
    {.name = "points", .read = Into<&PointKey::points>, .required = true},
};

// An array of JSON objects, each read with `rules` and appended to `out`.
template <typename Item, size_t N>
bool ReadArrayOf(JsonReader& reader, const Json& value, const Where& where,
                 const char* not_an_array, const FieldRule<Item> (&rules)[N],
                 std::vector<Item>& out) {
  if (!value.is_array()) return reader.Fail(where, not_an_array);
  for (size_t i = 0; i < value.size(); ++i) {
    const Where at = At(where, i);
    if (!value[i].is_object()) return reader.Fail(at, "expected an object");
    Item item;
    if (!scene_json::ReadFields(reader, value[i], at, rules, item)) return false;
    out.push_back(std::move(item));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Objects.

// A scene object while its fields are read: the object, its keyed animation (the rest values of
// its tracks and its keys), and what the other fields need to know.
struct ObjectDraft : SceneObject, KeyedAnimation {
  const Json* node = nullptr;      // the object's JSON, for fields that exclude each other
  bool has_matrix = false;         // the rest matrix was given as such
  const Json* children = nullptr;  // the "children" array, or null
};

const FieldRule<Mat4> kMatrixFields[] = {
    {"t", Into<&Mat4::t>},
    {"x", Into<&Mat4::x>},
    {"y", Into<&Mat4::y>},
    {"z", Into<&Mat4::z>},
};

// "matrix": the rest matrix, instead of "position"/"rotation"/"scale".
bool ReadMatrix(JsonReader& reader, const Json& value, const Where& where, ObjectDraft& draft) {
  if (Find(*draft.node, "position") || Find(*draft.node, "rotation") ||
      Find(*draft.node, "scale")) {
    return reader.Fail(where,
                       "give either \"matrix\" or \"position\"/\"rotation\"/\"scale\", not both");
  }
  if (!value.is_object())
    return reader.Fail(where, "expected an object {\"t\", \"x\", \"y\", \"z\"}");
  if (!scene_json::ReadFields(reader, value, where, kMatrixFields, draft.matrix)) return false;
  // Rest values for keyed tracks: exact for the translation, and for the rotation and scale as far
  // as the matrix is a rotation times a scale.
  DecomposeMatrix(draft.matrix, draft.rest_position, draft.rest_rotation, draft.rest_scale);
  draft.has_matrix = true;
  return true;
}

// "segments": for a plane both segment counts, for a sphere the segments around.
bool ReadSegments(JsonReader& reader, const Json& value, const Where& where, ObjectDraft& draft) {
  if (draft.kind == ObjectKind::Sphere) return reader.Read(value, where, draft.segments);
  if (Find(*draft.node, "widthSegments") || Find(*draft.node, "heightSegments")) {
    return reader.Fail(
        where, "give either \"segments\" or \"widthSegments\"/\"heightSegments\", not both");
  }
  if (!reader.Read(value, where, draft.width_segments)) return false;
  draft.height_segments = draft.width_segments;
  return true;
}

bool ReadKeys(JsonReader& reader, const Json& value, const Where& where, ObjectDraft& draft) {
  return ReadArrayOf(reader, value, where, "expected an array of keys", kTransformKeyFields,
                     draft.keys);
}

bool ReadPointKeys(JsonReader& reader, const Json& value, const Where& where, ObjectDraft& draft) {
  return ReadArrayOf(reader, value, where, "expected an array of point keys", kPointKeyFields,
                     draft.point_keys);
}

bool ReadChildren(JsonReader& reader, const Json& value, const Where& where, ObjectDraft& draft) {
  if (!value.is_array()) return reader.Fail(where, "expected an array of objects");
  draft.children = &value;
  return true;
}

constexpr KindSet kPolygon = KindBit(ObjectKind::Polygon);
constexpr KindSet kCube = KindBit(ObjectKind::Cube);
constexpr KindSet kPlane = KindBit(ObjectKind::Plane);
constexpr KindSet kSphere = KindBit(ObjectKind::Sphere);
constexpr KindSet kAll = scene_json::kEveryKind;

const FieldRule<ObjectDraft> kObjectFields[] = {
    {"type", nullptr, kAll},  // read first (ReadKind): the kind decides which fields apply
    {"name", Into<&SceneObject::name>, kAll},
    {"matrix", ReadMatrix, kAll},
    {"position", Into<&KeyedAnimation::rest_position>, kAll},
    {"rotation", Into<&KeyedAnimation::rest_rotation>, kAll},
    {"scale", Into<&KeyedAnimation::rest_scale>, kAll},
    {"points", Into<&SceneObject::points>, kPolygon},
    {"polygons", Into<&SceneObject::polygons>, kPolygon},
    {"size", Into<&SceneObject::size>, kCube},
    {"width", Into<&SceneObject::width>, kPlane},
    {"height", Into<&SceneObject::height>, kPlane},
    {"radius", Into<&SceneObject::radius>, kSphere},
    {"segments", ReadSegments, kPlane | kSphere},
    {"widthSegments", Into<&SceneObject::width_segments>, kPlane},
    {"heightSegments", Into<&SceneObject::height_segments>, kPlane},
    {"keys", ReadKeys, kAll},
    {"pointKeys", ReadPointKeys, kPolygon},
    {"children", ReadChildren, kAll},
};

constexpr std::pair<const char*, ObjectKind> kKindNames[] = {{"null", ObjectKind::Null},
                                                             {"polygon", ObjectKind::Polygon},
                                                             {"cube", ObjectKind::Cube},
                                                             {"plane", ObjectKind::Plane},
                                                             {"sphere", ObjectKind::Sphere}};

// "type", then the fields that the kind does not take.
bool ReadKind(JsonReader& reader, const Json& node, const Where& where, ObjectKind& kind) {
  const Json* type = Find(node, "type");
  if (!type) return reader.Missing(where, "type");
  const Where at = Field(where, "type");
  if (!type->is_string()) return reader.Fail(at, "expected a string");
  const std::string& name = type->get_ref<const std::string&>();
  bool known = false;
  for (const auto& [text, value] : kKindNames) {
    if (name == text) {
      kind = value;
      known = true;
      break;
    }
  }
  if (!known) {
    return reader.Fail(at, "unknown type \"" + name + "\" (null, polygon, cube, plane or sphere)");
  }
  for (const auto& [key, value] : node.items()) {
    for (const FieldRule<ObjectDraft>& rule : kObjectFields) {
      if (key == rule.name && (rule.kinds & KindBit(kind)) == 0) {
        return reader.Fail(Field(where, key), "not a field of a " + name + " object");
      }
    }
  }
  return true;
}

bool ReadObject(JsonReader& reader, const Json& node, const Where& where, ObjectDraft& draft) {
  if (!node.is_object()) return reader.Fail(where, "expected an object");
  draft.node = &node;
  if (!scene_json::RejectUnknownFields(reader, node, where, kObjectFields) ||
      !ReadKind(reader, node, where, draft.kind) ||
      !scene_json::ReadKnownFields(reader, node, where, kObjectFields, draft)) {
    return false;
  }
  if (!draft.has_matrix)
    draft.matrix = ComposeMatrix(draft.rest_position, draft.rest_rotation, draft.rest_scale);
  if (!draft.keys.empty() || !draft.point_keys.empty()) {
    draft.animator = MakeKeyedAnimator(draft);
  }
  return true;
}

// The object tree in depth-first pre-order, without recursion: children are pushed in reverse so
// that the first child comes out next.
bool ReadObjects(JsonReader& reader, const Json& top, int32_t fps,
                 std::vector<SceneObject>& objects) {
  struct Pending {
    const Json* node;
    int32_t parent;
    size_t index;  // in the parent's "children" (or the top-level "objects")
  };
  std::vector<Pending> stack;
  for (size_t i = top.size(); i-- > 0;) stack.push_back({&top[i], -1, i});
  while (!stack.empty()) {
    const Pending pending = stack.back();
    stack.pop_back();
    if (objects.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      return reader.Fail(Field(Where{}, "objects"), "too many objects");
    }
    const auto self = static_cast<int32_t>(objects.size());
    const Where where = reader.AddObject(pending.parent, pending.index);
    ObjectDraft draft;
    draft.parent = pending.parent;
    draft.fps = fps;
    if (!ReadObject(reader, *pending.node, where, draft)) return false;
    const Json* children = draft.children;
    objects.push_back(std::move(static_cast<SceneObject&>(draft)));
    if (children) {
      for (size_t i = children->size(); i-- > 0;) stack.push_back({&(*children)[i], self, i});
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The top level.

// A scene while its fields are read: the range given in frames is known only at the end, when the
// frame rate is.
struct SceneDraft : Scene {
  const Json* node = nullptr;
  double min_frame = 0;
  double max_frame = 90;
  bool min_time_given = false;
  bool max_time_given = false;
};

// "minTime"/"maxTime": one end of the range as an exact time, instead of in frames.
bool ReadRangeTime(JsonReader& reader, const Json& value, const Where& where, SceneDraft& draft,
                   const char* frame_field, Time& time, bool& given) {
  if (Find(*draft.node, frame_field)) {
    return reader.Fail(where, std::string("give either \"") + frame_field + "\" or \"" +
                                  std::string(where.field) + "\", not both");
  }
  given = true;
  return ReadTime(reader, value, where, time);
}

bool ReadObjectsField(JsonReader& reader, const Json& value, const Where& where,
                      SceneDraft& draft) {
  if (!value.is_array()) return reader.Fail(where, "expected an array of objects");
  return ReadObjects(reader, value, draft.fps, draft.objects);
}

const FieldRule<SceneDraft> kSceneFields[] = {
    {"fps", Into<&Scene::fps>},
    {"minTime",
     [](JsonReader& reader, const Json& value, const Where& where, SceneDraft& draft) {
       return ReadRangeTime(reader, value, where, draft, "minFrame", draft.min_time,
                            draft.min_time_given);
     }},
    {"minFrame", Into<&SceneDraft::min_frame>},
    {"maxTime",
     [](JsonReader& reader, const Json& value, const Where& where, SceneDraft& draft) {
       return ReadRangeTime(reader, value, where, draft, "maxFrame", draft.max_time,
                            draft.max_time_given);
     }},
    {"maxFrame", Into<&SceneDraft::max_frame>},
    {"objects", ReadObjectsField},  // last: objects read their keys at the scene's frame rate
};

bool ReadScene(JsonReader& reader, const Json& root, Scene& scene) {
  const Where top;
  if (!root.is_object()) return reader.Fail(top, "expected a JSON object at the top level");
  SceneDraft draft;
  draft.node = &root;
  if (!scene_json::ReadFields(reader, root, top, kSceneFields, draft)) return false;
  // A range end given in frames is the time frame / fps, exactly.
  const auto fps = static_cast<double>(draft.fps);
  if (!draft.min_time_given) draft.min_time = {draft.min_frame, fps};
  if (!draft.max_time_given) draft.max_time = {draft.max_frame, fps};
  scene = std::move(static_cast<Scene&>(draft));
  return true;
}

}  // namespace

bool ParseSceneJson(std::string_view text, const std::string& name_for_errors, Scene& scene,
                    std::string& error) {
  Json root;
  if (std::string reason; !ParseStrictJson(text, root, reason)) {
    error = name_for_errors + ": " + reason;
    return false;
  }
  JsonReader reader(name_for_errors, error);
  return ReadScene(reader, root, scene);
}

bool LoadSceneJson(const std::string& path, Scene& scene, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot open the file";
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) {
    error = path + ": cannot read the file";
    return false;
  }
  return ParseSceneJson(text.str(), path, scene, error);
}

}  // namespace quorhost
