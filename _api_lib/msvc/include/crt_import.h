// The few C runtime functions the plug-in calls, declared for the Windows (MSVC ABI) builds, where
// no C or C++ library headers exist. Each is imported from the C runtime DLL (msvcrt.dll).
#pragma once

#include <stddef.h>

#define QUOR_CRT_IMPORT extern "C" __declspec(dllimport)

QUOR_CRT_IMPORT void* malloc(size_t size);
QUOR_CRT_IMPORT void* calloc(size_t count, size_t size);
QUOR_CRT_IMPORT void free(void* block);
QUOR_CRT_IMPORT void abort(void);

QUOR_CRT_IMPORT void* memcpy(void* destination, const void* source, size_t count);
QUOR_CRT_IMPORT void* memmove(void* destination, const void* source, size_t count);
QUOR_CRT_IMPORT void* memset(void* destination, int value, size_t count);
QUOR_CRT_IMPORT int memcmp(const void* a, const void* b, size_t count);
QUOR_CRT_IMPORT size_t strlen(const char* text);

QUOR_CRT_IMPORT double floor(double x);
QUOR_CRT_IMPORT double ceil(double x);
QUOR_CRT_IMPORT double log10(double x);
