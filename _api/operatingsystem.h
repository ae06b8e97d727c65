// The host's root function table and the sub-tables the plug-in uses, at the host's positions
// (docs/host-abi.md, sections 3 and 4).
//
// Each table lists its entries in position order, one macro per entry; every macro declares the
// entry and checks at compile time that it sits at its position:
//
//   QUOR_PLAIN(pos, name, type)   a plain entry: one pointer-sized slot
//   QUOR_MEMBER(pos, name, type)  a member entry: a native pointer to member function, two words
//                                 on Itanium builds, one on Windows
//   QUOR_UNUSED(first, last)      positions first..last, which the plug-in does not use: one
//                                 pointer-sized slot each
//
// A table opens with QUOR_TABLE(name, abi::MembersAt<...>), the positions that docs/host-abi.md
// marks m. Positions count entries from 0, each entry once whatever its width, so the byte offset
// of a position is the sum of the widths of the positions before it.
//
// Each entry that hands out something owned or nullable says so in a line at its declaration.
#pragma once

#include <cstddef>

#include "c4d_generation.h"
#include "c4d_platform.h"

class String;
class Filename;
class BaseFile;
class BaseContainer;
class GeData;
class DescID;
class BaseTime;
class C4DAtom;
class GeListNode;
class BaseList2D;
class BaseObject;
class BaseDocument;
class AtomArray;
class AliasTrans;
class BaseThread;
class LocalResource;
class Registry;
struct ModelingCommandData;
template <class R>
struct MatrixT;

namespace abi {

// The positions of a table's member entries.
template <int... Positions>
struct MembersAt {
  static constexpr bool Has(int pos) { return (false || ... || (pos == Positions)); }

  static constexpr bool NoneIn(int first, int last) {
    for (int k = first; k <= last; ++k) {
      if (Has(k)) return false;
    }
    return true;
  }

  // Byte offset of position `pos`: a record cell for each member entry before it, one
  // pointer-sized slot for every other position.
  static constexpr size_t Offset(int pos) {
    size_t offset = 0;
    for (int k = 0; k < pos; ++k) offset += Has(k) ? platform::kRecordCell : sizeof(void*);
    return offset;
  }
};

// Lets a macro declare a member of a type written out in full: `Type<void (*)(Int32)> name;`.
template <class T>
using Type = T;

// Slot 0 of the root table: the host's API version in the slot's first four bytes.
union ApiVersionSlot {
  Int32 value;
  void* slot;
};

}  // namespace abi

// The checks sit in member function bodies, where the table is complete and offsetof applies.
#define QUOR_TABLE(table, ...) \
  typedef table Self;          \
  typedef __VA_ARGS__ MemberEntries

#define QUOR_PLAIN(pos, name, ...)                                                                 \
  static void PositionOf_##name() {                                                                \
    static_assert(offsetof(Self, name) == MemberEntries::Offset(pos), #name " at position " #pos); \
  }                                                                                                \
  static_assert(!MemberEntries::Has(pos), #name " at " #pos " is a plain entry");                  \
  static_assert(sizeof(abi::Type<__VA_ARGS__>) == sizeof(void*), #name " is one slot");            \
  abi::Type<__VA_ARGS__> name

#define QUOR_MEMBER(pos, name, ...)                                                                \
  static void PositionOf_##name() {                                                                \
    static_assert(offsetof(Self, name) == MemberEntries::Offset(pos), #name " at position " #pos); \
  }                                                                                                \
  static_assert(MemberEntries::Has(pos), #name " at " #pos " is a member entry");                  \
  static_assert(sizeof(abi::Type<__VA_ARGS__>) == platform::kRecordCell,                           \
                #name " is one member pointer");                                                   \
  abi::Type<__VA_ARGS__> name

#define QUOR_UNUSED(first, last)                                                  \
  static void PositionOf_unused_##first() {                                       \
    static_assert(offsetof(Self, unused_##first) == MemberEntries::Offset(first), \
                  "unused positions from " #first);                               \
  }                                                                               \
  static_assert((first) <= (last) && MemberEntries::NoneIn(first, last),          \
                "unused positions " #first " to " #last " are plain");            \
  void* unused_##first[(last) - (first) + 1]

// General services (memory, status bar, registration, registry, modeling commands, debug
// report): root slot 1; docs/host-abi.md section 4.1.
struct C4D_General {
  QUOR_TABLE(C4D_General, abi::MembersAt<>);
#if QUOR_GEN12
  QUOR_PLAIN(0, Free, void (*)(void* block));  // any block from the allocate entries
  QUOR_UNUSED(1, 26);
  QUOR_PLAIN(27, StatusSetBar, void (*)(Int32 percent));
  QUOR_UNUSED(28, 44);
  // The host copies what it keeps of the name and the record during the call.
  QUOR_PLAIN(45, RegisterPlugin,
             Bool (*)(Int32 api, Int32 type, Int32 id, const String* name, void* record,
                      Int32 size));
  QUOR_UNUSED(46, 57);
  // Host-owned; null when absent.
  QUOR_PLAIN(58, FindRegistry, Registry* (*)(Int32 id, Int32 type));
  QUOR_UNUSED(59, 61);
  // Stores the entry's host-owned data pointer in *data; false when there is none.
  QUOR_PLAIN(62, RegistryGetData, Bool (*)(Registry* entry, Int32* a, Int32* b, void** data));
  // Caller-owned and zero-filled; release with Free; null on failure.
  QUOR_PLAIN(63, AllocCleared, void* (*)(Int64 size, Int32 line, const char* file));
  QUOR_UNUSED(64, 75);
  QUOR_PLAIN(76, DebugBreak, void (*)(Int32 line, const char* file));
  QUOR_UNUSED(77, 79);
  // Puts a new array into record->result, which the record owns (release with ArrayFree).
  QUOR_PLAIN(80, SendModelingCommand, Bool (*)(Int32 command, ModelingCommandData* record));
  QUOR_UNUSED(81, 105);
  // Caller-owned, contents undefined; release with Free; null on failure.
  QUOR_PLAIN(106, AllocNoClear, void* (*)(Int64 size, Int32 line, const char* file));
#else
  QUOR_UNUSED(0, 0);
  QUOR_PLAIN(1, Free, void (*)(void* block));  // any block from the allocate entries
  QUOR_UNUSED(2, 30);
  QUOR_PLAIN(31, StatusSetBar, void (*)(Int32 percent));
  QUOR_UNUSED(32, 58);
  // The host copies what it keeps of the name and the record during the call.
  QUOR_PLAIN(59, RegisterPlugin,
             Bool (*)(Int32 api, Int32 type, Int32 id, const String* name, void* record,
                      Int32 size));
  QUOR_UNUSED(60, 74);
  // Host-owned; null when absent.
  QUOR_PLAIN(75, FindRegistry, Registry* (*)(Int32 id, Int32 type));
  QUOR_UNUSED(76, 80);
  // Stores the entry's host-owned data pointer in *data; false when there is none.
  QUOR_PLAIN(81, RegistryGetData, Bool (*)(Registry* entry, Int32* a, Int32* b, void** data));
  // Caller-owned and zero-filled; release with Free; null on failure.
  QUOR_PLAIN(82, AllocCleared, void* (*)(Int64 size, Int32 line, const char* file));
  QUOR_UNUSED(83, 95);
  QUOR_PLAIN(96, DebugBreak, void (*)(Int32 line, const char* file));
  QUOR_UNUSED(97, 99);
  // Puts a new array into record->result, which the record owns (release with ArrayFree).
  QUOR_PLAIN(100, SendModelingCommand, Bool (*)(Int32 command, ModelingCommandData* record));
  QUOR_UNUSED(101, 125);
  // Caller-owned, contents undefined; release with Free; null on failure.
  QUOR_PLAIN(126, AllocNoClear, void* (*)(Int64 size, Int32 line, const char* file));
#endif
};

// BaseContainer: root slot 4; docs/host-abi.md section 4.2.
struct C4D_Container {
#if QUOR_GEN12
  QUOR_TABLE(C4D_Container, abi::MembersAt<5, 7, 12>);
  QUOR_UNUSED(0, 4);
  QUOR_MEMBER(5, Init, void (BaseContainer::*)(Int32 id, void* p));
  QUOR_UNUSED(6, 6);
  QUOR_MEMBER(7, FlushAll, void (BaseContainer::*)());
  QUOR_UNUSED(8, 11);
  QUOR_MEMBER(12, SetBool, void (BaseContainer::*)(Int32 id, Bool value));
#else
  QUOR_TABLE(C4D_Container, abi::MembersAt<>);
  QUOR_UNUSED(0, 3);
  QUOR_PLAIN(4, Free, void (*)(BaseContainer* bc));  // releases the contents, not the storage
  QUOR_UNUSED(5, 8);
  QUOR_PLAIN(9, SetBool, void (*)(BaseContainer* bc, Int32 id, Bool value));
  QUOR_UNUSED(10, 36);
  QUOR_PLAIN(37, Init, void (*)(BaseContainer* bc, Int32 id));
#endif
};

// String: root slot 5; docs/host-abi.md section 4.3.
struct C4D_String {
#if QUOR_GEN12
  QUOR_TABLE(C4D_String, abi::MembersAt<15, 19>);
  QUOR_PLAIN(0, Empty, String*);  // data, not a function: a host-owned empty string
  QUOR_UNUSED(1, 1);
  QUOR_PLAIN(2, Init, void (*)(String* s));
  QUOR_UNUSED(3, 3);
  QUOR_PLAIN(4, InitCString, void (*)(String* s, const char* text, Int32 length, Int32 encoding));
  QUOR_UNUSED(5, 5);
  QUOR_PLAIN(6, Flush, void (*)(String* s));  // releases the contents, not the storage
  QUOR_UNUSED(7, 14);
  QUOR_MEMBER(15, GetLength, Int32 (String::*)() const);
  QUOR_UNUSED(16, 18);
  QUOR_MEMBER(19, Insert, void (String::*)(Int32 pos, const String& other, Int32 start, Int32 end));
#else
  QUOR_TABLE(C4D_String, abi::MembersAt<>);
  QUOR_PLAIN(0, Empty, String*);  // data, not a function: a host-owned empty string
  QUOR_UNUSED(1, 3);
  QUOR_PLAIN(4, FreeString, void (*)(String* s));  // releases a host-owned string and its storage
  QUOR_UNUSED(5, 5);
  QUOR_PLAIN(6, GetLength, Int32 (*)(const String* s));
  QUOR_UNUSED(7, 11);
  QUOR_PLAIN(12, Insert, void (*)(String* s, Int32 pos, const String* other));
  QUOR_UNUSED(13, 23);
  QUOR_PLAIN(24, Init, void (*)(String* s));
  QUOR_PLAIN(25, InitCString, void (*)(String* s, const char* text, Int32 length, Int32 encoding));
  QUOR_UNUSED(26, 26);
  QUOR_PLAIN(27, Flush, void (*)(String* s));  // releases the contents, not the storage
  // `destination` is initialised.
  QUOR_PLAIN(28, CopyTo, void (*)(const String* source, String* destination));
#endif
};

// Filename: root slot 9; docs/host-abi.md section 4.4. The same positions in both generations,
// all plain; generation 11.5 hands out its results as host-owned values.
struct C4D_FileName {
  QUOR_TABLE(C4D_FileName, abi::MembersAt<>);
#if QUOR_GEN12
  QUOR_UNUSED(0, 5);
  // A class result, constructed in the caller's storage.
  QUOR_PLAIN(6, GetString, String (*)(const Filename* f));
#else
  QUOR_UNUSED(0, 2);
  // Releases a host-owned file name and its storage.
  QUOR_PLAIN(3, FreeFilename, void (*)(Filename* f));
  QUOR_UNUSED(4, 5);
  // Host-owned; release with FreeString; null when absent.
  QUOR_PLAIN(6, GetString, String* (*)(const Filename* f));
#endif
  QUOR_PLAIN(7, SetString, void (*)(Filename* f, const String* name));
#if QUOR_GEN12
  // A class result, constructed in the caller's storage.
  QUOR_PLAIN(8, GetDirectory, Filename (*)(const Filename* f));
#else
  // Host-owned; release with FreeFilename; null when absent.
  QUOR_PLAIN(8, GetDirectory, Filename* (*)(const Filename* f));
#endif
  QUOR_UNUSED(9, 9);
  QUOR_PLAIN(10, ClearSuffix, void (*)(Filename* f));
  QUOR_UNUSED(11, 16);
  QUOR_PLAIN(17, Init, void (*)(Filename* f));
  QUOR_PLAIN(18, Flush, void (*)(Filename* f));  // releases the contents, not the storage
  // `destination` is initialised.
  QUOR_PLAIN(19, CopyTo, void (*)(const Filename* source, Filename* destination));
};

// BaseFile: root slot 10; docs/host-abi.md section 4.5.
struct C4D_File {
#if QUOR_GEN12
  QUOR_TABLE(C4D_File, abi::MembersAt<4, 8, 12, 14>);
#else
  QUOR_TABLE(C4D_File, abi::MembersAt<>);
#endif
  // Caller-owned; release with Free; null when the host makes none.
  QUOR_PLAIN(0, Alloc, BaseFile* (*)());
  QUOR_PLAIN(1, Free, void (*)(BaseFile* file));  // null accepted; flushes and closes first
#if QUOR_GEN12
  QUOR_UNUSED(2, 3);
  QUOR_MEMBER(4, Open,
              Bool (BaseFile::*)(const Filename& name, Int32 mode, Int32 dialog, Int32 order,
                                 Int32 type, Int32 creator));
  QUOR_UNUSED(5, 7);
  QUOR_MEMBER(8, WriteBytes, Bool (BaseFile::*)(const void* data, Int64 count));
  QUOR_UNUSED(9, 11);
  QUOR_MEMBER(12, GetError, Int32 (BaseFile::*)() const);
  QUOR_UNUSED(13, 13);
  QUOR_MEMBER(14, WriteChar, Bool (BaseFile::*)(Int32 byte));
#else
  QUOR_PLAIN(2, Open,
             Bool (*)(BaseFile* file, const Filename* name, Int32 mode, Int32 dialog, Int32 order,
                      Int32 type, Int32 creator));
  QUOR_UNUSED(3, 5);
  QUOR_PLAIN(6, WriteBytes, Bool (*)(BaseFile* file, const void* data, Int64 count));
  QUOR_UNUSED(7, 9);
  QUOR_PLAIN(10, GetError, Int32 (*)(const BaseFile* file));
  QUOR_UNUSED(11, 11);
  QUOR_PLAIN(12, WriteChar, Bool (*)(BaseFile* file, Int32 byte));
#endif
};

// Resources: root slot 15; docs/host-abi.md section 4.6. All plain.
struct C4D_Resource {
  QUOR_TABLE(C4D_Resource, abi::MembersAt<>);
  // Caller-owned; release with Free; null when the directory holds no resources.
  QUOR_PLAIN(0, Load, LocalResource* (*)(const Filename* directory));
  QUOR_PLAIN(1, Free, void (*)(LocalResource* res));
#if QUOR_GEN12
  QUOR_PLAIN(2, GetGlobal, LocalResource* (*)());  // host-owned; never released
  // Host-owned; never null (empty for an unknown id).
  QUOR_PLAIN(3, LoadString, const String* (*)(LocalResource* res, Int32 id));
  QUOR_UNUSED(4, 5);
  QUOR_PLAIN(6, Reload, Bool (*)(LocalResource* res, const Filename* directory));
#else
  QUOR_UNUSED(2, 2);
  QUOR_PLAIN(3, GetGlobal, LocalResource* (*)());  // host-owned; never released
  // Host-owned; never null (empty for an unknown id).
  QUOR_PLAIN(4, LoadString, const String* (*)(LocalResource* res, Int32 id));
  QUOR_UNUSED(5, 6);
  QUOR_PLAIN(7, Reload, Bool (*)(LocalResource* res, const Filename* directory));
#endif
};

// List elements (documents and objects): root slot 16; docs/host-abi.md section 4.7.
struct C4D_BaseList {
  QUOR_TABLE(C4D_BaseList, abi::MembersAt<>);
#if QUOR_GEN12
  QUOR_UNUSED(0, 3);
  // Null accepted; takes an object out of its tree first and frees its children with it.
  QUOR_PLAIN(4, Free, void (*)(BaseList2D* node));
#else
  QUOR_UNUSED(0, 17);
  // Null accepted; takes an object out of its tree first and frees its children with it.
  QUOR_PLAIN(18, Free, void (*)(BaseList2D* node));
#endif
};

// BaseObject: root slot 18; docs/host-abi.md section 4.8.
struct C4D_Object {
#if QUOR_GEN12
  QUOR_TABLE(C4D_Object, abi::MembersAt<9>);
  QUOR_UNUSED(0, 8);
  // The object's own matrix, valid while the object lives.
  QUOR_MEMBER(9, GetMl, const MatrixT<double>& (BaseObject::*)() const);
  QUOR_UNUSED(10, 38);
  QUOR_PLAIN(39, GetTagDataCount, Int32 (*)(const BaseObject* op, Int32 type));
  QUOR_UNUSED(40, 155);
  // Host-owned and read-only; null when the object has no such tag.
  QUOR_PLAIN(156, GetTagDataR, const void* (*)(const BaseObject* op, Int32 type, Int32 nr));
#else
  QUOR_TABLE(C4D_Object, abi::MembersAt<>);
  QUOR_UNUSED(0, 15);
  QUOR_PLAIN(16, GetMl, MatrixT<float> (*)(const BaseObject* op));  // a copy of the matrix
  QUOR_UNUSED(17, 31);
  QUOR_PLAIN(32, GetTagDataCount, Int32 (*)(const BaseObject* op, Int32 type));
  QUOR_UNUSED(33, 165);
  // Host-owned and read-only; null when the object has no such tag.
  QUOR_PLAIN(166, GetTagDataR, const void* (*)(const BaseObject* op, Int32 type, Int32 nr));
#endif
};

// BaseDocument: root slot 19; docs/host-abi.md section 4.9.
struct C4D_Document {
#if QUOR_GEN12
  QUOR_TABLE(C4D_Document, abi::MembersAt<82>);
  QUOR_UNUSED(0, 0);
  // Caller-owned; release with the list-element Free; null on failure.
  QUOR_PLAIN(1, Alloc, BaseDocument* (*)());
  QUOR_UNUSED(2, 4);
  // Host-owned; null when the document has no objects.
  QUOR_PLAIN(5, GetFirstObject, BaseObject* (*)(BaseDocument* doc));
  QUOR_UNUSED(6, 22);
  QUOR_PLAIN(23, AnimateObject,
             void (*)(BaseDocument* doc, BaseList2D* op, const BaseTime& time, Int32 flags));
  QUOR_UNUSED(24, 81);
  QUOR_MEMBER(82, ExecutePasses,
              Bool (BaseDocument::*)(BaseThread* bt, Bool animation, Bool expressions, Bool caches,
                                     Int32 flags));
#else
  QUOR_TABLE(C4D_Document, abi::MembersAt<100>);
  QUOR_UNUSED(0, 2);
  // Caller-owned; release with the list-element Free; null on failure.
  QUOR_PLAIN(3, Alloc, BaseDocument* (*)());
  QUOR_UNUSED(4, 7);
  // Host-owned; null when the document has no objects.
  QUOR_PLAIN(8, GetFirstObject, BaseObject* (*)(BaseDocument* doc));
  QUOR_UNUSED(9, 30);
  QUOR_PLAIN(31, AnimateObject,
             void (*)(BaseDocument* doc, BaseList2D* op, const BaseTime& time, Int32 flags));
  QUOR_UNUSED(32, 99);
  QUOR_MEMBER(100, ExecutePasses,
              Bool (BaseDocument::*)(BaseThread* bt, Bool animation, Bool expressions,
                                     Bool caches));
#endif
};

// GeData: root slot 33 (generation 12) or 38 (11.5); docs/host-abi.md section 4.10. The same
// positions in both generations, all plain.
struct C4D_GeData {
  QUOR_TABLE(C4D_GeData, abi::MembersAt<>);
  QUOR_PLAIN(0, Free, void (*)(GeData* d));  // releases the contents, not the storage
  QUOR_UNUSED(1, 10);
  QUOR_PLAIN(11, SetTime, void (*)(GeData* d, const BaseTime* t));
  QUOR_UNUSED(12, 13);
  QUOR_PLAIN(14, GetLong, Int32 (*)(const GeData* d));
  QUOR_UNUSED(15, 19);
  QUOR_PLAIN(20, GetTime, const BaseTime* (*)(const GeData* d));  // points into the value
};

// C4DAtom, GeListNode and AtomArray: root slot 34 (generation 12) or 39 (11.5); docs/host-abi.md
// section 4.11. The generations differ from the array release on.
struct C4D_Atom {
#if QUOR_GEN12
  QUOR_TABLE(C4D_Atom, abi::MembersAt<1, 2, 7, 8, 10, 13, 15, 37>);
#else
  QUOR_TABLE(C4D_Atom, abi::MembersAt<1, 2, 7, 8, 10, 13, 15, 38>);
#endif
  QUOR_UNUSED(0, 0);
  QUOR_MEMBER(1, CopyTo, Bool (C4DAtom::*)(C4DAtom* dest, Int32 flags, AliasTrans* trn) const);
  QUOR_MEMBER(2, GetType, Int32 (C4DAtom::*)() const);
  QUOR_UNUSED(3, 6);
  QUOR_MEMBER(7, GetParameter, Bool (C4DAtom::*)(const DescID& id, GeData& t_data, Int32 flags));
  QUOR_MEMBER(8, SetParameter,
              Bool (C4DAtom::*)(const DescID& id, const GeData& t_data, Int32 flags));
  QUOR_UNUSED(9, 9);
  QUOR_MEMBER(10, GetNext, BaseObject* (BaseObject::*)());  // host-owned; null at the end
  QUOR_UNUSED(11, 12);
  QUOR_MEMBER(13, GetDown, BaseObject* (BaseObject::*)());  // host-owned; null when childless
  QUOR_UNUSED(14, 14);
  QUOR_MEMBER(15, InsertBefore, void (GeListNode::*)(GeListNode* next));
#if QUOR_GEN12
  QUOR_UNUSED(16, 34);
  // Releases *array (when not null; not its elements) and sets *array to null.
  QUOR_PLAIN(35, ArrayFree, void (*)(AtomArray** array));
  QUOR_UNUSED(36, 36);
  // Host-owned; null outside the array.
  QUOR_MEMBER(37, GetIndex, C4DAtom* (AtomArray::*)(Int32 index) const);
#else
  QUOR_UNUSED(16, 35);
  // Releases *array (when not null; not its elements) and sets *array to null.
  QUOR_PLAIN(36, ArrayFree, void (*)(AtomArray** array));
  QUOR_UNUSED(37, 37);
  // Host-owned; null outside the array.
  QUOR_MEMBER(38, GetIndex, C4DAtom* (AtomArray::*)(Int32 index) const);
#endif
};

// The root table: docs/host-abi.md section 3. Host-owned, as is every sub-table it points to.
struct C4DOS {
  QUOR_TABLE(C4DOS, abi::MembersAt<>);
  QUOR_PLAIN(0, version, abi::ApiVersionSlot);
  QUOR_PLAIN(1, General, C4D_General*);
  QUOR_UNUSED(2, 3);
  QUOR_PLAIN(4, Bc, C4D_Container*);
  QUOR_PLAIN(5, St, C4D_String*);
  QUOR_UNUSED(6, 8);
  QUOR_PLAIN(9, Fn, C4D_FileName*);
  QUOR_PLAIN(10, Fl, C4D_File*);
  QUOR_UNUSED(11, 14);
  QUOR_PLAIN(15, Lr, C4D_Resource*);
  QUOR_PLAIN(16, Bl, C4D_BaseList*);
  QUOR_UNUSED(17, 17);
  QUOR_PLAIN(18, Bo, C4D_Object*);
  QUOR_PLAIN(19, Bd, C4D_Document*);
#if QUOR_GEN12
  QUOR_UNUSED(20, 32);
  QUOR_PLAIN(33, Gd, C4D_GeData*);
  QUOR_PLAIN(34, At, C4D_Atom*);
#else
  QUOR_UNUSED(20, 37);
  QUOR_PLAIN(38, Gd, C4D_GeData*);
  QUOR_PLAIN(39, At, C4D_Atom*);
#endif
};

// The host's root table; null at load, set by the first system start-up, never cleared.
extern C4DOS* t_C4DOS;

// Binds the root table and returns the host's API version from its first slot. The table is
// not tested: the host passes it with every system start-up.
Int32 InitOS(void* table);
