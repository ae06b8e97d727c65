/*
 * Wraps the host's document entry points. Allocation, release, object access, evaluation passes
 * and animation go straight through the host table, while the rate and time accessors read or
 * write numbered document parameters through GetParameter and SetParameter. Polygonize builds on
 * these: it copies the document, runs the current-state-to-object command on each top-level
 * object, and swaps the result in. It releases the copy on any failure.
 */
#include "c4d_basedocument.h"

#include "c4d_basecontainer.h"
#include "c4d_gedata.h"
#include "c4d_general.h"
#include "lib_description.h"
#include "operatingsystem.h"

namespace {

enum : Int32 {
  DOCUMENT_TIME = 1000,
  DOCUMENT_FPS = 1001,
  DOCUMENT_MINTIME = 1002,
  DOCUMENT_MAXTIME = 1003,
};

// A time parameter of `doc`, or 0 over 1 when the host refuses the read.
BaseTime ReadTime(BaseDocument* doc, Int32 parameter) {
  GeData data;
  BaseTime result;
  Bool ok;
  {
    DescID id{DescLevel(parameter)};
    ok = doc->GetParameter(id, data, 0);
  }
  // On a refused read the result keeps its default of 0 over 1. The assignment copies the time out
  // before `data` is destroyed.
  if (ok) result = data.GetTime();
  return result;
}

}  // namespace

BaseDocument* BaseDocument::Alloc() { return t_C4DOS->Bd->Alloc(); }

void BaseDocument::Free(BaseDocument*& doc) {
  t_C4DOS->Bl->Free(doc);
  // The caller's pointer is nulled, so a later use sees null rather than a released document.
  doc = nullptr;
}

BaseObject* BaseDocument::GetFirstObject() { return t_C4DOS->Bd->GetFirstObject(this); }

void BaseDocument::AnimateObject(BaseList2D* op, const BaseTime& time, ANIMATEFLAGS flags) {
  t_C4DOS->Bd->AnimateObject(this, op, time, Int32(flags));
}

#if QUOR_GEN12
Bool BaseDocument::ExecutePasses(BaseThread* bt, Bool animation, Bool expressions, Bool caches,
                                 BUILDFLAGS flags) {
  return (this->*(t_C4DOS->Bd->ExecutePasses))(bt, animation, expressions, caches, Int32(flags));
}
#else
Bool BaseDocument::ExecutePasses(BaseThread* bt, Bool animation, Bool expressions, Bool caches) {
  return (this->*(t_C4DOS->Bd->ExecutePasses))(bt, animation, expressions, caches);
}
#endif

void BaseDocument::EvaluateFrame(BaseList2D* op, const BaseTime& time) {
#if QUOR_GEN12
  ExecutePasses(nullptr, true, true, true, BUILDFLAGS_0);
  AnimateObject(op, time, ANIMATEFLAGS_0);
#else
  ExecutePasses(nullptr, true, true, true);
  AnimateObject(op, time, 0);
#endif
}

Int32 BaseDocument::GetFps() {
  GeData data;
  Bool ok;
  {
    DescID id{DescLevel(DOCUMENT_FPS)};
    ok = GetParameter(id, data, 0);
  }
  return ok ? data.GetLong() : 0;
}

BaseTime BaseDocument::GetMinTime() { return ReadTime(this, DOCUMENT_MINTIME); }

BaseTime BaseDocument::GetMaxTime() { return ReadTime(this, DOCUMENT_MAXTIME); }

void BaseDocument::SetTime(const BaseTime& time) {
  GeData data(time);
  DescID id{DescLevel(DOCUMENT_TIME)};
  SetParameter(id, data, 8);
}

BaseDocument* BaseDocument::Polygonize(Int32 flag) {
  BaseDocument* copy = Alloc();
  if (!copy) return nullptr;

  BaseContainer settings;
  ModelingCommandData command;
  command.doc = copy;
  command.bc = &settings;
  settings.SetBool(MDATA_CURRENTSTATETOOBJECT_INHERITANCE, flag);

  // The loop only starts when the whole document was copied into the new one; otherwise `ok` is
  // false and the failure path releases the copy.
  bool ok = CopyTo(copy, 0, nullptr);
  for (BaseObject* op = ok ? copy->GetFirstObject() : nullptr; ok && op;) {
    // The next sibling is fetched before `op` is replaced and freed, because `op` cannot be asked
    // for it afterwards.
    BaseObject* next = op->GetNext();
    command.op = op;
    // A true return that leaves no result array still counts as a failure.
    ok = SendModelingCommand(MCOMMAND_CURRENTSTATETOOBJECT, command) && command.result;
    // Only the first atom of the result is used; an empty array gives null and ends the loop as a
    // failure.
    C4DAtom* replacement = ok ? command.result->GetIndex(0) : nullptr;
    ok = ok && replacement;
    if (ok) {
      // Inserting before `op` puts the replacement at `op`'s place among the top-level objects.
      // Only then are the result array and `op` released.
      static_cast<GeListNode*>(replacement)->InsertBefore(op);
      AtomArray::Free(command.result);
      BaseList2D* replaced = op;
      BaseList2D::Free(replaced);
      op = next;
    }
  }
  // The loop also ends with `ok` true when the last sibling is passed. On failure, the partial
  // copy and any result array still held are released, so the caller gets null and owns nothing.
  if (!ok) {
    BaseList2D* partial = copy;
    BaseList2D::Free(partial);
    AtomArray::Free(command.result);
    return nullptr;
  }
  return copy;
}
