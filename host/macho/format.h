// The parts of the Mach-O file format that the host's Mach-O loader reads: little-endian 64-bit
// files (x86-64), their load commands, and the dyld information of Mac OS X 10.6 and later
// (rebase, bind and lazy-bind opcodes, the export trie). Every record is read with memcpy from a
// checked offset; nothing here is laid over file bytes.
#pragma once

#include <cstdint>

namespace quorhost::macho {

// File magics, as the first four bytes read little-endian.
inline constexpr uint32_t kMagic64 = 0xfeedfacf;         // 64-bit, little-endian: the one we load
inline constexpr uint32_t kMagic32 = 0xfeedface;         // 32-bit
inline constexpr uint32_t kMagic64Swapped = 0xcffaedfe;  // 64-bit, big-endian
inline constexpr uint32_t kMagic32Swapped = 0xcefaedfe;  // 32-bit, big-endian
// A fat (universal) file begins with a big-endian header: these are its magics read little-endian.
inline constexpr uint32_t kFatMagic = 0xbebafeca;
inline constexpr uint32_t kFatMagic64 = 0xbfbafeca;

inline constexpr int32_t kCpuX86_64 = 0x01000007;
inline constexpr uint32_t kFileDylib = 6;

// Header flags.
inline constexpr uint32_t kFlagTwoLevel = 0x80;
inline constexpr uint32_t kFlagThreadLocalVariables = 0x800000;

struct Header {  // mach_header_64
  uint32_t magic;
  int32_t cpu_type;
  int32_t cpu_subtype;
  uint32_t file_type;
  uint32_t command_count;
  uint32_t commands_size;
  uint32_t flags;
  uint32_t reserved;
};
static_assert(sizeof(Header) == 32);

struct LoadCommand {
  uint32_t cmd;
  uint32_t size;
};

// Load commands. A command with kRequiredByDyld set must be understood by whoever loads the file.
inline constexpr uint32_t kRequiredByDyld = 0x80000000;
inline constexpr uint32_t kSegment32 = 0x1;
inline constexpr uint32_t kSymbolTable = 0x2;
inline constexpr uint32_t kThread = 0x4;
inline constexpr uint32_t kUnixThread = 0x5;
inline constexpr uint32_t kDynamicSymbolTable = 0xb;
inline constexpr uint32_t kLoadDylib = 0xc;
inline constexpr uint32_t kIdDylib = 0xd;
inline constexpr uint32_t kLoadDylinker = 0xe;
inline constexpr uint32_t kLoadWeakDylib = 0x18 | kRequiredByDyld;
inline constexpr uint32_t kSegment64 = 0x19;
inline constexpr uint32_t kRoutines64 = 0x1a;
inline constexpr uint32_t kUuid = 0x1b;
inline constexpr uint32_t kCodeSignature = 0x1d;
inline constexpr uint32_t kSegmentSplitInfo = 0x1e;
inline constexpr uint32_t kReexportDylib = 0x1f | kRequiredByDyld;
inline constexpr uint32_t kLazyLoadDylib = 0x20;
inline constexpr uint32_t kEncryptionInfo = 0x21;
inline constexpr uint32_t kDyldInfo = 0x22;
inline constexpr uint32_t kDyldInfoOnly = 0x22 | kRequiredByDyld;
inline constexpr uint32_t kLoadUpwardDylib = 0x23 | kRequiredByDyld;
inline constexpr uint32_t kVersionMinMacOS = 0x24;
inline constexpr uint32_t kFunctionStarts = 0x26;
inline constexpr uint32_t kDataInCode = 0x29;
inline constexpr uint32_t kSourceVersion = 0x2a;
inline constexpr uint32_t kDylibCodeSignDrs = 0x2b;
inline constexpr uint32_t kEncryptionInfo64 = 0x2c;
inline constexpr uint32_t kLinkerOptimizationHint = 0x2e;
inline constexpr uint32_t kNote = 0x31;
inline constexpr uint32_t kBuildVersion = 0x32;
inline constexpr uint32_t kDyldExportsTrie = 0x33 | kRequiredByDyld;
inline constexpr uint32_t kDyldChainedFixups = 0x34 | kRequiredByDyld;

struct SegmentCommand {  // segment_command_64
  uint32_t cmd;
  uint32_t size;
  char name[16];
  uint64_t vm_address;
  uint64_t vm_size;
  uint64_t file_offset;
  uint64_t file_size;
  int32_t max_protection;
  int32_t initial_protection;
  uint32_t section_count;
  uint32_t flags;
};
static_assert(sizeof(SegmentCommand) == 72);

// Segment protections and flags.
inline constexpr int32_t kProtRead = 1;
inline constexpr int32_t kProtWrite = 2;
inline constexpr int32_t kProtExecute = 4;
inline constexpr uint32_t kSegmentReadOnlyAfterFixups = 0x10;

struct Section {  // section_64, following its segment command
  char name[16];
  char segment_name[16];
  uint64_t address;
  uint64_t size;
  uint32_t file_offset;
  uint32_t alignment;
  uint32_t relocation_offset;
  uint32_t relocation_count;
  uint32_t flags;
  uint32_t reserved1;
  uint32_t reserved2;
  uint32_t reserved3;
};
static_assert(sizeof(Section) == 80);

// Section types (the low byte of Section::flags).
inline constexpr uint32_t kSectionTypeMask = 0xff;
inline constexpr uint32_t kSectionInitFunctions = 0x9;  // __mod_init_func
inline constexpr uint32_t kSectionTermFunctions = 0xa;  // __mod_term_func
inline constexpr uint32_t kSectionInterposing = 0xd;
inline constexpr uint32_t kSectionLazyDylibPointers = 0x10;
inline constexpr uint32_t kSectionFirstThreadLocal = 0x11;
inline constexpr uint32_t kSectionLastThreadLocal = 0x15;
inline constexpr uint32_t kSectionInitOffsets = 0x16;

struct DylibCommand {  // dylib_command: the name is a C string at name_offset in the command
  uint32_t cmd;
  uint32_t size;
  uint32_t name_offset;
  uint32_t timestamp;
  uint32_t current_version;
  uint32_t compatibility_version;
};
static_assert(sizeof(DylibCommand) == 24);

struct DyldInfoCommand {  // dyld_info_command: file ranges of the opcode streams and the trie
  uint32_t cmd;
  uint32_t size;
  uint32_t rebase_offset, rebase_size;
  uint32_t bind_offset, bind_size;
  uint32_t weak_bind_offset, weak_bind_size;
  uint32_t lazy_bind_offset, lazy_bind_size;
  uint32_t export_offset, export_size;
};
static_assert(sizeof(DyldInfoCommand) == 48);

struct DynamicSymbolTableCommand {  // dysymtab_command; only the classic relocations matter here
  uint32_t cmd;
  uint32_t size;
  uint32_t fields[14];
  uint32_t external_relocation_offset, external_relocation_count;
  uint32_t local_relocation_offset, local_relocation_count;
};
static_assert(sizeof(DynamicSymbolTableCommand) == 80);

// Rebase opcodes: the high nibble is the opcode, the low nibble an immediate.
inline constexpr uint8_t kOpcodeMask = 0xf0;
inline constexpr uint8_t kImmediateMask = 0x0f;
inline constexpr uint8_t kRebaseDone = 0x00;
inline constexpr uint8_t kRebaseSetType = 0x10;
inline constexpr uint8_t kRebaseSetSegmentAndOffset = 0x20;
inline constexpr uint8_t kRebaseAddAddress = 0x30;
inline constexpr uint8_t kRebaseAddAddressScaled = 0x40;
inline constexpr uint8_t kRebaseImmediateTimes = 0x50;
inline constexpr uint8_t kRebaseUlebTimes = 0x60;
inline constexpr uint8_t kRebaseAddAddressAfter = 0x70;
inline constexpr uint8_t kRebaseUlebTimesSkipping = 0x80;

// Bind opcodes (bind, weak bind and lazy bind streams).
inline constexpr uint8_t kBindDone = 0x00;
inline constexpr uint8_t kBindSetDylibOrdinal = 0x10;
inline constexpr uint8_t kBindSetDylibOrdinalUleb = 0x20;
inline constexpr uint8_t kBindSetDylibSpecial = 0x30;
inline constexpr uint8_t kBindSetSymbol = 0x40;
inline constexpr uint8_t kBindSetType = 0x50;
inline constexpr uint8_t kBindSetAddend = 0x60;
inline constexpr uint8_t kBindSetSegmentAndOffset = 0x70;
inline constexpr uint8_t kBindAddAddress = 0x80;
inline constexpr uint8_t kBindDo = 0x90;
inline constexpr uint8_t kBindDoAddAddress = 0xa0;
inline constexpr uint8_t kBindDoAddAddressScaled = 0xb0;
inline constexpr uint8_t kBindDoUlebTimesSkipping = 0xc0;

// Rebase and bind types: only whole pointers are written by this loader.
inline constexpr uint8_t kTypePointer = 1;

// Export trie flags.
inline constexpr uint64_t kExportKindMask = 0x03;
inline constexpr uint64_t kExportKindRegular = 0x00;
inline constexpr uint64_t kExportReexport = 0x08;
inline constexpr uint64_t kExportStubAndResolver = 0x10;

}  // namespace quorhost::macho
