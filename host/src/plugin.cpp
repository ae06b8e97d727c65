// Loading a plug-in and driving its registered saver.
#include "quorhost/plugin.h"

#include <cstring>

#include "abi.h"
#include "library.h"
#include "os.h"
#include "quorhost/values.h"
#include "session.h"
#include "value_layouts.h"

namespace quorhost {
namespace {

using MainFn = int32_t (*)(int32_t, void*, void*, void*);

// Reads the member entry in `cell` of the record bytes, bounded by the record's size.
abi::MemberEntry MemberAt(const std::vector<uint8_t>& record, int cell) {
  return abi::MemberAt(record.data(), record.size(), cell);
}

}  // namespace

std::string_view PluginLibrarySuffix() { return os::PluginLibrarySuffix(); }

std::string ExecutablePath() { return os::ExecutablePath(); }

Plugin::Plugin(std::string path, std::unique_ptr<Library> library, void* entry)
    : path_(std::move(path)), library_(std::move(library)), entry_(entry) {}

// Loading needs both the library and its c4d_main export. Either failure yields null, with a
// reason only when `error` is given.
std::unique_ptr<Plugin> Plugin::Load(const std::string& path, std::string* error) {
  std::unique_ptr<Library> library = Library::Open(path, error);
  if (!library) return nullptr;
  void* entry = library->Symbol("c4d_main");
  if (entry == nullptr) {
    if (error) *error = "c4d_main not found in " + path;
    return nullptr;
  }
  return std::unique_ptr<Plugin>(new Plugin(path, std::move(library), entry));
}

Plugin::~Plugin() = default;

void* Plugin::Symbol(const char* name) const { return library_->Symbol(name); }

int32_t Plugin::Main(int32_t action, void* p1, void* p2, void* p3) {
  // Every action goes through the one exported entry with an action code and three pointer
  // arguments.
  return reinterpret_cast<MainFn>(entry_)(action, p1, p2, p3);
}

std::optional<Generation> Plugin::QueryGeneration() {
  const int32_t answer = Main(contract::action::kQueryGeneration);
  // R12's answer is tested first, so it wins if both generations share an answer. An answer
  // matching neither gives nullopt.
  for (Generation gen : {Generation::R12, Generation::R11_5}) {
    if (answer == contract::kGenerationAnswer.In(gen)) return gen;
  }
  return std::nullopt;
}

int32_t Plugin::StartUp() {
  Host* host = Host::Current();
  // Without a live Host there is no root table to give, so the plug-in is never called and -3 is
  // returned.
  if (host == nullptr) return -3;
  PluginFilename file(path_);  // the plug-in copies it during the call
  return Main(contract::action::kStartUp, host->root_table(), nullptr, file.get());
}

int32_t Plugin::Message(int32_t id, void* data) {
  // The message id travels in the first pointer slot, sign-extended through intptr_t.
  return Main(contract::action::kMessage, reinterpret_cast<void*>(static_cast<intptr_t>(id)), data,
              nullptr);
}

// --- SaverNode ------------------------------------------------------------------------------

std::unique_ptr<SaverNode> SaverNode::Create(const Registration& registration, std::string* error) {
  // A zero word, which Registration::Word also returns for a record too short to hold the cell,
  // means there is no hook.
  uint64_t hook = registration.Word(contract::record::kAllocationHook);  // a plain function
  if (hook == 0) {
    if (error) *error = "the record has no allocation hook";
    return nullptr;
  }
  // The hook takes no arguments and returns the plug-in's object. The node keeps that object until
  // ~SaverNode runs the destructor hook on it.
  void* object = reinterpret_cast<void* (*)()>(static_cast<uintptr_t>(hook))();
  if (object == nullptr) {
    if (error) *error = "the allocation hook answered null";
    return nullptr;
  }
  std::unique_ptr<SaverNode> node(new SaverNode);
  node->record_ = registration.record;
  node->object_ = object;
  // Each node gets a fresh NodeAtom in the world, typed with the registration id; ~SaverNode
  // deletes it.
  NodeAtom* atom = S().world.NewNode();
  atom->type = registration.id;
  node->node_ = atom;
  return node;
}

namespace {
void CallDestructorCell(const std::vector<uint8_t>& record, void* object) {
  abi::MemberEntry destructor = MemberAt(record, contract::record::kDestructorHook);
  // An empty destructor cell means there is nothing to call.
  if (destructor.code != 0) abi::CallMember<void>(destructor, object);
}
}  // namespace

void CallDestructorHook(const Registration& registration, void* object) {
  CallDestructorCell(registration.record, object);
}

SaverNode::~SaverNode() {
  // The plug-in's destructor runs while the node atom still exists, and the atom is deleted
  // afterwards.
  CallDestructorCell(record_, object_);
  S().world.DeleteNode(static_cast<NodeAtom*>(node_));
}

int32_t SaverNode::Save(const void* filename, Document* doc, int32_t filter_flags) {
  abi::MemberEntry save = MemberAt(record_, contract::record::kSave);
  return abi::CallMember<int32_t>(save, object_, node_, filename, static_cast<void*>(doc),
                                  filter_flags);
}

// Calls each callback cell in a fixed order starting at kFirstCallback, one cell per callback, so
// the order of the calls below must match the record's layout. An empty cell gives -1 without a
// call.
std::vector<SaverNode::CallbackResult> SaverNode::CallNodeCallbacks() {
  bool r12 = S().r12();
  // Harmless arguments for every callback; pointers the defaults might touch are valid.
  PluginString help;
  alignas(8) unsigned char id[contract::value::kDescIdBytes] = {},
                           res_id[contract::value::kDescIdBytes] = {}, data[kGeDataBytes] = {};
  // Both ids carry the magic, so a callback that checks an id sees a valid one.
  reinterpret_cast<DescIdCell*>(id)->magic = kDescIdMagic;
  reinterpret_cast<DescIdCell*>(res_id)->magic = kDescIdMagic;
  int32_t flags = 0, docrelated = 0;
  void* res_at = nullptr;
  void* n = node_;
  std::vector<CallbackResult> out;
  int cell = contract::record::kFirstCallback;
  // The cell advances on every call, empty or not, which keeps later callbacks on their cells.
  auto call = [&](const char* name, auto invoke) {
    abi::MemberEntry m = MemberAt(record_, cell++);
    out.push_back({name, m.code == 0 ? -1 : invoke(m)});
  };
  using abi::CallMember;
  void* o = object_;
  call("Init", [&](auto m) { return int64_t{CallMember<int32_t>(m, o, n)}; });
  call("Free", [&](auto m) {
    CallMember<void>(m, o, n);
    return int64_t{0};
  });
  call("Read", [&](auto m) { return int64_t{CallMember<int32_t>(m, o, n, nullptr, int32_t{0})}; });
  call("Write", [&](auto m) { return int64_t{CallMember<int32_t>(m, o, n, nullptr)}; });
  call("CopyTo",
       [&](auto m) { return int64_t{CallMember<int32_t>(m, o, o, n, n, int32_t{0}, nullptr)}; });
  call("Message",
       [&](auto m) { return int64_t{CallMember<int32_t>(m, o, n, int32_t{0}, nullptr)}; });
  call("GetDocument", [&](auto m) { return P(CallMember<void*>(m, o, n)); });
  call("GetBubbleHelp", [&](auto m) {
    CallMember<void>(m, o, n, help.get());
    return int64_t{0};
  });
  call("GetDDescription",
       [&](auto m) { return int64_t{CallMember<int32_t>(m, o, n, nullptr, &flags)}; });
  call("GetDParameter", [&](auto m) {
    return int64_t{
        CallMember<int32_t>(m, o, n, static_cast<void*>(id), static_cast<void*>(data), &flags)};
  });
  call("SetDParameter", [&](auto m) {
    return int64_t{
        CallMember<int32_t>(m, o, n, static_cast<void*>(id), static_cast<void*>(data), &flags)};
  });
  call("GetDEnabling", [&](auto m) {
    return int64_t{CallMember<int32_t>(m, o, n, static_cast<void*>(id), static_cast<void*>(data),
                                       int32_t{0}, nullptr)};
  });
  // On R12 no cell is consumed here, so IsInstanceOf takes the cell that GetBranchInfoEx takes in
  // other generations.
  if (!r12)
    call("GetBranchInfoEx",
         [&](auto m) { return int64_t{CallMember<int32_t>(m, o, n, nullptr, int32_t{0})}; });
  call("IsInstanceOf", [&](auto m) { return int64_t{CallMember<int32_t>(m, o, n, int32_t{0})}; });
  call("GetBranchInfo", [&](auto m) {
    return int64_t{CallMember<int32_t>(m, o, n, nullptr, int32_t{0}, uint32_t{0})};
  });
  call("TranslateDescID", [&](auto m) {
    return int64_t{
        CallMember<int32_t>(m, o, n, static_cast<void*>(id), static_cast<void*>(res_id), &res_at)};
  });
  call("IsDocumentRelated",
       [&](auto m) { return int64_t{CallMember<int32_t>(m, o, n, &docrelated)}; });
  // Recorded after all calls: non-empty help text means GetBubbleHelp wrote into the string.
  if (!help.text().empty()) out.push_back({"GetBubbleHelp text changed", 1});
  return out;
}

std::optional<int32_t> SaveThroughNewNode(const Registration& saver, Document* doc,
                                          std::string_view target, int32_t filter_flags,
                                          const SaveHooks& hooks, std::string* error) {
  // A fresh node serves each save and is destroyed on return, running the destructor hook. nullopt
  // means only that the node could not be made.
  std::unique_ptr<SaverNode> node = SaverNode::Create(saver, error);
  if (!node) return std::nullopt;
  // The filename outlives the Save call, and both hooks see the node around it.
  PluginFilename name(target);
  if (hooks.before_save) hooks.before_save(*node);
  const int32_t result = node->Save(name.get(), doc, filter_flags);
  if (hooks.after_save) hooks.after_save();
  return result;
}

}  // namespace quorhost
