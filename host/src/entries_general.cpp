// The general table (docs/host-abi.md, section 4.1): memory, the status bar, registration, the
// registry, the debug break and modeling commands.
#include <cstring>

#include "session.h"

namespace quorhost {

int32_t RunModelingCommand(int32_t command, void* record);  // modeling_command.cpp

namespace {

// This is the largest record RegisterPlugin accepts: 65536 bytes.
constexpr int32_t kLargestRecord = 1 << 16;

void ReleaseMemory(void* block) {
  Session& s = S();
  s.journal.Record("Memory.Release", {P(block)});
  // Releasing null is allowed and is only journaled.
  if (block == nullptr) return;
  bool corrupted = false;
  // A block the host never gave out is reported as stray. A known block whose header was
  // overwritten is still released, but raises a fault.
  if (!s.memory.Release(block, &corrupted))
    s.Stray("memory release: " + Hex(block) + " is not a block the host gave out");
  else if (corrupted)
    s.Fault("memory release: the header of block " + Hex(block) + " was overwritten");
}

void* Allocate(int64_t size, int32_t line, const char* file, bool clear) {
  Session& s = S();
  // An injected Allocation fault returns null without touching s.memory. The line and file go with
  // each real allocation.
  void* block =
      s.faults.Hit(FaultKind::Allocation) ? nullptr : s.memory.Allocate(size, clear, line, file);
  // The record is built only when the journal is on. A null file name is logged as an empty
  // string.
  if (s.journal.enabled())
    s.journal.Record(clear ? "Memory.AllocClear" : "Memory.Alloc", {size, line, P(block)},
                     {file ? file : ""});
  return block;
}

void* AllocateCleared(int64_t size, int32_t line, const char* file) {
  return Allocate(size, line, file, true);
}
void* AllocateRaw(int64_t size, int32_t line, const char* file) {
  return Allocate(size, line, file, false);
}

void StatusSetBar(int32_t percent) {
  S().journal.Record("StatusSetBar", {percent});
  // Every percentage is kept in call order, and then the observer sees it, if one is set.
  S().status_values.push_back(percent);
  if (S().status_observer) S().status_observer(percent);
}

void DebugBreakAt(int32_t line, const char* file) {
  S().journal.Record("DebugBreak", {line}, {file ? file : ""});
  // A null file is stored as an empty string.
  S().debug_breaks.push_back({line, file ? file : ""});
}

int32_t RegisterPlugin(int32_t api, int32_t type, int32_t id, const void* name, void* record,
                       int32_t size) {
  Session& s = S();
  Registration reg;
  reg.api = api;
  reg.type = type;
  reg.id = id;
  reg.name = StringValue(name, "GeRegisterPlugin");
  reg.size = size;
  // The record must be non-null and between 0 and 65536 bytes; a size of 70000, for example, is
  // refused. A refused record still produces a registration, pushed with accepted false.
  bool valid = record != nullptr && size >= 0 && size <= kLargestRecord;
  if (!valid) {
    s.Fault("GeRegisterPlugin: record " + Hex(record) + " of size " + std::to_string(size) +
            " refused");
  } else {
    const auto* bytes = static_cast<const uint8_t*>(record);
    reg.record.assign(bytes, bytes + size);
    // The suffix pointer sits kSuffix cells into the record. It is read only when the record holds
    // the whole pointer, using memcpy so alignment does not matter.
    const int suffix_at = contract::record::kSuffix * abi::kRecordCellBytes;
    if (size >= suffix_at + int(sizeof(void*))) {
      const void* suffix = nullptr;
      std::memcpy(&suffix, bytes + suffix_at, sizeof suffix);
      // A null suffix pointer leaves has_suffix false and the suffix empty.
      if (suffix != nullptr) {
        reg.has_suffix = true;
        reg.suffix = StringValue(suffix, "GeRegisterPlugin suffix");
      }
    }
  }
  // The expected version depends on the session's generation. A mismatch faults only for a valid
  // record, since an invalid one has already faulted.
  const int32_t expected_api = contract::kApiVersion.In(s.gen);
  if (valid && api != expected_api)
    s.Fault("GeRegisterPlugin: API version " + std::to_string(api) + " in a session for " +
            std::to_string(expected_api));
  bool injected = s.faults.Hit(FaultKind::Registration);
  // Acceptance needs all four conditions: a valid record, the expected API, no injected
  // Registration fault, and the registration_answer option.
  reg.accepted = valid && api == expected_api && !injected && s.options.registration_answer;
  s.journal.Record("GeRegisterPlugin", {api, type, id, P(record), size, reg.accepted},
                   {reg.name, reg.suffix});
  s.registrations.push_back(std::move(reg));
  // The answer is read from the stored entry because reg was moved from on the line above.
  return s.registrations.back().accepted ? 1 : 0;
}

void* RegistryFind(int32_t id, int32_t type) {
  Session& s = S();
  void* found = nullptr;
  // Only one id and type pair finds anything: the description registry, and only while the library
  // mode is not Absent. Every other lookup returns null.
  if (id == contract::description_library::kRegistryId &&
      type == contract::description_library::kRegistryType &&
      s.options.description_library != DescriptionLibraryMode::Absent)
    found = &s.description_registry;
  s.journal.Record("GeRegistryFind", {id, type, P(found)});
  return found;
}

int32_t RegistryGetData(void* entry, int32_t* a, int32_t* b, void** data) {
  Session& s = S();
  s.journal.Record("Registry.GetData", {P(entry)});
  // Only the pointer RegistryFind hands out is accepted. Each out parameter is optional and is
  // written only when it is non-null.
  if (entry != &s.description_registry) {
    s.Fault("Registry::GetData: " + Hex(entry) + " is not a registry entry");
    return 0;
  }
  if (a) *a = s.description_registry.id;
  if (b) *b = s.description_registry.type;
  if (data) *data = s.description_registry.data;
  return 1;
}

int32_t SendModelingCommand(int32_t command, void* record) {
  return RunModelingCommand(command, record);
}

}  // namespace

void FillGeneral(TableBuilder& t) {
  namespace entry = contract::general;
  t.Serve<entry::kReleaseMemory, ReleaseMemory>();
  t.Serve<entry::kAllocateCleared, AllocateCleared>();
  t.Serve<entry::kAllocate, AllocateRaw>();
  t.Serve<entry::kStatusSetBar, StatusSetBar>();
  t.Serve<entry::kGeRegisterPlugin, RegisterPlugin>();
  t.Serve<entry::kGeDebugBreak, DebugBreakAt>();
  t.Serve<entry::kGeRegistryFind, RegistryFind>();
  t.Serve<entry::kRegistryGetData, RegistryGetData>();
  t.Serve<entry::kSendModelingCommand, SendModelingCommand>();
}

}  // namespace quorhost
