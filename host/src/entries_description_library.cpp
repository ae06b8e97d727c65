// The description library (docs/host-abi.md, section 6): Description_Register and DescID.
#include "session.h"
#include "value_layouts.h"

namespace quorhost {
namespace {

// The res pointer is stored but never dereferenced here.
int32_t DescriptionRegister(int32_t id, const void* name, void* res) {
  Session& s = S();
  std::string text = StringValue(name, "Description_Register");
  s.journal.Record("Description_Register", {id, P(name), P(res)}, {text});
  s.description_calls.push_back({id, text, res});
  // The answer ignores the arguments: it is 1 whenever the description_register_answer option is
  // set.
  return s.options.description_register_answer ? 1 : 0;
}

void DescIdInit(void* id) {
  S().journal.Record("DescID.Init", {P(id)});
  auto* cell = static_cast<DescIdCell*>(id);
  *cell = {kDescIdMagic, 0, 0, 0, 0};
}

void DescIdRelease(void* id) {
  S().journal.Record("DescID.Release", {P(id)});
  auto* cell = static_cast<DescIdCell*>(id);
  if (cell->magic != kDescIdMagic) {
    S().Fault("DescID release: " + Hex(id) + " is not an initialised DescID");
    return;
  }
  cell->magic = 0;
}

void DescIdSetLevel(void* id, const void* level) {
  int32_t l[3] = {0, 0, 0};
  // A null level reads as {0, 0, 0}. The three values are copied before the marker check, so the
  // journal shows them even when the call faults.
  if (level) std::memcpy(l, level, sizeof l);
  S().journal.Record("DescID.SetLevel", {P(id), l[0], l[1], l[2]});
  auto* cell = static_cast<DescIdCell*>(id);
  if (cell->magic != kDescIdMagic) {
    S().Fault("DescID set level: " + Hex(id) + " is not an initialised DescID");
    return;
  }
  cell->id = l[0];
  cell->data_type = l[1];
  cell->creator = l[2];
}

}  // namespace

void FillDescriptionLibrary(abi::Word (&entries)[contract::description_library::kEntries]) {
  namespace entry = contract::description_library;
  // Every slot first gets a trap from TakeTrap, and only the four entries below overwrite theirs.
  // A call through any other index hits its trap.
  for (int k = 0; k < entry::kEntries; ++k) entries[k] = TakeTrap("description-library", k);
  entries[entry::kRegister] = abi::EntryWord(DescriptionRegister);
  entries[entry::kDescIdInit] = abi::EntryWord(DescIdInit);
  entries[entry::kDescIdRelease] = abi::EntryWord(DescIdRelease);
  entries[entry::kDescIdSetLevel] = abi::EntryWord(DescIdSetLevel);
}

}  // namespace quorhost
