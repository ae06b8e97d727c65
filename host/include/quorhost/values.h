// String and Filename values in storage laid out like the plug-in's, for handing to the
// plug-in (c4d_main action 1, Save) and for reading back what it left in its own storage.
#pragma once

#include <string>
#include <string_view>

#include "quorhost/contract.h"

namespace quorhost {

// A String value initialised by the host. Needs a live Host; must be destroyed before it.
class PluginString {
 public:
  explicit PluginString(std::string_view text = {});
  ~PluginString();
  PluginString(const PluginString&) = delete;
  PluginString& operator=(const PluginString&) = delete;

  void* get() { return storage_; }
  const void* get() const { return storage_; }
  std::string text() const;

 private:
  alignas(8) unsigned char storage_[contract::value::kStringBytes];
};

// A Filename value (with its embedded String in R12). Needs a live Host; must be destroyed
// before it.
class PluginFilename {
 public:
  explicit PluginFilename(std::string_view path = {});
  ~PluginFilename();
  PluginFilename(const PluginFilename&) = delete;
  PluginFilename& operator=(const PluginFilename&) = delete;

  void* get() { return storage_; }
  const void* get() const { return storage_; }
  std::string path() const;

 private:
  // Room for either generation's Filename.
  alignas(8) unsigned char storage_[contract::value::kFilenameBytes.r12];
};

// The text of an initialised String / the path of an initialised Filename in plug-in storage;
// "" for storage the host never initialised.
std::string ReadString(const void* string);
std::string ReadFilename(const void* filename);

}  // namespace quorhost
