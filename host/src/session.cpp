/*
 * Holds the one host session: a Host owns the Session, and each records itself in a file-level
 * global, so entry functions reach the session through S() and callers reach the host through
 * Host::Current(). The Session constructor lays out the dispatch tables, the description library
 * and its registry entry. Its destructor frees the files, resources and handed-out text values the
 * host owns. Host exposes the session's recorded calls and counts, and a few helpers check plug-in
 * pointers against the world and record a contract fault when they are not live.
 */
#include "session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_file.h"

namespace quorhost {

Session* g_session = nullptr;

namespace {
Host* g_host = nullptr;
}  // namespace

void NoSession() {
  std::fprintf(stderr, "quorhost: a host entry was called with no host session alive\n");
  std::abort();
}

// The handle is remembered only on a hit, so a miss leaves the remembered handle as it was.
bool LiveFiles::LookUp(HostFile* file) {
  if (set_.count(file) == 0) return false;
  last_ = file;
  return true;
}

std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

// A hit is returned as a mutable pointer. A miss is faulted under `op`'s name and returns null.
Object* LiveObject(const void* p, const char* op) {
  if (S().world.IsObject(p)) return const_cast<Object*>(static_cast<const Object*>(p));
  S().Fault(std::string(op) + ": " + Hex(p) + " is not a live object");
  return nullptr;
}

Document* LiveDocument(const void* p, const char* op) {
  if (S().world.IsDocument(p)) return const_cast<Document*>(static_cast<const Document*>(p));
  S().Fault(std::string(op) + ": " + Hex(p) + " is not a live document");
  return nullptr;
}

Session::Session(const HostOptions& opts)
    : options(opts), gen(opts.generation), world(opts.generation) {
  g_session = this;  // the table fillers below already reach the session
  // An api_version of 0 means the generation's default.
  if (options.api_version == 0) options.api_version = contract::kApiVersion.In(gen);
  global_resource.global = true;
  // Sized mode reports the size given in the options; otherwise the record's true size.
  description_library.size = options.description_library == DescriptionLibraryMode::Sized
                                 ? options.description_size
                                 : static_cast<int32_t>(sizeof(DescriptionLibraryRecord));
  // The tables first: laying them out starts the traps afresh, and the description library's
  // traps must not be handed out again under another table's name.
  BuildTables(tables, gen, options.api_version);
  FillDescriptionLibrary(description_library.entries);
  // The registry entry points into this session's own record, so it is valid only while the
  // session lives.
  description_registry = {contract::description_library::kRegistryId,
                          contract::description_library::kRegistryType, &description_library};
  memory.set_guarded(options.guard_page_before_blocks);
}

Session::~Session() {
  delete empty_string.text;  // made on first use
  // Files and resources are deleted in the body, before any member is destroyed.
  for (HostFile* f : files) delete f;
  for (LocalResource* r : resources) delete r;
  for (auto& [storage, info] : live_values) {
    // Storage the host handed out is the host's to reclaim; the plug-in's own is not touched.
    if (info.owner != ValueOwner::HandedOut) continue;
    auto* cell = static_cast<TextCell*>(const_cast<void*>(storage));
    delete cell->text;
    delete cell;
  }
  // Cleared last, so entries reached while tearing down still find the session.
  g_session = nullptr;
}

// --- Host -----------------------------------------------------------------------------------

Host::Host(const HostOptions& options) {
  // A second Host stops the process instead of replacing the first.
  if (g_host != nullptr) {
    std::fprintf(stderr, "quorhost: only one Host session may exist at a time\n");
    std::abort();
  }
  // The Session constructor sets g_session itself; g_host is set only once the session exists.
  session_ = std::make_unique<Session>(options);
  g_host = this;
}

Host::~Host() {
  // The session goes first, so g_host still names this Host while the session's destructor runs.
  session_.reset();
  g_host = nullptr;
}

Host* Host::Current() { return g_host; }
Generation Host::generation() const { return session_->gen; }
const HostOptions& Host::options() const { return session_->options; }
void* Host::root_table() const { return session_->tables.root.data(); }
Journal& Host::journal() { return session_->journal; }
Faults& Host::faults() { return session_->faults; }

Books Host::books() const {
  const Session& s = *session_;
  Books b;
  b.live_blocks = s.memory.live_blocks();
  b.live_bytes = s.memory.live_bytes();
  b.leaks = s.memory.Leaks();
  b.live_documents = s.world.live_documents();
  b.free_objects = s.world.free_objects();
  b.live_arrays = s.world.live_arrays();
  b.live_files = static_cast<int64_t>(s.files.size());
  // A bool adds 1 for each file still open.
  for (const HostFile* f : s.files) b.open_files += f->is_open();
  b.live_resources = static_cast<int64_t>(s.resources.size());
  // Text values and containers are counted together as live values.
  b.live_values = static_cast<int64_t>(s.live_values.size() + s.containers.size());
  b.close_failures = s.close_failures;
  b.stray_releases = s.stray_releases;
  b.faults = s.contract_faults;
  return b;
}

void Host::AcknowledgeFailures() {
  // Only the three failure lists are cleared; memory and world counts are left untouched.
  session_->close_failures.clear();
  session_->stray_releases.clear();
  session_->contract_faults.clear();
}

bool Host::IsLiveDocument(const void* doc) const { return session_->world.IsDocument(doc); }
bool Host::IsLiveObject(const void* object) const { return session_->world.IsObject(object); }

const std::vector<int32_t>& Host::status_values() const { return session_->status_values; }
void Host::set_status_observer(std::function<void(int32_t)> observer) {
  session_->status_observer = std::move(observer);
}
const std::vector<DebugBreak>& Host::debug_breaks() const { return session_->debug_breaks; }
const std::vector<Registration>& Host::registrations() const { return session_->registrations; }
const std::vector<DescriptionCall>& Host::description_calls() const {
  return session_->description_calls;
}
const std::vector<ModelingCall>& Host::modeling_calls() const { return session_->modeling_calls; }
const std::vector<AnimateCall>& Host::animate_calls() const { return session_->animate_calls; }
std::optional<FileFailure> Host::last_file_failure() const { return session_->last_failure; }
const std::vector<std::string>& Host::committed_files() const { return session_->committed_files; }
const std::vector<PolygonIndexProblem>& Host::polygon_index_problems() const {
  return session_->polygon_index_problems;
}

// These setters change the options of the running session, so later calls see the new answers.
void Host::set_registration_answer(bool answer) { session_->options.registration_answer = answer; }
void Host::set_description_register_answer(bool answer) {
  session_->options.description_register_answer = answer;
}

const int Registration::kCellBytes = abi::kRecordCellBytes;

uint64_t Registration::Word(int cell, int word) const {
  // The byte offset is cell times the cell size plus word times the pointer size; word 1 on a
  // 64-bit build adds 8.
  size_t at =
      static_cast<size_t>(cell) * kCellBytes + static_cast<size_t>(word) * sizeof(uintptr_t);
  // A negative index becomes huge after the cast, so the sign tests make it return 0 like any
  // out-of-range read.
  if (cell < 0 || word < 0 || at + sizeof(uintptr_t) > record.size()) return 0;
  uintptr_t value;
  // memcpy reads the word without any alignment requirement on the record bytes.
  std::memcpy(&value, record.data() + at, sizeof value);
  return value;
}

}  // namespace quorhost
