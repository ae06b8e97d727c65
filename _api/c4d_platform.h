// The one place of the plug-in that knows the platform's C++ ABI conventions.
//
// Linux x86-64 and macOS x86-64 follow the Itanium ABI: a member entry of a host table is the
// native two-word pointer to member, class results come back through the caller's storage, and
// the node-plug-in record is laid out in cells as wide as a member pointer (16 bytes).
//
// Windows x86 and x64 follow the MSVC ABI: every pointer to member is one code word (the host's
// classes and the plug-in's are declared single-inheritance below), invoked with the receiver in
// the member-call convention (thiscall on x86); the record's cells are 4 or 8 bytes wide.
#pragma once

#include <cstddef>

#if defined(_WIN32)
// Pointers to members of classes the plug-in only declares (the host's) are one word, as the
// host's tables hold them.
#pragma pointers_to_members(full_generality, single_inheritance)
#define QUOR_EXPORT __declspec(dllexport)
#else
// Marks the one function the plug-in library exports.
#define QUOR_EXPORT __attribute__((visibility("default")))
#endif

namespace platform {

#if defined(_WIN32)
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif
#if defined(_WIN32) && defined(__i386__)
constexpr bool kWindowsX86 = true;
#else
constexpr bool kWindowsX86 = false;
#endif

struct AnyClass;
// Width of one cell of the node-plug-in record: the width of a native member pointer.
constexpr size_t kRecordCell = sizeof(void(AnyClass::*)());
constexpr size_t kRecordCells = 72;
constexpr size_t kSceneSaverRecordSize = kRecordCell * kRecordCells;
static_assert(kRecordCell == (kWindows ? sizeof(void*) : 2 * sizeof(void*)),
              "member pointers have the platform's width");

// The Itanium builds report array blocks from the host that are not 16-byte aligned; the
// Windows builds make no such test.
constexpr bool kReportMisalignedArrays = !kWindows;

// The progress percentage is 100 * q in single precision, except on Windows x86, which
// multiplies in double precision.
constexpr bool kProgressInDouble = kWindowsX86;

// The type each component of a vector or matrix product is summed in before it is stored as R:
// R itself, except on Windows x86, which sums single-precision products in double and rounds
// once when the component is stored.
template <class R>
struct ProductSum {
  typedef R type;
};
#if defined(_WIN32) && defined(__i386__)
template <>
struct ProductSum<float> {
  typedef double type;
};
#endif

// Hides a pointer's origin from the optimiser, so a test of it for null is kept even where the
// language lets the compiler assume non-null (`this`, results of `operator new`).
template <class T>
inline T* Opaque(T* p) {
  __asm__("" : "+r"(p));
  return p;
}

}  // namespace platform
