// The host's Mach-O loader, through Plugin::Load as objseq uses it: damaged and unsupported files
// refused with their reason and nothing left behind, and the loader's promises shown on a small
// fixture library (initialisers, at-exit order, protections, every libSystem import, the
// stand-ins).
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quorhost/plugin.h"
#include "test_files.h"

namespace quortest {
namespace {

using Bytes = std::vector<uint8_t>;
using quorhost::Plugin;

// Reads the whole file through the text helper and copies its bytes, so each damage below edits a
// private copy and the plug-in on disk stays as built.
Bytes ReadBytes(const std::string& path) {
  const std::string text = ReadFile(path);
  return Bytes(text.begin(), text.end());
}

// The stream is a temporary, so it is flushed and closed at the end of this statement, before
// Plugin::Load opens the file.
void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads a 32-bit word in host byte order at any byte offset; memcpy needs no alignment. The caller
// must keep at + 4 within the file.
uint32_t U32(const Bytes& f, size_t at) {
  uint32_t v;
  std::memcpy(&v, f.data() + at, 4);
  return v;
}
void PutU32(Bytes& f, size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); }
uint64_t U64(const Bytes& f, size_t at) {
  uint64_t v;
  std::memcpy(&v, f.data() + at, 8);
  return v;
}

// The file's load commands, read here independently of the loader: each command's offset.
std::vector<size_t> CommandOffsets(const Bytes& f) {
  std::vector<size_t> offsets;
  // Load commands start after the 32-byte header. The word at 16 is their count, and each
  // command's second word is its size, so each offset is the previous offset plus that size.
  size_t at = 32;
  for (uint32_t i = 0, n = U32(f, 16); i < n; ++i) {
    offsets.push_back(at);
    at += U32(f, at + 4);
  }
  return offsets;
}

// Returns the first command of type `cmd`, or with `segment` the first whose 16-byte name field at
// +8 matches; strncmp stops at the name's NUL or after 16 bytes. When nothing matches it records a
// non-fatal failure and returns 0, the header's offset.
size_t FindCommand(const Bytes& f, uint32_t cmd, const char* segment = nullptr) {
  for (size_t at : CommandOffsets(f)) {
    if (U32(f, at) != cmd) continue;
    if (segment && std::strncmp(reinterpret_cast<const char*>(f.data() + at + 8), segment, 16))
      continue;
    return at;
  }
  ADD_FAILURE() << "no load command " << std::hex << cmd;
  return 0;
}

// These are the command types the helpers look up. For the dyld-info command, the malformed-rebase
// case reads the word at +8 as the rebase opcodes' file offset and overwrites their first byte.
constexpr uint32_t kSegment64 = 0x19, kLoadDylib = 0xc, kDyldInfoOnly = 0x80000022;

// Appends a 16-byte load command in the padding between the load commands and the first section,
// which is zero in a file linked with -headerpad_max_install_names.
void AddCommand(Bytes& f, uint32_t cmd) {
  // The commands end at 32 plus the word at 20, their total size.
  const size_t end = 32 + U32(f, 20);
  const size_t text = FindCommand(f, kSegment64, "__TEXT");
  // The first section header follows the 72-byte __TEXT segment command. The word 48 bytes into it
  // is read as that section's file offset, which the appended command must not reach.
  const size_t first_section = U32(f, text + 72 + 48);
  // These assertions only leave this helper; the refusal test checks HasFatalFailure before it
  // loads the file.
  ASSERT_GE(first_section, end + 16);
  ASSERT_TRUE(std::all_of(f.begin() + long(end), f.begin() + long(end) + 16,
                          [](uint8_t b) { return b == 0; }));
  PutU32(f, end, cmd);
  PutU32(f, end + 4, 16);
  // Both the count and the total size grow, so CommandOffsets and the loader see the new command:
  // 20 commands of 2000 bytes become 21 of 2016.
  PutU32(f, 16, U32(f, 16) + 1);
  PutU32(f, 20, U32(f, 20) + 16);
}

void Replace(Bytes& f, const std::string& from, const std::string& to) {
  // Equal lengths keep every offset in the file valid, since bytes are overwritten in place and
  // never inserted. At least one hit is required.
  ASSERT_EQ(from.size(), to.size());
  int replaced = 0;
  for (auto it = f.begin(); (it = std::search(it, f.end(), from.begin(), from.end())) != f.end();
       ++replaced) {
    // Searching resumes after the replaced bytes, so a `to` that contains `from` is not replaced
    // again.
    it = std::copy(to.begin(), to.end(), it);
  }
  ASSERT_GT(replaced, 0) << from;
}

// A fat file holding `f` as its one x86-64 part; its header is big-endian.
Bytes Fat(const Bytes& f) {
  Bytes out(4096, 0);
  // Seven words of fat header and one part entry. The part's offset 4096 is where the thin file is
  // appended after the zero padding, and its alignment 12 is a power of two, 2^12 = 4096.
  const uint32_t words[] = {0xcafebabe, 1, 0x01000007, 3, 4096, uint32_t(f.size()), 12};
  for (size_t i = 0; i < std::size(words); ++i) {
    // Each word is stored most significant byte first, whatever the host's byte order.
    for (int b = 0; b < 4; ++b) out[i * 4 + size_t(b)] = uint8_t(words[i] >> (24 - 8 * b));
  }
  out.insert(out.end(), f.begin(), f.end());
  return out;
}

// What the host has mapped of Mach-O images, by the mapping's name: one line per region.
std::vector<std::string> ImageMappings(const std::string& image_name = "") {
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> lines;
  for (std::string line; std::getline(maps, line);) {
    // An empty image name matches every image the host mapped; the refusal test uses that to show
    // nothing stayed mapped.
    if (line.find("/memfd:quorhost-macho:" + image_name) != std::string::npos)
      lines.push_back(line);
  }
  return lines;
}

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

// One damage applied to a copy of the plug-in, with the reason the loader must give after the path
// and ": ".
struct DamagedCase {
  const char* name;
  std::function<void(Bytes&)> damage;
  std::string reason;
};

TEST(MachOLoader, DamagedAndUnsupportedFilesAreRefusedWithTheirReason) {
  const Bytes plugin = ReadBytes(QUOR_MACOS_PLUGIN_R12);
  ASSERT_GT(plugin.size(), 4096u);
  const DamagedCase cases[] = {
      {"truncated in the header", [](Bytes& f) { f.resize(20); },
       "truncated: the file ends inside the Mach-O header"},
      {"truncated in the load commands", [](Bytes& f) { f.resize(32 + U32(f, 20) / 2); },
       "truncated: the file ends inside its load commands"},
      {"truncated in a segment",
       [](Bytes& f) { f.resize(U64(f, FindCommand(f, kSegment64, "__LINKEDIT") + 40) + 1); },
       "truncated: segment __LINKEDIT lies beyond the end of the file"},
      {"wrong CPU", [](Bytes& f) { PutU32(f, 4, 0x0100000c); }, "built for arm64, not x86-64"},
      {"32-bit", [](Bytes& f) { PutU32(f, 0, 0xfeedface); }, "a 32-bit Mach-O file, not x86-64"},
      {"fat", [](Bytes& f) { f = Fat(f); },
       "a fat (universal) file; extract its x86-64 part first (lipo -thin x86_64)"},
      {"a bundle", [](Bytes& f) { PutU32(f, 12, 8); }, "a bundle, not a dylib"},
      {"thread-local variables", [](Bytes& f) { PutU32(f, 24, U32(f, 24) | 0x800000); },
       "uses thread-local variables, which this loader does not support"},
      {"chained fixups", [](Bytes& f) { AddCommand(f, 0x80000034); },
       "uses chained fixups (LC_DYLD_CHAINED_FIXUPS), which this loader does not support; link "
       "for macOS 10.6"},
      {"a load command dyld must understand", [](Bytes& f) { AddCommand(f, 0x80000099); },
       "has load command 0x80000099, which dyld must understand and this loader does not"},
      {"an import from another library",
       [](Bytes& f) {
         // The dylib command's name starts at the offset held in its word at +8, counted from the
         // command's start. sizeof copies the terminating NUL, so any tail of a longer old name is
         // cut off.
         const size_t at = FindCommand(f, kLoadDylib);
         const char other[] = "/usr/lib/libc++.1.dylib";
         std::memcpy(f.data() + at + U32(f, at + 8), other, sizeof other);
       },
       "imports from /usr/lib/libc++.1.dylib; only /usr/lib/libSystem.B.dylib is provided"},
      {"an unknown symbol",
       [](Bytes& f) { Replace(f, std::string("_log10\0", 7), std::string("_logXY\0", 7)); },
       "imports _logXY, which the host's stand-in libSystem does not provide"},
      {"malformed rebase opcodes",
       [](Bytes& f) { f[U32(f, FindCommand(f, kDyldInfoOnly) + 8)] = 0xf0; },
       "has malformed rebase opcodes"},
  };
  TempDir dir;
  // Counted once before the loop; every refused load must leave exactly as many descriptors open
  // as there were before.
  const int descriptors = OpenDescriptors();
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy of the intact plug-in, so damages never combine.
    Bytes file = plugin;
    c.damage(file);
    // AddCommand and Replace assert inside themselves, which returns only from the helper. This
    // stops the test before a half-damaged file is loaded.
    if (HasFatalFailure()) return;
    // Every case reuses one path, so the expected message is the path, ": " and the reason.
    const std::string path = dir / "damaged.dylib";
    WriteBytes(path, file);
    std::string error;
    EXPECT_EQ(Plugin::Load(path, &error), nullptr);
    EXPECT_EQ(error, path + ": " + c.reason);
    // An empty list shows the refused file left no memfd mapping behind.
    EXPECT_EQ(ImageMappings(), std::vector<std::string>{});
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }
}

// The fixture's destructors report here at unload.
std::vector<int> reported;
// The destructors call back through a plain function pointer that carries no context, so they
// append to this global list; each test clears it before use.
void Report(int id) { reported.push_back(id); }

template <class F>
F Get(const Plugin& library, const char* name) {
  // EXPECT_NE is non-fatal, so a missing symbol still returns, as a null F.
  void* symbol = library.Symbol(name);
  EXPECT_NE(symbol, nullptr) << name;
  return reinterpret_cast<F>(symbol);
}

std::unique_ptr<Plugin> LoadFixture() {
  std::string error;
  // On failure the loader's error text is printed with the expectation. The returned pointer owns
  // the image, and resetting it unloads the image.
  auto fixture = Plugin::Load(QUOR_MACOS_FIXTURE, &error);
  EXPECT_NE(fixture, nullptr) << error;
  return fixture;
}

TEST(MachOLoader, InitialisersRunAtLoadAndAtExitHandlersLastFirstBeforeTheUnmap) {
  auto fixture = LoadFixture();
  ASSERT_NE(fixture, nullptr);
  auto constructed = Get<int (*)(int)>(*fixture, "quor_fixture_constructed");
  // The fixture answers 1 and 2 for indexes 0 and 1 and -1 for index 2. These answers are read
  // right after the load, so its initialisers have already run.
  EXPECT_EQ(constructed(0), 1);
  EXPECT_EQ(constructed(1), 2);
  EXPECT_EQ(constructed(2), -1);

  // Each segment with its own protection: code r-x, data rw-, link-edit r--; nothing both
  // writable and executable.
  std::set<std::string> protections;
  // The second field of each maps line is its permission string, such as r-xp. The set keeps each
  // string once, however many regions share it.
  for (const std::string& line : ImageMappings("QuorMachOFixture.dylib")) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    protections.insert(perms);
  }
  // Because the set must match exactly, a region with rwxp would fail the test.
  EXPECT_EQ(protections, (std::set<std::string>{"r-xp", "rw-p", "r--p"}));

  reported.clear();
  // The callback is installed before the reset, so the at-exit handlers report into `reported`
  // while they run.
  Get<void (*)(void (*)(int))>(*fixture, "quor_fixture_set_report")(&Report);
  // Unloading runs the at-exit handlers. The result {2, 1} means the handler registered last ran
  // first, and the empty mapping list after it shows the image is unmapped.
  fixture.reset();
  EXPECT_EQ(reported, (std::vector<int>{2, 1}));
  EXPECT_EQ(ImageMappings(), std::vector<std::string>{});
}

// The names between the brackets of the stub's symbols list.
std::set<std::string> StubSymbols() {
  const std::string text = ReadFile(QUOR_MACOS_SYSTEM_STUB);
  // The list is the bracketed text after the first "symbols:". Entries are split at commas and
  // stripped of spaces and newlines, so "[ _a,\n _b ]" gives {_a, _b}.
  const size_t open = text.find('[', text.find("symbols:"));
  const size_t close = text.find(']', open);
  EXPECT_NE(close, std::string::npos) << "no symbols list in the stub";
  std::set<std::string> names;
  std::istringstream list(text.substr(open + 1, close - open - 1));
  for (std::string name; std::getline(list, name, ',');) {
    name.erase(0, name.find_first_not_of(" \n"));
    name.erase(name.find_last_not_of(" \n") + 1);
    names.insert(name);
  }
  return names;
}

// Turns any function pointer into const void* for comparison with the addresses the fixture
// reports. The auto parameter makes this a template, so it accepts every signature.
const void* C(auto* function) { return reinterpret_cast<const void*>(function); }

TEST(MachOLoader, BindsEveryImportTheLibSystemStubAllows) {
  auto fixture = LoadFixture();
  ASSERT_NE(fixture, nullptr);
  const char* names[64];
  const void* addresses[64];
  // The fixture fills at most 64 name and address pairs and returns its count; the assertion keeps
  // the loop below inside the arrays.
  const int count = Get<int (*)(const char**, const void**, int)>(*fixture, "quor_fixture_imports")(
      names, addresses, 64);
  ASSERT_LE(count, 64);
  std::map<std::string, const void*> bound;
  // Entries are keyed by name, so a name reported twice keeps its last address.
  for (int i = 0; i < count; ++i) bound[names[i]] = addresses[i];

  // The fixture takes the address of every name the stub lists, and of nothing else.
  std::set<std::string> taken;
  for (const auto& [name, address] : bound) taken.insert(name);
  EXPECT_EQ(taken, StubSymbols());

  // C functions are the C library's own.
  const std::map<std::string, const void*> c_library = {
      {"_abort", C(&std::abort)},
      {"_calloc", C(&std::calloc)},
      {"_ceil", C(static_cast<double (*)(double)>(&::ceil))},
      {"_floor", C(static_cast<double (*)(double)>(&::floor))},
      {"_floorf", C(static_cast<float (*)(float)>(&::floorf))},
      {"_free", C(&std::free)},
      {"_log10", C(static_cast<double (*)(double)>(&::log10))},
      {"_malloc", C(&std::malloc)},
      {"_memcmp", C(&std::memcmp)},
      {"_memcpy", C(&std::memcpy)},
      {"_memmove", C(&std::memmove)},
      {"_memset", C(&std::memset)},
      {"_strlen", C(&std::strlen)},
  };
  // operator[] inserts a null address for a name the fixture never reported, which then fails the
  // comparison instead of throwing.
  for (const auto& [name, address] : c_library) EXPECT_EQ(bound[name], address) << name;
  // The rest are stand-ins of the host's, each its own.
  std::set<const void*> stand_ins;
  for (const auto& [name, address] : bound) {
    if (c_library.count(name)) continue;
    EXPECT_NE(address, nullptr) << name;
    stand_ins.insert(address);
    for (const auto& [c_name, c_address] : c_library) EXPECT_NE(address, c_address) << name;
  }
  EXPECT_EQ(stand_ins.size(), bound.size() - c_library.size());
  // The guard the image reads is the one its import is bound to.
  EXPECT_EQ(Get<uintptr_t (*)()>(*fixture, "quor_fixture_stack_guard")(),
            *static_cast<const uintptr_t*>(bound["___stack_chk_guard"]));
}

TEST(MachOLoader, StackGuardIsRandomPerImageWithAZeroLowByte) {
  // Two loads of one file give two images, and each reads its own guard.
  auto one = LoadFixture(), two = LoadFixture();
  ASSERT_TRUE(one && two);
  const uintptr_t a = Get<uintptr_t (*)()>(*one, "quor_fixture_stack_guard")();
  const uintptr_t b = Get<uintptr_t (*)()>(*two, "quor_fixture_stack_guard")();
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  // Besides being non-zero and different between the images, each guard must have a zero lowest
  // byte.
  EXPECT_EQ(a & 0xff, 0u);
  EXPECT_EQ(b & 0xff, 0u);
}

TEST(MachOLoader, BzeroClearsExactlyItsBytes) {
  auto fixture = LoadFixture();
  ASSERT_NE(fixture, nullptr);
  unsigned char buffer[32];
  std::memset(buffer, 0xaa, sizeof buffer);
  // Clearing 20 bytes from offset 4 must zero bytes 4 to 23 and leave bytes 0 to 3 and 24 to 31 at
  // 0xaa. This catches both short and overlong writes.
  Get<void (*)(void*, size_t)>(*fixture, "quor_fixture_bzero")(buffer + 4, 20);
  for (size_t i = 0; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], i >= 4 && i < 24 ? 0 : 0xaa) << i;
}

TEST(MachOLoader, FindsExportedFunctionsOnlyByTheirWholeName) {
  auto fixture = LoadFixture();
  ASSERT_NE(fixture, nullptr);
  EXPECT_NE(fixture->Symbol("quor_fixture_imports"), nullptr);
  // Near misses that must not match: a prefix, a longer name, the empty name, the name with a
  // leading underscore, a function of this test and a C library function.
  for (const char* name : {"quor_fixture_import", "quor_fixture_importsX", "quor_fixture_", "",
                           "_quor_fixture_imports", "Report", "memcpy"}) {
    EXPECT_EQ(fixture->Symbol(name), nullptr) << name;
  }
}

TEST(MachOLoaderDeathTest, StackCheckFailureAndTheStubBinderStopTheProcess) {
  // The threadsafe style re-runs the test binary for each death statement, so the child loads the
  // fixture itself rather than inheriting this process's state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each statement loads its own fixture inside the child. stop(1) must end the process with a
  // message containing the first text, and stop(2) with the second.
  EXPECT_DEATH(
      {
        auto fixture = LoadFixture();
        Get<void (*)(int)>(*fixture, "quor_fixture_stop")(1);
      },
      "found its stack overwritten");
  EXPECT_DEATH(
      {
        auto fixture = LoadFixture();
        Get<void (*)(int)>(*fixture, "quor_fixture_stop")(2);
      },
      "called dyld_stub_binder");
}

}  // namespace
}  // namespace quortest
