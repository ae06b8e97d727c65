// The OBJ text of one frame, through the real plug-in: whole files against goldens, tree shapes
// and number forms.
#include <cfloat>
#include <clocale>
#include <cmath>

#include "support.h"

namespace quortest {
namespace {

using quorhost::ObjectKind;
using quorhost::Poly;
using quorhost::Scene;
using quorhost::SceneObject;
using quorhost::Vec3;

class WriterTest : public testing::TestWithParam<GenerationCase> {
 protected:
  // Exports `scene` (one frame, frame 0) and returns frame 0's text.
  std::string WriteFrame(const Scene& scene) {
    Session session(GetParam());
    EXPECT_EQ(session.Export(scene, dir_ / "shot.obj"), 0);
    session.Shutdown();
    EXPECT_TRUE(BooksClean(session.host()));
    return ReadFile(dir_ / "shot_0.obj");
  }
  std::string Header() const { return GetParam().header + "\n"; }

  TempDir dir_;
};

SceneObject Object(ObjectKind kind, int32_t parent, Vec3 t = {}, std::vector<Vec3> points = {},
                   std::vector<Poly> polygons = {}) {
  SceneObject o;
  o.kind = kind;
  o.parent = parent;
  o.matrix.t = t;
  o.points = std::move(points);
  o.polygons = std::move(polygons);
  return o;
}

Scene OneFrame(std::vector<SceneObject> objects) {
  Scene scene;
  scene.fps = 30;
  scene.min_time = {0, 30};
  scene.max_time = {0, 30};
  scene.objects = std::move(objects);
  return scene;
}

TEST_P(WriterTest, TwoObjectExampleMatchesGolden) {
  const std::string text = WriteFrame(ExampleScene());
  EXPECT_FALSE(text.empty());
  EXPECT_TRUE(
      MatchesGolden(std::string(QUOR_GOLDEN_DIR) + "/example_" + GetParam().name + ".obj", text));
}

struct TreeCase {
  const char* name;
  std::vector<SceneObject> objects;
  std::string body;  // the file after the header line
};

TEST_P(WriterTest, TreeShapes) {
  SceneObject scaled_null = Object(ObjectKind::Null, -1, {1, 2, 3});
  scaled_null.matrix.x = {2, 0, 0};
  scaled_null.matrix.y = {0, 0, 2};   // y axis turned onto z
  scaled_null.matrix.z = {0, -2, 0};  // z axis turned onto -y
  const std::vector<TreeCase> cases = {
      {"empty document", {}, ""},
      {"no polygon object", {Object(ObjectKind::Null, -1), Object(ObjectKind::Null, 0)}, ""},
      {"polygon object without points or polygons",
       {Object(ObjectKind::Polygon, -1)},
       "g Group 1\n\n\nrf vcount 0\n\n\n"},
      {"points without polygons, then a later object counts them",
       {Object(ObjectKind::Polygon, -1, {}, {{1, 0, 0}, {0, 1, 0}}),
        Object(ObjectKind::Polygon, -1, {}, {{0, 0, 1}}, {{0, 0, 0, 0}})},
       "g Group 1\nv 1.000000 0.000000 0.000000 \nv 0.000000 1.000000 0.000000 \n\n\n"
       "rf vcount 0\n\n\n"
       "g Group 2\nv 0.000000 0.000000 1.000000 \n\n\nrf vcount 2\nf 3 3 3 3\n\n\n"},
      {"non-polygon parent moves, turns and scales its children",
       {scaled_null, Object(ObjectKind::Polygon, 0, {}, {{1, 1, 1}}, {{0, 0, 0, 0}})},
       "g Group 1\nv 3.000000 0.000000 5.000000 \n\n\nrf vcount 0\nf 1 1 1 1\n\n\n"},
      {"out-of-range and negative indices are written as given",
       {Object(ObjectKind::Polygon, -1, {}, {{0, 0, 0}}, {{5, -1, -2, 2147483646}})},
       "g Group 1\nv 0.000000 0.000000 0.000000 \n\n\nrf vcount 0\n"
       "f 6 0 -1 2147483647\n\n\n"},
      {"depth first: a subtree before the next sibling",
       {Object(ObjectKind::Null, -1), Object(ObjectKind::Polygon, 0, {}, {{1, 0, 0}}),
        Object(ObjectKind::Polygon, 1, {}, {{2, 0, 0}}),
        Object(ObjectKind::Polygon, -1, {}, {{3, 0, 0}})},
       "g Group 1\nv 1.000000 0.000000 0.000000 \n\n\nrf vcount 0\n\n\n"
       "g Group 2\nv 2.000000 0.000000 0.000000 \n\n\nrf vcount 1\n\n\n"
       "g Group 3\nv 3.000000 0.000000 0.000000 \n\n\nrf vcount 2\n\n\n"},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WriteFrame(OneFrame(c.objects)), Header() + c.body);
  }
}

// The product order of the file format, in the generation's real type R: C = A * B applies B
// first, each component summed left to right; a point p becomes ((T + p.x X) + p.y Y) + p.z Z.
template <class R>
struct RefVector {
  R x, y, z;
};
template <class R>
struct RefMatrix {
  RefVector<R> t, x, y, z;
};

template <class R>
RefVector<R> Ref(const Vec3& v) {
  return {R(v.x), R(v.y), R(v.z)};
}
template <class R>
RefMatrix<R> Ref(const quorhost::Mat4& m) {
  return {Ref<R>(m.t), Ref<R>(m.x), Ref<R>(m.y), Ref<R>(m.z)};
}

template <class R>
RefVector<R> Transform(const RefVector<R>& p, const RefMatrix<R>& m) {
  return {((m.t.x + p.x * m.x.x) + p.y * m.y.x) + p.z * m.z.x,
          ((m.t.y + p.x * m.x.y) + p.y * m.y.y) + p.z * m.z.y,
          ((m.t.z + p.x * m.x.z) + p.y * m.y.z) + p.z * m.z.z};
}

// An axis of A * B: the axis b of B expressed in A's axes.
template <class R>
RefVector<R> Axis(const RefVector<R>& b, const RefMatrix<R>& a) {
  return {(b.x * a.x.x + b.y * a.y.x) + b.z * a.z.x, (b.x * a.x.y + b.y * a.y.y) + b.z * a.z.y,
          (b.x * a.x.z + b.y * a.y.z) + b.z * a.z.z};
}

template <class R>
RefMatrix<R> Product(const RefMatrix<R>& a, const RefMatrix<R>& b) {
  return {Transform(b.t, a), Axis(b.x, a), Axis(b.y, a), Axis(b.z, a)};
}

// The vertex lines of `points` under the world matrix `world`.
template <class R>
std::string VertexLines(const std::vector<Vec3>& points, const RefMatrix<R>& world) {
  std::string lines;
  for (const Vec3& p : points) {
    const RefVector<R> q = Transform(Ref<R>(p), world);
    char line[512];
    std::snprintf(line, sizeof line, "v %f %f %f \n", double(q.x), double(q.y), double(q.z));
    lines += line;
  }
  return lines;
}

// A local matrix: a turn by `angle` about the unit axis `k`, each turned axis scaled, then the
// translation `t`.
quorhost::Mat4 TurnedAndScaled(Vec3 k, double angle, Vec3 scale, Vec3 t) {
  const double c = std::cos(angle), s = std::sin(angle), d = 1 - c;
  quorhost::Mat4 m;
  m.t = t;
  m.x = {scale.x * (c + d * k.x * k.x), scale.x * (d * k.x * k.y + s * k.z),
         scale.x * (d * k.x * k.z - s * k.y)};
  m.y = {scale.y * (d * k.y * k.x - s * k.z), scale.y * (c + d * k.y * k.y),
         scale.y * (d * k.y * k.z + s * k.x)};
  m.z = {scale.z * (d * k.z * k.x + s * k.y), scale.z * (d * k.z * k.y - s * k.x),
         scale.z * (c + d * k.z * k.z)};
  return m;
}

// A turned and scaled polygon object with a turned and scaled child: the expected vertices come
// from the product order above, the parent's world matrix being identity * local, the child's
// the parent's world * its local. The turns are about oblique axes, so that every term of every
// sum counts. Coordinates in the hundreds and thousands show single-precision rounding in the six
// decimals, so in generation 11.5 the order of the sums shows as well: always for the vertex
// sums, for the matrix sums where the two orders round apart for these values.
TEST_P(WriterTest, TurnedAndScaledHierarchyFollowsTheProductOrder) {
  SceneObject parent =
      Object(ObjectKind::Polygon, -1, {},
             {{1.5, -2.25, 0.75}, {-310.5, 12.125, 99.9}, {0.1, 0.2, 0.3}}, {{0, 1, 2, 2}});
  parent.matrix =
      TurnedAndScaled({1.0 / 3, 2.0 / 3, 2.0 / 3}, 0.5, {1.75, 0.6, 2.5}, {123.25, -47.5, 310.125});
  SceneObject child =
      Object(ObjectKind::Polygon, 0, {},
             {{2907.25, 1313.5, -2201.375}, {-1234.333, -3210.777, 1555.5}}, {{0, 1, 1, 0}});
  child.matrix = TurnedAndScaled({0.6, -0.8, 0}, -1.1, {0.8, 1.3, 0.45}, {-18.5, 250.75, 4.0625});

  auto expected = [&](auto real) {
    using R = decltype(real);
    const RefMatrix<R> identity = Ref<R>(quorhost::Mat4{});
    const RefMatrix<R> parent_world = Product(identity, Ref<R>(parent.matrix));
    const RefMatrix<R> child_world = Product(parent_world, Ref<R>(child.matrix));
    return Header() + "g Group 1\n" + VertexLines(parent.points, parent_world) +
           "\n\nrf vcount 0\nf 1 2 3 3\n\n\ng Group 2\n" + VertexLines(child.points, child_world) +
           "\n\nrf vcount 3\nf 4 5 5 4\n\n\n";
  };
  const bool r12 = GetParam().generation == quorhost::Generation::R12;
  EXPECT_EQ(WriteFrame(OneFrame({parent, child})), r12 ? expected(0.0) : expected(0.0f));
}

TEST_P(WriterTest, GroupAndVertexNumberingRestartsInEveryFrameFile) {
  Scene scene = ExampleScene();
  scene.max_time = {1, 30};
  Session session(GetParam());
  ASSERT_EQ(session.Export(scene, dir_ / "shot.obj"), 0);
  EXPECT_EQ(ReadFile(dir_ / "shot_0.obj"), ReadFile(dir_ / "shot_1.obj"));
}

struct NumberCase {
  double x;
  const char* r12;
  const char* r11_5;
};

TEST_P(WriterTest, CoordinateForms) {
  const std::vector<NumberCase> cases = {
      {-0.0000001, "-0.000000", "-0.000000"},
      {0.5, "0.500000", "0.500000"},
      {1234, "1234.000000", "1234.000000"},
      {0.0078125, "0.007812", "0.007812"},
      {-2.5, "-2.500000", "-2.500000"},
      {0.1, "0.100000", "0.100000"},  // in 11.5 the float 0.1 is 0.100000001...
      {1e20, "100000000000000000000.000000", "100000002004087734272.000000"},
      {INFINITY, "inf", "inf"},
      {-INFINITY, "-inf", "-inf"},
      {NAN, "nan", "nan"},
  };
  const bool r12 = GetParam().generation == quorhost::Generation::R12;
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.x);
    const std::string text =
        WriteFrame(OneFrame({Object(ObjectKind::Polygon, -1, {}, {{c.x, 0, 0}})}));
    // Only x is checked: an infinite or NaN x makes the other coordinates NaN through the
    // zero terms of the transform.
    const std::string expected = std::string("\nv ") + (r12 ? c.r12 : c.r11_5) + " ";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
  }
}

TEST_P(WriterTest, SinglePrecisionRoundingAtTwoToTheTwentyFour) {
  // A point at local x = 1 under a translation of 2^24: exact in doubles, lost in floats.
  const std::string text =
      WriteFrame(OneFrame({Object(ObjectKind::Polygon, -1, {16777216, 0, 0}, {{1, 0, 0}})}));
  const bool r12 = GetParam().generation == quorhost::Generation::R12;
  EXPECT_NE(text.find(r12 ? "v 16777217.000000 " : "v 16777216.000000 "), std::string::npos)
      << text;
}

TEST_P(WriterTest, LongestVertexLineIsWrittenInFull) {
  const double huge = -1.7976931348623157e308;  // -DBL_MAX: the longest "%f"
  const std::string text =
      WriteFrame(OneFrame({Object(ObjectKind::Polygon, -1, {}, {{huge, huge, huge}})}));
  char number[400];
  std::snprintf(number, sizeof number, "%f", huge);
  const bool r12 = GetParam().generation == quorhost::Generation::R12;
  std::string coordinate = number;
  if (!r12) {
    // In single precision the value overflows to -inf, and the transform's zero terms turn
    // -inf into NaN: the same arithmetic here gives the expected text.
    volatile float p = float(huge), zero = 0.0f, one = 1.0f;
    const float x = ((zero + p * one) + p * zero) + p * zero;
    std::snprintf(number, sizeof number, "%f", double(x));
    coordinate = number;
  }
  const std::string line = "v " + coordinate + " " + coordinate + " " + coordinate + " \n";
  EXPECT_NE(text.find("\n" + line), std::string::npos);
  if (r12) {
    EXPECT_GT(line.size(), 950u);
  }
}

TEST_P(WriterTest, CommaLocaleStillWritesPoints) {
  const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
  std::string previous = std::setlocale(LC_ALL, nullptr);
  bool set = false;
  for (const char* name : locales) set = set || std::setlocale(LC_ALL, name) != nullptr;
  if (!set) GTEST_SKIP() << "no comma locale installed";
  char check[16];
  std::snprintf(check, sizeof check, "%.1f", 0.5);
  const std::string text =
      WriteFrame(OneFrame({Object(ObjectKind::Polygon, -1, {}, {{0.5, -1.25, 3}})}));
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_STREQ(check, "0,5");  // the locale really uses a comma
  EXPECT_NE(text.find("v 0.500000 -1.250000 3.000000 \n"), std::string::npos) << text;
}

TEST_P(WriterTest, MillionDeepChainIsWrittenInOrder) {
  constexpr int kDepth = 1000000;
  std::vector<SceneObject> chain;
  chain.reserve(kDepth);
  for (int i = 0; i < kDepth; ++i) {
    // Every 100000th level is a polygon object with one point; the rest are nulls that each
    // move their subtree by 1 along x.
    const bool polygon = i % 100000 == 99999;
    chain.push_back(Object(polygon ? ObjectKind::Polygon : ObjectKind::Null, i - 1, {1, 0, 0},
                           polygon ? std::vector<Vec3>{{0, 0, 0}} : std::vector<Vec3>{}));
  }
  const std::string text = WriteFrame(OneFrame(std::move(chain)));
  std::string expected = Header();
  for (int k = 1; k <= 10; ++k) {
    expected += "g Group " + std::to_string(k) + "\nv " + std::to_string(k * 100000) +
                ".000000 0.000000 0.000000 \n\n\nrf vcount " + std::to_string(k - 1) + "\n\n\n";
  }
  EXPECT_EQ(text, expected);
}

TEST_P(WriterTest, MillionEmptyPolygonObjects) {
  constexpr int kCount = 1000000;
  std::vector<SceneObject> objects(kCount, Object(ObjectKind::Polygon, -1));
  const std::string text = WriteFrame(OneFrame(std::move(objects)));
  const std::string block_end = "\n\n\nrf vcount 0\n\n\n";
  size_t expected_size = Header().size();
  for (int i = 1; i <= kCount; ++i)
    expected_size += 8 + std::to_string(i).size() + block_end.size();
  EXPECT_EQ(text.size(), expected_size);
  const std::string last = "\ng Group 1000000" + block_end;
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST_P(WriterTest, SubnormalAndTinyCoordinates) {
  const std::string text = WriteFrame(OneFrame(
      {Object(ObjectKind::Polygon, -1, {}, {{4.9e-324, -2.2250738585072014e-308, 0.0000005}})}));
  // 5e-7 is stored slightly below one half of a millionth, so it rounds down. In single
  // precision the negative value underflows to -0, and the transform's + 0 makes it +0.
  const bool r12 = GetParam().generation == quorhost::Generation::R12;
  EXPECT_NE(
      text.find(r12 ? "\nv 0.000000 -0.000000 0.000000 \n" : "\nv 0.000000 0.000000 0.000000 \n"),
      std::string::npos)
      << text;
}

INSTANTIATE_TEST_SUITE_P(Generations, WriterTest, testing::ValuesIn(Generations()), GenerationName);

}  // namespace
}  // namespace quortest
