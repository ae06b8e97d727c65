// Documents and objects: building from a scene, traversal, matrices and tag data, parameters,
// evaluation, copies and releases.
#include <cmath>

#include "host_fixture.h"

namespace quortest {
namespace {

using quorhost::Document;
using quorhost::FaultKind;
using quorhost::Mat4;
using quorhost::ObjectKind;
using quorhost::Scene;
using quorhost::SceneObject;
using quorhost::Vec3;

// Helpers that call the client table c() the way the plug-in does. They branch on r12(), which
// serves matrices, points and times as doubles; the other generation serves them as floats.
class DocumentsFixture : public HostFixture {
 protected:
  // Only the translation of the matrix is set. parent is an index into Scene::objects, or -1 for a
  // top-level object.
  static SceneObject Obj(const char* name, ObjectKind kind, int32_t parent, Vec3 t = {}) {
    SceneObject o;
    o.name = name;
    o.kind = kind;
    o.parent = parent;
    o.matrix.t = t;
    return o;
  }
  // null "group" { polygon "quad" }, cube "box"
  static Scene SmallScene() {
    Scene s;
    // kTimeParameters expects these times: the current and minimum time are both 5/25, and the
    // maximum is 50/25.
    s.fps = 25;
    s.min_time = {5, 25};
    s.max_time = {50, 25};
    s.objects.push_back(Obj("group", ObjectKind::Null, -1, {1, 2, 3}));
    // 16777216 is 2^24, which float holds exactly, so both generations must report it unchanged.
    SceneObject quad = Obj("quad", ObjectKind::Polygon, 0, {16777216, 0, 0});
    // Point 3's x is 0.1, which has no exact float, so the value read back shows which precision
    // was served.
    quad.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.1, 1, 0}};
    quad.polygons = {{0, 1, 2, 3}};
    s.objects.push_back(quad);
    s.objects.push_back(Obj("box", ObjectKind::Cube, -1));
    return s;
  }

  void* First(void* doc) { return c().DocumentGetFirstObject(doc); }
  void* Next(void* o) { return c().ObjectGetNext(o); }
  void* Down(void* o) { return c().ObjectGetDown(o); }
  int32_t Type(void* a) { return c().AtomGetType(a); }
  void Free(void* node) { c().ListElementRelease(node); }

  // GetMl as the plug-in reads it, widened to double.
  Mat4 Ml(void* o) {
    // Under r12 the twelve doubles are copied from the pointer that GetMl returns. Otherwise a
    // Matrix115 of floats comes back by value and is widened.
    double v[12];
    if (r12()) {
      std::memcpy(v, c().ObjectGetMl12(o), sizeof v);
    } else {
      Client::Matrix115 m = c().ObjectGetMl115(o);
      for (int i = 0; i < 12; ++i) v[i] = m.f[i];
    }
    // The twelve values fill Mat4's four vectors in their declaration order.
    return {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}, {v[9], v[10], v[11]}};
  }
  int32_t TagCount(void* o, int32_t tag) { return c().ObjectGetTagDataCount(o, tag); }
  const void* TagData(void* o, int32_t tag) { return c().ObjectGetTagDataR(o, tag, 0); }
  Vec3 Point(void* o, int i) {
    // Tag 5600 is the point array: Vec3 elements under r12, otherwise packed floats, three per
    // point.
    const void* data = TagData(o, 5600);
    if (r12()) return static_cast<const Vec3*>(data)[i];
    const auto* f = static_cast<const float*>(data) + 3 * i;
    return {f[0], f[1], f[2]};
  }

  // Parameters through C4DAtom::GetParameter / SetParameter.
  struct Data {
    // The host fills this storage as a data value; type() reads its first four bytes as the type
    // code, which is 15 for the fps and 22 for times in these tests.
    alignas(8) unsigned char d[24] = {};
    int32_t type() const {
      int32_t t;
      std::memcpy(&t, d, 4);
      return t;
    }
  };
  bool ReadParameter(void* doc, int32_t id, Data& value) {
    Id desc(c(), id);
    return c().AtomGetParameter(doc, desc.storage, value.d, 0) != 0;
  }
  bool SetTime(void* doc, int32_t id, double num, double den) {
    // The time is written in the generation's precision. The Data is released whether or not the
    // set succeeded.
    Data value;
    if (r12()) {
      double t[2] = {num, den};
      c().DataSetTime(value.d, t);
    } else {
      float t[2] = {static_cast<float>(num), static_cast<float>(den)};
      c().DataSetTime(value.d, t);
    }
    Id desc(c(), id);
    bool ok = c().AtomSetParameter(doc, desc.storage, value.d, 8) != 0;
    c().DataRelease(value.d);
    return ok;
  }
  std::pair<double, double> TimeOf(Data& value) {
    // DataGetTime points at the numerator followed by the denominator.
    const void* t = c().DataGetTime(value.d);
    if (r12()) return {static_cast<const double*>(t)[0], static_cast<const double*>(t)[1]};
    return {static_cast<const float*>(t)[0], static_cast<const float*>(t)[1]};
  }
  int32_t Execute(void* doc, int32_t animation = 1) {
    return c().ExecutePasses(doc, nullptr, animation, 1, 1, 0);
  }
};
using DocumentsTest = PerGeneration<DocumentsFixture>;

TEST_P(DocumentsTest, TraversalTypesAndNames) {
  Document* doc = host().BuildDocument(SmallScene());
  ASSERT_NE(doc, nullptr);
  // The type codes differ by kind: 5140 for the null, 5100 for the polygon, 5159 for the cube and
  // 110059 for the document.
  EXPECT_EQ(Type(doc), 110059);
  void* group = First(doc);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(Type(group), 5140);
  void* quad = Down(group);
  EXPECT_EQ(Type(quad), 5100);
  EXPECT_EQ(Down(quad), nullptr);
  EXPECT_EQ(Next(quad), nullptr);
  void* box = Next(group);
  EXPECT_EQ(Type(box), 5159);
  EXPECT_EQ(Next(box), nullptr);
  // ReadDocument lists the objects in scene order, with parent indices as they were built.
  auto view = host().ReadDocument(doc);
  ASSERT_EQ(view.objects.size(), 3u);
  EXPECT_EQ(view.objects[1].name, "quad");
  EXPECT_EQ(view.objects[1].parent, 0);
  EXPECT_EQ(view.objects[2].parent, -1);
  Free(doc);
}

TEST_P(DocumentsTest, MatricesAndPointsAreServedInTheGenerationsPrecision) {
  Document* doc = host().BuildDocument(SmallScene());
  void* quad = Down(First(doc));
  Mat4 m = Ml(quad);
  EXPECT_EQ(m.t.x, 16777216.0);
  EXPECT_EQ(m.x.x, 1.0);
  EXPECT_EQ(m.z.z, 1.0);
  ASSERT_EQ(TagCount(quad, 5600), 4);
  ASSERT_EQ(TagCount(quad, 5604), 1);
  // r12 keeps 0.1 as a double; the other generation serves 0.1f widened.
  EXPECT_EQ(Point(quad, 3).x, r12() ? 0.1 : static_cast<double>(0.1f));
  const auto* poly = static_cast<const int32_t*>(TagData(quad, 5604));
  EXPECT_EQ(std::vector<int32_t>(poly, poly + 4), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(TagData(quad, 5600), TagData(quad, 5600)) << "the array stays where it is";
  void* group = First(doc);
  EXPECT_EQ(TagData(group, 5600), nullptr) << "only polygon objects have points";
  EXPECT_EQ(TagCount(group, 5600), 0);
  if (r12()) {
    EXPECT_EQ(c().ObjectGetMl12(group), c().ObjectGetMl12(group))
        << "GetMl points at the object's own matrix";
  }
  EXPECT_EQ(host().ReadObjectTree(quad).at(0).points[3].x, Point(quad, 3).x);
  Free(doc);
}

// 16777217 is 2^24 + 1 and lies halfway between the floats 2^24 and 2^24 + 2. Rounding to even
// gives 16777216, for the translation and for the point alike.
TEST_P(DocumentsTest, R11_5RoundsEveryValueToFloat) {
  Scene s;
  SceneObject o = Obj("p", ObjectKind::Polygon, -1, {16777217, 0.1, 0});
  o.points = {{16777217, 0, 0}};
  s.objects.push_back(o);
  Document* doc = host().BuildDocument(s);
  void* p = First(doc);
  EXPECT_EQ(Ml(p).t.x, r12() ? 16777217.0 : 16777216.0);
  EXPECT_EQ(Ml(p).t.y, r12() ? 0.1 : static_cast<double>(0.1f));
  EXPECT_EQ(Point(p, 0).x, r12() ? 16777217.0 : 16777216.0);
  host().FreeDocument(doc);
}

// Parameter 1001 reads back as the fps of 25, and time 1000 reads back what SetTime wrote. An
// unknown id fails.
TEST_P(DocumentsTest, DocumentParameters) {
  Document* doc = host().BuildDocument(SmallScene());
  Data value;
  ASSERT_TRUE(ReadParameter(doc, 1001, value));
  EXPECT_EQ(value.type(), 15);
  EXPECT_EQ(c().DataGetLong(value.d), 25);
  EXPECT_TRUE(SetTime(doc, 1000, 7, 25));
  ASSERT_TRUE(ReadParameter(doc, 1000, value));
  EXPECT_EQ(TimeOf(value), std::make_pair(7.0, 25.0));
  EXPECT_FALSE(ReadParameter(doc, 4242, value)) << "unknown parameter";
  EXPECT_EQ(value.type(), 0) << "the value was released first";
  // The next parameter read fails once; the read after it succeeds.
  host().faults().Arm(FaultKind::ParameterRead, 1);
  EXPECT_FALSE(ReadParameter(doc, 1001, value));
  EXPECT_TRUE(ReadParameter(doc, 1001, value));
  host().FreeDocument(doc);
}

// The document's times, read as the plug-in reads them, against SmallScene's.
struct TimeParameterCase {
  const char* name;
  int32_t id;
  double num, den;
};
// Gives gtest the row's name to use in the test name.
void PrintTo(const TimeParameterCase& c, std::ostream* os) { *os << c.name; }

const TimeParameterCase kTimeParameters[] = {
    {"CurrentTime", 1000, 5, 25},
    {"MinTime", 1002, 5, 25},
    {"MaxTime", 1003, 50, 25},
};

using DocumentTimeTest = PerGenerationAndRow<DocumentsFixture, TimeParameterCase>;

TEST_P(DocumentTimeTest, IsABaseTimeOfTheScene) {
  const TimeParameterCase& k = row();
  Document* doc = host().BuildDocument(SmallScene());
  Data value;
  ASSERT_TRUE(ReadParameter(doc, k.id, value));
  // 22 is the type code a time value carries.
  EXPECT_EQ(value.type(), 22);
  EXPECT_EQ(TimeOf(value), std::make_pair(k.num, k.den));
  host().FreeDocument(doc);
}

HOST_ROWS_TEST_P(DocumentTimeTest, kTimeParameters);

// The record was never initialised through the client, so both the get and the set must return 0
// even though its id bytes look valid.
TEST_P(DocumentsTest, ADescIdNeverInitialisedIsRefused) {
  Document* doc = host().BuildDocument(SmallScene());
  alignas(8) unsigned char raw[32] = {};
  std::memcpy(raw + 8, "\xe9\x03\0\0", 4);  // looks like id 1001, but no init
  Data value;
  EXPECT_EQ(c().AtomGetParameter(doc, raw, value.d, 0), 0);
  EXPECT_EQ(c().AtomSetParameter(doc, raw, value.d, 0), 0);
  host().FreeDocument(doc);
}

// Moves an object along x by its time in seconds and lifts its first point by the same.
class Slide : public quorhost::Animator {
 public:
  // Evaluate is const and the animator keeps no state, so the copy test can share one animator
  // between two documents.
  void Evaluate(double seconds, quorhost::EvaluatedState& state) const override {
    state.local.t.x += seconds;
    if (!state.points.empty()) state.points[0].y += seconds;
  }
};

TEST_P(DocumentsTest, ExecutePassesEvaluatesAtTheCurrentTime) {
  Scene s = SmallScene();
  s.objects[1].animator = std::make_shared<Slide>();
  Document* doc = host().BuildDocument(s);
  void* quad = Down(First(doc));
  EXPECT_EQ(Ml(quad).t.x, 16777216.0) << "before any evaluation: the rest state";
  ASSERT_TRUE(SetTime(doc, 1000, 50, 25));
  EXPECT_EQ(Ml(quad).t.x, 16777216.0) << "setting the time alone evaluates nothing";
  // At 50/25 = 2 seconds, x becomes 16777216 + 2 = 16777218, which even a float holds exactly.
  // Point 0's y goes from 0 to 2.
  EXPECT_EQ(Execute(doc), 1);
  EXPECT_EQ(Ml(quad).t.x, 16777218.0);
  EXPECT_EQ(Point(quad, 0).y, 2.0);
  ASSERT_TRUE(SetTime(doc, 1000, 0, 25));
  Execute(doc);
  EXPECT_EQ(Point(quad, 0).y, 0.0) << "each evaluation starts from the rest state";
  host().FreeDocument(doc);
}

TEST_P(DocumentsTest, CopyToCopiesEverythingIncludingTheEvaluatedState) {
  Scene s = SmallScene();
  s.objects[1].animator = std::make_shared<Slide>();
  Document* doc = host().BuildDocument(s);
  // 25/25 is one second, so the original quad's point 0 ends at y = 1.0.
  ASSERT_TRUE(SetTime(doc, 1000, 25, 25));
  Execute(doc);
  void* copy = c().DocumentAlloc();
  ASSERT_NE(copy, nullptr);
  // AtomCopyTo returns 1 on success; with the Copy fault armed it returns 0.
  EXPECT_EQ(c().AtomCopyTo(doc, copy, 0, nullptr), 1);
  auto a = host().ReadDocument(doc), b = host().ReadDocument(copy);
  ASSERT_EQ(b.objects.size(), 3u);
  EXPECT_EQ(b.fps, 25);
  EXPECT_EQ(b.current.num, 25);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(b.objects[i].name, a.objects[i].name);
    EXPECT_EQ(b.objects[i].matrix.t.x, a.objects[i].matrix.t.x);
    EXPECT_EQ(b.objects[i].points.size(), a.objects[i].points.size());
  }
  // Different first objects show the copy has its own nodes rather than the original's.
  EXPECT_NE(First(copy), First(doc));
  // The copy evaluates on its own; the animator is shared.
  ASSERT_TRUE(SetTime(copy, 1000, 0, 25));
  Execute(copy);
  EXPECT_EQ(Point(Down(First(copy)), 0).y, 0.0);
  EXPECT_EQ(Point(Down(First(doc)), 0).y, 1.0);
  host().faults().Arm(FaultKind::Copy, 1);
  EXPECT_EQ(c().AtomCopyTo(doc, copy, 0, nullptr), 0);
  Free(copy);
  Free(doc);
}

TEST_P(DocumentsTest, DocumentAllocationFault) {
  host().faults().Arm(FaultKind::DocumentAllocation, 1);
  EXPECT_EQ(c().DocumentAlloc(), nullptr);
}

TEST_P(DocumentsTest, ReleasingAnObjectUnlinksItWithItsChildren) {
  Document* doc = host().BuildDocument(SmallScene());
  // Only the box is left afterwards.
  Free(First(doc));  // the group and its quad
  auto view = host().ReadDocument(doc);
  ASSERT_EQ(view.objects.size(), 1u);
  EXPECT_EQ(view.objects[0].name, "box");
  // A null release is accepted and leaves free_objects at 0.
  Free(nullptr);
  EXPECT_EQ(host().books().free_objects, 0);
  Free(doc);
  EXPECT_EQ(host().books().live_documents, 0);
  Free(doc);  // now a stray release
  EXPECT_EQ(host().books().stray_releases.size(), 1u);
  // This accepts the stray release the test provoked on purpose.
  host().AcknowledgeFailures();
}

TEST_P(DocumentsTest, AParentMustPrecedeItsChild) {
  Scene s;
  // Object 0 names object 1 as its parent, which comes later in the list, so BuildDocument returns
  // null and the error names object 0.
  s.objects.push_back(Obj("a", ObjectKind::Null, 1));
  s.objects.push_back(Obj("b", ObjectKind::Null, -1));
  std::string error;
  EXPECT_EQ(host().BuildDocument(s, &error), nullptr);
  EXPECT_NE(error.find("object 0"), std::string::npos);
}

TEST_P(DocumentsTest, AMillionNestedObjectsWithoutRecursion) {
  constexpr int kDepth = 1000000;
  Scene s;
  s.objects.reserve(kDepth);
  for (int i = 0; i < kDepth; ++i)
    s.objects.push_back(Obj("n", i == kDepth - 1 ? ObjectKind::Cube : ObjectKind::Null, i - 1));
  Document* doc = host().BuildDocument(s);
  ASSERT_NE(doc, nullptr);
  // Clearing the scene shows the document needs nothing from it after BuildDocument.
  s.objects.clear();
  void* copy = c().DocumentAlloc();
  ASSERT_EQ(c().AtomCopyTo(doc, copy, 0, nullptr), 1);
  // The original is freed before the conversion, so only the copy's chain is converted.
  Free(doc);
  // Convert the copy's whole chain with command 245.
  alignas(8) unsigned char bc[16] = {};
  c().ContainerInit(bc);
  alignas(8) unsigned char record[64] = {};
  void* top = First(copy);
  // The command record holds the document at offset 0, the top object at 8 and the settings
  // container at 16. Command 245 writes its result array at 40 under r12 and at 56 otherwise.
  std::memcpy(record, &copy, 8);
  std::memcpy(record + 8, &top, 8);
  void* settings = bc;
  std::memcpy(record + 16, &settings, 8);
  ASSERT_EQ(c().SendModelingCommand(245, record), 1);
  void* array;
  std::memcpy(&array, record + (r12() ? 40 : 56), 8);
  void* converted = c().AtomArrayGetIndex(array, 0);
  ASSERT_NE(converted, nullptr);
  void* deepest = converted;
  int depth = 1;
  // An iterative walk down the chain counts its depth without recursion.
  while (void* down = Down(deepest)) {
    deepest = down;
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(Type(deepest), 5100) << "the cube at the bottom became a polygon object";
  // AtomArrayFree takes the address of the array pointer.
  c().AtomArrayFree(&array);
  Free(converted);
  Free(copy);
  c().ContainerRelease(bc);
}

HOST_TEST_P(DocumentsTest);

}  // namespace
}  // namespace quortest
