// The stand-in libSystem of the Mach-O loader: what each import a macOS plug-in may have (the
// names of _api_lib/macos/libSystem.tbd) is bound to. C functions are the C library's own, which
// on x86-64 take and return the same as libSystem's; the rest are small stand-ins. Linux x86-64
// only.
#if defined(__linux__) && defined(__x86_64__)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "macho/image.h"

namespace quorhost::macho {
namespace {

// memset(p, 0, n), under the name the compiler uses for it when targeting Mac OS X 10.6.
void Bzero(void* p, size_t n) { std::memset(p, 0, n); }

int CxaAtExit(void (*handler)(void*), void* argument, void* image_header) {
  return RegisterAtExit(handler, argument, image_header);
}

[[noreturn]] void StackCheckFailed() {
  std::fputs("quorhost: a macOS plug-in found its stack overwritten (___stack_chk_fail)\n", stderr);
  std::abort();
}

// Lazy pointers start out pointing at the image's stub helper, which would call this; the loader
// binds every lazy pointer at load, so a call means the image was not bound.
[[noreturn]] void StubBinder() {
  std::fputs(
      "quorhost: a macOS plug-in called dyld_stub_binder, but its lazy pointers are bound "
      "at load\n",
      stderr);
  std::abort();
}

template <class F>
const void* Address(F* function) {
  return reinterpret_cast<const void*>(function);
}

struct SystemEntry {
  const char* name;
  const void* address;
};

}  // namespace

const void* SystemSymbol(std::string_view name, const Image& image) {
  if (name == "___stack_chk_guard") return image.stack_guard();
  static const SystemEntry entries[] = {
      {"___bzero", Address(&Bzero)},
      {"___cxa_atexit", Address(&CxaAtExit)},
      {"___stack_chk_fail", Address(&StackCheckFailed)},
      {"_abort", Address(&std::abort)},
      {"_calloc", Address(&std::calloc)},
      {"_ceil", Address(static_cast<double (*)(double)>(&::ceil))},
      {"_floor", Address(static_cast<double (*)(double)>(&::floor))},
      {"_floorf", Address(static_cast<float (*)(float)>(&::floorf))},
      {"_free", Address(&std::free)},
      {"_log10", Address(static_cast<double (*)(double)>(&::log10))},
      {"_malloc", Address(&std::malloc)},
      {"_memcmp", Address(&std::memcmp)},
      {"_memcpy", Address(&std::memcpy)},
      {"_memmove", Address(&std::memmove)},
      {"_memset", Address(&std::memset)},
      {"_strlen", Address(&std::strlen)},
      {"dyld_stub_binder", Address(&StubBinder)},
  };
  for (const SystemEntry& entry : entries) {
    if (name == entry.name) return entry.address;
  }
  return nullptr;
}

}  // namespace quorhost::macho
#endif
