// The few C runtime functions the plug-in calls, declared for the builds that see no C or C++
// library headers: Windows (MSVC ABI), where each is imported from the C runtime DLL
// (msvcrt.dll), and macOS, where each comes from libSystem.
#pragma once

#include <stddef.h>

#if defined(_WIN32)
#define QUOR_C_RUNTIME extern "C" __declspec(dllimport)
#else
#define QUOR_C_RUNTIME extern "C"
#endif

QUOR_C_RUNTIME void* malloc(size_t size);
QUOR_C_RUNTIME void* calloc(size_t count, size_t size);
QUOR_C_RUNTIME void free(void* block);
QUOR_C_RUNTIME void abort(void);

QUOR_C_RUNTIME void* memcpy(void* destination, const void* source, size_t count);
QUOR_C_RUNTIME void* memmove(void* destination, const void* source, size_t count);
QUOR_C_RUNTIME void* memset(void* destination, int value, size_t count);
QUOR_C_RUNTIME int memcmp(const void* a, const void* b, size_t count);
QUOR_C_RUNTIME size_t strlen(const char* text);

QUOR_C_RUNTIME double floor(double x);
QUOR_C_RUNTIME double ceil(double x);
QUOR_C_RUNTIME double log10(double x);
