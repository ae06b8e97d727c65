// The import answer's layout, in order (counts and lengths are uint32, indices int32, numbers
// double, flags uint8):
//   magic "QSX1", ok flag, warnings (count, then length + bytes each),
//   not ok: the error (length + bytes); ok:
//   fps, min time (num, den), max time (num, den),
//   animations (count; name, seconds each), the sampled one's index,
//   the rig: ticks per second, nodes (count; parent, rest matrix, rest position, rest rotation,
//     rest scale, track each), tracks (count; position, rotation and scale keys: count; time,
//     value each),
//   objects (count; each: name, kind, parent, matrix, points (count; x y z), polygons (count;
//     a b c d), local node, morph flag [targets (count; points each), default weights, keys
//     (count; time, weights each)], skin flag [mesh node, bones (count; node each), one offset
//     matrix per bone, first (count; uint32 each), influences (count; every bone, then every
//     weight)]).
// A matrix is its translation, then its x, y and z axes; a rotation is w, x, y, z.
#include "quorhost/scene_transfer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace quorhost {
namespace {

using assimp_rig::Key;
using assimp_rig::Morph;
using assimp_rig::NodeTrack;
using assimp_rig::Quat;
using assimp_rig::Rig;
using assimp_rig::RigNode;
using assimp_rig::Skin;

// These are the first four bytes of every answer; DecodeImportAnswer refuses bytes that do not
// start with them.
constexpr char kMagic[4] = {'Q', 'S', 'X', '1'};

// Zero for any type without a specialization, so kPacked admits only arithmetic types and the four
// types below whose sizes equal the sum of their fields.
template <typename T>
constexpr size_t kPackedSize = 0;
template <>
constexpr size_t kPackedSize<Vec3> = 3 * sizeof(double);
template <>
constexpr size_t kPackedSize<Poly> = 4 * sizeof(int32_t);
// Key sizes count the double time plus the value's doubles: 1 + 3 for Vec3 and 1 + 4 for Quat.
template <>
constexpr size_t kPackedSize<Key<Vec3>> = 4 * sizeof(double);
template <>
constexpr size_t kPackedSize<Key<Quat>> = 5 * sizeof(double);

// Types whose values travel as the bytes they occupy in memory: no padding inside.
template <typename T>
constexpr bool kPacked = std::is_trivially_copyable_v<T> &&
                         (std::is_arithmetic_v<T> || sizeof(T) == kPackedSize<T>);

// ---- Writing -------------------------------------------------------------------------------

class Writer {
 public:
  // Holds the answer built so far, in layout order. EncodeImportAnswer appends the magic directly
  // and moves the string out at the end.
  std::string bytes;

  // Copies the value's bytes as they lie in memory, so writer and reader must share byte order and
  // type sizes; Reader::Get reverses it.
  template <typename T>
  void Put(T value) {
    static_assert(std::is_arithmetic_v<T>);
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.append(raw, sizeof(T));
  }
  // Every count and length travels as uint32, which Reader::Count reads back and checks against
  // the bytes left.
  void Count(size_t n) { Put(static_cast<uint32_t>(n)); }
  // The count, then the values' bytes as they lie in memory (types without padding only).
  template <typename T>
  void Array(const std::vector<T>& values) {
    static_assert(kPacked<T>);
    Count(values.size());
    if (!values.empty())
      bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
  }
  // Writes no terminator: the length alone tells Reader::Text where the string ends.
  void Text(const std::string& s) {
    Count(s.size());
    bytes += s;
  }
  // Compound values go field by field, not as one block, so this order fixes the layout rather
  // than the struct's own. Reader's Get overloads read in the same order.
  void Put(Vec3 v) {
    Put(v.x);
    Put(v.y);
    Put(v.z);
  }
  void Put(Quat q) {
    Put(q.w);
    Put(q.x);
    Put(q.y);
    Put(q.z);
  }
  void Put(const Mat4& m) {
    Put(m.t);
    Put(m.x);
    Put(m.y);
    Put(m.z);
  }
  // Reader::Get for Time later requires both parts to be finite and the denominator to be
  // positive.
  void Put(Time t) {
    Put(t.num);
    Put(t.den);
  }
};

// Writes in the order GetMorph reads: the target count, each target as a point array, the default
// weights, then each key's time and weight array.
void PutMorph(Writer& w, const Morph& morph) {
  w.Count(morph.targets.size());
  for (const auto& target : morph.targets) w.Array(target);
  w.Array(morph.default_weights);
  w.Count(morph.keys.size());
  for (const auto& key : morph.keys) {
    w.Put(key.time);
    w.Array(key.value);
  }
}

void PutSkin(Writer& w, const Skin& skin) {
  w.Put(skin.mesh_node);
  w.Array(skin.bones);
  // Exactly one matrix is written per bone, with a default Mat4 where offsets runs short, because
  // GetSkin reads bones.size() matrices and would otherwise fall out of step.
  for (size_t b = 0; b < skin.bones.size(); ++b)
    w.Put(b < skin.offsets.size() ? skin.offsets[b] : Mat4{});
  w.Array(skin.first);
  // Influences go as two runs, all bones and then all weights, each written element by element;
  // GetSkin reads them back into two vectors in that order.
  w.Count(skin.influences.size());
  for (const auto& influence : skin.influences) w.Put(influence.bone);
  for (const auto& influence : skin.influences) w.Put(influence.weight);
}

// ---- Reading -------------------------------------------------------------------------------

// Reads values off the front of the bytes; the first failure is kept in `problem` and every read
// after it fails too.
class Reader {
 public:
  // Only views the bytes, so they must outlive the reader.
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  std::string problem;
  bool ok() const { return problem.empty(); }
  bool AtEnd() const { return rest_.empty(); }
  // Checks without consuming anything, for a run of items that are then read one by one.
  bool Has(size_t bytes) { return ok() && (rest_.size() >= bytes || Fail("the bytes end early")); }

  bool Fail(std::string what) {
    if (problem.empty()) problem = std::move(what);
    return false;
  }

  // Returns false without reading once a problem is kept. Callers can therefore chain reads with
  // && or run several and check ok() once.
  template <typename T>
  bool Get(T& value) {
    static_assert(std::is_arithmetic_v<T>);
    if (!ok()) return false;
    if (rest_.size() < sizeof(T)) return Fail("the bytes end early");
    std::memcpy(&value, rest_.data(), sizeof(T));
    rest_.remove_prefix(sizeof(T));
    return true;
  }
  // A count of items of at least `least_bytes` each: never more than the bytes left can hold.
  bool Count(size_t least_bytes, size_t& n) {
    uint32_t raw = 0;
    if (!Get(raw)) return false;
    // Division keeps the check free of overflow and bounds every later resize by the input's size.
    // For example, with 30 bytes left and 12-byte items at most 2 fit, so a count of 3 is refused.
    if (raw > rest_.size() / least_bytes)
      return Fail("a count of " + std::to_string(raw) + " runs past the end");
    n = raw;
    return true;
  }
  bool Text(std::string& s) {
    size_t n = 0;
    // A least size of 1 guarantees that the n bytes are present before assign copies them.
    if (!Count(1, n)) return false;
    s.assign(rest_.data(), n);
    rest_.remove_prefix(n);
    return true;
  }
  bool Finite(double& value, const char* what) {
    if (!Get(value)) return false;
    return std::isfinite(value) || Fail(std::string(what) + " is not finite");
  }
  bool Get(Vec3& v) { return Get(v.x) && Get(v.y) && Get(v.z); }
  bool Get(Quat& q) { return Get(q.w) && Get(q.x) && Get(q.y) && Get(q.z); }
  bool Get(Mat4& m) { return Get(m.t) && Get(m.x) && Get(m.y) && Get(m.z); }
  // For example, 1/0, 3/-2 and a NaN numerator are all refused.
  bool Get(Time& t, const char* what) {
    if (!Finite(t.num, what) || !Finite(t.den, what)) return false;
    return t.den > 0 || Fail(std::string(what) + " has a denominator that is not positive");
  }
  // An index in [-1, limit) when `none_allowed`, else in [0, limit).
  bool Index(int32_t& index, size_t limit, bool none_allowed, const std::string& what) {
    if (!Get(index)) return false;
    // Callers pass an item's own position as limit where only earlier items may be named, which
    // keeps parents ahead of children.
    const bool fits =
        (none_allowed && index == -1) || (index >= 0 && static_cast<size_t>(index) < limit);
    return fits || Fail(what + " " + std::to_string(index) + " points nowhere");
  }
  // What Writer::Array wrote; the values are still to be checked.
  template <typename T>
  bool Array(std::vector<T>& values) {
    static_assert(kPacked<T>);
    size_t n = 0;
    // The count check ensures n * sizeof(T) bytes remain, so the copy and remove_prefix stay
    // within rest_.
    if (!Count(sizeof(T), n)) return false;
    values.resize(n);
    if (n > 0) std::memcpy(values.data(), rest_.data(), n * sizeof(T));  // data() may be null
    rest_.remove_prefix(n * sizeof(T));
    return true;
  }
  // Keys with finite times in order.
  template <typename Value>
  bool Keys(std::vector<Key<Value>>& keys, const std::string& what) {
    if (!Array(keys)) return false;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!std::isfinite(keys[i].time)) return Fail("a key time is not finite");
      // Equal times pass; only a key earlier than the one before it is refused.
      if (i > 0 && keys[i].time < keys[i - 1].time) return Fail(what + ": keys out of order");
    }
    return true;
  }
  // Every index in [0, limit).
  bool Indices(const std::vector<int32_t>& indices, size_t limit, const std::string& what) {
    for (int32_t index : indices) {
      if (index < 0 || static_cast<size_t>(index) >= limit)
        return Fail(what + " " + std::to_string(index) + " points nowhere");
    }
    return true;
  }

 private:
  std::string_view rest_;
};

// Reads ticks per second, the nodes, then the tracks. Each node's track index is checked only
// after the tracks are read, because the tracks come after the nodes in the bytes.
bool GetRig(Reader& r, Rig& rig) {
  if (!r.Finite(rig.ticks_per_second, "the ticks per second")) return false;
  // Finiteness is already checked; this refuses zero and negative values.
  if (!(rig.ticks_per_second > 0)) return r.Fail("the ticks per second are not positive");
  size_t nodes = 0;
  // Least bytes per node: parent 4, rest matrix of 12 doubles 96, position 24, rotation 32, scale
  // 24 and track 4, together 184.
  if (!r.Count(4 + 12 * 8 + 3 * 8 + 4 * 8 + 3 * 8 + 4, nodes)) return false;
  rig.nodes.resize(nodes);
  for (size_t i = 0; i < nodes; ++i) {
    RigNode& n = rig.nodes[i];
    const std::string what = "rig node " + std::to_string(i);
    // The limit i lets a node name only an earlier node as parent, so node 0's parent can only be
    // -1.
    if (!r.Index(n.parent, i, true, what + ": parent") || !r.Get(n.rest) ||
        !r.Get(n.rest_position) || !r.Get(n.rest_rotation) || !r.Get(n.rest_scale) ||
        !r.Get(n.track)) {
      return false;
    }
  }
  size_t tracks = 0;
  // A track is at least its three uint32 key counts.
  if (!r.Count(3 * 4, tracks)) return false;
  rig.tracks.resize(tracks);
  for (size_t i = 0; i < tracks; ++i) {
    NodeTrack& t = rig.tracks[i];
    const std::string what = "track " + std::to_string(i);
    if (!r.Keys(t.position, what) || !r.Keys(t.rotation, what) || !r.Keys(t.scale, what))
      return false;
  }
  for (size_t i = 0; i < nodes; ++i) {
    const int32_t track = rig.nodes[i].track;
    // -1 is accepted; any other value must name one of the tracks read above.
    if (track != -1 && (track < 0 || static_cast<size_t>(track) >= tracks))
      return r.Fail("rig node " + std::to_string(i) + ": track " + std::to_string(track) +
                    " points nowhere");
  }
  return true;
}

// Reads what PutMorph wrote and checks it against the mesh. points is the object's point count,
// and what prefixes each message.
bool GetMorph(Reader& r, Morph& morph, size_t points, const std::string& what) {
  size_t targets = 0;
  if (!r.Count(4, targets)) return false;
  morph.targets.resize(targets);
  for (auto& target : morph.targets) {
    if (!r.Array(target)) return false;
    // An empty target is accepted; any other target must have one point per mesh point.
    if (!target.empty() && target.size() != points)
      return r.Fail(what + ": a morph target's points do not match the mesh");
  }
  if (!r.Array(morph.default_weights)) return false;
  if (morph.default_weights.size() != targets)
    return r.Fail(what + ": the default morph weights do not match the targets");
  size_t keys = 0;
  // Each key is at least its double time and its weight count.
  if (!r.Count(8 + 4, keys)) return false;
  morph.keys.resize(keys);
  for (size_t k = 0; k < keys; ++k) {
    auto& key = morph.keys[k];
    if (!r.Finite(key.time, "a morph key time") || !r.Array(key.value)) return false;
    if (key.value.size() != targets)
      return r.Fail(what + ": a morph key's weights do not match the targets");
    // Times may repeat but not fall.
    if (k > 0 && key.time < morph.keys[k - 1].time)
      return r.Fail(what + ": morph keys out of order");
  }
  return true;
}

bool GetSkin(Reader& r, Skin& skin, size_t rig_nodes, const std::string& what) {
  // Unlike the object's local node, the skin's mesh node cannot be -1.
  if (!r.Index(skin.mesh_node, rig_nodes, false, what + ": skin mesh node")) return false;
  if (!r.Array(skin.bones) || !r.Indices(skin.bones, rig_nodes, what + ": bone node")) return false;
  const size_t bones = skin.bones.size();
  // The bone count was bounded at four bytes per bone; this checks that every offset matrix is
  // present before offsets grows.
  if (!r.Has(bones * sizeof(Mat4))) return false;
  skin.offsets.resize(bones);
  for (Mat4& m : skin.offsets) {
    if (!r.Get(m)) return false;
  }
  if (!r.Array(skin.first)) return false;
  const size_t first = skin.first.size();
  size_t influences = 0;
  // An influence is at least its int32 bone and its double weight.
  if (!r.Count(4 + 8, influences)) return false;
  std::vector<int32_t> influence_bones;
  std::vector<double> influence_weights;
  influence_bones.resize(influences);
  influence_weights.resize(influences);
  // Results are not checked per element: after a first failure each Get returns at once, and
  // r.ok() below catches it.
  for (int32_t& bone : influence_bones) r.Get(bone);
  for (double& weight : influence_weights) r.Get(weight);
  // Influence bones index the skin's bones, not the rig's nodes.
  if (!r.ok() || !r.Indices(influence_bones, bones, what + ": influence bone")) return false;
  skin.influences.resize(influences);
  for (size_t i = 0; i < influences; ++i) {
    if (!std::isfinite(influence_weights[i])) return r.Fail("a bone weight is not finite");
    skin.influences[i] = {influence_bones[i], influence_weights[i]};
  }
  // Vertex v's influences are [first[v], first[v+1]): the ranges must rise from 0 to the end.
  if (first == 0) return true;
  // For example, first {0, 2, 2, 5} with 5 influences gives vertex 0 influences 0 and 1, vertex 1
  // none, and vertex 2 influences 2 to 4. The list must start at 0 and end at the influence count.
  if (skin.first.front() != 0 || skin.first.back() != influences)
    return r.Fail(what + ": the skin's ranges do not cover its influences");
  for (size_t v = 1; v < first; ++v) {
    if (skin.first[v] < skin.first[v - 1]) return r.Fail(what + ": the skin's ranges fall");
  }
  return true;
}

// Reads one object and its motion in layout order. index limits the parent to earlier objects, and
// rig_nodes bounds the local node, the skin's mesh node and its bone nodes.
bool GetObject(Reader& r, size_t index, SceneObject& object, assimp_rig::ObjectMotion& motion,
               size_t rig_nodes) {
  const std::string what = "object " + std::to_string(index);
  uint8_t kind = 0;
  if (!r.Text(object.name) || !r.Get(kind)) return false;
  if (kind != static_cast<uint8_t>(ObjectKind::Null) &&
      kind != static_cast<uint8_t>(ObjectKind::Polygon))
    return r.Fail(what + ": kind " + std::to_string(kind) + " is not a null or polygon object");
  object.kind = static_cast<ObjectKind>(kind);
  if (!r.Index(object.parent, index, true, what + ": parent") || !r.Get(object.matrix))
    return false;
  if (!r.Array(object.points) || !r.Array(object.polygons)) return false;
  const size_t points = object.points.size();
  // Every corner, d included, must name one of this object's points.
  for (const Poly& p : object.polygons) {
    for (int32_t corner : {p.a, p.b, p.c, p.d}) {
      if (corner < 0 || static_cast<size_t>(corner) >= points)
        return r.Fail(what + ": polygon corner " + std::to_string(corner) + " points nowhere");
    }
  }
  if (!r.Index(motion.local_node, rig_nodes, true, what + ": local node")) return false;
  uint8_t has = 0;
  if (!r.Get(has)) return false;
  // Each flag is a byte that must be exactly 0 or 1.
  if (has > 1) return r.Fail(what + ": a flag that is neither 0 nor 1");
  if (has) {
    // The morph is built aside and attached only after GetMorph succeeds, so a failed read leaves
    // motion.morph as it was.
    auto morph = std::make_shared<Morph>();
    if (!GetMorph(r, *morph, points, what)) return false;
    motion.morph = std::move(morph);
  }
  if (!r.Get(has)) return false;
  if (has > 1) return r.Fail(what + ": a flag that is neither 0 nor 1");
  if (has) {
    auto skin = std::make_shared<Skin>();
    if (!GetSkin(r, *skin, rig_nodes, what)) return false;
    motion.skin = std::move(skin);
  }
  return true;
}

// Reads the scene of an ok answer. The rig comes before the objects because their node indices are
// checked against its node count.
bool GetScene(Reader& r, RiggedScene& out) {
  Scene& scene = out.scene;
  if (!r.Get(scene.fps)) return false;
  // Zero and negative rates are refused.
  if (scene.fps < 1)
    return r.Fail("the frame rate " + std::to_string(scene.fps) + " is not positive");
  if (!r.Get(scene.min_time, "the first time") || !r.Get(scene.max_time, "the last time"))
    return false;
  size_t animations = 0;
  // Each animation is at least its name length and its double seconds.
  if (!r.Count(4 + 8, animations)) return false;
  out.animations.resize(animations);
  for (AnimationEntry& a : out.animations) {
    if (!r.Text(a.name) || !r.Get(a.seconds)) return false;
  }
  // -1 is accepted, so answers with no animations can still pass.
  if (!r.Index(out.sampled, animations, true, "the sampled animation")) return false;
  // A rig is always created, even one with no nodes, so out.rig is not null from here on.
  out.rig = std::make_shared<Rig>();
  if (!GetRig(r, *out.rig)) return false;
  size_t objects = 0;
  // Least bytes per object: name length 4, kind 1, parent 4, the matrix, point and polygon counts
  // 4 each, local node 4, and the two flags 1 each.
  if (!r.Count(4 + 1 + 4 + sizeof(Mat4) + 4 + 4 + 4 + 1 + 1, objects)) return false;
  scene.objects.resize(objects);
  // motions keeps the same length as objects, one entry per object by position.
  out.motions.resize(objects);
  for (size_t i = 0; i < objects; ++i) {
    if (!GetObject(r, i, scene.objects[i], out.motions[i], out.rig->nodes.size())) return false;
  }
  return true;
}

}  // namespace

// An ok answer needs rigged.rig set and one motion per object, since *rigged.rig and
// rigged.motions[i] are used directly.
std::string EncodeImportAnswer(const ImportAnswer& answer) {
  Writer w;
  w.bytes.append(kMagic, sizeof kMagic);
  w.Put(static_cast<uint8_t>(answer.ok ? 1 : 0));
  w.Count(answer.warnings.size());
  for (const std::string& warning : answer.warnings) w.Text(warning);
  // A failed answer carries only the warnings and the error text; DecodeImportAnswer reads the
  // same and then expects the end.
  if (!answer.ok) {
    w.Text(answer.error);
    return std::move(w.bytes);
  }
  const RiggedScene& rigged = answer.scene;
  const Scene& scene = rigged.scene;
  w.Put(scene.fps);
  w.Put(scene.min_time);
  w.Put(scene.max_time);
  w.Count(rigged.animations.size());
  for (const AnimationEntry& a : rigged.animations) {
    w.Text(a.name);
    w.Put(a.seconds);
  }
  w.Put(rigged.sampled);
  const Rig& rig = *rigged.rig;
  w.Put(rig.ticks_per_second);
  w.Count(rig.nodes.size());
  for (const RigNode& n : rig.nodes) {
    w.Put(n.parent);
    w.Put(n.rest);
    w.Put(n.rest_position);
    w.Put(n.rest_rotation);
    w.Put(n.rest_scale);
    w.Put(n.track);
  }
  w.Count(rig.tracks.size());
  for (const NodeTrack& t : rig.tracks) {
    w.Array(t.position);
    w.Array(t.rotation);
    w.Array(t.scale);
  }
  w.Count(scene.objects.size());
  for (size_t i = 0; i < scene.objects.size(); ++i) {
    const SceneObject& o = scene.objects[i];
    w.Text(o.name);
    w.Put(static_cast<uint8_t>(o.kind));
    w.Put(o.parent);
    w.Put(o.matrix);
    w.Array(o.points);
    w.Array(o.polygons);
    const assimp_rig::ObjectMotion& motion = rigged.motions[i];
    w.Put(motion.local_node);
    // Flags are single bytes, 1 for present, and the data follows only when the flag is set.
    w.Put(static_cast<uint8_t>(motion.morph ? 1 : 0));
    if (motion.morph) PutMorph(w, *motion.morph);
    w.Put(static_cast<uint8_t>(motion.skin ? 1 : 0));
    if (motion.skin) PutSkin(w, *motion.skin);
  }
  return std::move(w.bytes);
}

// Returns true only when the magic and the whole answer read without a problem and nothing
// follows. Otherwise problem holds the first failure.
bool DecodeImportAnswer(std::string_view bytes, ImportAnswer& answer, std::string& problem) {
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    problem = "the answer does not start with its mark";
    return false;
  }
  Reader r(bytes.substr(sizeof kMagic));
  uint8_t ok = 0;
  size_t warnings = 0;
  // A bad kind is kept as the problem; the reads that follow then fail at once, so only the first
  // message survives.
  if (r.Get(ok) && ok > 1) r.Fail("the answer's kind is neither 0 nor 1");
  if (r.Count(4, warnings)) {
    answer.warnings.resize(warnings);
    for (std::string& w : answer.warnings) {
      if (!r.Text(w)) break;
    }
  }
  // Set even when reading failed, so callers must go by the return value.
  answer.ok = ok == 1;
  if (r.ok()) {
    if (answer.ok) {
      // The results need no checking here: any failure is kept in r and reported below.
      GetScene(r, answer.scene);
    } else {
      r.Text(answer.error);
    }
  }
  // Extra bytes after a complete answer are refused too, so encoder and decoder must agree on
  // every field.
  if (r.ok() && !r.AtEnd()) r.Fail("bytes follow the end of the answer");
  // Empty when every read succeeded.
  problem = r.problem;
  return r.ok();
}

}  // namespace quorhost
