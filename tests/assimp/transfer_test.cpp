// The import answer as bytes: every shipped scene survives the trip bit for bit, and bytes that
// are damaged in any way are refused with a reason, never trusted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "export_support.h"
#include "quorhost/scene_assimp.h"
#include "quorhost/scene_transfer.h"

namespace quortest {
namespace {

using quorhost::EvaluatedState;
using quorhost::ImportAnswer;
using quorhost::Scene;

// Empty vectors may give null pointers, which memcmp must not see.
bool SameBits(const void* a, const void* b, size_t size) {
  // A zero size short-circuits, so memcmp never gets the possibly null data of empty vectors.
  // Otherwise raw bytes are compared: NaNs with equal bits match, and +0.0 differs from -0.0.
  return size == 0 || std::memcmp(a, b, size) == 0;
}

// Each object's state at `seconds`, as the host's evaluation would produce it.
std::vector<EvaluatedState> Evaluate(const Scene& scene, double seconds) {
  // Each state starts from the object's own matrix and points, so an object without an animator
  // evaluates to its rest values; an animator overwrites the state in place.
  std::vector<EvaluatedState> states;
  for (const auto& object : scene.objects) {
    EvaluatedState state{object.matrix, object.points};
    if (object.animator) object.animator->Evaluate(seconds, state);
    states.push_back(std::move(state));
  }
  return states;
}

// Checks the structure field by field, but the animators only for presence; what they do is
// checked afterwards by evaluating both scenes at the same times.
void ExpectSameScene(const Scene& expected, const Scene& actual) {
  EXPECT_EQ(expected.fps, actual.fps);
  // Whole Time values are compared as bits, so numerator and denominator must both match.
  EXPECT_TRUE(SameBits(&expected.min_time, &actual.min_time, sizeof(quorhost::Time)));
  EXPECT_TRUE(SameBits(&expected.max_time, &actual.max_time, sizeof(quorhost::Time)));
  // ASSERT returns from this function, so neither loop below indexes past the shorter object list.
  ASSERT_EQ(expected.objects.size(), actual.objects.size());
  for (size_t i = 0; i < expected.objects.size(); ++i) {
    const auto &e = expected.objects[i], &a = actual.objects[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.name, a.name);
    EXPECT_EQ(e.kind, a.kind);
    EXPECT_EQ(e.parent, a.parent);
    EXPECT_EQ(e.animator == nullptr, a.animator == nullptr);
    ASSERT_EQ(e.polygons.size(), a.polygons.size());
    EXPECT_TRUE(
        SameBits(e.polygons.data(), a.polygons.data(), e.polygons.size() * sizeof(quorhost::Poly)));
  }
  // The animation, through the animators: at the ends and inside the range, every matrix and
  // point bit for bit.
  const double last = expected.max_time.num / expected.max_time.den;
  // Samples the start, a point inside the range and the end; for example, a max_time of {48, 24}
  // gives last = 2 and samples 0, 0.74 and 2 seconds.
  for (double seconds : {0.0, last * 0.37, last}) {
    // Both vectors have one entry per object, and the counts were asserted equal above, so
    // indexing `a` with the size of `e` stays in range.
    const auto e = Evaluate(expected, seconds), a = Evaluate(actual, seconds);
    for (size_t i = 0; i < e.size(); ++i) {
      SCOPED_TRACE(expected.objects[i].name + " at " + std::to_string(seconds) + " s");
      EXPECT_TRUE(SameBits(&e[i].local, &a[i].local, sizeof(quorhost::Mat4)));
      // The sizes are asserted before the bytes are compared, so memcmp never reads past the
      // shorter point list.
      ASSERT_EQ(e[i].points.size(), a[i].points.size());
      EXPECT_TRUE(SameBits(e[i].points.data(), a[i].points.data(),
                           e[i].points.size() * sizeof(quorhost::Vec3)));
    }
  }
}

// The parameter is a scene path below the test scene folder, resolved by TestScenePath.
class TransferRoundTrip : public testing::TestWithParam<const char*> {};

// Imports a file into an answer, encodes and decodes it, and compares the decoded parts. It
// re-encodes to check the bytes are identical. Finally it checks the received scene, once
// animators are built, against a direct load of the same file.
TEST_P(TransferRoundTrip, TheSceneAndItsAnimationArriveBitForBit) {
  const std::string path = TestScenePath(GetParam());
  ImportAnswer sent;
  // Empty options; the import fills the scene and the error, and collects its warnings in the
  // answer.
  sent.ok = quorhost::ImportSceneAssimp(path, {}, sent.scene, sent.error, &sent.warnings);
  ASSERT_TRUE(sent.ok) << sent.error;
  const std::string bytes = quorhost::EncodeImportAnswer(sent);

  ImportAnswer received;
  std::string problem;
  // On a refusal, `problem` holds the decoder's reason and is shown in the failure.
  ASSERT_TRUE(quorhost::DecodeImportAnswer(bytes, received, problem)) << problem;
  EXPECT_EQ(received.warnings, sent.warnings);
  EXPECT_EQ(received.scene.sampled, sent.scene.sampled);
  ASSERT_EQ(received.scene.animations.size(), sent.scene.animations.size());
  for (size_t i = 0; i < sent.scene.animations.size(); ++i) {
    EXPECT_EQ(received.scene.animations[i].name, sent.scene.animations[i].name);
    // Animation durations are compared as bits, not as values.
    EXPECT_TRUE(SameBits(&received.scene.animations[i].seconds, &sent.scene.animations[i].seconds,
                         sizeof(double)));
  }
  // The rig's rest values, which only some poses read.
  const auto &sent_rig = *sent.scene.rig, &received_rig = *received.scene.rig;
  // Both rigs are dereferenced and compared node by node after the counts match, so the loop stays
  // in range.
  ASSERT_EQ(received_rig.nodes.size(), sent_rig.nodes.size());
  for (size_t i = 0; i < sent_rig.nodes.size(); ++i) {
    const auto &s = sent_rig.nodes[i], &r = received_rig.nodes[i];
    SCOPED_TRACE("rig node " + std::to_string(i));
    EXPECT_EQ(r.parent, s.parent);
    EXPECT_EQ(r.track, s.track);
    EXPECT_TRUE(SameBits(&r.rest, &s.rest, sizeof s.rest));
    EXPECT_TRUE(SameBits(&r.rest_position, &s.rest_position, sizeof s.rest_position));
    EXPECT_TRUE(SameBits(&r.rest_rotation, &s.rest_rotation, sizeof s.rest_rotation));
    EXPECT_TRUE(SameBits(&r.rest_scale, &s.rest_scale, sizeof s.rest_scale));
  }
  // Nothing is lost or added: the received answer encodes to the same bytes.
  EXPECT_EQ(quorhost::EncodeImportAnswer(received), bytes);

  Scene direct;
  std::string error;
  // The direct load passes no warnings list; warnings were compared above.
  ASSERT_TRUE(quorhost::LoadSceneAssimp(path, {}, direct, error, nullptr)) << error;
  // MakeRiggedAnimators takes the received scene by move and returns a Scene with animators, which
  // must evaluate to the same bits as the direct load's.
  ExpectSameScene(direct, quorhost::MakeRiggedAnimators(std::move(received.scene)));
}

// Each file becomes one instance of the round-trip test.
INSTANTIATE_TEST_SUITE_P(Files, TransferRoundTrip,
                         testing::Values("AnimatedTriangle/AnimatedTriangle.gltf",
                                         "AnimatedMorphCube/AnimatedMorphCube.gltf",
                                         "RiggedSimple/RiggedSimple.gltf", "Fox/Fox.glb",
                                         "assimp_box_nested_animation/box_nested_animation.dae",
                                         "assimp_animation_with_skeleton/"
                                         "animation_with_skeleton.fbx"));

// The error holds a byte 0xff that is not valid UTF-8, and the warnings include an empty string
// and a trailing newline; all must arrive byte for byte, and `ok` must arrive false.
TEST(Transfer, AnErrorArrivesWithItsWarnings) {
  ImportAnswer sent;
  sent.error = "scene.glb: assimp cannot read the file: \xff bytes";
  sent.warnings = {"first", "", "third\n"};
  ImportAnswer received;
  std::string problem;
  ASSERT_TRUE(quorhost::DecodeImportAnswer(quorhost::EncodeImportAnswer(sent), received, problem))
      << problem;
  EXPECT_FALSE(received.ok);
  EXPECT_EQ(received.error, sent.error);
  EXPECT_EQ(received.warnings, sent.warnings);
}

// A small answer that uses every part of the layout: a null and a polygon child driven by a
// two-node rig with a track, a morph target and a skin.
ImportAnswer SmallAnswer() {
  ImportAnswer a;
  a.ok = true;
  a.warnings = {"a warning"};
  auto& r = a.scene;
  r.scene.fps = 24;
  // Times 0/24 to 48/24 seconds span 0 to 2 s, the length of the single "Walk" animation and of
  // the keys below.
  r.scene.min_time = {0, 24};
  r.scene.max_time = {48, 24};
  r.animations = {{"Walk", 2.0}};
  // Indexes `animations`, whose only valid index is 0; SampledAnimationMissing sets 1.
  r.sampled = 0;
  r.rig->ticks_per_second = 1;
  r.rig->nodes.resize(2);
  // Node 1 is the child of node 0 and reads track 0; node 0 keeps its default parent and track.
  r.rig->nodes[1].parent = 0;
  r.rig->nodes[1].track = 0;
  r.rig->tracks.resize(1);
  // Two keys per channel at times 0 and 2 seconds, in rising order; KeysOutOfOrder moves the
  // second key to -1.
  r.rig->tracks[0].position = {{0, {0, 0, 0}}, {2, {1, 2, 3}}};
  r.rig->tracks[0].rotation = {{0, {1, 0, 0, 0}}, {2, {0, 0, 1, 0}}};

  quorhost::SceneObject root, mesh;
  root.name = "root";
  mesh.name = "mesh";
  mesh.kind = quorhost::ObjectKind::Polygon;
  // The mesh's parent is object 0, which comes before it; a parent equal to or after its child is
  // refused.
  mesh.parent = 0;
  // Four points and one quad using corners 0 to 3; a corner of 4 or -1 is refused.
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  mesh.polygons = {{0, 1, 2, 3}};
  r.scene.objects = {root, mesh};

  // Motions line up with objects by index: `still` belongs to the root and `moving` to the mesh,
  // which it drives from rig node 1.
  quorhost::assimp_rig::ObjectMotion still, moving;
  moving.local_node = 1;
  auto morph = std::make_shared<quorhost::assimp_rig::Morph>();
  // One target with the mesh's four points; the default weights and every key carry one weight per
  // target.
  morph->targets = {{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};
  morph->default_weights = {0.5};
  morph->keys = {{0, {0.0}}, {2, {1.0}}};
  moving.morph = morph;
  auto skin = std::make_shared<quorhost::assimp_rig::Skin>();
  skin->mesh_node = 1;
  // Bones are rig nodes 0 and 1, with one offset matrix for each bone.
  skin->bones = {0, 1};
  skin->offsets = {quorhost::Mat4{}, quorhost::Mat4{}};
  // Five bounds for four points, read as ranges into `influences`: point 0 gets influence 0, point
  // 1 gets influence 1, point 2 gets none, and point 3 gets influence 2. The last bound equals the
  // influence count of 3.
  skin->first = {0, 1, 2, 2, 3};
  skin->influences = {{0, 1.0}, {1, 1.0}, {1, 1.0}};
  moving.skin = skin;
  r.motions = {still, moving};
  return a;
}

quorhost::assimp_rig::Morph& MorphOf(ImportAnswer& a) {
  // The morph is held through a pointer to const; it was created non-const by make_shared, so
  // damage cases may edit it through this cast.
  return const_cast<quorhost::assimp_rig::Morph&>(*a.scene.motions[1].morph);
}
quorhost::assimp_rig::Skin& SkinOf(ImportAnswer& a) {
  return const_cast<quorhost::assimp_rig::Skin&>(*a.scene.motions[1].skin);
}

// One damage row: its name for the test, a change applied before encoding, and the exact message
// the decoder must report.
struct DamageCase {
  const char* name;
  std::function<void(ImportAnswer&)> damage;
  const char* problem;  // the whole reason given
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each row breaks one rule of SmallAnswer and expects that rule's message, naming the index or
// value it found.
const DamageCase kDamage[] = {
    {"ParentAfterItsChild", [](ImportAnswer& a) { a.scene.scene.objects[0].parent = 1; },
     "object 0: parent 1 points nowhere"},
    {"ParentIsItself", [](ImportAnswer& a) { a.scene.scene.objects[1].parent = 1; },
     "object 1: parent 1 points nowhere"},
    {"PolygonCornerPastThePoints",
     [](ImportAnswer& a) { a.scene.scene.objects[1].polygons[0].d = 4; },
     "object 1: polygon corner 4 points nowhere"},
    {"NegativePolygonCorner", [](ImportAnswer& a) { a.scene.scene.objects[1].polygons[0].a = -1; },
     "object 1: polygon corner -1 points nowhere"},
    {"KindNoImportMakes",
     [](ImportAnswer& a) { a.scene.scene.objects[0].kind = quorhost::ObjectKind::Sphere; },
     "object 0: kind 4 is not a null or polygon object"},
    {"FrameRateZero", [](ImportAnswer& a) { a.scene.scene.fps = 0; },
     "the frame rate 0 is not positive"},
    {"TimeNotFinite", [](ImportAnswer& a) { a.scene.scene.min_time.num = kInf; },
     "the first time is not finite"},
    {"TimeDenominatorZero", [](ImportAnswer& a) { a.scene.scene.max_time.den = 0; },
     "the last time has a denominator that is not positive"},
    {"SampledAnimationMissing", [](ImportAnswer& a) { a.scene.sampled = 1; },
     "the sampled animation 1 points nowhere"},
    {"TicksNotANumber", [](ImportAnswer& a) { a.scene.rig->ticks_per_second = kNaN; },
     "the ticks per second is not finite"},
    {"TicksNegative", [](ImportAnswer& a) { a.scene.rig->ticks_per_second = -1; },
     "the ticks per second are not positive"},
    {"RigParentAfterItsChild", [](ImportAnswer& a) { a.scene.rig->nodes[0].parent = 1; },
     "rig node 0: parent 1 points nowhere"},
    {"TrackMissing", [](ImportAnswer& a) { a.scene.rig->nodes[1].track = 1; },
     "rig node 1: track 1 points nowhere"},
    {"KeysOutOfOrder", [](ImportAnswer& a) { a.scene.rig->tracks[0].position[1].time = -1; },
     "track 0: keys out of order"},
    {"KeyTimeNotANumber", [](ImportAnswer& a) { a.scene.rig->tracks[0].rotation[0].time = kNaN; },
     "a key time is not finite"},
    {"LocalNodeMissing", [](ImportAnswer& a) { a.scene.motions[1].local_node = 2; },
     "object 1: local node 2 points nowhere"},
    {"MorphTargetOfOtherSize", [](ImportAnswer& a) { MorphOf(a).targets[0].pop_back(); },
     "object 1: a morph target's points do not match the mesh"},
    {"MorphDefaultWeightsShort", [](ImportAnswer& a) { MorphOf(a).default_weights.clear(); },
     "object 1: the default morph weights do not match the targets"},
    {"MorphKeyWeightsLong", [](ImportAnswer& a) { MorphOf(a).keys[1].value.push_back(0); },
     "object 1: a morph key's weights do not match the targets"},
    {"MorphKeysOutOfOrder", [](ImportAnswer& a) { MorphOf(a).keys[0].time = 3; },
     "object 1: morph keys out of order"},
    {"SkinMeshNodeMissing", [](ImportAnswer& a) { SkinOf(a).mesh_node = -1; },
     "object 1: skin mesh node -1 points nowhere"},
    {"BoneNodeMissing", [](ImportAnswer& a) { SkinOf(a).bones[1] = 2; },
     "object 1: bone node 2 points nowhere"},
    {"InfluenceBoneMissing", [](ImportAnswer& a) { SkinOf(a).influences[2].bone = 2; },
     "object 1: influence bone 2 points nowhere"},
    {"BoneWeightNotFinite", [](ImportAnswer& a) { SkinOf(a).influences[0].weight = kInf; },
     "a bone weight is not finite"},
    {"SkinRangesFall",
     [](ImportAnswer& a) {
       // The bounds {0, 2, 1, 2, 3} make the range of point 1 run from 2 back to 1, so a bound
       // falls.
       SkinOf(a).first = {0, 2, 1, 2, 3};
     },
     "object 1: the skin's ranges fall"},
    {"SkinRangesPastTheInfluences", [](ImportAnswer& a) { SkinOf(a).first.back() = 4; },
     "object 1: the skin's ranges do not cover its influences"},
    {"SkinRangesNotFromZero", [](ImportAnswer& a) { SkinOf(a).first.front() = 1; },
     "object 1: the skin's ranges do not cover its influences"},
};

// Lets gtest print a row by its name rather than dumping its bytes, std::function included.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class TransferDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(TransferDamage, IsRefusedWithItsReason) {
  ImportAnswer sent = SmallAnswer();
  // The damage comes before encoding, so the refusal must come from DecodeImportAnswer; the whole
  // message is compared.
  GetParam().damage(sent);
  ImportAnswer received;
  std::string problem;
  EXPECT_FALSE(quorhost::DecodeImportAnswer(quorhost::EncodeImportAnswer(sent), received, problem));
  EXPECT_EQ(problem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransferDamage, testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// The control for the damage table: were SmallAnswer itself refused, every damage row could pass
// with the wrong reason unnoticed.
TEST(Transfer, TheUndamagedSmallAnswerPasses) {
  ImportAnswer received;
  std::string problem;
  ASSERT_TRUE(
      quorhost::DecodeImportAnswer(quorhost::EncodeImportAnswer(SmallAnswer()), received, problem))
      << problem;
  EXPECT_NE(received.scene.motions[1].morph, nullptr);
  EXPECT_NE(received.scene.motions[1].skin, nullptr);
}

// Byte-level damage: a short answer, bytes left over, a foreign start, a count no bytes could
// hold. Every prefix of the answer is refused; so is each of them with one more byte.
TEST(Transfer, BytesCutShortOrPastTheEndAreRefused) {
  const std::string bytes = quorhost::EncodeImportAnswer(SmallAnswer());
  ImportAnswer received;
  std::string problem;
  // Every strict prefix, the empty one included, must be refused with a reason.
  for (size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_FALSE(quorhost::DecodeImportAnswer(bytes.substr(0, size), received, problem)) << size;
    EXPECT_FALSE(problem.empty()) << size;
  }
  // One zero byte after a complete answer is enough to refuse it.
  EXPECT_FALSE(quorhost::DecodeImportAnswer(bytes + '\0', received, problem));
  EXPECT_EQ(problem, "bytes follow the end of the answer");

  std::string foreign = bytes;
  // Byte 0 lies inside the answer's leading mark.
  foreign[0] = 'X';
  EXPECT_FALSE(quorhost::DecodeImportAnswer(foreign, received, problem));
  EXPECT_EQ(problem, "the answer does not start with its mark");

  std::string huge = bytes;  // the warning count, after the mark and the kind
  // Per the offsets here, the mark is bytes 0 to 3, the kind is byte 4, and the count is bytes 5
  // to 8; four 0xff bytes give 4294967295 whichever byte order is used.
  std::memset(&huge[5], 0xff, 4);
  EXPECT_FALSE(quorhost::DecodeImportAnswer(huge, received, problem));
  EXPECT_EQ(problem, "a count of 4294967295 runs past the end");

  std::string kind = bytes;
  // Byte 4 is the kind, and only 0 and 1 are accepted.
  kind[4] = 2;
  EXPECT_FALSE(quorhost::DecodeImportAnswer(kind, received, problem));
  EXPECT_EQ(problem, "the answer's kind is neither 0 nor 1");
}

// Whatever one changed byte does, the answer is refused or is safe to animate: the animators of
// an accepted answer evaluate without reading outside their data (the sanitizer presets check).
TEST(Transfer, AnyOneByteChangeIsRefusedOrSafeToEvaluate) {
  const std::string bytes = quorhost::EncodeImportAnswer(SmallAnswer());
  size_t accepted = 0;
  // Every byte is replaced in turn by five values, covering zero, one, the sign-bit edges and all
  // ones.
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (unsigned char value : {0x00, 0x01, 0x7f, 0x80, 0xff}) {
      std::string changed = bytes;
      changed[at] = static_cast<char>(value);
      ImportAnswer received;
      std::string problem;
      if (!quorhost::DecodeImportAnswer(changed, received, problem)) continue;
      ++accepted;
      // Only answers decoded as ok are turned into animators and evaluated.
      if (!received.ok) continue;
      const Scene scene = quorhost::MakeRiggedAnimators(std::move(received.scene));
      // The times include -1 and 10, outside the keys' 0 to 2 s; results are discarded, since only
      // reads outside the data are looked for.
      for (double seconds : {-1.0, 0.0, 0.5, 1.0, 2.0, 10.0}) Evaluate(scene, seconds);
    }
  }
  // Were no change accepted, the loop would test refusals alone and never reach the evaluation.
  EXPECT_GT(accepted, 0u);  // changes to numbers that may take any value pass
}

}  // namespace
}  // namespace quortest
