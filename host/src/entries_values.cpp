// The container table (root slot 4), the data table (GeData) and the description library.
#include "session.h"
#include "value_layouts.h"

namespace quorhost {
namespace {

// The first eight bytes of a container's storage hold a marker. Together with its entry in
// s.containers, the marker shows the container is initialised.
uint64_t* ContainerMagic(void* c) { return static_cast<uint64_t*>(c); }

void ContainerInit(void* c) {
  Session& s = S();
  // Re-initialising a live container is reported, but it goes ahead: the marker is rewritten and
  // the values are emptied.
  if (*ContainerMagic(c) == kContainerMagic && s.containers.count(c))
    s.Fault("BaseContainer init: " + Hex(c) + " initialised again without a release");
  *ContainerMagic(c) = kContainerMagic;
  // operator[] creates the entry for a new container.
  s.containers[c].clear();
}

void ContainerInit12(void* c, int32_t id, void* p) {
  // The id and pointer are only journaled; they do not affect the container.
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
  // Both the marker and the map entry must agree. Zeroing the marker afterwards means a second
  // release is caught.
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
  // Any non-zero value is stored as true.
  it->second[id] = value != 0;
}

// --- GeData -----------------------------------------------------------------------------

void DataRelease(void* d) {
  // The type is read for the journal before the value is emptied.
  S().journal.Record("Data.Release", {P(d), DataType(d)});
  SetDataEmpty(d);
}

void DataSetTime(void* d, const void* time) {
  S().journal.Record("Data.SetTime", {P(d), P(time)});
  // The data is emptied even when `time` is null, so a null time leaves an empty GeData.
  SetDataEmpty(d);
  if (time == nullptr) return;
  std::memcpy(d, &kDataTime, sizeof kDataTime);
  // The time takes 16 bytes in R12 and 8 otherwise, matching the two doubles or two floats of
  // DataGetTime's defaults.
  std::memcpy(static_cast<char*>(d) + kGeDataValueOffset, time, S().r12() ? 16 : 8);
}

int32_t DataGetLong(const void* d) {
  int32_t value = 0;
  // Only a Long answers its value; every other type answers 0.
  if (DataType(d) == kDataLong)
    std::memcpy(&value, static_cast<const char*>(d) + kGeDataValueOffset, sizeof value);
  S().journal.Record("Data.GetLong", {P(d), value});
  return value;
}

const void* DataGetTime(const void* d) {
  S().journal.Record("Data.GetTime", {P(d), DataType(d)});
  // The pointer is into `d` itself, so it stays valid only while `d` holds that time.
  if (DataType(d) == kDataTime) return static_cast<const char*>(d) + kGeDataValueOffset;
  // Not a time: a default 0 over 1 in the generation's Real.
  static const double zero12[2] = {0, 1};
  static const float zero115[2] = {0, 1};
  return S().r12() ? static_cast<const void*>(zero12) : static_cast<const void*>(zero115);
}

// --- Description library ----------------------------------------------------------------

int32_t DescriptionRegister(int32_t id, const void* name, void* res) {
  Session& s = S();
  std::string text = StringValue(name, "Description_Register");
  s.journal.Record("Description_Register", {id, P(name), P(res)}, {text});
  // Each call is recorded. The answer comes from the session option, not from the arguments.
  s.description_calls.push_back({id, text, res});
  return s.options.description_register_answer ? 1 : 0;
}

void DescIdInit(void* id) {
  S().journal.Record("DescID.Init", {P(id)});
  // Sets the marker and zeroes the rest; a DescID initialised twice is not detected.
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
  // A null level sets all three parts to 0. The parts are read before the marker check, so the
  // journal shows them even for a bad DescID.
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

void FillContainer(TableBuilder& t, Generation gen) {
  // The two generations place Init, Release and SetBool at different slots.
  if (gen == Generation::R12) {
    t.Member<ContainerInit12>(5);
    t.Member<ContainerRelease>(7);
    t.Member<ContainerSetBool>(12);
  } else {
    t.Plain(4, ContainerRelease);
    t.Plain(9, ContainerSetBool);
    t.Plain(37, ContainerInit115);
  }
}

void FillData(TableBuilder& t, Generation) {
  t.Plain(0, DataRelease);
  t.Plain(11, DataSetTime);
  t.Plain(14, DataGetLong);
  t.Plain(20, DataGetTime);
}

void FillDescriptionLibrary(abi::Word* entries, int count) {
  // Every slot first gets a trap tagged with its index, so a call to an unserved entry is caught.
  // Four slots are then overwritten, so `count` must be at least 24.
  for (int k = 0; k < count; ++k) entries[k] = TakeTrap("description-library", k);
  entries[0] = abi::EntryWord(DescriptionRegister);
  entries[21] = abi::EntryWord(DescIdInit);
  entries[22] = abi::EntryWord(DescIdRelease);
  entries[23] = abi::EntryWord(DescIdSetLevel);
}

}  // namespace quorhost
