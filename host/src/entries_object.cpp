// The object table (docs/host-abi.md, section 4.8): BaseObject.
#include <algorithm>
#include <climits>
#include <cstring>

#include "session.h"

namespace quorhost {
namespace {

// The number of points the indices of `polygons` need: the largest index plus one, or INT64_MAX
// when an index is negative (no number of points holds it).
int64_t PointsNeeded(const std::vector<Poly>& polygons) {
  int32_t low = 0, high = -1;
  for (const Poly& p : polygons) {
    low = std::min({low, p.a, p.b, p.c, p.d});
    high = std::max({high, p.a, p.b, p.c, p.d});
  }
  return low < 0 ? INT64_MAX : int64_t(high) + 1;
}

// Notes the first polygon of `obj` whose indices fall outside its points, once per object path:
// such a polygon is written as given, and readers of the file refuse it. The plug-in asks for the
// polygons of every object of every frame: the indices are looked at once per polygon array.
void NoteIndexProblem(Session& s, const Object& obj) {
  const int64_t count = static_cast<int64_t>(obj.points().size());
  if (obj.polygons.Remembered(PointsNeeded) <= count) return;
  for (size_t i = 0; i < obj.polygons.size(); ++i) {
    const Poly& p = obj.polygons[i];
    for (int32_t index : {p.a, p.b, p.c, p.d}) {
      if (index >= 0 && index < count) continue;
      std::string path = obj.name;
      for (const Object* up = obj.parent; up; up = up->parent) path = up->name + "/" + path;
      for (const PolygonIndexProblem& known : s.polygon_index_problems)
        if (known.object_path == path) return;
      PolygonIndexProblem problem;
      problem.object_path = path;
      problem.polygon = static_cast<int32_t>(i);
      problem.index = index;
      problem.point_count = static_cast<int32_t>(count);
      if (obj.doc) {
        problem.time = obj.doc->current;
        problem.fps = obj.doc->fps;
      }
      s.polygon_index_problems.push_back(std::move(problem));
      return;
    }
  }
}

const Mat4& MatrixOf(const void* o, const char* op) {
  static const Mat4 identity;
  Object* obj = LiveObject(o, op);
  return obj ? obj->matrix() : identity;
}

const void* ObjectGetMl12(const void* o) {
  S().journal.Record("Object.GetMl", {P(o)});
  return &MatrixOf(o, "BaseObject::GetMl");
}

// The 48-byte Matrix comes back through the hidden result pointer.
void* ObjectGetMl115(void* result, const void* o) {
  S().journal.Record("Object.GetMl", {P(o)});
  const Mat4& m = MatrixOf(o, "BaseObject::GetMl");
  const Vec3* v[4] = {&m.t, &m.x, &m.y, &m.z};
  float f[12];
  for (int i = 0; i < 4; ++i) {
    f[3 * i] = static_cast<float>(v[i]->x);
    f[3 * i + 1] = static_cast<float>(v[i]->y);
    f[3 * i + 2] = static_cast<float>(v[i]->z);
  }
  std::memcpy(result, f, sizeof f);
  return result;
}

int32_t ObjectGetTagDataCount(const void* o, int32_t tag) {
  Object* obj = LiveObject(o, "BaseObject::GetTagDataCount");
  int32_t count = 0;
  if (obj && obj->kind == ObjectKind::Polygon) {
    if (tag == contract::tag::kPoints) count = static_cast<int32_t>(obj->points().size());
    if (tag == contract::tag::kPolygons) count = static_cast<int32_t>(obj->polygons.size());
  }
  S().journal.Record("Object.GetTagDataCount", {P(o), tag, count});
  return count;
}

const void* ObjectGetTagDataR(const void* o, int32_t tag, int32_t number) {
  // An empty tag still answers a pointer: null means "no such tag".
  static const double empty_tag[4] = {};
  Object* obj = LiveObject(o, "BaseObject::GetTagDataR");
  const void* data = nullptr;
  if (obj && obj->kind == ObjectKind::Polygon && number == 0) {
    if (tag == contract::tag::kPoints) {
      data = S().r12() ? static_cast<const void*>(obj->points().data()) : obj->points32.data();
      if (obj->points().empty()) data = empty_tag;
    } else if (tag == contract::tag::kPolygons) {
      data = obj->polygons.empty() ? static_cast<const void*>(empty_tag) : obj->polygons.data();
      NoteIndexProblem(S(), *obj);
    }
  }
  S().journal.Record("Object.GetTagDataR", {P(o), tag, number, P(data)});
  return data;
}

}  // namespace

void FillObject(TableBuilder& t) {
  namespace entry = contract::object;
  t.Serve<entry::kGetMl, ObjectGetMl12, ObjectGetMl115>();
  t.Serve<entry::kGetTagDataCount, ObjectGetTagDataCount>();
  t.Serve<entry::kGetTagDataR, ObjectGetTagDataR>();
}

}  // namespace quorhost
