// A plug-in's view of the host tables, written from docs/host-abi.md alone: root slots, member
// positions, how plain and member entries are invoked, and one named call per host entry the
// tests use (each with its positions in both generations). Shared by the self-check tests and the
// test plug-in; it must never be derived from the host's sources.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace quortest {

enum class Table {
  General,
  Container,
  String,
  Filename,
  File,
  Resource,
  ListElement,
  Object,
  Document,
  Data,
  Atom
};

inline int RootSlot(Table t, bool r12) {
  switch (t) {
    case Table::General:
      return 1;
    case Table::Container:
      return 4;
    case Table::String:
      return 5;
    case Table::Filename:
      return 9;
    case Table::File:
      return 10;
    case Table::Resource:
      return 15;
    case Table::ListElement:
      return 16;
    case Table::Object:
      return 18;
    case Table::Document:
      return 19;
    case Table::Data:
      return r12 ? 33 : 38;
    case Table::Atom:
      return r12 ? 34 : 39;
  }
  return 0;
}

// Positions marked "m" in host-abi.md; every other position is one plain 8-byte word.
inline bool IsMember(Table t, int pos, bool r12) {
  auto in = [pos](std::initializer_list<int> list) {
    for (int p : list)
      if (p == pos) return true;
    return false;
  };
  switch (t) {
    case Table::Container:
      return r12 && in({5, 7, 12});
    case Table::String:
      return r12 && in({15, 19});
    case Table::File:
      return r12 && in({4, 8, 12, 14});
    case Table::Object:
      return r12 && in({9});
    case Table::Document:
      return in({r12 ? 82 : 100});
    case Table::Atom:
      return in({1, 2, 7, 8, 10, 13, 15, r12 ? 37 : 38});
    default:
      return false;
  }
}

inline size_t ByteOffset(Table t, int pos, bool r12) {
  size_t offset = 0;
  for (int k = 0; k < pos; ++k) offset += IsMember(t, k, r12) ? 16 : 8;
  return offset;
}

struct Member {
  uint64_t code;
  int64_t adjustment;
};

class Client {
 public:
  Client(void* root, bool r12) : root_(static_cast<char*>(root)), r12_(r12) {}
  bool r12() const { return r12_; }
  void* root() const { return root_; }

  int32_t Version() const {
    int32_t v;
    std::memcpy(&v, root_, sizeof v);
    return v;
  }
  char* Sub(Table t) const { return reinterpret_cast<char**>(root_)[RootSlot(t, r12_)]; }
  uint64_t Word(Table t, int pos, int word = 0) const {
    uint64_t w;
    std::memcpy(&w, Sub(t) + ByteOffset(t, pos, r12_) + 8 * word, sizeof w);
    return w;
  }
  Member MemberAt(Table t, int pos) const {
    return {Word(t, pos, 0), static_cast<int64_t>(Word(t, pos, 1))};
  }

  template <class R, class... A>
  R Plain(Table t, int pos, A... args) const {
    return reinterpret_cast<R (*)(A...)>(Word(t, pos))(args...);
  }

  // As the Itanium ABI calls a pointer to member function, virtual or not.
  // The receiver's pointer type is a template parameter so that raw storage handed to an
  // initialising entry is not taken for a read of uninitialised memory.
  template <class R, class T, class... A>
  R Call(Table t, int pos, T* receiver, A... args) const {
    Member m = MemberAt(t, pos);
    char* self = const_cast<char*>(reinterpret_cast<const char*>(receiver)) + m.adjustment;
    void* fn = reinterpret_cast<void*>(m.code);
    if (m.code & 1) fn = *reinterpret_cast<void**>(*reinterpret_cast<char**>(self) + (m.code - 1));
    return reinterpret_cast<R (*)(void*, A...)>(fn)(self, args...);
  }

  // An entry that is plain in one generation and a member in the other.
  template <class R, class T, class... A>
  R Op(Table t, int pos12, int pos115, T* object, A... args) const {
    int pos = r12_ ? pos12 : pos115;
    if (IsMember(t, pos, r12_)) return Call<R>(t, pos, object, args...);
    return Plain<R>(t, pos, object, args...);
  }

  // One named call per host entry the tests use, in the order of docs/host-abi.md, section 4 (the
  // description library: section 6). Arguments after the object as the entry takes them.

  // --- general ---
  void* AllocateCleared(int64_t size, int32_t line, const char* file) const {
    return Plain<void*>(Table::General, r12_ ? 63 : 82, size, line, file);
  }
  void* Allocate(int64_t size, int32_t line, const char* file) const {
    return Plain<void*>(Table::General, r12_ ? 106 : 126, size, line, file);
  }
  void ReleaseMemory(void* block) const { Plain<void>(Table::General, r12_ ? 0 : 1, block); }
  void StatusSetBar(int32_t percent) const { Plain<void>(Table::General, r12_ ? 27 : 31, percent); }
  int32_t Register(int32_t api, int32_t type, int32_t id, const void* name, void* record,
                   int32_t size) const {
    return Plain<int32_t>(Table::General, r12_ ? 45 : 59, api, type, id, name, record, size);
  }
  void DebugBreak(int32_t line, const char* file) const {
    Plain<void>(Table::General, r12_ ? 76 : 96, line, file);
  }
  void* RegistryFind(int32_t id, int32_t type) const {
    return Plain<void*>(Table::General, r12_ ? 58 : 75, id, type);
  }
  int32_t RegistryGetData(void* entry, int32_t* a, int32_t* b, void** data) const {
    return Plain<int32_t>(Table::General, r12_ ? 62 : 81, entry, a, b, data);
  }
  int32_t SendModelingCommand(int32_t command, void* record) const {
    return Plain<int32_t>(Table::General, r12_ ? 80 : 100, command, record);
  }

  // --- containers (16-byte storage) ---
  void ContainerInit(void* bc) const {
    if (r12_)
      Call<void>(Table::Container, 5, bc, int32_t{-1}, static_cast<void*>(nullptr));
    else
      Plain<void>(Table::Container, 37, bc, int32_t{-1});
  }
  void ContainerRelease(void* bc) const { Op<void>(Table::Container, 7, 4, bc); }
  void ContainerSetBool(void* bc, int32_t id, int32_t value) const {
    Op<void>(Table::Container, 12, 9, bc, id, value);
  }

  // --- strings (16-byte storage) ---
  const void* EmptyString() const { return reinterpret_cast<const void*>(Word(Table::String, 0)); }
  void StringInit(void* s) const { Op<void>(Table::String, 2, 24, s); }
  void StringSet(void* s, const char* text, int32_t length = -1) const {
    Op<void>(Table::String, 4, 25, s, text, length, int32_t{0});
  }
  void StringRelease(void* s) const { Op<void>(Table::String, 6, 27, s); }
  int32_t StringLength(const void* s) const { return Op<int32_t>(Table::String, 15, 6, s); }
  // The whole of `other` at code point `pos`.
  void StringInsert(void* s, int32_t pos, const void* other) const {
    if (r12_)
      StringInsertRange(s, pos, other, -1, -1);
    else
      Plain<void>(Table::String, 12, s, pos, other);
  }
  // Generation 12 only: the code points [start, end) of `other`.
  void StringInsertRange(void* s, int32_t pos, const void* other, int32_t start,
                         int32_t end) const {
    Call<void>(Table::String, 19, s, pos, other, start, end);
  }
  // Generation 11.5 only.
  void StringCopyTo(const void* from, void* to) const { Plain<void>(Table::String, 28, from, to); }
  void FreeString(void* s) const { Plain<void>(Table::String, 4, s); }

  // --- file names (32 bytes in R12 with the embedded String, 16 in R11_5) ---
  // A whole Filename as the plug-in makes and ends one: in R12 the embedded String is initialised
  // before the file-name entry and released after it.
  void FilenameInit(void* f) const {
    if (r12_) StringInit(f);
    FilenameEntryInit(f);
  }
  void FilenameRelease(void* f) const {
    FilenameEntryRelease(f);
    if (r12_) StringRelease(f);
  }
  // The file-name table's init and release alone.
  void FilenameEntryInit(void* f) const { Plain<void>(Table::Filename, 17, f); }
  void FilenameEntryRelease(void* f) const { Plain<void>(Table::Filename, 18, f); }
  void FilenameSet(void* f, const void* s) const { Plain<void>(Table::Filename, 7, f, s); }
  void FilenameClearSuffix(void* f) const { Plain<void>(Table::Filename, 10, f); }
  void FilenameCopy(const void* from, void* to) const {
    Plain<void>(Table::Filename, 19, from, to);
  }
  // Generation 12: the String is constructed in `result` (16 bytes), which comes back.
  void* FilenameGetString12(void* result, const void* f) const {
    return Plain<void*>(Table::Filename, 6, result, f);
  }
  // Generation 11.5: a new host-owned String (FreeString), or null.
  void* FilenameGetString115(const void* f) const { return Plain<void*>(Table::Filename, 6, f); }
  // Generation 12: the Filename is constructed in `result` (32 bytes), which comes back.
  void* FilenameGetDirectory12(void* result, const void* f) const {
    return Plain<void*>(Table::Filename, 8, result, f);
  }
  // Generation 11.5: a new host-owned Filename (FreeFilename), or null.
  void* FilenameGetDirectory115(const void* f) const { return Plain<void*>(Table::Filename, 8, f); }
  void FreeFilename(void* f) const { Plain<void>(Table::Filename, 3, f); }

  // --- files ---
  void* FileAlloc() const { return Plain<void*>(Table::File, 0); }
  void FileFree(void* f) const { Plain<void>(Table::File, 1, f); }
  int32_t FileOpen(void* file, const void* name) const {
    return Op<int32_t>(Table::File, 4, 2, file, name, int32_t{2}, int32_t{0}, int32_t{2},
                       int32_t{0x43344443}, int32_t{0x43344431});
  }
  int32_t FileWrite(void* file, const void* data, int64_t count) const {
    return Op<int32_t>(Table::File, 8, 6, file, data, count);
  }
  int32_t FileWriteChar(void* file, char c) const {
    return Op<int32_t>(Table::File, 14, 12, file, static_cast<int32_t>(c));
  }
  int32_t FileError(void* file) const { return Op<int32_t>(Table::File, 12, 10, file); }

  // --- resources ---
  void* ResourceLoad(const void* directory) const {
    return Plain<void*>(Table::Resource, 0, directory);
  }
  void ResourceRelease(void* res) const { Plain<void>(Table::Resource, 1, res); }
  void* ResourceGlobal() const { return Plain<void*>(Table::Resource, r12_ ? 2 : 3); }
  const void* ResourceLoadString(void* res, int32_t id) const {
    return Plain<const void*>(Table::Resource, r12_ ? 3 : 4, res, id);
  }
  int32_t ResourceReload(void* res, const void* directory) const {
    return Plain<int32_t>(Table::Resource, r12_ ? 6 : 7, res, directory);
  }

  // --- list elements ---
  void ListElementRelease(void* node) const {
    Plain<void>(Table::ListElement, r12_ ? 4 : 18, node);
  }

  // --- objects ---
  // Generation 12: the object's own LMatrix (12 doubles).
  const double* ObjectGetMl12(const void* o) const {
    return Call<const double*>(Table::Object, 9, o);
  }
  // Generation 11.5: the Matrix by value, through the hidden result pointer.
  struct Matrix115 {
    float f[12];
  };
  Matrix115 ObjectGetMl115(const void* o) const { return Plain<Matrix115>(Table::Object, 16, o); }
  int32_t ObjectGetTagDataCount(const void* o, int32_t tag) const {
    return Plain<int32_t>(Table::Object, r12_ ? 39 : 32, o, tag);
  }
  const void* ObjectGetTagDataR(const void* o, int32_t tag, int32_t number = 0) const {
    return Plain<const void*>(Table::Object, r12_ ? 156 : 166, o, tag, number);
  }

  // --- documents ---
  void* DocumentAlloc() const { return Plain<void*>(Table::Document, r12_ ? 1 : 3); }
  void* DocumentGetFirstObject(const void* doc) const {
    return Plain<void*>(Table::Document, r12_ ? 5 : 8, doc);
  }
  // Generation 11.5 takes no build flags.
  int32_t ExecutePasses(void* doc, void* thread, int32_t animation, int32_t expressions,
                        int32_t caches, int32_t build_flags) const {
    if (r12_)
      return Call<int32_t>(Table::Document, 82, doc, thread, animation, expressions, caches,
                           build_flags);
    return Call<int32_t>(Table::Document, 100, doc, thread, animation, expressions, caches);
  }

  // --- data (GeData, 24-byte storage) ---
  void DataRelease(void* d) const { Plain<void>(Table::Data, 0, d); }
  void DataSetTime(void* d, const void* time) const { Plain<void>(Table::Data, 11, d, time); }
  int32_t DataGetLong(const void* d) const { return Plain<int32_t>(Table::Data, 14, d); }
  const void* DataGetTime(const void* d) const { return Plain<const void*>(Table::Data, 20, d); }

  // --- atoms ---
  int32_t AtomCopyTo(const void* from, void* to, int32_t flags, void* trans) const {
    return Call<int32_t>(Table::Atom, 1, from, to, flags, trans);
  }
  int32_t AtomGetType(const void* atom) const { return Call<int32_t>(Table::Atom, 2, atom); }
  int32_t AtomGetParameter(const void* atom, const void* id, void* value, int32_t flags) const {
    return Call<int32_t>(Table::Atom, 7, atom, id, value, flags);
  }
  int32_t AtomSetParameter(void* atom, const void* id, const void* value, int32_t flags) const {
    return Call<int32_t>(Table::Atom, 8, atom, id, value, flags);
  }
  void* ObjectGetNext(const void* o) const { return Call<void*>(Table::Atom, 10, o); }
  void* ObjectGetDown(const void* o) const { return Call<void*>(Table::Atom, 13, o); }
  void NodeInsertBefore(void* node, void* next) const { Call<void>(Table::Atom, 15, node, next); }
  void AtomArrayFree(void** array) const { Plain<void>(Table::Atom, r12_ ? 35 : 36, array); }
  void* AtomArrayGetIndex(const void* array, int32_t index) const {
    return Call<void*>(Table::Atom, r12_ ? 37 : 38, array, index);
  }

  // --- the description library (registry id 1000467, type 17) ---
  // Its record, or null when the registry has none.
  const unsigned char* DescriptionLibrary() const {
    void* entry = RegistryFind(1000467, 17);
    if (!entry) return nullptr;
    int32_t a = 0, b = 0;
    void* data = nullptr;
    if (!RegistryGetData(entry, &a, &b, &data)) return nullptr;
    return static_cast<const unsigned char*>(data);
  }
  int32_t DescriptionRegister(int32_t id, const void* name, void* res) const {
    return LibraryCall<int32_t>(0, id, name, res);
  }
  void DescIdInit(void* id) const { LibraryCall<void>(21, id); }
  void DescIdRelease(void* id) const { LibraryCall<void>(22, id); }
  void DescIdSetLevel(void* id, const void* level) const { LibraryCall<void>(23, id, level); }

 private:
  // Entry k of the description library's record: a plain pointer at byte offset 8 + 8k.
  template <class R, class... A>
  R LibraryCall(int entry, A... args) const {
    void* fn;
    std::memcpy(&fn, DescriptionLibrary() + 8 + 8 * entry, sizeof fn);
    return reinterpret_cast<R (*)(A...)>(fn)(args...);
  }

  char* root_;
  bool r12_;
};

}  // namespace quortest
