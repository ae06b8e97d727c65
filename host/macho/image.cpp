// The Mach-O loader (image.h). Linux x86-64 only.
#if defined(__linux__) && defined(__x86_64__)
#include "macho/image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>

#include "macho/format.h"

namespace quorhost::macho {
namespace {

// Segment addresses must be multiples of this, and segment sizes are rounded up to it for the
// overlap check, the span and every mprotect call.
constexpr uint64_t kPage = 4096;
// Larger files or images are not plug-ins; refusing them keeps every size below in range.
constexpr uint64_t kMaxFileSize = uint64_t{1} << 30;
// Caps each segment's size and the whole mapped span. ReadSegment also caps segment addresses at
// 64 times this, so sums such as address plus a page-rounded size cannot wrap.
constexpr uint64_t kMaxSpan = uint64_t{1} << 30;
// The only library an LC_LOAD_DYLIB may name. Every bind ordinal must refer to one of these
// commands, so all imports resolve through SystemSymbol.
constexpr std::string_view kLibSystem = "/usr/lib/libSystem.B.dylib";
constexpr std::string_view kMappingName = "quorhost-macho:";

// Rounds up to the next multiple of kPage, which must be a power of two for the mask to work: 1 →
// 4096, 4096 → 4096, 4097 → 8192.
uint64_t PageUp(uint64_t n) { return (n + kPage - 1) & ~(kPage - 1); }

// Formats a number for reasons, e.g. 34 → "0x22". 24 bytes hold "0x", sixteen hex digits and the
// terminator.
std::string Hex(uint64_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(n));
  return text;
}

// Names the CPU type of a refused file in its reason; types not listed are shown in hex.
std::string CpuName(int32_t cpu) {
  switch (cpu) {
    case 7:
      return "i386";
    case 12:
      return "arm";
    case 18:
      return "ppc";
    case 0x0100000c:
      return "arm64";
    case 0x01000012:
      return "ppc64";
    default:
      return "CPU type " + Hex(uint32_t(cpu));
  }
}

// Describes a file type other than dylib, for the reason ReadHeader gives.
std::string FileKind(uint32_t type) {
  switch (type) {
    case 1:
      return "an object file";
    case 2:
      return "an executable";
    case 8:
      return "a bundle";
    default:
      return "a Mach-O file of type " + std::to_string(type);
  }
}

// Reads a stream of opcodes, ULEB128 and SLEB128 numbers and C strings, never past its end.
class Stream {
 public:
  // Views [data, data + size). Stream(nullptr, 0) is empty and AtEnd from the start, which Range
  // then replaces.
  Stream(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool AtEnd() const { return p_ == end_; }
  size_t Left() const { return size_t(end_ - p_); }
  const uint8_t* Here() const { return p_; }
  // Clamped to what is left, so the position never passes end_.
  void Skip(size_t n) { p_ += std::min(n, Left()); }
  uint8_t Byte() { return *p_++; }  // callers test AtEnd first

  // Little-endian base 128: seven bits per byte, and a set high bit means more follow. Bytes e5 8e
  // 26 give 0x65 | 0x0e << 7 | 0x26 << 14 = 624485. False when the stream ends before a byte
  // without the high bit, or when the value needs more than 64 bits.
  bool Uleb(uint64_t& value) {
    value = 0;
    for (int shift = 0; p_ != end_; shift += 7) {
      const uint8_t byte = *p_++;
      const uint64_t bits = byte & 0x7f;
      // Groups start at shifts 0, 7, …, 63. At shift 63 only the lowest bit of the group still
      // fits, and bits >> 1 keeps whatever would be lost. An eleventh byte (shift 70) fails even
      // when it holds zeros.
      if (shift >= 64 || (shift > 57 && (bits >> (64 - shift)) != 0)) return false;
      value |= bits << shift;
      if (!(byte & 0x80)) return true;
    }
    return false;
  }
  // Same grouping as Uleb, then sign-extends from bit 6 of the last byte. The single byte 7f gives
  // 0x7f with bit 6 set, so it becomes -1; 3f gives 63.
  bool Sleb(int64_t& value) {
    uint64_t result = 0;
    int shift = 0;
    uint8_t byte = 0;
    do {
      // At most ten bytes are read. Bits of the tenth byte above bit 63 fall off the shift.
      if (p_ == end_ || shift >= 64) return false;
      byte = *p_++;
      result |= uint64_t(byte & 0x7f) << shift;
      shift += 7;
    } while (byte & 0x80);
    // After ten bytes the shift is 70, and shifting by 64 or more is undefined. All 64 bits are
    // filled by then anyway.
    if (shift < 64 && (byte & 0x40)) result |= ~uint64_t{0} << shift;
    value = static_cast<int64_t>(result);
    return true;
  }
  // The view points into the stream's buffer and lives only as long as it. With no terminator
  // before the end, the position is left unchanged.
  bool CString(std::string_view& text) {
    const uint8_t* zero = std::find(p_, end_, uint8_t{0});
    if (zero == end_) return false;
    text = std::string_view(reinterpret_cast<const char*>(p_), size_t(zero - p_));
    p_ = zero + 1;
    return true;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// Loaded images, for ___cxa_atexit to find an image by its header. Never destroyed, so that an
// image unloaded while the process exits still finds it.
struct Registry {
  // Guards images, which Load, ~Image and RegisterAtExit all change or search.
  std::mutex mutex;
  std::vector<Image*> images;
};
// The function-local static makes creation happen once and be thread-safe.
Registry& Loaded() {
  static Registry* const registry = new Registry;
  return *registry;
}

}  // namespace

// True for every Mach-O flavour, including the fat, 32-bit and big-endian files that ReadHeader
// then refuses with a specific reason.
bool IsMachOMagic(uint32_t magic) {
  return magic == kMagic64 || magic == kMagic32 || magic == kMagic64Swapped ||
         magic == kMagic32Swapped || magic == kFatMagic || magic == kFatMagic64;
}

// Builds one Image from one file; each step returns false with the reason in `reason_`.
class Loader {
 public:
  // `name`: the file's name, for the mapping.
  Loader(std::string name, std::vector<uint8_t> file, Image& image)
      : name_(std::move(name)), file_(std::move(file)), image_(image) {}

  // The order matters. Map needs the span and header segment from CheckSegments. Rebase and both
  // Binds write into the mapping. Lazy binds are resolved now rather than on first call.
  // CheckInitialisers reads rebased pointers before Protect can drop read access. && stops at the
  // first failing step, whose reason stays in reason_.
  bool Run() {
    return ReadHeader() && ReadCommands() && CheckSegments() && Map() && Rebase() &&
           Bind(info_.bind_offset, info_.bind_size, false) &&
           Bind(info_.lazy_bind_offset, info_.lazy_bind_size, true) && CopyExportTrie() &&
           CheckInitialisers() && Protect();
  }
  // Filled only when Run has returned true: absolute addresses in section order.
  const std::vector<uint64_t>& initialisers() const { return initialisers_; }
  const std::string& reason() const { return reason_; }

 private:
  // A segment's bytes in the file, kept apart because Image::Segment describes only its memory
  // layout.
  struct SegmentInFile {
    uint64_t file_offset = 0;
    uint64_t file_size = 0;
  };
  // A __mod_init_func section: its link-time address and byte size, a multiple of 8 (one pointer
  // per entry).
  struct InitSection {
    uint64_t address = 0;
    uint64_t size = 0;
  };

  // Always returns false, so a step can end with return Fail(...). A later failure overwrites an
  // earlier reason.
  bool Fail(std::string reason) {
    reason_ = std::move(reason);
    return false;
  }

  template <class T>
  bool Read(uint64_t offset, T& out) const {
    // Written as a subtraction so offset + sizeof(T) cannot wrap. A 40-byte file with offset 36
    // and an 8-byte T gives 4 < 8, so it fails.
    if (offset > file_.size() || file_.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, file_.data() + offset, sizeof(T));
    return true;
  }

  bool ReadHeader() {
    uint32_t magic = 0;
    // The magic is read alone first, so a short or foreign file gets a precise reason before the
    // full 32-byte header is required.
    if (!Read(0, magic)) return Fail("too short for a Mach-O file");
    switch (magic) {
      case kMagic64:
        break;
      case kFatMagic:
      case kFatMagic64:
        return Fail("a fat (universal) file; extract its x86-64 part first (lipo -thin x86_64)");
      case kMagic32:
        return Fail("a 32-bit Mach-O file, not x86-64");
      case kMagic64Swapped:
      case kMagic32Swapped:
        return Fail("a big-endian Mach-O file, not x86-64");
      default:
        return Fail("not a Mach-O file");
    }
    if (!Read(0, header_)) return Fail("truncated: the file ends inside the Mach-O header");
    if (header_.cpu_type != kCpuX86_64)
      return Fail("built for " + CpuName(header_.cpu_type) + ", not x86-64");
    if (header_.file_type != kFileDylib) return Fail(FileKind(header_.file_type) + ", not a dylib");
    if (header_.flags & kFlagThreadLocalVariables)
      return Fail("uses thread-local variables, which this loader does not support");
    if (!(header_.flags & kFlagTwoLevel))
      return Fail("linked for a flat namespace; only two-level namespace images are supported");
    // The header read succeeded, so the file holds at least 32 bytes and this subtraction cannot
    // wrap.
    if (file_.size() - sizeof(Header) < header_.commands_size)
      return Fail("truncated: the file ends inside its load commands");
    return true;
  }

  bool ReadCommands() {
    // Commands start right after the header. at advances by each command's size and never passes
    // end, because each size is checked against end - at.
    uint64_t at = sizeof(Header);
    const uint64_t end = at + header_.commands_size;
    bool have_dyld_info = false;
    for (uint32_t i = 0; i < header_.command_count; ++i) {
      LoadCommand command;
      if (end - at < sizeof command || !Read(at, command))
        return Fail("load command " + std::to_string(i) + " lies outside the load commands");
      // Sizes must be at least 8 and a multiple of 8. With 72 bytes of commands left, a command
      // claiming 80 fails here.
      if (command.size < sizeof command || command.size % 8 != 0 || command.size > end - at)
        return Fail("load command " + std::to_string(i) + " has a bad size");
      switch (command.cmd) {
        case kSegment64:
          if (!ReadSegment(at, command.size)) return false;
          break;
        case kDyldInfo:
        case kDyldInfoOnly:
          // LC_DYLD_INFO and LC_DYLD_INFO_ONLY are read alike; a second such command overwrites
          // info_.
          if (command.size < sizeof(DyldInfoCommand) || !Read(at, info_))
            return Fail("a bad LC_DYLD_INFO command");
          have_dyld_info = true;
          break;
        case kLoadDylib:
          if (!ReadDylib(at, command.size)) return false;
          break;
        case kDynamicSymbolTable: {
          DynamicSymbolTableCommand table;
          if (command.size < sizeof table || !Read(at, table))
            return Fail("a bad LC_DYSYMTAB command");
          // Only the dyld-info opcodes are applied, so any classic relocation would be left
          // unapplied; the file is refused instead.
          if (table.external_relocation_count || table.local_relocation_count)
            return Fail("has classic relocations, which this loader does not apply");
          break;
        }
        case kIdDylib:
        case kSymbolTable:  // for debuggers; binding uses the dyld information
        case kUuid:
        case kVersionMinMacOS:
        case kBuildVersion:
        case kSourceVersion:
        case kFunctionStarts:
        case kDataInCode:
        case kCodeSignature:
        case kSegmentSplitInfo:
        case kDylibCodeSignDrs:
        case kLinkerOptimizationHint:
        case kNote:
          break;  // information that loading does not need
        case kDyldChainedFixups:
        case kDyldExportsTrie:
          // Both commands belong to the newer fixup format and get the same reason.
          return Fail(
              "uses chained fixups (LC_DYLD_CHAINED_FIXUPS), which this loader does not "
              "support; link for macOS 10.6");
        case kLoadWeakDylib:
        case kReexportDylib:
        case kLoadUpwardDylib:
        case kLazyLoadDylib:
          return Fail("links another library in a way this loader does not support (load command " +
                      Hex(command.cmd) + ")");
        case kSegment32:
        case kThread:
        case kUnixThread:
        case kLoadDylinker:
        case kRoutines64:
        case kEncryptionInfo:
        case kEncryptionInfo64:
          return Fail("has load command " + Hex(command.cmd) +
                      ", which this loader does not support");
        default:
          // Unknown commands are refused only when the required bit is set; all others are
          // skipped.
          if (command.cmd & kRequiredByDyld)
            return Fail("has load command " + Hex(command.cmd) +
                        ", which dyld must understand and this loader does not");
          break;  // dyld too ignores what it need not understand
      }
      at += command.size;
    }
    // Rebases, binds and exports come only from this command, so without it nothing could be fixed
    // up or looked up.
    if (!have_dyld_info) return Fail("has no dyld information (LC_DYLD_INFO_ONLY)");
    if (image_.segments_.empty()) return Fail("has no segments");
    return true;
  }

  // Records one LC_SEGMENT_64 and checks its sections. Its index in segments_ is the segment
  // number that the rebase and bind opcodes use.
  bool ReadSegment(uint64_t at, uint32_t size) {
    SegmentCommand command;
    if (size < sizeof command || !Read(at, command)) return Fail("a bad LC_SEGMENT_64 command");
    Image::Segment segment;
    // The 16-byte name need not be terminated; strnlen keeps the read inside it.
    segment.name.assign(command.name, strnlen(command.name, sizeof command.name));
    segment.address = command.vm_address;
    segment.size = command.vm_size;
    // The initial protection governs both FixupAt's write check and Protect; max_protection is not
    // used.
    segment.protection = command.initial_protection;
    segment.read_only_after_fixups = command.flags & kSegmentReadOnlyAfterFixups;
    const std::string what = "segment " + segment.name;
    if (command.file_size > command.vm_size)
      return Fail(what + " is larger in the file than in memory");
    if (command.file_offset > file_.size() ||
        file_.size() - command.file_offset < command.file_size)
      return Fail("truncated: " + what + " lies beyond the end of the file");
    if (segment.address % kPage != 0) return Fail(what + " does not start on a page");
    // Sizes above 1 GiB or addresses above 64 GiB are refused, so later sums of address and
    // page-rounded size stay far from overflow.
    if (segment.size > kMaxSpan || segment.address > kMaxSpan * 64)
      return Fail(what + " is too large for a plug-in");
    // The section table must fit in the command. 72 + 2 × 80 = 232 bytes hold two sections. The
    // product is computed in 64 bits so large counts do not wrap.
    if (uint64_t(size) - sizeof command < uint64_t(command.section_count) * sizeof(Section))
      return Fail(what + " lists more sections than its command holds");
    for (uint32_t i = 0; i < command.section_count; ++i) {
      Section section;
      // This lies within the file: the command is inside the load commands that ReadHeader and
      // ReadCommands checked, and the line above checked the table's size.
      Read(at + sizeof command + uint64_t(i) * sizeof section, section);
      if (!ReadSection(section, segment)) return false;
    }
    image_.segments_.push_back(segment);
    // Pushed alongside segments_, so both vectors share indexes.
    in_file_.push_back({command.file_offset, command.file_size});
    return true;
  }

  bool ReadSection(const Section& section, const Image::Segment& segment) {
    const std::string name(section.name, strnlen(section.name, sizeof section.name));
    // A subtraction keeps the test from wrapping. Segment 0x1000 of size 0x2000 and section 0x2800
    // of size 0x1000 give 0x1800 > 0x1000, so the section lies outside.
    if (section.address < segment.address || section.size > segment.size ||
        section.address - segment.address > segment.size - section.size)
      return Fail("section " + name + " lies outside segment " + segment.name);
    const uint32_t type = section.flags & kSectionTypeMask;
    if (type >= kSectionFirstThreadLocal && type <= kSectionLastThreadLocal)
      return Fail("uses thread-local variables, which this loader does not support");
    switch (type) {
      case kSectionInitFunctions:
        if (section.size % 8 != 0) return Fail("section " + name + " has a bad size");
        // Each 8-byte entry is a pointer that Rebase turns absolute; CheckInitialisers reads them
        // later.
        init_sections_.push_back({section.address, section.size});
        return true;
      case kSectionTermFunctions:
        return Fail("has termination functions (__mod_term_func), which this loader does not run");
      case kSectionInitOffsets:
        return Fail(
            "has initialiser offsets (__init_offsets), which this loader does not run; "
            "link for macOS 10.6");
      case kSectionInterposing:
        return Fail("interposes functions, which this loader does not support");
      case kSectionLazyDylibPointers:
        return Fail("loads libraries lazily, which this loader does not support");
      default:
        return true;
    }
  }

  bool ReadDylib(uint64_t at, uint32_t size) {
    DylibCommand command;
    // The name must start past the fixed fields and inside the command. strnlen below is bounded
    // by the command's remaining bytes, so a missing terminator cannot read beyond it.
    if (size < sizeof command || !Read(at, command) || command.name_offset < sizeof command ||
        command.name_offset >= size)
      return Fail("a bad LC_LOAD_DYLIB command");
    const char* name = reinterpret_cast<const char*>(file_.data() + at + command.name_offset);
    const std::string_view path(name, strnlen(name, size - command.name_offset));
    if (path != kLibSystem)
      return Fail("imports from " + std::string(path) + "; only " + std::string(kLibSystem) +
                  " is provided");
    // Counts LC_LOAD_DYLIB commands in file order. Bind ordinals 1 to this count refer to them,
    // and every one names libSystem.
    ++dylib_count_;
    return true;
  }

  // Segments in ascending, non-overlapping order, one of them holding the header.
  bool CheckSegments() {
    // Indexes are sorted instead of the segments, so segments_ and in_file_ stay parallel.
    std::vector<size_t> order(image_.segments_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto& segments = image_.segments_;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return segments[a].address < segments[b].address; });
    for (size_t k = 1; k < order.size(); ++k) {
      const auto& before = segments[order[k - 1]];
      // Compared with the page-rounded size because Protect works on whole pages, so two segments
      // must not share one.
      if (before.address + PageUp(before.size) > segments[order[k]].address)
        return Fail("segments " + before.name + " and " + segments[order[k]].name + " overlap");
    }
    const auto& last = segments[order.back()];
    image_.first_address_ = segments[order.front()].address;
    // From the lowest address to the end of the highest segment's last page. Segments at 0 (size
    // 0x1800) and 0x2000 (size 0x100) give 0x2000 + 0x1000 - 0 = 0x3000.
    const uint64_t span = last.address + PageUp(last.size) - image_.first_address_;
    // The span is zero when the segments are all empty.
    if (span == 0 || span > kMaxSpan) return Fail("its segments span an unusable range");
    image_.span_ = size_t(span);
    for (size_t i = 0; i < segments.size(); ++i) {
      // A segment whose file bytes start at offset 0 and cover the header and all load commands.
      // If several qualify, the last one is used.
      if (in_file_[i].file_offset == 0 &&
          in_file_[i].file_size >= sizeof(Header) + header_.commands_size) {
        header_segment_ = i;
      }
    }
    if (!header_segment_) return Fail("no segment maps the Mach-O header");
    return true;
  }

  // One private mapping of a memory file named after the image, so that /proc/<pid>/maps,
  // debuggers and profilers tell which mapping is which plug-in ("/memfd:quorhost-macho:<name>").
  bool Map() {
    // The file name is cut to 200 characters to stay within memfd_create's name limit.
    const std::string memory_name = std::string(kMappingName) + name_.substr(0, 200);
    const int fd = memfd_create(memory_name.c_str(), MFD_CLOEXEC);
    if (fd < 0) return Fail(std::string("cannot map its segments: ") + strerror(errno));
    void* base = MAP_FAILED;
    // ftruncate makes the file span_ zero bytes long. The private read-write mapping therefore
    // starts all zero: gaps, and any part of a segment beyond its file bytes, read as zero.
    if (ftruncate(fd, off_t(image_.span_)) == 0)
      base = mmap(nullptr, image_.span_, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    // errno is saved because close may change it before the reason is built.
    const int saved = errno;
    // The mapping stays valid after the descriptor is closed.
    close(fd);
    if (base == MAP_FAILED) return Fail(std::string("cannot map its segments: ") + strerror(saved));
    image_.base_ = static_cast<uint8_t*>(base);
    for (size_t i = 0; i < image_.segments_.size(); ++i) {
      // Only file_size bytes are copied; the rest of the segment up to vm_size keeps its zeros.
      std::memcpy(At(image_.segments_[i].address), file_.data() + in_file_[i].file_offset,
                  in_file_[i].file_size);
    }
    image_.header_address_ = image_.segments_[*header_segment_].address;
    image_.header_ = At(image_.header_address_);
    // How far the image moved from its link-time addresses. A base of 0x7f0000000000 with
    // first_address_ 0 gives a slide of 0x7f0000000000. Unsigned wrap makes a negative slide add
    // correctly too.
    slide_ = reinterpret_cast<uint64_t>(image_.base_) - image_.first_address_;
    return true;
  }

  // Translates a link-time address into the mapping. Callers keep the address within
  // [first_address_, first_address_ + span_).
  uint8_t* At(uint64_t vm_address) const {
    return image_.base_ + (vm_address - image_.first_address_);
  }

  // The file range of one opcode stream or of the trie.
  bool Range(uint32_t offset, uint32_t size, const char* what, Stream& out) {
    // The sum of two 32-bit values cannot overflow in 64 bits.
    if (uint64_t(offset) + size > file_.size())
      return Fail(std::string("truncated: its ") + what + " lie beyond the end of the file");
    out = Stream(file_.data() + offset, size);
    return true;
  }

  // The place of one pointer-sized fixup in a writable segment; null, with the reason, when the
  // opcodes point anywhere else. `what` names the fixup kind for the reason.
  uint8_t* FixupAt(uint64_t segment, uint64_t offset, const char* what) {
    // Allows at most one fixup per 8-byte slot of the span, so a huge repeat count stops here. A
    // span of 0x3000 allows 1536 fixups across rebases and binds together.
    if (++fixups_ > image_.span_ / 8) {
      Fail(std::string("its ") + what + "s never end");
      return nullptr;
    }
    if (segment >= image_.segments_.size()) {
      Fail(std::string("a ") + what + " names segment " + std::to_string(segment) +
           ", which does not exist");
      return nullptr;
    }
    const Image::Segment& s = image_.segments_[segment];
    // The fixup needs all 8 bytes inside the segment; the test is a subtraction so it does not
    // wrap.
    if (offset > s.size || s.size - offset < 8) {
      Fail(std::string("a ") + what + " lies outside segment " + s.name);
      return nullptr;
    }
    // Checked against the initial protection. Read-only-after-fixups segments pass here and lose
    // write access only in Protect.
    if (!(s.protection & kProtWrite)) {
      Fail(std::string("a ") + what + " writes into read-only segment " + s.name);
      return nullptr;
    }
    return At(s.address + offset);
  }

  bool Rebase() {
    Stream in(nullptr, 0);
    if (!Range(info_.rebase_offset, info_.rebase_size, "rebase opcodes", in)) return false;
    // Segment, offset and type persist from opcode to opcode until changed, as the format
    // requires.
    uint64_t segment = 0, offset = 0;
    uint8_t type = 0;
    auto rebase = [&]() {
      if (type != kTypePointer)
        return Fail("has a rebase of type " + std::to_string(type) +
                    ", which this loader does not apply");
      uint8_t* place = FixupAt(segment, offset, "rebase");
      if (!place) return false;
      uint64_t value = 0;
      std::memcpy(&value, place, 8);
      // The stored link-time pointer becomes an address in the mapping.
      value += slide_;
      std::memcpy(place, &value, 8);
      return true;
    };
    while (!in.AtEnd()) {
      const uint8_t byte = in.Byte();
      const uint8_t immediate = byte & kImmediateMask;
      uint64_t a = 0, b = 0;
      switch (byte & kOpcodeMask) {
        case kRebaseDone:
          return true;
        case kRebaseSetType:
          type = immediate;
          break;
        case kRebaseSetSegmentAndOffset:
          segment = immediate;
          if (!in.Uleb(offset)) return BadStream("rebase");
          break;
        case kRebaseAddAddress:
          if (!in.Uleb(a)) return BadStream("rebase");
          offset += a;
          break;
        case kRebaseAddAddressScaled:
          // The immediate counts pointers: 0x43 adds 3 × 8 = 24.
          offset += immediate * 8u;
          break;
        case kRebaseImmediateTimes:
          // Each rebase is followed by a step of one pointer.
          for (unsigned i = 0; i < immediate; ++i, offset += 8) {
            if (!rebase()) return false;
          }
          break;
        case kRebaseUlebTimes:
          if (!in.Uleb(a)) return BadStream("rebase");
          for (uint64_t i = 0; i < a; ++i, offset += 8) {
            if (!rebase()) return false;
          }
          break;
        case kRebaseAddAddressAfter:
          if (!in.Uleb(a)) return BadStream("rebase");
          if (!rebase()) return false;
          // After the rebase, the offset skips the ULEB amount plus the pointer just written.
          offset += a + 8;
          break;
        case kRebaseUlebTimesSkipping:
          if (!in.Uleb(a) || !in.Uleb(b)) return BadStream("rebase");
          // a rebases, with b bytes skipped after each pointer.
          for (uint64_t i = 0; i < a; ++i, offset += b + 8) {
            if (!rebase()) return false;
          }
          break;
        default:
          return BadStream("rebase");
      }
    }
    return true;
  }

  bool BadStream(const char* kind) {
    return Fail(std::string("has malformed ") + kind + " opcodes");
  }

  // The bind and lazy-bind streams; the lazy one is a series of records, each ending with DONE.
  bool Bind(uint32_t at, uint32_t size, bool lazy) {
    Stream in(nullptr, 0);
    if (!Range(at, size, lazy ? "lazy-bind opcodes" : "bind opcodes", in)) return false;
    const char* kind = lazy ? "lazy bind" : "bind";
    int64_t ordinal = 0, addend = 0;
    std::string_view symbol;
    uint8_t type = lazy ? kTypePointer : 0;
    uint64_t segment = 0, offset = 0;
    auto bind = [&]() {
      if (type != kTypePointer)
        return Fail("has a bind of type " + std::to_string(type) +
                    ", which this loader does not apply");
      // A SET_DYLIB_SPECIAL opcode yields 0 (self), -1 (main program) or -2 (flat lookup).
      // Ordinals above dylib_count_ match no load command.
      if (ordinal < 1 || ordinal > dylib_count_)
        return Fail("binds " + std::string(symbol) + " to " +
                    (ordinal == 0    ? std::string("itself")
                     : ordinal == -1 ? std::string("the main program")
                     : ordinal == -2 ? std::string("a flat lookup")
                                     : "library ordinal " + std::to_string(ordinal)) +
                    "; only libSystem imports are supported");
      const void* address = SystemSymbol(symbol, image_);
      if (!address)
        return Fail("imports " + std::string(symbol) +
                    ", which the host's stand-in libSystem does not provide");
      uint8_t* place = FixupAt(segment, offset, kind);
      if (!place) return false;
      // The addend is added with unsigned wrap, so negative addends subtract.
      const uint64_t value = reinterpret_cast<uint64_t>(address) + uint64_t(addend);
      std::memcpy(place, &value, 8);
      return true;
    };
    while (!in.AtEnd()) {
      const uint8_t byte = in.Byte();
      const uint8_t immediate = byte & kImmediateMask;
      uint64_t a = 0, b = 0;
      switch (byte & kOpcodeMask) {
        case kBindDone:
          if (!lazy) return true;
          break;
        case kBindSetDylibOrdinal:
          ordinal = immediate;
          break;
        case kBindSetDylibOrdinalUleb:
          // Ordinals above 0xffff are treated as malformed.
          if (!in.Uleb(a) || a > 0xffff) return BadStream(kind);
          ordinal = int64_t(a);
          break;
        case kBindSetDylibSpecial:
          // The immediate is sign-extended by setting the high nibble: 0xf → 0xff → -1, 0xe → -2.
          // 0 stays 0.
          ordinal = immediate == 0 ? 0 : int64_t(int8_t(kOpcodeMask | immediate));
          break;
        case kBindSetSymbol:
          if (!in.CString(symbol)) return BadStream(kind);
          break;
        case kBindSetType:
          type = immediate;
          break;
        case kBindSetAddend:
          if (!in.Sleb(addend)) return BadStream(kind);
          break;
        case kBindSetSegmentAndOffset:
          segment = immediate;
          if (!in.Uleb(offset)) return BadStream(kind);
          break;
        case kBindAddAddress:
          if (!in.Uleb(a)) return BadStream(kind);
          offset += a;
          break;
        case kBindDo:
          if (!bind()) return false;
          // The offset moves past the pointer just bound.
          offset += 8;
          break;
        case kBindDoAddAddress:
          if (!in.Uleb(a)) return BadStream(kind);
          if (!bind()) return false;
          offset += a + 8;
          break;
        case kBindDoAddAddressScaled:
          if (!bind()) return false;
          // Skips the bound pointer plus immediate more pointers: an immediate of 2 adds 24.
          offset += immediate * 8u + 8;
          break;
        case kBindDoUlebTimesSkipping:
          if (!in.Uleb(a) || !in.Uleb(b)) return BadStream(kind);
          for (uint64_t i = 0; i < a; ++i, offset += b + 8) {
            if (!bind()) return false;
          }
          break;
        default:  // 0xd0, threaded binds, belongs to chained fixups
          return BadStream(kind);
      }
    }
    return true;
  }

  bool CopyExportTrie() {
    // Weak definitions would need coordinating with other images, so any weak-bind stream is
    // refused.
    if (info_.weak_bind_size != 0)
      return Fail(
          "has weak definitions to share with other images, which this loader does not "
          "support");
    Stream unused(nullptr, 0);
    if (!Range(info_.export_offset, info_.export_size, "exports", unused)) return false;
    // Range has checked the bounds. The trie is copied so Symbol works after the Loader and the
    // file bytes are gone.
    image_.export_trie_.assign(file_.begin() + info_.export_offset,
                               file_.begin() + info_.export_offset + info_.export_size);
    return true;
  }

  // Each segment gets its own protection; read-only-after-fixups segments lose their write
  // access now. Gaps between segments stay inaccessible.
  bool Protect() {
    // The whole span goes to no access first, so pages outside every segment end up inaccessible.
    if (mprotect(image_.base_, image_.span_, PROT_NONE) != 0)
      return Fail(std::string("cannot protect its segments: ") + strerror(errno));
    for (const Image::Segment& s : image_.segments_) {
      if (s.size == 0) continue;
      int protection = 0;
      if (s.protection & kProtRead) protection |= PROT_READ;
      // Read-only-after-fixups segments lose write access now that all fixups are written.
      if ((s.protection & kProtWrite) && !s.read_only_after_fixups) protection |= PROT_WRITE;
      if (s.protection & kProtExecute) protection |= PROT_EXEC;
      if (mprotect(At(s.address), PageUp(s.size), protection) != 0)
        return Fail(std::string("cannot protect segment ") + s.name + ": " + strerror(errno));
    }
    return true;
  }

  // Reads the initialiser addresses (rebased by now, and readable until Protect) and checks that
  // each is code of the image.
  bool CheckInitialisers() {
    for (const InitSection& section : init_sections_) {
      for (uint64_t at = 0; at < section.size; at += 8) {
        uint64_t address = 0;
        // Rebase has already added the slide, so the value is an absolute address in the mapping.
        std::memcpy(&address, At(section.address + at), 8);
        // The address is turned back into a link-time address for InCode. With base 0x7f0000000000
        // and first_address_ 0, 0x7f0000001234 must lie in an executable segment at 0x1234.
        if (address < reinterpret_cast<uint64_t>(image_.base_) ||
            !image_.InCode(address - reinterpret_cast<uint64_t>(image_.base_) +
                           image_.first_address_))
          return Fail("has an initialiser outside its code");
        initialisers_.push_back(address);
      }
    }
    return true;
  }

  std::string name_;
  std::vector<uint8_t> file_;
  Image& image_;
  Header header_{};
  DyldInfoCommand info_{};
  std::vector<SegmentInFile> in_file_;  // parallel to image_.segments_
  std::vector<InitSection> init_sections_;
  std::optional<size_t> header_segment_;
  int64_t dylib_count_ = 0;
  uint64_t slide_ = 0;
  uint64_t fixups_ = 0;
  std::vector<uint64_t> initialisers_;
  std::string reason_;
};

Image::Image() {
  // A random guard with a zero low byte, as the C library makes its own: a string copy that runs
  // over a frame cannot reproduce it.
  std::random_device random;
  // Two 32-bit draws make 64 bits, then the mask clears the low byte.
  stack_guard_ = ((uint64_t(random()) << 32) | random()) & ~uintptr_t{0xff};
}

// Reads the whole file, builds and maps the Image, registers it, then runs its initialisers. On
// failure the half-built Image is destroyed, unmapping anything Map created, and error (when not
// null) gets "path: reason".
std::unique_ptr<Image> Image::Load(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& reason) {
    if (error) *error = path + ": " + reason;
    return nullptr;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(std::string("cannot open: ") + strerror(errno));
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg returns -1 on failure; files over 1 GiB are refused before memory is allocated.
  if (size < 0 || uint64_t(size) > kMaxFileSize) return fail("cannot read it whole");
  std::vector<uint8_t> file(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(file.data()), size)) return fail("cannot read it whole");
  in.close();

  std::unique_ptr<Image> image(new Image);
  // Only the part after the last slash names the mapping.
  const size_t slash = path.find_last_of('/');
  Loader loader(slash == std::string::npos ? path : path.substr(slash + 1), std::move(file),
                *image);
  if (!loader.Run()) return fail(loader.reason());
  {
    std::lock_guard<std::mutex> lock(Loaded().mutex);
    Loaded().images.push_back(image.get());
    image->registered_ = true;
  }
  // Static initialisers, in section order; they may register at-exit handlers for this image.
  for (uint64_t address : loader.initialisers()) {
    // Each address has been checked to lie in the image's executable code.
    reinterpret_cast<void (*)()>(static_cast<uintptr_t>(address))();
  }
  return image;
}

Image::~Image() {
  // Handlers run in reverse order of registration, while the image is still mapped. Each is popped
  // before it is called, and the mutex is not held, so a handler may call RegisterAtExit without
  // deadlock.
  while (!at_exit_.empty()) {
    const auto [handler, argument] = at_exit_.back();
    at_exit_.pop_back();
    handler(argument);
  }
  if (registered_) {
    std::lock_guard<std::mutex> lock(Loaded().mutex);
    std::vector<Image*>& images = Loaded().images;
    // Found whenever registered_ is set, because only Load adds the image and only this destructor
    // removes it.
    images.erase(std::find(images.begin(), images.end(), this));
  }
  if (base_) munmap(base_, span_);
}

// Takes a link-time address. The subtraction keeps the test from wrapping near the top of a
// segment.
bool Image::InCode(uint64_t address) const {
  for (const Segment& s : segments_) {
    if ((s.protection & kProtExecute) && address >= s.address && address - s.address < s.size)
      return true;
  }
  return false;
}

// Walks the export trie. Each node is a ULEB size of terminal data, that data (flags, then
// offset), a child count byte, then per child a label string and a ULEB node offset. The name gets
// a leading underscore, as C symbols carry one in Mach-O.
void* Image::Symbol(std::string_view name) const {
  const std::string wanted = "_" + std::string(name);
  std::string_view rest = wanted;
  const uint8_t* trie = export_trie_.data();
  const size_t size = export_trie_.size();
  uint64_t node = 0;
  // Each edge taken consumes a non-empty part of the name, so the walk ends.
  for (size_t step = 0; step <= wanted.size(); ++step) {
    if (node >= size) return nullptr;
    Stream in(trie + node, size - node);
    uint64_t terminal_size = 0;
    // Terminal data that claims more bytes than the node has left means the trie is malformed.
    if (!in.Uleb(terminal_size) || terminal_size > in.Left()) return nullptr;
    if (rest.empty()) {
      Stream terminal(in.Here(), size_t(terminal_size));
      uint64_t flags = 0, offset = 0;
      // Only regular exports are accepted, not re-exports, stub-and-resolver exports or other
      // kinds. Data symbols fail the code check below, so any found symbol is a function of this
      // image.
      if (terminal_size == 0 || !terminal.Uleb(flags) || !terminal.Uleb(offset)) return nullptr;
      if ((flags & kExportKindMask) != kExportKindRegular ||
          (flags & (kExportReexport | kExportStubAndResolver)))
        return nullptr;
      // The trie's addresses count from the Mach-O header.
      if (offset > span_ || !InCode(header_address_ + offset)) return nullptr;
      // With the header at link-time 0x0 and an offset of 0x1f40, the result is header_ + 0x1f40.
      return header_ + offset;
    }
    in.Skip(size_t(terminal_size));
    if (in.AtEnd()) return nullptr;
    const uint8_t children = in.Byte();
    bool found = false;
    // The first child whose label prefixes the rest of the name is taken.
    for (uint8_t c = 0; c < children && !found; ++c) {
      std::string_view label;
      uint64_t child = 0;
      if (!in.CString(label) || !in.Uleb(child)) return nullptr;
      // Empty labels are ignored, so every step consumes at least one character.
      if (!label.empty() && rest.substr(0, label.size()) == label) {
        rest.remove_prefix(label.size());
        node = child;
        found = true;
      }
    }
    if (!found) return nullptr;
  }
  return nullptr;
}

// Attaches a handler to the loaded image whose mapped header is image_header, for ~Image to run.
// Returns 0 on success and -1 when no loaded image has that header.
int RegisterAtExit(void (*handler)(void*), void* argument, void* image_header) {
  std::lock_guard<std::mutex> lock(Loaded().mutex);
  for (Image* image : Loaded().images) {
    if (image->header_ == image_header) {
      image->at_exit_.emplace_back(handler, argument);
      return 0;
    }
  }
  return -1;
}

}  // namespace quorhost::macho
#endif
