// How the MSVC C++ ABI (Windows x86 and x64) represents and calls host entries and plug-in
// member pointers, spoken explicitly: the host is built with MinGW, whose own member pointers
// follow the Itanium rules. Included through abi.h only.
//
// - A member entry is one code word. The plug-in calls it with the receiver in the member-call
//   convention: on x86 thiscall (receiver in ECX, arguments on the stack, popped by the callee),
//   on x64 the receiver as first argument. The host's entry functions are plain functions taking
//   the receiver first; on x86 each member entry is a thiscall thunk made from one.
// - A class result comes back through a hidden result pointer: first for a plain function,
//   right after the receiver for a member function; the callee returns that pointer. The host's
//   tables return classes from plain entries only (generation 12 Filename::GetString and
//   GetDirectory, generation 11.5 BaseObject::GetMl), declared `void* (void* result, ...)`.
// - A plug-in member pointer (the record's hooks and callbacks) is one code word too; for a virtual
//   function it points to the plug-in's dispatch thunk, so the host never reads a vtable.
#pragma once

#include <cstdint>
#include <cstring>

namespace quorhost::abi {

using Word = uintptr_t;
inline constexpr int kPlainWidth = sizeof(Word);
inline constexpr int kMemberWords = 1;
inline constexpr int kMemberWidth = sizeof(Word);
inline constexpr int kRecordCellBytes = kMemberWidth;

struct MemberEntry {
  Word code;
};

template <class F>
Word EntryWord(F* fn) {
  return reinterpret_cast<Word>(reinterpret_cast<void*>(fn));
}

#if defined(__i386__)
#define QUORHOST_MEMBER_CALL __attribute__((thiscall))
#else
#define QUORHOST_MEMBER_CALL
#endif

// A member-call-convention entry made from the plain function `Fn` (receiver first).
template <auto Fn>
struct MemberThunk;
template <class R, class Self, class... A, R (*Fn)(Self, A...)>
struct MemberThunk<Fn> {
  static QUORHOST_MEMBER_CALL R Call(Self self, A... args) { return Fn(self, args...); }
};

template <auto Fn>
Word MemberWord() {
  return EntryWord(&MemberThunk<Fn>::Call);
}

inline MemberEntry MemberAt(const uint8_t* record, size_t size, int cell) {
  MemberEntry m{0};
  size_t at = static_cast<size_t>(cell) * kRecordCellBytes;
  if (at + sizeof m <= size) std::memcpy(&m, record + at, sizeof m);
  return m;
}

// Calls a plug-in member pointer on `receiver` in the member-call convention.
template <class R, class... A>
R CallMember(MemberEntry m, void* receiver, A... args) {
  typedef R(QUORHOST_MEMBER_CALL * Fn)(void*, A...);
  return reinterpret_cast<Fn>(m.code)(receiver, args...);
}

#undef QUORHOST_MEMBER_CALL

}  // namespace quorhost::abi
