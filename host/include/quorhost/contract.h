// The numbers of the contract between a plug-in and the host, grouped by the sections of
// docs/host-abi.md: the one place on the host's side where each of them is written.
//
// The plug-in's binding layer keeps its own (_api/c4d_generation.h) and the host's self-check its
// own (tests/host/host_client.h), each written from docs/host-abi.md alone: a number copied wrongly
// into one of the three then fails a test instead of being shared. Neither includes this header.
//
// What the platform's C++ ABI decides beyond the width of a pointer (the width of a member entry
// and of a record cell, how member pointers are called) is the ABI seam's (host/src/abi.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorhost {

// --- 2. Generations --------------------------------------------------------------------------

enum class Generation { R12, R11_5 };

namespace contract {

// A number that differs between the generations.
template <class T>
struct PerGeneration {
  T r12, r11_5;
  constexpr T In(Generation gen) const { return gen == Generation::R12 ? r12 : r11_5; }
};

// The API version the plug-in passes to GeRegisterPlugin, and the host's version in root slot 0
// unless a session is told another.
inline constexpr PerGeneration<int32_t> kApiVersion{12000, 11500};

// c4d_main(action, p1, p2, p3).
namespace action {
inline constexpr int32_t kStartUp = 1;  // p1 the root table, p3 the plug-in's Filename
inline constexpr int32_t kStart = 2;    // registration
inline constexpr int32_t kEnd = 3;
inline constexpr int32_t kQueryGeneration = 4;  // answered with kGenerationAnswer; needs no host
inline constexpr int32_t kMessage = 6;          // p1 the message id, p2 its data
}  // namespace action
inline constexpr PerGeneration<int32_t> kGenerationAnswer{5, 3};

// --- 3. The root table -----------------------------------------------------------------------

namespace root {
inline constexpr int kSlots = 48;
inline constexpr int kVersionSlot = 0;  // an i32 in the slot's first four bytes
}  // namespace root

// A sub-table: its name in messages (the words of docs/host-abi.md) and its root slot.
struct SubTable {
  const char* name;
  PerGeneration<int> slot;
};

// --- 4. Sub-tables and entry kinds -----------------------------------------------------------

// Where an entry sits in one generation's sub-table: its position (entries counted from 0, each
// once whatever its width) and whether it is a member entry there; every other position is one
// plain word. Position -1: the generation has no such entry.
struct Place {
  int position = -1;
  bool member = false;
  constexpr Place() = default;
  constexpr Place(int plain_position) : position(plain_position) {}
  constexpr Place(int member_position, bool is_member)
      : position(member_position), member(is_member) {}
  constexpr bool absent() const { return position < 0; }
};
// A member entry at `position` ("m" in docs/host-abi.md).
constexpr Place Member(int position) { return Place(position, true); }
// "—": the generation has no such entry.
inline constexpr Place kNone{};

// One operation of a sub-table, in both generations: {generation 12, generation 11.5}.
using Entry = PerGeneration<Place>;

// 4.1
namespace general {
inline constexpr SubTable kTable{"general", {1, 1}};
inline constexpr Entry kReleaseMemory{0, 1};
inline constexpr Entry kAllocateCleared{63, 82};
inline constexpr Entry kAllocate{106, 126};
inline constexpr Entry kStatusSetBar{27, 31};
inline constexpr Entry kGeRegisterPlugin{45, 59};
inline constexpr Entry kGeDebugBreak{76, 96};
inline constexpr Entry kGeRegistryFind{58, 75};
inline constexpr Entry kRegistryGetData{62, 81};
inline constexpr Entry kSendModelingCommand{80, 100};
}  // namespace general

// 4.2
namespace container {
inline constexpr SubTable kTable{"container", {4, 4}};
inline constexpr Entry kInit{Member(5), 37};
inline constexpr Entry kRelease{Member(7), 4};  // "flush all / release"
inline constexpr Entry kSetBool{Member(12), 9};
}  // namespace container

// 4.3
namespace string {
inline constexpr SubTable kTable{"string", {5, 5}};
inline constexpr Entry kEmptyString{0, 0};  // a data word: the host's empty String
inline constexpr Entry kInit{2, 24};
inline constexpr Entry kSetText{4, 25};
inline constexpr Entry kRelease{6, 27};
inline constexpr Entry kGetLength{Member(15), 6};
inline constexpr Entry kInsert{Member(19), 12};
inline constexpr Entry kCopyTo{kNone, 28};
inline constexpr Entry kFreeString{kNone, 4};
}  // namespace string

// 4.4
namespace file_name {
inline constexpr SubTable kTable{"file-name", {9, 9}};
inline constexpr Entry kFreeFilename{kNone, 3};
inline constexpr Entry kGetString{6, 6};
inline constexpr Entry kSetString{7, 7};
inline constexpr Entry kGetDirectory{8, 8};
inline constexpr Entry kClearSuffix{10, 10};
inline constexpr Entry kInit{17, 17};
inline constexpr Entry kRelease{18, 18};
inline constexpr Entry kCopy{19, 19};
}  // namespace file_name

// 4.5
namespace file {
inline constexpr SubTable kTable{"file", {10, 10}};
inline constexpr Entry kAlloc{0, 0};
inline constexpr Entry kFree{1, 1};
inline constexpr Entry kOpen{Member(4), 2};
inline constexpr Entry kWriteBytes{Member(8), 6};
inline constexpr Entry kGetError{Member(12), 10};
inline constexpr Entry kWriteChar{Member(14), 12};
// The one open mode served (section 9): create or truncate for writing.
inline constexpr int32_t kModeWrite = 2;
}  // namespace file

// 4.6
namespace resource {
inline constexpr SubTable kTable{"resource", {15, 15}};
inline constexpr Entry kLoad{0, 0};
inline constexpr Entry kRelease{1, 1};
inline constexpr Entry kGlobal{2, 3};
inline constexpr Entry kLoadString{3, 4};
inline constexpr Entry kReload{6, 7};
// The string file below a plug-in's folder (section 10).
inline constexpr const char* kStringFile = "res/strings_us/c4d_strings.str";
}  // namespace resource

// 4.7
namespace list_element {
inline constexpr SubTable kTable{"list-element", {16, 16}};
inline constexpr Entry kRelease{4, 18};
}  // namespace list_element

// 4.8
namespace object {
inline constexpr SubTable kTable{"object", {18, 18}};
inline constexpr Entry kGetMl{Member(9), 16};
inline constexpr Entry kGetTagDataCount{39, 32};
inline constexpr Entry kGetTagDataR{156, 166};
}  // namespace object

// 4.9
namespace document {
inline constexpr SubTable kTable{"document", {19, 19}};
inline constexpr Entry kAlloc{1, 3};
inline constexpr Entry kGetFirstObject{5, 8};
inline constexpr Entry kAnimateObject{23, 31};
inline constexpr Entry kExecutePasses{Member(82), Member(100)};
}  // namespace document

// 4.10
namespace data {
inline constexpr SubTable kTable{"data", {33, 38}};
inline constexpr Entry kRelease{0, 0};
inline constexpr Entry kSetTime{11, 11};
inline constexpr Entry kGetLong{14, 14};
inline constexpr Entry kGetTime{20, 20};
}  // namespace data

// 4.11
namespace atom {
inline constexpr SubTable kTable{"atom", {34, 39}};
inline constexpr Entry kCopyTo{Member(1), Member(1)};
inline constexpr Entry kGetType{Member(2), Member(2)};
inline constexpr Entry kGetParameter{Member(7), Member(7)};
inline constexpr Entry kSetParameter{Member(8), Member(8)};
inline constexpr Entry kGetNext{Member(10), Member(10)};
inline constexpr Entry kGetDown{Member(13), Member(13)};
inline constexpr Entry kInsertBefore{Member(15), Member(15)};
inline constexpr Entry kArrayFree{35, 36};
inline constexpr Entry kArrayGetIndex{Member(37), Member(38)};
}  // namespace atom

// --- 5. Value classes ------------------------------------------------------------------------

// Sizes of the storage the plug-in provides, and the layouts both sides know.
namespace value {
inline constexpr size_t kStringBytes = 16;
// Generation 12: an embedded String at offset 0, then the host's part.
inline constexpr PerGeneration<size_t> kFilenameBytes{32, 16};
inline constexpr size_t kContainerBytes = 16;
inline constexpr size_t kDescIdBytes = 32;
// GeData: an i32 type at 0, the value at kGeDataValueOffset.
inline constexpr size_t kGeDataBytes = 24;
inline constexpr size_t kGeDataValueOffset = 8;
inline constexpr int32_t kDataEmpty = 0;
inline constexpr int32_t kDataLong = 15;  // an i32
inline constexpr int32_t kDataTime = 22;  // a BaseTime
// BaseTime: Real numerator, Real denominator.
inline constexpr PerGeneration<size_t> kBaseTimeBytes{16, 8};
}  // namespace value

// ModelingCommandData: pointer-sized fields and two i32s, `arr` after the i32 flags; generation
// 11.5 puts two host fields, an i32 (padded to a pointer) and a pointer, before `result`.
namespace modeling_record {
inline constexpr size_t kPointer = sizeof(void*);
inline constexpr size_t kDoc = 0;
inline constexpr size_t kOp = kPointer;
inline constexpr size_t kSettings = 2 * kPointer;
inline constexpr size_t kMode = 3 * kPointer;
inline constexpr size_t kFlags = 3 * kPointer + 4;
inline constexpr size_t kArr = 3 * kPointer + 8;
inline constexpr PerGeneration<size_t> kResult{kArr + kPointer, kArr + 3 * kPointer};
}  // namespace modeling_record

// --- 6. The description library --------------------------------------------------------------

namespace description_library {
inline constexpr int32_t kRegistryId = 1000467;
inline constexpr int32_t kRegistryType = 17;
// The record: i32 version, i32 size, then plain entries, one pointer each.
inline constexpr int kRegister = 0;  // Description_Register
inline constexpr int kDescIdInit = 21;
inline constexpr int kDescIdRelease = 22;
inline constexpr int kDescIdSetLevel = 23;
inline constexpr int kEntries = kDescIdSetLevel + 1;
}  // namespace description_library

// --- 7. Documents, objects and parameters ----------------------------------------------------

// C4DAtom::GetType.
namespace type {
inline constexpr int32_t kPolygon = 5100;
inline constexpr int32_t kNull = 5140;
inline constexpr int32_t kCube = 5159;
inline constexpr int32_t kSphere = 5160;
inline constexpr int32_t kPlane = 5168;
inline constexpr int32_t kDocument = 110059;
}  // namespace type

// Tag data of polygon objects.
namespace tag {
inline constexpr int32_t kPoints = 5600;    // LVector (12) / Vector (11.5) per point
inline constexpr int32_t kPolygons = 5604;  // four i32 indices per polygon
}  // namespace tag

// Document parameters (C4DAtom::GetParameter / SetParameter).
namespace parameter {
inline constexpr int32_t kTime = 1000;     // current time, a BaseTime
inline constexpr int32_t kFps = 1001;      // frames per second, an i32
inline constexpr int32_t kMinTime = 1002;  // first time of the range
inline constexpr int32_t kMaxTime = 1003;  // last time of the range
}  // namespace parameter

namespace modeling {
inline constexpr int32_t kCurrentStateToObject = 245;
// The one setting the plug-in sends with it, a Bool; the host records settings, it acts on none.
inline constexpr int32_t kInheritance = 2141;
}  // namespace modeling

// --- 8. The node-plug-in record --------------------------------------------------------------

// Cells, each as wide as a native member pointer (abi::kRecordCellBytes).
namespace record {
inline constexpr int kAllocationHook = 4;  // a plain function
inline constexpr int kDestructorHook = 5;  // a member pointer
inline constexpr int kFirstCallback = 6;   // the node callbacks, in record order
inline constexpr int kSuffix = 32;         // const String*
inline constexpr int kSave = 33;           // a member pointer
}  // namespace record

// --- 9. File error codes ---------------------------------------------------------------------

// BaseFile::GetError and the result of Save. The stand-in host sets kOpen, kClose and kWrite.
// kSeek, kInvalid and kCancelled lie beyond docs/host-abi.md: no part of this project sets them,
// but objseq names them should a plug-in's Save return one.
namespace file_error {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kOpen = -1;
inline constexpr int32_t kClose = -2;
inline constexpr int32_t kRead = -3;
inline constexpr int32_t kWrite = -4;
inline constexpr int32_t kSeek = -5;
inline constexpr int32_t kInvalid = -6;
inline constexpr int32_t kOutOfMemory = -7;
inline constexpr int32_t kCancelled = -8;

// Each code in the words objseq puts before the file's path: "cannot write /x/shot_004.obj".
struct Words {
  int32_t code;
  const char* words;
};
inline constexpr Words kWords[] = {
    {kOpen, "cannot open"},
    {kClose, "cannot close"},
    {kRead, "cannot read"},
    {kWrite, "cannot write"},
    {kSeek, "cannot seek in"},
    {kInvalid, "invalid file operation on"},
    {kOutOfMemory, "out of memory while exporting"},
    {kCancelled, "export cancelled at"},
};
// The words of a code without a name of its own.
inline constexpr const char* kOtherWords = "file error on";

constexpr const char* WordsOf(int32_t code) {
  for (const Words& w : kWords) {
    if (w.code == code) return w.words;
  }
  return kOtherWords;
}
}  // namespace file_error

}  // namespace contract
}  // namespace quorhost
