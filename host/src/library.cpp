/*
 * Opens a plug-in library through the system loader or, on Linux x86-64 builds, through the host's
 * Mach-O image loader, and wraps either result behind Library so that callers look up symbols the
 * same way for both.
 */
#include "library.h"

#include <cstdint>
#include <cstring>
#include <fstream>

#include "os.h"

#if defined(__linux__) && defined(__x86_64__)
#include "macho/image.h"
#define QUOR_HOST_LOADS_MACHO 1
#endif

namespace quorhost {
namespace {

class SystemLibrary : public Library {
 public:
  explicit SystemLibrary(void* handle) : handle_(handle) {}
  ~SystemLibrary() override { os::CloseLibrary(handle_); }
  void* Symbol(const char* name) const override { return os::LibrarySymbol(handle_, name); }

 private:
  void* handle_;
};

#if QUOR_HOST_LOADS_MACHO
// Owns the loaded image, which is released together with this object.
class MachOLibrary : public Library {
 public:
  explicit MachOLibrary(std::unique_ptr<macho::Image> image) : image_(std::move(image)) {}
  void* Symbol(const char* name) const override { return image_->Symbol(name); }

 private:
  std::unique_ptr<macho::Image> image_;
};

// True when the file starts like a Mach-O or fat file; a file that cannot be read goes to the
// system's loader, which says why.
bool LooksLikeMachO(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char first[4];
  if (!in.read(reinterpret_cast<char*>(first), sizeof first)) return false;
  // The four bytes are read in little-endian order: bytes 01 02 03 04 give 0x04030201.
  const uint32_t magic = uint32_t(first[0]) | uint32_t(first[1]) << 8 | uint32_t(first[2]) << 16 |
                         uint32_t(first[3]) << 24;
  return macho::IsMachOMagic(magic);
}
#endif

}  // namespace

std::unique_ptr<Library> Library::Open(const std::string& path, std::string* error) {
#if QUOR_HOST_LOADS_MACHO
  // A file shorter than four bytes, or one that cannot be read, falls through to the system
  // loader, whose error then fills `error`.
  if (LooksLikeMachO(path)) {
    std::unique_ptr<macho::Image> image = macho::Image::Load(path, error);
    if (!image) return nullptr;
    return std::make_unique<MachOLibrary>(std::move(image));
  }
#endif
  void* handle = os::OpenLibrary(path, error);
  if (handle == nullptr) return nullptr;
  return std::make_unique<SystemLibrary>(handle);
}

}  // namespace quorhost
