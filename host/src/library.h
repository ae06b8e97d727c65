// A plug-in library loaded into the host, by whichever loader its file needs: the system's own
// (dlopen, LoadLibraryW) or, for a macOS plug-in on Linux x86-64, the host's Mach-O loader
// (host/macho/image.h). The file's first four bytes choose.
#pragma once

#include <memory>
#include <string>

namespace quorhost {

class Library {
 public:
  // Null, with a one-line reason in `error` (if given), when the library cannot be loaded.
  static std::unique_ptr<Library> Open(const std::string& path, std::string* error);
  // Unloads the library: its static destructors (at-exit handlers) run now.
  virtual ~Library() = default;
  // The address of the exported C function `name`, or null.
  virtual void* Symbol(const char* name) const = 0;
};

}  // namespace quorhost
