// The atom table (docs/host-abi.md, section 4.11): C4DAtom, GeListNode, BaseObject links and
// AtomArray, with the document parameters of section 7.
#include "session.h"
#include "value_layouts.h"

namespace quorhost {
namespace {

namespace parameter = contract::parameter;

// The call is journalled first, so refused copies are recorded too. An injected Copy fault returns
// 0 before anything changes. Copying an atom onto itself changes nothing and returns 1 only if the
// atom is live.
int32_t AtomCopyTo(const void* source, void* destination, int32_t flags, void* trans) {
  Session& s = S();
  s.journal.Record("Atom.CopyTo", {P(source), P(destination), flags, P(trans)});
  if (s.faults.Hit(FaultKind::Copy)) return 0;
  if (source == destination) return s.world.FindAtom(source) ? 1 : 0;
  World& w = s.world;
  // A document copies onto a document whole. Mixed kinds, or a dead pointer on either side, fall
  // through to the fault at the end.
  if (w.IsDocument(source) && w.IsDocument(destination)) {
    w.CopyDocument(*static_cast<const Document*>(source), *static_cast<Document*>(destination));
    return 1;
  }
  // For objects, the source's data and copies of its child subtrees replace the destination's own.
  // The two ancestor walks refuse when either object lies on the other's parent chain, e.g.
  // copying A onto A's grandchild, or the grandchild onto A.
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
    w.CopyData(*from, *to);
    // Each child subtree is copied and appended in turn, so the copies keep the source's child
    // order.
    for (const Object* child = from->first_child; child; child = child->next) {
      w.Append(nullptr, to, w.CopySubtree(child));
    }
    return 1;
  }
  s.Fault("C4DAtom::CopyTo: " + Hex(source) + " to " + Hex(destination) +
          " is not a document-to-document or object-to-object copy");
  return 0;
}

// Documents report the document type, objects the type of their kind, and node atoms their stored
// type. A pointer that is not a live atom faults and gives 0.
int32_t AtomGetType(const void* atom) {
  Session& s = S();
  int32_t type = 0;
  if (Atom* a = s.world.FindAtom(atom)) {
    switch (a->kind) {
      case AtomKind::Document:
        type = contract::type::kDocument;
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

// An id is accepted only when its cell carries kDescIdMagic. A refused id is journalled under op
// with -1 in place of the id, so the caller can return 0 at once.
const DescIdCell* CheckedDescId(const void* id, const char* op) {
  const auto* cell = static_cast<const DescIdCell*>(id);
  if (cell == nullptr || cell->magic != kDescIdMagic) {
    S().journal.Record(op, {P(id), -1});
    return nullptr;  // never initialised (the description library was missing): refused
  }
  return cell;
}

// Writes the time type tag at the start of the value and the fraction at kGeDataValueOffset, in
// the width that Real selects.
template <class Real>
void WriteTimeData(void* value, const Time& t) {
  std::memcpy(value, &kDataTime, sizeof kDataTime);
  WriteTime<Real>(static_cast<char*>(value) + kGeDataValueOffset, t.num, t.den);
}

// Order matters. A refused id, a null value or a dead document returns 0 with the value untouched.
// Past that point the value is emptied first, so an injected fault or an unknown id still returns
// 0 with an empty value.
int32_t AtomGetParameter(const void* atom, const void* id, void* value, int32_t flags) {
  Session& s = S();
  const DescIdCell* cell = CheckedDescId(id, "Atom.GetParameter");
  if (!cell || value == nullptr) return 0;
  s.journal.Record("Atom.GetParameter", {P(atom), cell->id, flags, P(id), P(value)});
  Document* doc = LiveDocument(atom, "C4DAtom::GetParameter");
  if (!doc) return 0;
  SetDataEmpty(value);
  if (s.faults.Hit(FaultKind::ParameterRead)) return 0;
  // Times are written as doubles in R12 and as floats otherwise.
  auto time = [&](const Time& t) {
    if (s.r12())
      WriteTimeData<double>(value, t);
    else
      WriteTimeData<float>(value, t);
  };
  switch (cell->id) {
    case parameter::kTime:
      time(doc->current);
      return 1;
    case parameter::kMinTime:
      time(doc->min_time);
      return 1;
    case parameter::kMaxTime:
      time(doc->max_time);
      return 1;
    case parameter::kFps:
      // Fps goes out as the long type tag followed by the raw bytes of doc->fps.
      std::memcpy(value, &kDataLong, sizeof kDataLong);
      std::memcpy(static_cast<char*>(value) + kGeDataValueOffset, &doc->fps, sizeof doc->fps);
      return 1;
    default:
      return 0;
  }
}

// The incoming time is decoded by generation before the document is checked. Each id accepts only
// its own type: the three time ids need kDataTime and fps needs kDataLong. Any mismatch returns 0
// and leaves the document unchanged.
int32_t AtomSetParameter(void* atom, const void* id, const void* value, int32_t flags) {
  Session& s = S();
  const DescIdCell* cell = CheckedDescId(id, "Atom.SetParameter");
  if (!cell || value == nullptr) return 0;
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
    case parameter::kTime:
    case parameter::kMinTime:
    case parameter::kMaxTime: {
      if (type != kDataTime) return 0;
      // The three time ids share the decoded t and differ only in the field they overwrite.
      Time& target = cell->id == parameter::kTime      ? doc->current
                     : cell->id == parameter::kMinTime ? doc->min_time
                                                       : doc->max_time;
      target = t;
      return 1;
    }
    case parameter::kFps:
      if (type != kDataLong) return 0;
      std::memcpy(&doc->fps, v, sizeof doc->fps);
      return 1;
    default:
      return 0;
  }
}

// A dead object faults and gives null, which the caller cannot tell from the end of the level.
void* ObjectGetNext(const void* o) {
  Object* obj = LiveObject(o, "BaseObject::GetNext");
  Object* next = obj ? obj->next : nullptr;
  S().journal.Record("Object.GetNext", {P(o), P(next)});
  return next;
}

void* ObjectGetDown(const void* o) {
  Object* obj = LiveObject(o, "BaseObject::GetDown");
  Object* down = obj ? obj->first_child : nullptr;
  S().journal.Record("Object.GetDown", {P(o), P(down)});
  return down;
}

// obj must be detached (no parent, siblings or document), and next must be in a tree. The call is
// also refused when next lies inside obj's subtree. Each refusal faults and leaves the tree
// unchanged.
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
  for (const Object* up = at; up; up = up->parent) {
    if (up == obj) {
      s.Fault("GeListNode::InsertBefore: " + Hex(next) + " lies inside " + Hex(o));
      return;
    }
  }
  s.world.InsertBefore(obj, at);
}

// Takes the address of the caller's pointer and clears it whenever that address is not null. This
// holds even when the array was not live, so a second free sees null and does nothing.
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

// An index out of range, negative ones included, gives null without a fault; only a dead array
// faults.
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

}  // namespace

// Binds each contract::atom slot to its entry function, so slot positions come from the contract
// constants rather than literals.
void FillAtom(TableBuilder& t) {
  namespace entry = contract::atom;
  t.Serve<entry::kCopyTo, AtomCopyTo>();
  t.Serve<entry::kGetType, AtomGetType>();
  t.Serve<entry::kGetParameter, AtomGetParameter>();
  t.Serve<entry::kSetParameter, AtomSetParameter>();
  t.Serve<entry::kGetNext, ObjectGetNext>();
  t.Serve<entry::kGetDown, ObjectGetDown>();
  t.Serve<entry::kInsertBefore, NodeInsertBefore>();
  t.Serve<entry::kArrayFree, ArrayFree>();
  t.Serve<entry::kArrayGetIndex, ArrayGetIndex>();
}

}  // namespace quorhost
