// The plug-in DLL's own start-up on Windows, in place of the C runtime's: there is no MSVC C
// runtime library to link, only the C runtime DLL's functions. The loader entry runs the static
// initialisers when the library is loaded and the at-exit functions registered by them (the
// destructors of statics) when it is unloaded; it answers success to every notification.
#include <new>

extern "C" {
// Referenced by every object that uses floating point.
int _fltused = 0;
}

const std::nothrow_t std::nothrow{};

namespace {

typedef void(__cdecl* Initializer)();

// The compiler places a pointer to each translation unit's initialiser in .CRT$XCU; the linker
// sorts the .CRT$XC* sections by name, so these two bracket them.
#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
__declspec(allocate(".CRT$XCA"))
    __attribute__((used)) const Initializer first_initializer = nullptr;
__declspec(allocate(".CRT$XCZ")) __attribute__((used)) const Initializer last_initializer = nullptr;

typedef void(__cdecl* AtExit)();
// The plug-in registers one destructor per static object; a few slots are enough.
constexpr int kAtExitSlots = 32;
AtExit at_exit[kAtExitSlots];
int at_exit_count = 0;

template <class T>
T* Opaque(T* p) {
  __asm__("" : "+r"(p));  // the walk below goes from one object to another
  return p;
}

void RunInitializers() {
  const Initializer* end = Opaque(&last_initializer);
  for (const Initializer* p = Opaque(&first_initializer) + 1; p < end; ++p) {
    if (*p) (*p)();
  }
}

void RunAtExit() {
  while (at_exit_count > 0) at_exit[--at_exit_count]();
}

constexpr unsigned long kProcessDetach = 0;
constexpr unsigned long kProcessAttach = 1;

}  // namespace

// Registers `fn` to run when the library is unloaded, last registered first. Non-zero when
// every slot is taken.
extern "C" int __cdecl atexit(AtExit fn) {
  if (at_exit_count == kAtExitSlots) return -1;
  at_exit[at_exit_count++] = fn;
  return 0;
}

extern "C" int __stdcall _DllMainCRTStartup(void*, unsigned long reason, void*) {
  if (reason == kProcessAttach) {
    at_exit_count = 0;
    RunInitializers();
  } else if (reason == kProcessDetach) {
    RunAtExit();
  }
  return 1;
}
