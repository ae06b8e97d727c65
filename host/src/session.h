// The state of the one live host session, reached by every entry function.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "file_writers.h"
#include "memory_books.h"
#include "model.h"
#include "quorhost/host.h"
#include "tables.h"
#include "text_values.h"

namespace quorhost {

class HostFile;

struct LocalResource {
  LocalResource() = default;
  LocalResource(const LocalResource&) = delete;
  LocalResource& operator=(const LocalResource&) = delete;
  ~LocalResource();
  std::string directory;
  std::unordered_map<int32_t, std::unique_ptr<TextCell>> strings;  // permanent String values
  bool global = false;
};

// The description library's record: i32 version, i32 size, then its plain entries.
struct DescriptionLibraryRecord {
  int32_t version = 1;
  int32_t size = 0;
  abi::Word entries[contract::description_library::kEntries] = {};
};
static_assert(sizeof(DescriptionLibraryRecord) ==
              8 + sizeof(abi::Word) * contract::description_library::kEntries);

// What the host's registry hands out for GeRegistryFind.
struct RegistryEntry {
  int32_t id = 0;
  int32_t type = 0;
  void* data = nullptr;
};

struct ValueInfo {
  bool filename = false;
  ValueOwner owner = ValueOwner::Plugin;
};

// The BaseFile objects the host handed out and has not freed yet. Every file entry validates its
// handle here, so the last handle found live is remembered: a stream of writes to one file costs
// one comparison each. Erase forgets it before the object can be deleted, so a freed handle (or
// a new file at the same address) is always looked up again.
class LiveFiles {
 public:
  bool Contains(HostFile* file) { return IsLast(file) || LookUp(file); }
  // True when `file` is the handle found live last: live for sure, no lookup needed.
  bool IsLast(const HostFile* file) const { return file == last_ && file != nullptr; }
  void Insert(HostFile* file) { set_.insert(file); }
  void Erase(HostFile* file) {
    if (file == last_) last_ = nullptr;
    set_.erase(file);
  }
  size_t size() const { return set_.size(); }
  std::unordered_set<HostFile*>::const_iterator begin() const { return set_.begin(); }
  std::unordered_set<HostFile*>::const_iterator end() const { return set_.end(); }

 private:
  // Contains for any handle but the remembered one; remembers `file` when it is live.
  bool LookUp(HostFile* file);

  std::unordered_set<HostFile*> set_;
  HostFile* last_ = nullptr;
};

struct Session {
  explicit Session(const HostOptions& options);
  ~Session();

  HostOptions options;
  Generation gen;
  bool r12() const { return gen == Generation::R12; }

  Journal journal;
  Faults faults;
  MemoryBooks memory;
  World world;

  // Initialised String/Filename values that someone still has to release.
  std::unordered_map<const void*, ValueInfo> live_values;
  TextCell empty_string{nullptr, kStringMagic};  // string table position 0
  // Initialised BaseContainer storages and their bools.
  std::unordered_map<const void*, std::map<int32_t, int32_t>> containers;

  // Lends large files their threads and buffers; the files ~Session deletes give them back first.
  FileWriters file_writers;
  LiveFiles files;
  std::unordered_set<LocalResource*> resources;
  LocalResource global_resource;

  DescriptionLibraryRecord description_library;
  RegistryEntry description_registry;

  std::vector<std::string> stray_releases;
  std::vector<std::string> contract_faults;
  std::vector<FileFailure> close_failures;
  std::optional<FileFailure> last_failure;
  std::vector<std::string> committed_files;
  std::vector<PolygonIndexProblem> polygon_index_problems;

  std::vector<int32_t> status_values;
  std::function<void(int32_t)> status_observer;
  std::vector<DebugBreak> debug_breaks;
  std::vector<Registration> registrations;
  std::vector<DescriptionCall> description_calls;
  std::vector<ModelingCall> modeling_calls;
  std::vector<AnimateCall> animate_calls;

  Tables tables;

  // A violation of the contract by the caller, kept for the books.
  void Fault(std::string message) { contract_faults.push_back(std::move(message)); }
  void Stray(std::string message) { stray_releases.push_back(std::move(message)); }
};

// The live session, set by its constructor and cleared by its destructor.
extern Session* g_session;
// Stops the process: an entry was called with no session alive.
[[noreturn]] void NoSession();

// The live session. Stops the process when there is none: an entry was called after the
// Host was destroyed. Inline: every host entry starts here.
inline Session& S() {
  if (g_session == nullptr) NoSession();
  return *g_session;
}

// "0x..." for messages.
std::string Hex(const void* p);
inline int64_t P(const void* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }

// The live object or document at `p`, or null after recording a contract fault naming `op`.
Object* LiveObject(const void* p, const char* op);
Document* LiveDocument(const void* p, const char* op);

}  // namespace quorhost
