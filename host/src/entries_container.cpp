// The container table (docs/host-abi.md, section 4.2): BaseContainer.
#include "session.h"
#include "value_layouts.h"

namespace quorhost {
namespace {

// ContainerMagic reads the first eight bytes of the caller's container storage as a marker word.
// Init sets it to kContainerMagic and Release zeroes it, and the other entries check it together
// with the session map.
uint64_t* ContainerMagic(void* c) { return static_cast<uint64_t*>(c); }

void ContainerInit(void* c) {
  Session& s = S();
  // A second Init faults only when both the marker and the map entry show the container is live.
  // Memory that holds the marker but has no entry initialises silently. After a fault, Init
  // carries on.
  if (*ContainerMagic(c) == kContainerMagic && s.containers.count(c))
    s.Fault("BaseContainer init: " + Hex(c) + " initialised again without a release");
  *ContainerMagic(c) = kContainerMagic;
  // If the entry is missing, operator[] creates it. clear() drops any values left behind by a
  // faulted re-initialisation.
  s.containers[c].clear();
}

// Both Init signatures are journaled as "Container.Init". The extra arguments are only recorded,
// not used.
void ContainerInit12(void* c, int32_t id, void* p) {
  S().journal.Record("Container.Init", {P(c), id, P(p)});
  ContainerInit(c);
}

void ContainerInit115(void* c, int32_t id) {
  S().journal.Record("Container.Init", {P(c), id});
  ContainerInit(c);
}

void ContainerRelease(void* c) {
  Session& s = S();
  s.journal.Record("Container.Release", {P(c)});
  // Release needs both the marker and a map entry; erase returns 0 when there is no entry.
  if (*ContainerMagic(c) != kContainerMagic || !s.containers.erase(c)) {
    s.Fault("BaseContainer release: " + Hex(c) + " is not an initialised container");
    return;
  }
  *ContainerMagic(c) = 0;
}

void ContainerSetBool(void* c, int32_t id, int32_t value) {
  Session& s = S();
  s.journal.Record("Container.SetBool", {P(c), id, value});
  auto it = s.containers.find(c);
  if (*ContainerMagic(c) != kContainerMagic || it == s.containers.end()) {
    s.Fault("BaseContainer::SetBool: " + Hex(c) + " is not an initialised container");
    return;
  }
  // Any nonzero value is stored as true. For example, SetBool(c, 5, 2) records id 5 as true.
  it->second[id] = value != 0;
}

}  // namespace

void FillContainer(TableBuilder& t) {
  namespace entry = contract::container;
  t.Serve<entry::kInit, ContainerInit12, ContainerInit115>();
  t.Serve<entry::kRelease, ContainerRelease>();
  t.Serve<entry::kSetBool, ContainerSetBool>();
}

}  // namespace quorhost
