// The document table (docs/host-abi.md, section 4.9): BaseDocument.
#include "session.h"
#include "value_layouts.h"

namespace quorhost {
namespace {

void* DocumentAlloc() {
  Session& s = S();
  // An injected DocumentAllocation fault returns null, and the journal records that null.
  Document* doc = s.faults.Hit(FaultKind::DocumentAllocation) ? nullptr : s.world.NewDocument();
  s.journal.Record("Document.Alloc", {P(doc)});
  return doc;
}

void* DocumentGetFirstObject(const void* d) {
  Document* doc = LiveDocument(d, "BaseDocument::GetFirstObject");
  // When LiveDocument gives null, null is journaled and returned.
  Object* first = doc ? doc->first : nullptr;
  S().journal.Record("Document.GetFirstObject", {P(d), P(first)});
  return first;
}

void DocumentAnimateObject(void* d, void* op, const void* time, int32_t flags) {
  Session& s = S();
  // Without a time, the call keeps 0 over 1. r12 sessions read the time as doubles and others as
  // floats.
  AnimateCall call{op, 0, 1, flags};
  if (time) {
    if (s.r12())
      ReadTime<double>(time, &call.num, &call.den);
    else
      ReadTime<float>(time, &call.num, &call.den);
  }
  s.journal.Record("Document.AnimateObject", {P(d), P(op), P(time), flags});
  // The result is ignored, so the call lands in animate_calls even when d is not a live document.
  LiveDocument(d, "BaseDocument::AnimateObject");
  s.animate_calls.push_back(call);
}

int32_t ExecutePasses(void* d, void* thread, int32_t animation, int32_t expressions, int32_t caches,
                      int32_t build_flags) {
  Session& s = S();
  s.journal.Record("Document.ExecutePasses",
                   {P(d), P(thread), animation, expressions, caches, build_flags});
  Document* doc = LiveDocument(d, "BaseDocument::ExecutePasses");
  if (!doc) return 0;
  // The time becomes seconds as num / den; for example, 48 over 24 gives 2. A denominator of 0
  // gives 0 seconds and a fault, but the passes still run and the call returns 1.
  double seconds = doc->current.den != 0 ? doc->current.num / doc->current.den : 0;
  if (doc->current.den == 0)
    s.Fault("BaseDocument::ExecutePasses: the document time has denominator 0");
  for (Object* o = doc->first; o; o = NextInDocument(o)) {
    // With animation on and an animator present, a fresh state starts from the rest transform
    // (plus the rest points for polygons) and replaces any earlier evaluation. Otherwise a
    // leftover evaluation is dropped, which returns the object to rest.
    if (animation && o->animator) {
      auto state = std::make_unique<EvaluatedState>();
      state->local = o->rest;
      if (o->kind == ObjectKind::Polygon) state->points = o->rest_points.get();
      o->animator->Evaluate(seconds, *state);
      o->evaluated = std::move(state);
    } else if (o->evaluated) {
      o->evaluated.reset();
    } else {
      continue;  // still at rest: the served values stand
    }
    // Only objects whose evaluated state was replaced or dropped in this pass reach RefreshServed.
    s.world.RefreshServed(*o);
  }
  return 1;
}

int32_t ExecutePasses12(void* d, void* thread, int32_t animation, int32_t expressions,
                        int32_t caches, int32_t build_flags) {
  return ExecutePasses(d, thread, animation, expressions, caches, build_flags);
}

int32_t ExecutePasses115(void* d, void* thread, int32_t animation, int32_t expressions,
                         int32_t caches) {
  // This signature has no build_flags, so 0 is passed.
  return ExecutePasses(d, thread, animation, expressions, caches, 0);
}

}  // namespace

void FillDocument(TableBuilder& t) {
  namespace entry = contract::document;
  t.Serve<entry::kAlloc, DocumentAlloc>();
  t.Serve<entry::kGetFirstObject, DocumentGetFirstObject>();
  t.Serve<entry::kAnimateObject, DocumentAnimateObject>();
  t.Serve<entry::kExecutePasses, ExecutePasses12, ExecutePasses115>();
}

}  // namespace quorhost
