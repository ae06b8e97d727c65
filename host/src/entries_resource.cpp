// The resource table (docs/host-abi.md, section 4.6): a plug-in's string table read from
// <directory>/res/strings_us/c4d_strings.str, one `<id> "<text>"` per line (section 10).
#include <fstream>

#include "session.h"

namespace quorhost {
namespace {

// Parses the string file; false when it cannot be read.
bool ReadStrings(const std::string& directory, LocalResource& res) {
  if (directory.empty()) return false;  // no plug-in folder: nothing to find
  std::ifstream in(directory + "/" + contract::resource::kStringFile);
  if (!in) return false;
  // Each cell holds its text through a raw pointer, so the texts are deleted before the map is
  // cleared. This lets ReadStrings run on a resource that already has strings.
  for (auto& [id, cell] : res.strings) delete cell->text;
  res.strings.clear();
  std::string line;
  while (std::getline(in, line)) {
    // The text is whatever lies between the first and the last quote, so inner quotes are kept:
    // `12 "a "b""` gives id 12 and the text `a "b"`. A line with one quote or none is skipped.
    size_t open = line.find('"'), close = line.rfind('"');
    if (open == std::string::npos || close == open) continue;
    int32_t id;
    try {
      // stoi reads the part before the first quote, skipping leading spaces and stopping at the
      // first non-digit, so `12 x "t"` still gives 12. A part with no leading number, or one out
      // of range, throws and the line is skipped.
      id = std::stoi(line.substr(0, open));
    } catch (...) {
      continue;
    }
    auto cell = std::make_unique<TextCell>(TextCell{nullptr, 0});
    InitString(cell.get(), line.substr(open + 1, close - open - 1), ValueOwner::Permanent);
    auto [it, inserted] = res.strings.emplace(id, std::move(cell));
    if (!inserted) continue;  // the first definition of an id wins
  }
  // A readable file with no usable line still counts as read and leaves an empty table.
  return true;
}

// Only the global resource or one registered by ResourceLoad counts as live. Anything else is
// reported as a fault and yields null, which every caller checks.
LocalResource* LiveResource(void* r, const char* op) {
  auto* res = static_cast<LocalResource*>(r);
  if (res == &S().global_resource || S().resources.count(res)) return res;
  S().Fault(std::string(op) + ": " + Hex(r) + " is not a live resource");
  return nullptr;
}

void* ResourceLoad(const void* directory) {
  Session& s = S();
  std::string path = FilenameValue(directory, "resource load");
  LocalResource* res = nullptr;
  // An armed ResourceLoad fault makes the load answer null without reading the file.
  if (!s.faults.Hit(FaultKind::ResourceLoad)) {
    auto loaded = std::make_unique<LocalResource>();
    loaded->directory = path;
    // Ownership leaves the unique_ptr only when the strings were read. Otherwise the half-built
    // resource is freed at the end of the block.
    if (ReadStrings(path, *loaded)) res = loaded.release();
  }
  // Registering here is what makes the resource live for LiveResource and ResourceRelease.
  if (res) s.resources.insert(res);
  s.journal.Record("Resource.Load", {P(directory), P(res)}, {path});
  return res;
}

void ResourceRelease(void* r) {
  Session& s = S();
  s.journal.Record("Resource.Release", {P(r)});
  auto* res = static_cast<LocalResource*>(r);
  if (res == &s.global_resource) {
    s.Stray("resource release: the host's global resource is not the plug-in's to release");
    return;
  }
  // Erasing before the delete means a second release of the same pointer finds nothing and is
  // reported as stray.
  if (!s.resources.erase(res)) {
    s.Stray("resource release: " + Hex(r) + " is not a live resource");
    return;
  }
  delete res;
}

void* ResourceGlobal() {
  S().journal.Record("Resource.Global", {P(&S().global_resource)});
  return &S().global_resource;
}

const void* ResourceLoadString(void* r, int32_t id) {
  Session& s = S();
  // Unknown ids and dead resources both answer the session's empty string, never null.
  const void* text = &s.empty_string;
  if (LocalResource* res = LiveResource(r, "resource load string")) {
    auto it = res->strings.find(id);
    if (it != res->strings.end()) text = it->second.get();
  }
  s.journal.Record("Resource.LoadString", {P(r), id, P(text)});
  return text;
}

int32_t ResourceReload(void* r, const void* directory) {
  Session& s = S();
  std::string path = FilenameValue(directory, "resource reload");
  s.journal.Record("Resource.Reload", {P(r), P(directory)}, {path});
  LocalResource* res = LiveResource(r, "resource reload");
  // A resource flagged global is left as it is and answers 1; a dead one answers 0.
  if (!res || res->global) return res ? 1 : 0;
  // The file is read into a separate resource first, so a failed read leaves the current strings
  // and directory untouched.
  LocalResource fresh;
  if (!ReadStrings(path, fresh)) return 0;
  // The old texts are freed by hand before the assignment drops their cells.
  for (auto& [id, cell] : res->strings) delete cell->text;
  res->strings = std::move(fresh.strings);
  res->directory = path;
  return 1;
}

}  // namespace

LocalResource::~LocalResource() {
  // The texts are freed here; the map then destroys the cells themselves.
  for (auto& [id, cell] : strings) delete cell->text;
}

void FillResource(TableBuilder& t) {
  namespace entry = contract::resource;
  t.Serve<entry::kLoad, ResourceLoad>();
  t.Serve<entry::kRelease, ResourceRelease>();
  t.Serve<entry::kGlobal, ResourceGlobal>();
  t.Serve<entry::kLoadString, ResourceLoadString>();
  t.Serve<entry::kReload, ResourceReload>();
}

}  // namespace quorhost
