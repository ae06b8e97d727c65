// Modeling command 245, AtomArray and InsertBefore, as the polygonized copy uses them.
#include "host_fixture.h"
#include "quorhost/scene_generators.h"

namespace quortest {
namespace {

using quorhost::CommandFailure;
using quorhost::Document;
using quorhost::FaultKind;
using quorhost::ObjectKind;
using quorhost::Scene;
using quorhost::SceneObject;

// Each test gets a document of group (a Null at y = 5), box and tri as its children (parent 0 is
// the group's index), and floor at top level, so First is group and Next(group) is floor.
class ModelingTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Scene s;
    SceneObject group;
    group.name = "group";
    group.kind = ObjectKind::Null;
    group.matrix.t = {0, 5, 0};
    s.objects.push_back(group);
    // cube_ is kept so a test can build the same generator mesh and compare it with the converted
    // box.
    cube_.name = "box";
    cube_.kind = ObjectKind::Cube;
    cube_.parent = 0;
    cube_.size = {10, 20, 30};
    cube_.matrix.t = {1, 0, 0};
    s.objects.push_back(cube_);
    SceneObject tri;
    tri.name = "tri";
    tri.kind = ObjectKind::Polygon;
    tri.parent = 0;
    tri.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    tri.polygons = {{0, 1, 2, 2}};
    s.objects.push_back(tri);
    SceneObject plane;
    plane.name = "floor";
    plane.kind = ObjectKind::Plane;
    s.objects.push_back(plane);
    doc_ = host().BuildDocument(s);
    // The container is made after the document and released before the document is freed in
    // TearDown.
    ContainerInit();
  }
  void TearDown() override {
    ContainerRelease();
    host().FreeDocument(doc_);
    HostTest::TearDown();
  }

  // bc_ is 16 bytes of plug-in storage; the client initialises it through a member entry in R12
  // and a plain entry in R11.5.
  void ContainerInit() { c().ContainerInit(bc_); }
  void ContainerRelease() { c().ContainerRelease(bc_); }
  void SetBool(int32_t id, int32_t value) { c().ContainerSetBool(bc_, id, value); }

  void* First(void* doc) { return c().DocumentGetFirstObject(doc); }
  void* Next(void* o) { return c().ObjectGetNext(o); }

  // Runs command 245 on `op` with a record laid out for the generation; answers the result
  // and leaves the record's array in `array`.
  int32_t Command(void* op, void*& array) {
    // The record starts zero-filled, so every field not set below reads as null or 0; document,
    // object and settings go at bytes 0, 8 and 16 in both generations.
    alignas(8) unsigned char record[64] = {};
    void* doc = doc_;
    void* settings = bc_;
    std::memcpy(record, &doc, 8);
    std::memcpy(record + 8, &op, 8);
    std::memcpy(record + 16, &settings, 8);
    if (!r12()) {
      int32_t one = 1;
      std::memcpy(record + 40, &one, 4);  // host field
    }
    int32_t ok = c().SendModelingCommand(245, record);
    // The host writes the result array at byte 40 in R12 and 56 in R11.5; reading it back after
    // every call means a failed command leaves `array` null.
    std::memcpy(&array, record + (r12() ? 40 : 56), 8);
    return ok;
  }
  void* GetIndex(void* array, int32_t i) { return c().AtomArrayGetIndex(array, i); }
  // The address of the caller's pointer is passed so the entry can null it, which the tests check
  // afterwards.
  void FreeArray(void*& array) { c().AtomArrayFree(&array); }
  void Free(void* node) { c().ListElementRelease(node); }

  SceneObject cube_;
  Document* doc_ = nullptr;
  alignas(8) unsigned char bc_[16] = {};
};

// Converting the group gives a one-element array: index 1 and -1 are out of range and answer null,
// and the tree of three copies stands outside any document.
TEST_P(ModelingTest, ConvertsTheObjectAndItsChildrenAsLastEvaluated) {
  SetBool(2141, 1);
  void* group = First(doc_);
  void* array = nullptr;
  ASSERT_EQ(Command(group, array), 1);
  ASSERT_NE(array, nullptr);
  void* converted = GetIndex(array, 0);
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(GetIndex(array, 1), nullptr);
  EXPECT_EQ(GetIndex(array, -1), nullptr);
  EXPECT_EQ(host().books().free_objects, 3) << "a free-standing tree of three";

  auto tree = host().ReadObjectTree(converted);
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree[0].type, 5140);
  EXPECT_EQ(tree[0].name, "group");
  EXPECT_EQ(tree[0].matrix.t.y, 5.0);
  EXPECT_EQ(tree[1].type, 5100);
  EXPECT_EQ(tree[1].name, "box");
  EXPECT_EQ(tree[1].parent, 0);
  EXPECT_EQ(tree[1].matrix.t.x, 1.0);
  quorhost::Mesh mesh = quorhost::BuildGeneratorMesh(cube_);
  ASSERT_EQ(tree[1].points.size(), mesh.points.size());
  ASSERT_FALSE(mesh.points.empty());
  // R11.5 keeps points as floats, so the expected value is narrowed to float there; R12 compares
  // the double as built.
  EXPECT_EQ(tree[1].points.back().z,
            r12() ? mesh.points.back().z : static_cast<float>(mesh.points.back().z));
  EXPECT_EQ(tree[1].polygons.size(), mesh.polygons.size());
  EXPECT_EQ(tree[2].name, "tri");
  EXPECT_EQ(tree[2].points.size(), 3u);

  ASSERT_EQ(host().modeling_calls().size(), 1u);
  const quorhost::ModelingCall& call = host().modeling_calls()[0];
  EXPECT_EQ(call.command, 245);
  ASSERT_TRUE(call.has_settings);
  EXPECT_EQ(call.settings.at(2141), 1);

  // Replace the original by its conversion, as the polygonized copy does.
  c().NodeInsertBefore(converted, group);
  FreeArray(array);
  EXPECT_EQ(array, nullptr);
  Free(group);
  auto view = host().ReadDocument(doc_);
  ASSERT_EQ(view.objects.size(), 4u);
  EXPECT_EQ(view.objects[0].name, "group");
  EXPECT_EQ(view.objects[1].type, 5100);
  EXPECT_EQ(view.objects[3].name, "floor");
  EXPECT_EQ(First(doc_), converted);
  EXPECT_EQ(host().books().free_objects, 0);
}

// Lifts an object by its time in seconds.
class Lift : public quorhost::Animator {
 public:
  // Adds the time in seconds to the local y, so at 3 s an object at rest moves from y = 0 to y =
  // 3.
  void Evaluate(double seconds, quorhost::EvaluatedState& state) const override {
    state.local.t.y += seconds;
  }
};

TEST_P(ModelingTest, TheConversionIsOfTheLastEvaluatedStateAndIsFrozen) {
  Scene s;
  SceneObject p;
  p.name = "moving";
  p.kind = ObjectKind::Polygon;
  p.points = {{0, 0, 0}};
  p.animator = std::make_shared<Lift>();
  s.min_time = {3, 1};
  s.objects.push_back(p);
  host().FreeDocument(doc_);
  doc_ = host().BuildDocument(s);  // current time 3 s
  // Evaluating with animation on moves the object to y = 3 before the command, so the copy holds
  // 3.
  c().ExecutePasses(doc_, nullptr, 1, 1, 1, 0);
  void* array = nullptr;
  ASSERT_EQ(Command(First(doc_), array), 1);
  void* converted = GetIndex(array, 0);
  FreeArray(array);
  EXPECT_EQ(host().ReadObjectTree(converted).at(0).matrix.t.y, 3.0);
  // Inserted into an evaluated document, it does not move again.
  c().NodeInsertBefore(converted, First(doc_));
  // A second pass leaves the original at 3, not 6, since it starts from rest each time, and the
  // copy at 3 because it has no animator.
  c().ExecutePasses(doc_, nullptr, 1, 1, 1, 0);
  auto view = host().ReadDocument(doc_);
  ASSERT_EQ(view.objects.size(), 2u);
  EXPECT_EQ(view.objects[0].matrix.t.y, 3.0);
  EXPECT_EQ(view.objects[1].matrix.t.y, 3.0);
}

// Each armed failure fires on one call: ReturnFalse answers 0 with no array, EmptyArray and
// NullElement answer 1 with null at index 0, and the fourth call converts the plane normally. The
// count of 4 includes every command, failed or not.
TEST_P(ModelingTest, InjectedFailuresInTheirThreeForms) {
  void* floor = Next(First(doc_));
  void* array = nullptr;
  host().faults().ArmCommand(CommandFailure::ReturnFalse, 1);
  EXPECT_EQ(Command(floor, array), 0);
  EXPECT_EQ(array, nullptr);
  host().faults().ArmCommand(CommandFailure::EmptyArray, 1);
  EXPECT_EQ(Command(floor, array), 1);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(GetIndex(array, 0), nullptr);
  FreeArray(array);
  host().faults().ArmCommand(CommandFailure::NullElement, 1);
  EXPECT_EQ(Command(floor, array), 1);
  EXPECT_EQ(GetIndex(array, 0), nullptr);
  FreeArray(array);
  EXPECT_EQ(Command(floor, array), 1) << "each fault fired once";
  void* converted = GetIndex(array, 0);
  EXPECT_EQ(host().ReadObjectTree(converted).at(0).type, 5100);
  FreeArray(array);
  Free(converted);
  EXPECT_EQ(host().faults().Count(FaultKind::ModelingCommand), 4);
}

// The record names the other document but an object of doc_ and no settings; the host answers 0,
// leaves the array slot null and records one fault.
TEST_P(ModelingTest, AnObjectOfAnotherDocumentIsRefused) {
  Document* other = host().BuildDocument(Scene{});
  void* array = nullptr;
  alignas(8) unsigned char record[64] = {};
  void* doc = other;
  void* op = First(doc_);
  std::memcpy(record, &doc, 8);
  std::memcpy(record + 8, &op, 8);
  EXPECT_EQ(c().SendModelingCommand(245, record), 0);
  std::memcpy(&array, record + (r12() ? 40 : 56), 8);
  EXPECT_EQ(array, nullptr);
  host().FreeDocument(other);
  EXPECT_EQ(host().books().faults.size(), 1u);
  host().AcknowledgeFailures();
}

// floor is already in the document, so inserting it before group is refused, recorded as a fault
// and leaves the order as it was.
TEST_P(ModelingTest, InsertBeforeRefusesAnObjectAlreadyInATree) {
  void* group = First(doc_);
  void* floor = Next(group);
  c().NodeInsertBefore(floor, group);
  EXPECT_EQ(First(doc_), group) << "nothing moved";
  EXPECT_EQ(host().books().faults.size(), 1u);
  host().AcknowledgeFailures();
}

// A null array is accepted without a stray release; a stack address counts as one stray release,
// yet the caller's pointer is still set to null.
TEST_P(ModelingTest, ArrayFreeAcceptsAnEmptyPointer) {
  void* array = nullptr;
  FreeArray(array);
  EXPECT_EQ(array, nullptr);
  EXPECT_TRUE(host().books().stray_releases.empty());
  int not_an_array = 0;
  array = &not_an_array;
  FreeArray(array);
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(host().books().stray_releases.size(), 1u);
  host().AcknowledgeFailures();
}

// Moves every point along x by its time in seconds.
class Slide : public quorhost::Animator {
 public:
  // Moves every point along x by the time, so at 3 s a point at x = 0.5 goes to 3.5.
  void Evaluate(double seconds, quorhost::EvaluatedState& state) const override {
    for (quorhost::Vec3& p : state.points) p.x += seconds;
  }
};

// Two conversions of the same unanimated plane serve the same points and polygon arrays, so the
// generator's mesh is shared rather than rebuilt.
TEST_P(ModelingTest, ConversionsShareUnchangedArraysAndBuildAGeneratorsMeshOnce) {
  namespace tag = quorhost::contract::tag;
  void* group = First(doc_);
  void* floor = Next(group);
  auto served = [&](void* o, int32_t t) { return c().ObjectGetTagDataR(o, t); };
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(Command(floor, first), 1);
  ASSERT_EQ(Command(floor, second), 1);
  void* floor_a = GetIndex(first, 0);
  void* floor_b = GetIndex(second, 0);
  EXPECT_EQ(served(floor_a, tag::kPoints), served(floor_b, tag::kPoints));
  EXPECT_EQ(served(floor_a, tag::kPolygons), served(floor_b, tag::kPolygons));
  FreeArray(first);
  FreeArray(second);
  Free(floor_a);
  Free(floor_b);

  // The polygon object below the group, not animated: its copy serves the document's arrays.
  void* tri = c().ObjectGetNext(c().ObjectGetDown(group));
  void* array = nullptr;
  ASSERT_EQ(Command(group, array), 1);
  void* converted = GetIndex(array, 0);
  void* tri_copy = c().ObjectGetNext(c().ObjectGetDown(converted));
  EXPECT_EQ(served(tri_copy, tag::kPoints), served(tri, tag::kPoints));
  EXPECT_EQ(served(tri_copy, tag::kPolygons), served(tri, tag::kPolygons));
  FreeArray(array);
  Free(converted);
}

// Converted at rest the copy keeps 0.5; after evaluation at 3 s, 0.5 + 3 = 3.5; a pass with
// animation off returns the document to 0.5 while both copies keep their own points.
TEST_P(ModelingTest, ACopyKeepsItsPointsWhenTheSourceIsEvaluatedAgain) {
  Scene s;
  SceneObject p;
  p.name = "sliding";
  p.kind = ObjectKind::Polygon;
  p.points = {{0.5, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  p.polygons = {{0, 1, 2, 2}};
  p.animator = std::make_shared<Slide>();
  s.min_time = {3, 1};
  s.objects.push_back(p);
  host().FreeDocument(doc_);
  doc_ = host().BuildDocument(s);  // current time 3 s, not evaluated yet: at rest
  void* array = nullptr;
  ASSERT_EQ(Command(First(doc_), array), 1);
  void* at_rest = GetIndex(array, 0);
  FreeArray(array);
  c().ExecutePasses(doc_, nullptr, 1, 1, 1, 0);
  ASSERT_EQ(Command(First(doc_), array), 1);
  void* evaluated = GetIndex(array, 0);
  FreeArray(array);
  c().ExecutePasses(doc_, nullptr, 0, 1, 1, 0);  // back at rest

  EXPECT_EQ(host().ReadObjectTree(at_rest).at(0).points.at(0).x, 0.5);
  EXPECT_EQ(host().ReadObjectTree(evaluated).at(0).points.at(0).x, 3.5);
  EXPECT_EQ(host().ReadDocument(doc_).objects.at(0).points.at(0).x, 0.5);
  Free(at_rest);
  Free(evaluated);
}

// Instantiates every test above for R12 and R11_5, named by GenerationName.
HOST_TEST_P(ModelingTest);

}  // namespace
}  // namespace quortest
