// The host's one place for the platform's C++ ABI: how table entries are laid out and how the
// plug-in's member pointers are called. Everything else in the host uses abi:: only.
#pragma once

#if defined(_WIN32)
#include "abi_msvc.h"
#else
#include "abi_itanium.h"
#endif
