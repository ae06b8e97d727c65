// The list-element table (docs/host-abi.md, section 4.7): BaseList2D.
#include "session.h"

namespace quorhost {
namespace {

// Releases a node: an object goes with its whole subtree and a document through DeleteDocument.
// Any other non-null pointer is reported as stray and left alone.
void ListElementRelease(void* node) {
  Session& s = S();
  // The journal entry is written before the null check, so a null release is recorded too.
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

void FillListElement(TableBuilder& t) {
  t.Serve<contract::list_element::kRelease, ListElementRelease>();
}

}  // namespace quorhost
