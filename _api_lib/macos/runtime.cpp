// What the macOS plug-in needs of a C++ runtime, which it does not link: dyld runs the static
// initialisers (__mod_init_func) at load and libSystem's at-exit list runs their destructors at
// unload, so only the nothrow tag is left to define.
#include <new>

const std::nothrow_t std::nothrow{};
