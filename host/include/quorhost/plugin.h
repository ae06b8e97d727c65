// Loading a plug-in library and driving it as the host does: c4d_main actions, then the saver
// registered through GeRegisterPlugin.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorhost/host.h"

namespace quorhost {

// The file suffix of a plug-in library on this system: ".so" on Linux, ".cdl" on Windows x86,
// ".cdl64" on Windows x64. (On Linux x86-64 the host loads macOS ".dylib" plug-ins too, named
// with --plugin.)
std::string_view PluginLibrarySuffix();
// The full path of the running program, or empty when the system does not tell.
std::string ExecutablePath();

class Library;

// A loaded plug-in library. Not copyable; unloads on destruction, which runs the plug-in's
// static destructors, so the Host must still be alive then.
class Plugin {
 public:
  // Loads the library with every symbol bound now and looks up c4d_main: with the system's
  // loader (dlopen(RTLD_NOW | RTLD_LOCAL), LoadLibraryW), or, for a Mach-O file on Linux x86-64,
  // with the host's Mach-O loader. Null, with the loader's one-line reason in `error`, when
  // either fails.
  static std::unique_ptr<Plugin> Load(const std::string& path, std::string* error = nullptr);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const std::string& path() const { return path_; }
  // The address of another exported C function of the library (a test probe), or null.
  void* Symbol(const char* name) const;

  // c4d_main as it is.
  int32_t Main(int32_t action, void* p1 = nullptr, void* p2 = nullptr, void* p3 = nullptr);
  // The generation query: the generation the plug-in answers (contract::kGenerationAnswer);
  // nullopt for any other answer. Needs no Host.
  std::optional<Generation> QueryGeneration();
  // Start-up, with the current Host's root table and a host Filename holding path().
  int32_t StartUp();
  int32_t Start() { return Main(contract::action::kStart); }
  int32_t End() { return Main(contract::action::kEnd); }
  // A message: its id travels in p1.
  int32_t Message(int32_t id, void* data = nullptr);

 private:
  Plugin(std::string path, std::unique_ptr<Library> library, void* entry);
  std::string path_;
  std::unique_ptr<Library> library_;
  void* entry_ = nullptr;
};

// Calls the record's destructor hook on `object`, as the host does when it discards a
// node; `object` may be null, which the plug-in must ignore.
void CallDestructorHook(const Registration& registration, void* object);

// One node of a registered scene saver: the plug-in object made by the record's allocation
// hook, deleted through its destructor hook on destruction. Needs the
// current Host and the plug-in still loaded for its whole life.
class SaverNode {
 public:
  // Null, with a reason in `error`, when the record has no allocation hook or it answers null.
  static std::unique_ptr<SaverNode> Create(const Registration& registration,
                                           std::string* error = nullptr);
  ~SaverNode();
  SaverNode(const SaverNode&) = delete;
  SaverNode& operator=(const SaverNode&) = delete;

  void* object() const { return object_; }
  // The host node handed to the plug-in's callbacks (BaseSceneSaver*).
  void* node() const { return node_; }

  // The save callback: Save(node, name, doc, filter) with virtual dispatch.
  // `filename` is a Filename in plug-in storage (PluginFilename::get()).
  int32_t Save(const void* filename, Document* doc, int32_t filter_flags);

  // Calls every node callback once with harmless arguments and returns each
  // result in record order (void callbacks report 0, GetDocument the pointer's value).
  struct CallbackResult {
    std::string name;
    int64_t value = 0;
  };
  std::vector<CallbackResult> CallNodeCallbacks();

 private:
  SaverNode() = default;
  std::vector<uint8_t> record_;
  void* object_ = nullptr;
  void* node_ = nullptr;
};

// What a caller runs inside one save's node life; either may be empty.
struct SaveHooks {
  std::function<void(SaverNode&)> before_save;  // the node and the file name exist; Save is next
  std::function<void()> after_save;             // right after Save, before the node is deleted
};

// One save as the application's export command runs it: a new node of `saver` (its allocation
// hook), `target` as a Filename in plug-in storage, Save(node, name, doc, filter_flags), then the
// node deleted through its destructor hook. `doc` stays the caller's. Save's result, or nullopt
// with the reason in `error` (may be null) when the saver made no node and Save was not called.
std::optional<int32_t> SaveThroughNewNode(const Registration& saver, Document* doc,
                                          std::string_view target, int32_t filter_flags = 1,
                                          const SaveHooks& hooks = {},
                                          std::string* error = nullptr);

}  // namespace quorhost
