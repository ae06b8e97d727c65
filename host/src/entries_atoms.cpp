// The atom (C4DAtom, GeListNode, AtomArray), object, document and list-element tables.
#include "session.h"
#include "value_layouts.h"

namespace quorhost {
namespace {

// Description ids of the four document parameters that the get and set entries understand; any
// other id is answered with 0.
constexpr int32_t kParamTime = 1000;
constexpr int32_t kParamFps = 1001;
constexpr int32_t kParamMinTime = 1002;
constexpr int32_t kParamMaxTime = 1003;

// Returns the object only when the world knows p as a live object, casting away const for the
// entries that change it. Otherwise it faults with op in the message and returns null, so every
// caller must check the result.
Object* LiveObject(const void* p, const char* op) {
  if (S().world.IsObject(p)) return const_cast<Object*>(static_cast<const Object*>(p));
  S().Fault(std::string(op) + ": " + Hex(p) + " is not a live object");
  return nullptr;
}

// The same check for documents, with the same null-on-fault contract.
Document* LiveDocument(const void* p, const char* op) {
  if (S().world.IsDocument(p)) return const_cast<Document*>(static_cast<const Document*>(p));
  S().Fault(std::string(op) + ": " + Hex(p) + " is not a live document");
  return nullptr;
}

// --- C4DAtom / GeListNode ---------------------------------------------------------------

int32_t AtomCopyTo(const void* source, void* destination, int32_t flags, void* trans) {
  // Journalled before any check. An injected Copy fault returns 0 with nothing changed.
  Session& s = S();
  s.journal.Record("Atom.CopyTo", {P(source), P(destination), flags, P(trans)});
  if (s.faults.Hit(FaultKind::Copy)) return 0;
  if (source == destination) return s.world.FindAtom(source) ? 1 : 0;
  World& w = s.world;
  if (w.IsDocument(source) && w.IsDocument(destination)) {
    w.CopyDocument(*static_cast<const Document*>(source), *static_cast<Document*>(destination));
    return 1;
  }
  if (w.IsObject(source) && w.IsObject(destination)) {
    const auto* from = static_cast<const Object*>(source);
    auto* to = static_cast<Object*>(destination);
    // Replacing the destination's children must neither delete the source nor copy into it.
    for (const Object* up = to; up; up = up->parent) {
      if (up == from) {
        s.Fault("C4DAtom::CopyTo: the destination object lies inside the source");
        return 0;
      }
    }
    for (const Object* up = from; up; up = up->parent) {
      if (up == to) {
        s.Fault("C4DAtom::CopyTo: the source object lies inside the destination");
        return 0;
      }
    }
    while (to->first_child) w.DeleteSubtree(to->first_child);
    // The destination's children are gone before CopyData runs, and the copies are appended after
    // it. The destination thus ends with the source's data and a fresh copy of each child subtree.
    w.CopyData(*from, *to);
    for (const Object* child = from->first_child; child; child = child->next) {
      w.Append(nullptr, to, w.CopySubtree(child));
    }
    return 1;
  }
  // Any other pairing, a dead pointer on either side included, faults and returns 0.
  s.Fault("C4DAtom::CopyTo: " + Hex(source) + " to " + Hex(destination) +
          " is not a document-to-document or object-to-object copy");
  return 0;
}

// Journalled after the lookup so the record carries the answer, which is 0 for a pointer that is
// not a live atom.
int32_t AtomGetType(const void* atom) {
  Session& s = S();
  int32_t type = 0;
  if (Atom* a = s.world.FindAtom(atom)) {
    switch (a->kind) {
      case AtomKind::Document:
        type = kTypeDocument;
        break;
      case AtomKind::Object:
        type = TypeOf(static_cast<Object*>(a)->kind);
        break;
      case AtomKind::Node:
        type = static_cast<NodeAtom*>(a)->type;
        break;
    }
  } else {
    s.Fault("C4DAtom::GetType: " + Hex(atom) + " is not a live atom");
  }
  s.journal.Record("Atom.GetType", {P(atom), type});
  return type;
}

// Null or a wrong magic means the cell was not built by the host's description code. The refusal
// is journalled with -1 where the id would be.
const DescIdCell* CheckedDescId(const void* id, const char* op) {
  const auto* cell = static_cast<const DescIdCell*>(id);
  if (cell == nullptr || cell->magic != kDescIdMagic) {
    S().journal.Record(op, {P(id), -1});
    return nullptr;  // never initialised (the description library was missing): refused
  }
  return cell;
}

// E.g. in R11_5 the fraction's fields are written as floats, in R12 as doubles, both after the
// type tag.
template <class Real>
void WriteTimeData(void* value, const Time& t) {
  std::memcpy(value, &kDataTime, sizeof kDataTime);
  WriteTime<Real>(static_cast<char*>(value) + kGeDataValueOffset, t.num, t.den);
}

// Returns 1 only for the four known ids on a live document, writing a type tag at the start of the
// value and the payload at kGeDataValueOffset.
int32_t AtomGetParameter(const void* atom, const void* id, void* value, int32_t flags) {
  Session& s = S();
  const DescIdCell* cell = CheckedDescId(id, "Atom.GetParameter");
  if (!cell || value == nullptr) return 0;
  s.journal.Record("Atom.GetParameter", {P(atom), cell->id, flags, P(id), P(value)});
  Document* doc = LiveDocument(atom, "C4DAtom::GetParameter");
  if (!doc) return 0;
  // Emptied before the fault and id checks, so any 0 returned from here on leaves an empty value.
  SetDataEmpty(value);
  if (s.faults.Hit(FaultKind::ParameterRead)) return 0;
  auto time = [&](const Time& t) {
    if (s.r12())
      WriteTimeData<double>(value, t);
    else
      WriteTimeData<float>(value, t);
  };
  switch (cell->id) {
    case kParamTime:
      time(doc->current);
      return 1;
    case kParamMinTime:
      time(doc->min_time);
      return 1;
    case kParamMaxTime:
      time(doc->max_time);
      return 1;
    case kParamFps:
      // Type tag first, then the fps bytes at the payload offset.
      std::memcpy(value, &kDataLong, sizeof kDataLong);
      std::memcpy(static_cast<char*>(value) + kGeDataValueOffset, &doc->fps, sizeof doc->fps);
      return 1;
    default:
      return 0;
  }
}

// A value of the wrong type returns 0 and changes nothing, e.g. a time value sent for kParamFps.
int32_t AtomSetParameter(void* atom, const void* id, const void* value, int32_t flags) {
  Session& s = S();
  const DescIdCell* cell = CheckedDescId(id, "Atom.SetParameter");
  if (!cell || value == nullptr) return 0;
  // DataType reads the tag at the start of the value; the payload read below starts at
  // kGeDataValueOffset.
  int32_t type = DataType(value);
  const char* v = static_cast<const char*>(value) + kGeDataValueOffset;
  Time t;
  if (type == kDataTime) {
    if (s.r12())
      ReadTime<double>(v, &t.num, &t.den);
    else
      ReadTime<float>(v, &t.num, &t.den);
  }
  s.journal.Record("Atom.SetParameter", {P(atom), cell->id, flags, type, P(id), P(value)});
  Document* doc = LiveDocument(atom, "C4DAtom::SetParameter");
  if (!doc) return 0;
  switch (cell->id) {
    case kParamTime:
    case kParamMinTime:
    case kParamMaxTime: {
      if (type != kDataTime) return 0;
      // Picks current, min_time or max_time by id; all three take the same decoded t.
      Time& target = cell->id == kParamTime      ? doc->current
                     : cell->id == kParamMinTime ? doc->min_time
                                                 : doc->max_time;
      target = t;
      return 1;
    }
    case kParamFps:
      if (type != kDataLong) return 0;
      std::memcpy(&doc->fps, v, sizeof doc->fps);
      return 1;
    default:
      return 0;
  }
}

// Gives the next sibling; null at the end of a level, or after a fault for a dead object.
void* ObjectGetNext(const void* o) {
  Object* obj = LiveObject(o, "BaseObject::GetNext");
  Object* next = obj ? obj->next : nullptr;
  S().journal.Record("Object.GetNext", {P(o), P(next)});
  return next;
}

// Gives the first child; null for a leaf, or after a fault for a dead object.
void* ObjectGetDown(const void* o) {
  Object* obj = LiveObject(o, "BaseObject::GetDown");
  Object* down = obj ? obj->first_child : nullptr;
  S().journal.Record("Object.GetDown", {P(o), P(down)});
  return down;
}

// Journalled before validation, so refused insertions are recorded too.
void NodeInsertBefore(void* o, void* next) {
  Session& s = S();
  s.journal.Record("Node.InsertBefore", {P(o), P(next)});
  Object* obj = LiveObject(o, "GeListNode::InsertBefore");
  Object* at = LiveObject(next, "GeListNode::InsertBefore (next)");
  if (!obj || !at) return;
  if (obj->parent || obj->prev || obj->next || obj->doc) {
    s.Fault("GeListNode::InsertBefore: " + Hex(o) + " is already in a tree");
    return;
  }
  if (!at->parent && !at->doc) {
    s.Fault("GeListNode::InsertBefore: " + Hex(next) + " is not in a tree");
    return;
  }
  // Walks up from next; meeting obj means next lies in obj's subtree, and inserting would make obj
  // its own ancestor.
  for (const Object* up = at; up; up = up->parent) {
    if (up == obj) {
      s.Fault("GeListNode::InsertBefore: " + Hex(next) + " lies inside " + Hex(o));
      return;
    }
  }
  s.world.InsertBefore(obj, at);
}

// A null address does nothing. A non-null pointer is freed when live, or reported as stray
// otherwise, and is cleared either way.
void ArrayFree(void** array) {
  Session& s = S();
  s.journal.Record("AtomArray.Free", {P(array), P(array ? *array : nullptr)});
  if (array == nullptr) return;
  if (*array != nullptr) {
    if (s.world.IsArray(*array))
      s.world.DeleteArray(static_cast<AtomArray*>(*array));
    else
      s.Stray("AtomArray::Free: " + Hex(*array) + " is not a live AtomArray");
  }
  *array = nullptr;
}

// Out-of-range indices give null quietly; only a pointer that is not a live array faults.
void* ArrayGetIndex(const void* array, int32_t index) {
  Session& s = S();
  void* element = nullptr;
  if (s.world.IsArray(array)) {
    const auto* a = static_cast<const AtomArray*>(array);
    if (index >= 0 && static_cast<size_t>(index) < a->elements.size()) element = a->elements[index];
  } else {
    s.Fault("AtomArray::GetIndex: " + Hex(array) + " is not a live AtomArray");
  }
  s.journal.Record("AtomArray.GetIndex", {P(array), index, P(element)});
  return element;
}

// --- BaseObject -------------------------------------------------------------------------

const Mat4& MatrixOf(const void* o, const char* op) {
  // Falls back to a shared default Mat4, so the entry always has a reference to return;
  // LiveObject's fault marks the bad call.
  static const Mat4 identity;
  Object* obj = LiveObject(o, op);
  return obj ? obj->matrix() : identity;
}

// In R12 the matrix is handed out by address, pointing into the object or at the shared default.
const void* ObjectGetMl12(const void* o) {
  S().journal.Record("Object.GetMl", {P(o)});
  return &MatrixOf(o, "BaseObject::GetMl");
}

// The 48-byte Matrix comes back through the hidden result pointer.
void* ObjectGetMl115(void* result, const void* o) {
  S().journal.Record("Object.GetMl", {P(o)});
  const Mat4& m = MatrixOf(o, "BaseObject::GetMl");
  // Rows go out in t, x, y, z order, three floats each: 12 floats, 48 bytes. E.g. a t of (1, 2, 3)
  // fills f[0] to f[2] and x starts at f[3].
  const Vec3* v[4] = {&m.t, &m.x, &m.y, &m.z};
  float f[12];
  for (int i = 0; i < 4; ++i) {
    f[3 * i] = static_cast<float>(v[i]->x);
    f[3 * i + 1] = static_cast<float>(v[i]->y);
    f[3 * i + 2] = static_cast<float>(v[i]->z);
  }
  // result is the caller's raw storage for the class result, filled bytewise and returned as the
  // ABI requires.
  std::memcpy(result, f, sizeof f);
  return result;
}

// Nonzero only for polygon objects: the point count for kTagPoints, the polygon count for
// kTagPolygons, 0 for any other tag.
int32_t ObjectGetTagDataCount(const void* o, int32_t tag) {
  Object* obj = LiveObject(o, "BaseObject::GetTagDataCount");
  int32_t count = 0;
  if (obj && obj->kind == ObjectKind::Polygon) {
    if (tag == kTagPoints) count = static_cast<int32_t>(obj->points().size());
    if (tag == kTagPolygons) count = static_cast<int32_t>(obj->polygons.size());
  }
  S().journal.Record("Object.GetTagDataCount", {P(o), tag, count});
  return count;
}

// Only data number 0 exists. R12 gets the double points and other generations the float copy
// points32. An empty list gets the shared zero block, so that null can keep meaning no tag.
const void* ObjectGetTagDataR(const void* o, int32_t tag, int32_t number) {
  // An empty tag still answers a pointer: null means "no such tag".
  static const double empty_tag[4] = {};
  Object* obj = LiveObject(o, "BaseObject::GetTagDataR");
  const void* data = nullptr;
  if (obj && obj->kind == ObjectKind::Polygon && number == 0) {
    if (tag == kTagPoints) {
      data = S().r12() ? static_cast<const void*>(obj->points().data()) : obj->points32.data();
      if (obj->points().empty()) data = empty_tag;
    } else if (tag == kTagPolygons) {
      data = obj->polygons.empty() ? static_cast<const void*>(empty_tag) : obj->polygons.data();
    }
  }
  S().journal.Record("Object.GetTagDataR", {P(o), tag, number, P(data)});
  return data;
}

// --- BaseDocument -----------------------------------------------------------------------

void* DocumentAlloc() {
  Session& s = S();
  // An injected DocumentAllocation fault yields null, as a failed allocation would.
  Document* doc = s.faults.Hit(FaultKind::DocumentAllocation) ? nullptr : s.world.NewDocument();
  s.journal.Record("Document.Alloc", {P(doc)});
  return doc;
}

void* DocumentGetFirstObject(const void* d) {
  Document* doc = LiveDocument(d, "BaseDocument::GetFirstObject");
  Object* first = doc ? doc->first : nullptr;
  S().journal.Record("Document.GetFirstObject", {P(d), P(first)});
  return first;
}

// Nothing is animated here. The call is appended to animate_calls with its time decoded by
// generation, and a null time keeps 0/1. The document check only faults a dead one; the call is
// recorded either way.
void DocumentAnimateObject(void* d, void* op, const void* time, int32_t flags) {
  Session& s = S();
  AnimateCall call{op, 0, 1, flags};
  if (time) {
    if (s.r12())
      ReadTime<double>(time, &call.num, &call.den);
    else
      ReadTime<float>(time, &call.num, &call.den);
  }
  s.journal.Record("Document.AnimateObject", {P(d), P(op), P(time), flags});
  LiveDocument(d, "BaseDocument::AnimateObject");
  s.animate_calls.push_back(call);
}

// Visits every object in document order. With animation on and an animator, a fresh state is
// seeded from the rest matrix (and rest points for polygons) and evaluated at the document's time
// in seconds. Otherwise any earlier evaluated state is dropped. RefreshServed follows each object
// either way.
int32_t ExecutePasses(void* d, void* thread, int32_t animation, int32_t expressions, int32_t caches,
                      int32_t build_flags) {
  Session& s = S();
  s.journal.Record("Document.ExecutePasses",
                   {P(d), P(thread), animation, expressions, caches, build_flags});
  Document* doc = LiveDocument(d, "BaseDocument::ExecutePasses");
  if (!doc) return 0;
  // Seconds are num divided by den, e.g. 48/24 gives 2. A zero denominator evaluates at 0 and
  // faults.
  double seconds = doc->current.den != 0 ? doc->current.num / doc->current.den : 0;
  if (doc->current.den == 0)
    s.Fault("BaseDocument::ExecutePasses: the document time has denominator 0");
  for (Object* o = doc->first; o; o = NextInDocument(o)) {
    if (animation && o->animator) {
      auto state = std::make_unique<EvaluatedState>();
      state->local = o->rest;
      if (o->kind == ObjectKind::Polygon) state->points = o->rest_points;
      o->animator->Evaluate(seconds, *state);
      // The state is filled completely before it replaces the old one.
      o->evaluated = std::move(state);
    } else {
      o->evaluated.reset();
    }
    s.world.RefreshServed(*o);
  }
  return 1;
}

// The R12 entry passes build_flags on; the R11_5 entry below has no such argument and passes 0.
int32_t ExecutePasses12(void* d, void* thread, int32_t animation, int32_t expressions,
                        int32_t caches, int32_t build_flags) {
  return ExecutePasses(d, thread, animation, expressions, caches, build_flags);
}

int32_t ExecutePasses115(void* d, void* thread, int32_t animation, int32_t expressions,
                         int32_t caches) {
  return ExecutePasses(d, thread, animation, expressions, caches, 0);
}

// --- BaseList2D ---------------------------------------------------------------------------

void ListElementRelease(void* node) {
  // An object is freed together with its whole subtree, and a document whole. Null is ignored, and
  // anything else is reported as stray and left alone.
  Session& s = S();
  s.journal.Record("ListElement.Release", {P(node)});
  if (node == nullptr) return;
  if (s.world.IsObject(node))
    s.world.DeleteSubtree(static_cast<Object*>(node));
  else if (s.world.IsDocument(node))
    s.world.DeleteDocument(static_cast<Document*>(node));
  else
    s.Stray("list-element release: " + Hex(node) + " is not a live document or object");
}

}  // namespace

// Slot numbers are the table positions the plug-in calls. They differ by generation only for the
// two array entries: 35 and 37 in R12, 36 and 38 otherwise.
void FillAtom(TableBuilder& t, Generation gen) {
  bool r12 = gen == Generation::R12;
  t.Member<AtomCopyTo>(1);
  t.Member<AtomGetType>(2);
  t.Member<AtomGetParameter>(7);
  t.Member<AtomSetParameter>(8);
  t.Member<ObjectGetNext>(10);
  t.Member<ObjectGetDown>(13);
  t.Member<NodeInsertBefore>(15);
  t.Plain(r12 ? 35 : 36, ArrayFree);
  t.Member<ArrayGetIndex>(r12 ? 37 : 38);
}

// GetMl is a member entry that returns a pointer in R12. In R11_5 it is a plain entry that returns
// the 48-byte Matrix through the hidden result pointer, which is why there are two entry
// functions.
void FillObject(TableBuilder& t, Generation gen) {
  if (gen == Generation::R12) {
    t.Member<ObjectGetMl12>(9);
    t.Plain(39, ObjectGetTagDataCount);
    t.Plain(156, ObjectGetTagDataR);
  } else {
    t.Plain(16, ObjectGetMl115);
    t.Plain(32, ObjectGetTagDataCount);
    t.Plain(166, ObjectGetTagDataR);
  }
}

// ExecutePasses has an extra build_flags argument in R12, so each generation gets its own entry
// function and slot.
void FillDocument(TableBuilder& t, Generation gen) {
  bool r12 = gen == Generation::R12;
  t.Plain(r12 ? 1 : 3, DocumentAlloc);
  t.Plain(r12 ? 5 : 8, DocumentGetFirstObject);
  t.Plain(r12 ? 23 : 31, DocumentAnimateObject);
  if (r12)
    t.Member<ExecutePasses12>(82);
  else
    t.Member<ExecutePasses115>(100);
}

// One release entry serves both objects and documents, at a slot that depends on the generation.
void FillListElement(TableBuilder& t, Generation gen) {
  t.Plain(gen == Generation::R12 ? 4 : 18, ListElementRelease);
}

}  // namespace quorhost
