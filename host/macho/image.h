// The host's own loader of macOS x86-64 plug-ins, for Linux x86-64: macOS and Linux share the
// System V AMD64 calling convention and the Itanium C++ ABI, and a plug-in imports only a few C
// functions, so its code runs here once its image is laid out as dyld would lay it out.
//
// What it does, in order (docs/host-abi.md, section 12):
// 1. reads the file and checks that it is a little-endian 64-bit x86-64 Mach-O dylib whose every
//    load command it understands; imports from libSystem only;
// 2. maps the segments at one free address range, each with the protection it asks for;
// 3. applies the rebase, bind and lazy-bind opcodes of LC_DYLD_INFO(_ONLY), binding each import
//    by name to the C library or a stand-in (system.cpp); lazy pointers are bound now;
// 4. runs the initialisers of __mod_init_func;
// 5. finds exported functions through the export trie;
// 6. at unload, runs the at-exit handlers the image registered (___cxa_atexit), last registered
//    first, then unmaps it.
// Whatever else a file needs (fat files, chained fixups, thread-local variables, other
// libraries, symbols the stand-in libSystem lacks, ...) is refused with a one-line reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorhost::macho {

// True when `magic` (a file's first four bytes, little-endian) marks any Mach-O or fat file:
// such a file goes to this loader, which loads the kinds it handles and refuses the others.
bool IsMachOMagic(uint32_t magic);

// One loaded image. Not copyable; the destructor unloads it.
class Image {
 public:
  // Loads the dylib at `path`. Null, with "<path>: <reason>" in `error` (if given), when the file
  // cannot be read or is not a kind this loader handles; nothing of it stays mapped then.
  static std::unique_ptr<Image> Load(const std::string& path, std::string* error);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // The address of the exported function with the C name `name` (the trie holds "_" + name), or
  // null when it is not exported as a regular symbol inside the image's code.
  void* Symbol(std::string_view name) const;

  // The address the image's ___stack_chk_guard import is bound to.
  const uintptr_t* stack_guard() const { return &stack_guard_; }

 private:
  friend class Loader;
  friend int RegisterAtExit(void (*handler)(void*), void* argument, void* image_header);
  Image();

  struct Segment {
    std::string name;
    uint64_t address = 0;  // vm address in the file
    uint64_t size = 0;     // vm size
    int32_t protection = 0;
    bool read_only_after_fixups = false;
  };
  bool InCode(uint64_t address) const;

  uint8_t* base_ = nullptr;  // the mapping: [base_, base_ + span_)
  size_t span_ = 0;
  uint64_t first_address_ = 0;   // vm address mapped at base_
  uint8_t* header_ = nullptr;    // the Mach-O header in memory; the image's ___dso_handle
  uint64_t header_address_ = 0;  // its vm address in the file
  std::vector<Segment> segments_;
  std::vector<uint8_t> export_trie_;
  std::vector<std::pair<void (*)(void*), void*>> at_exit_;
  uintptr_t stack_guard_ = 0;
  bool registered_ = false;
};

// ___cxa_atexit for loaded images: records `handler(argument)` to run when the image whose
// header is at `image_header` unloads. 0 when recorded, -1 when no loaded image has that header.
int RegisterAtExit(void (*handler)(void*), void* argument, void* image_header);

// The address a libSystem import `name` (with its leading underscore) is bound to in `image`, or
// null when the stand-in libSystem does not provide it (system.cpp).
const void* SystemSymbol(std::string_view name, const Image& image);

}  // namespace quorhost::macho
