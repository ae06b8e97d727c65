// A minimal plug-in for driving the host's loader: it answers c4d_main, registers a scene
// saver whose callbacks are real C++ virtual member pointers, and its Save writes one file
// through the host's file table. Built once per generation (TEST_PLUGIN_R12 1 or 0).
#include <cstdint>
#include <cstring>
#include <new>

#include "host_client.h"

namespace {

// Acts as the plug-in side of the loader tests: c4d_main keeps the root table the host passes at
// action 1 and reaches every host service through a Client built on it. Action 2 fills a 1152-byte
// registration record with an allocator, a destructor member, the node callbacks, a suffix pointer
// and Save, then overwrites it once Register returns. Objects made through the allocator update
// g_state, and test_plugin_state exports that state so the host test can read the counts and the
// last Save arguments. kR12 selects the version floor, registration type and callback list.
constexpr bool kR12 = TEST_PLUGIN_R12;
// Set on action 1 and used by every later host call; null until then.
void* g_root = nullptr;

quortest::Client Host() { return quortest::Client(g_root, kR12); }

struct State {
  int32_t saves = 0;
  int32_t last_filter = 0;
  void* last_node = nullptr;
  void* last_doc = nullptr;
  int32_t live_objects = 0;
  int32_t destroyed = 0;
};
// The host test reads this through test_plugin_state, so its fields must keep the order
// PluginState expects.
State g_state;

class BaseData {
 public:
  virtual ~BaseData() = default;
  // Registered as the destructor member so the host can delete an object through its virtual
  // destructor.
  void Destructor() { delete this; }
};

// Node callbacks in slot order, defaults as a node plug-in's base class has them.
class NodeData : public BaseData {
 public:
  virtual int32_t Init(void*) { return 1; }
  virtual void Free(void*) {}
  virtual int32_t Read(void*, void*, int32_t) { return 1; }
  virtual int32_t Write(void*, void*) { return 1; }
  virtual int32_t Message(void*, int32_t, void*) { return 1; }
  virtual int32_t CopyTo(void*, void*, void*, int32_t, void*) { return 1; }
  virtual void GetBubbleHelp(void*, void*) {}
  virtual void* GetDocument(void*) { return nullptr; }
#if !TEST_PLUGIN_R12
  virtual int32_t GetBranchInfoEx(void*, void*, int32_t) { return 0; }
#endif
  virtual int32_t GetBranchInfo(void*, void*, int32_t, uint32_t) { return 0; }
  virtual int32_t IsInstanceOf(const void*, int32_t) const { return 0; }
  virtual int32_t GetDDescription(void*, void*, int32_t*) { return 0; }
  virtual int32_t GetDParameter(void*, const void*, void*, int32_t*) { return 1; }
  virtual int32_t GetDEnabling(void*, const void*, const void*, int32_t, const void*) { return 1; }
  virtual int32_t SetDParameter(void*, const void*, const void*, int32_t*) { return 1; }
  virtual int32_t TranslateDescID(void*, const void*, void*, void**) { return 0; }
  virtual int32_t IsDocumentRelated(const void*, int32_t*) const { return 0; }
};

class SceneSaverData : public NodeData {
 public:
  // Save is the only pure virtual, so only a subclass such as TestSaver can be allocated.
  virtual int32_t Save(void* node, const void* name, void* doc, int32_t filter) = 0;
};

class TestSaver : public SceneSaverData {
 public:
  // Construction and destruction keep live_objects balanced, which the host test reads to see the
  // node freed.
  TestSaver() { ++g_state.live_objects; }
  ~TestSaver() override {
    --g_state.live_objects;
    ++g_state.destroyed;
  }
  int32_t Init(void*) override { return 7; }  // tells an override from a default
  int32_t Save(void* node, const void* name, void* doc, int32_t filter) override {
    ++g_state.saves;
    g_state.last_filter = filter;
    g_state.last_node = node;
    g_state.last_doc = doc;
    quortest::Client h = Host();
    void* file = h.FileAlloc();
    // A failed allocation returns -7 without touching the file table.
    if (!file) return -7;
    // A failed open reports the file's error code instead of writing.
    int32_t error = h.FileOpen(file, name) ? 0 : h.FileError(file);
    if (error == 0) {
      static const char kText[] = "saved by the test plug-in";
      // Writes the text without its terminating zero, then a newline, and takes the error after
      // both writes.
      h.FileWrite(file, kText, sizeof kText - 1);
      h.FileWriteChar(file, '\n');
      error = h.FileError(file);
    }
    h.FileFree(file);
    return error;
  }
};

// nothrow new yields null instead of throwing, so an allocation failure reaches the host as a null
// object.
void* Alloc() { return new (std::nothrow) TestSaver; }

template <class M>
void PutMember(unsigned char* record, int cell, M member) {
  // An Itanium pointer to member on a 64-bit target is two 8-byte words, function and this
  // adjustment, so each fills one 16-byte cell.
  static_assert(sizeof member == 16);
  std::memcpy(record + 16 * cell, &member, sizeof member);
}

int32_t Register() {
  quortest::Client h = Host();
  alignas(8) unsigned char name[16] = {}, suffix[16] = {};
  h.StringInit(suffix);
  h.StringSet(suffix, "tst");
  h.StringInit(name);
  h.StringSet(name, "Test Saver");
  alignas(16) unsigned char record[1152] = {};
  void* (*alloc)() = &Alloc;
  // Cell 4 holds a plain function pointer, not a member pair.
  std::memcpy(record + 16 * 4, &alloc, sizeof alloc);
  PutMember(record, 5, &BaseData::Destructor);
  // Callbacks fill cells from 6 in the host's slot order, which differs from the declaration order
  // here; R12 ends at cell 21 and R11_5 at cell 22, with GetBranchInfoEx added.
  int cell = 6;
  PutMember(record, cell++, &NodeData::Init);
  PutMember(record, cell++, &NodeData::Free);
  PutMember(record, cell++, &NodeData::Read);
  PutMember(record, cell++, &NodeData::Write);
  PutMember(record, cell++, &NodeData::CopyTo);
  PutMember(record, cell++, &NodeData::Message);
  PutMember(record, cell++, &NodeData::GetDocument);
  PutMember(record, cell++, &NodeData::GetBubbleHelp);
  PutMember(record, cell++, &NodeData::GetDDescription);
  PutMember(record, cell++, &NodeData::GetDParameter);
  PutMember(record, cell++, &NodeData::SetDParameter);
  PutMember(record, cell++, &NodeData::GetDEnabling);
#if !TEST_PLUGIN_R12
  PutMember(record, cell++, &NodeData::GetBranchInfoEx);
#endif
  PutMember(record, cell++, &NodeData::IsInstanceOf);
  PutMember(record, cell++, &NodeData::GetBranchInfo);
  PutMember(record, cell++, &NodeData::TranslateDescID);
  PutMember(record, cell++, &NodeData::IsDocumentRelated);
  const void* suffix_ptr = suffix;
  // Cell 32 carries a pointer to the suffix String, not its contents.
  std::memcpy(record + 16 * 32, &suffix_ptr, sizeof suffix_ptr);
  PutMember(record, 33, &SceneSaverData::Save);
  // The name and suffix Strings live in this stack frame, so the host has only this call to copy
  // them.
  int32_t ok = h.Register(kR12 ? 12000 : 11500, kR12 ? 16 : 25, 1000001, name, record, 1152);
  // The host must have copied everything it needs: spoil the record and the strings.
  std::memset(record, 0xAB, sizeof record);
  h.StringRelease(name);
  h.StringRelease(suffix);
  return ok;
}

}  // namespace

// C linkage and default visibility let dlsym find this by name.
extern "C" __attribute__((visibility("default"))) const State* test_plugin_state() {
  return &g_state;
}

extern "C" __attribute__((visibility("default"))) int32_t c4d_main(int32_t action, void* p1,
                                                                   void* p2, void* p3) {
  (void)p2;
  switch (action) {
    case 1: {
      g_root = p1;
      int32_t version = Host().Version();
      // Refuses with -3 when the host's version is below the generation floor or the third
      // argument is null.
      if (version < (kR12 ? 12000 : 11500) || p3 == nullptr) return -3;
      return 1;
    }
    case 2:
      return Register() ? 1 : 0;
    case 3:
      return 1;
    case 4:
      return kR12 ? 5 : 3;
    case 6:
      // Answers 1 only when the value passed in p1 is 1.
      return reinterpret_cast<intptr_t>(p1) == 1 ? 1 : -1;
    default:
      // Any other action answers -1.
      return -1;
  }
}
