// Registry and description library, resources, status bar, debug break and registration.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host_fixture.h"

namespace quortest {
namespace {

namespace fs = std::filesystem;
using quorhost::DescriptionLibraryMode;
using quorhost::FaultKind;

// Drives the host's general services from the client side and checks what the host recorded: the
// description library layout per mode, description registration, string resources read from a
// res/strings_us folder, status bar values, debug breaks, plug-in registration and the call
// journal. Each check reads the host's books or recording lists after the call rather than
// trusting the return value alone. Injected faults are armed for a count of calls, and tests that
// leave a recorded failure acknowledge it before finishing.
class ServicesTest : public HostTest {};

TEST_P(ServicesTest, DescriptionLibraryModes) {
  struct Case {
    DescriptionLibraryMode mode;
    int32_t size;
    bool present;
    int32_t expected_size;
  };
  // Expected size is an 8-byte header plus 8 bytes per entry: 24 entries when Full, the configured
  // 21 when Sized, and no record at all when Absent.
  for (Case k : {Case{DescriptionLibraryMode::Full, 0, true, 8 + 8 * 24},
                 Case{DescriptionLibraryMode::Sized, 8 + 8 * 21, true, 8 + 8 * 21},
                 Case{DescriptionLibraryMode::Absent, 0, false, 0}}) {
    quorhost::HostOptions options;
    options.description_library = k.mode;
    options.description_size = k.size;
    // Start restarts the host on each iteration, so every case gets a fresh description library.
    Start(options);
    const unsigned char* record = c().DescriptionLibrary();
    ASSERT_EQ(record != nullptr, k.present);
    if (!record) continue;
    int32_t size;
    // The size field is the 32-bit value at offset 4 of the record.
    std::memcpy(&size, record + 4, 4);
    EXPECT_EQ(size, k.expected_size);
    // The storage holds every entry whatever the size field says.
    Id id(c(), 1001);
    int32_t stored;
    // The id is kept 8 bytes into Id's storage.
    std::memcpy(&stored, id.storage + 8, 4);
    EXPECT_EQ(stored, 1001);
  }
  // Runs against the Absent host left by the last case; an id the registry does not hold answers
  // null.
  EXPECT_EQ(c().RegistryFind(1000467, 5), nullptr);
}

TEST_P(ServicesTest, DescriptionRegisterIsRecordedWithAConfigurableAnswer) {
  Str name(c(), "Oquorvan");
  EXPECT_EQ(c().DescriptionRegister(77, name.s, nullptr), 1);
  // Calls after this get the configured false answer but are still recorded, as the count of two
  // shows.
  host().set_description_register_answer(false);
  EXPECT_EQ(c().DescriptionRegister(78, name.s, nullptr), 0);
  ASSERT_EQ(host().description_calls().size(), 2u);
  EXPECT_EQ(host().description_calls()[0].id, 77);
  EXPECT_EQ(host().description_calls()[0].name, "Oquorvan");
}

class ResourcesTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    dir_ = fs::temp_directory_path() / ("quorhost_res_" + std::to_string(getpid()));
    fs::create_directories(dir_ / "res/strings_us");
    // Two well-formed lines and one malformed line; only ids 1000 and 1001 are looked up.
    std::ofstream(dir_ / "res/strings_us/c4d_strings.str")
        << "1000 \"Quorvan OBJ Sequence\"\n"
        << "1001 \"with \\\"quotes\\\" inside\"\n"
        << "garbage line\n";
  }
  void TearDown() override {
    HostTest::TearDown();
    fs::remove_all(dir_);
  }
  void* Load(const std::string& dir) {
    // The file name lives only for this call.
    Name name(c(), dir);
    return c().ResourceLoad(name.f);
  }
  std::string LoadString(void* res, int32_t id) {
    const void* s = c().ResourceLoadString(res, id);
    EXPECT_NE(s, nullptr);
    return quorhost::ReadString(s);
  }
  void Release(void* res) { c().ResourceRelease(res); }
  fs::path dir_;
};

TEST_P(ResourcesTest, LoadStringsReloadAndRelease) {
  void* res = Load(dir_.string());
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(host().books().live_resources, 1);
  EXPECT_EQ(LoadString(res, 1000), "Quorvan OBJ Sequence");
  // Escaped quotes come back as written, backslashes included, not unescaped.
  EXPECT_EQ(LoadString(res, 1001), "with \\\"quotes\\\" inside");
  EXPECT_EQ(LoadString(res, 5), "") << "unknown ids answer the empty string";
  // Overwriting the file means only a real reread can yield the new text for 1000.
  std::ofstream(dir_ / "res/strings_us/c4d_strings.str") << "1000 \"changed\"\n";
  Name dir(c(), dir_.string());
  EXPECT_EQ(c().ResourceReload(res, dir.f), 1);
  EXPECT_EQ(LoadString(res, 1000), "changed");
  Release(res);
  EXPECT_EQ(host().books().live_resources, 0);
}

TEST_P(ResourcesTest, MissingFolderOrInjectedFaultGivesNull) {
  EXPECT_EQ(Load((dir_ / "nowhere").string()), nullptr);
  // An empty folder path fails the same way as a missing folder.
  EXPECT_EQ(Load(""), nullptr);
  // Arming one call makes only the next load fail; the following load of the same folder succeeds.
  host().faults().Arm(FaultKind::ResourceLoad, 1);
  EXPECT_EQ(Load(dir_.string()), nullptr);
  void* res = Load(dir_.string());
  EXPECT_NE(res, nullptr);
  Release(res);
}

TEST_P(ResourcesTest, TheGlobalResourceIsNotCountedAndNotReleasable) {
  void* global = c().ResourceGlobal();
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(host().books().live_resources, 0);
  EXPECT_EQ(LoadString(global, 1), "");
  // Releasing the global resource is recorded as a stray release rather than freeing it, and the
  // recorded failure is acknowledged below.
  Release(global);
  EXPECT_EQ(host().books().stray_releases.size(), 1u);
  host().AcknowledgeFailures();
}

TEST_P(ServicesTest, StatusBarAndDebugBreaksAreRecordedInOrder) {
  for (int32_t v : {0, 33, 66}) c().StatusSetBar(v);
  c().DebugBreak(44, "/src/c4d_basetime.cpp");
  EXPECT_EQ(host().status_values(), (std::vector<int32_t>{0, 33, 66}));
  ASSERT_EQ(host().debug_breaks().size(), 1u);
  EXPECT_EQ(host().debug_breaks()[0].line, 44);
  EXPECT_EQ(host().debug_breaks()[0].file, "/src/c4d_basetime.cpp");
}

TEST_P(ServicesTest, RegistrationCopiesEverythingDuringTheCall) {
  alignas(16) unsigned char record[1152] = {};
  // Fills cell 4, bytes 64 to 79, with the values 1 to 16 so the copy can be checked byte by byte.
  for (int i = 0; i < 16; ++i) record[16 * 4 + i] = static_cast<unsigned char>(i + 1);
  int32_t api = r12() ? 12000 : 11500, type = r12() ? 16 : 25;
  {
    Str name(c(), "Quorvan OBJ Sequence");
    Str suffix(c(), "obj");
    const void* suffix_ptr = suffix.s;
    // Cell 32 holds a pointer to the suffix String, which the host has to read during Register.
    std::memcpy(record + 16 * 32, &suffix_ptr, 8);
    EXPECT_EQ(c().Register(api, type, 1026826, name.s, record, 1152), 1);
  }
  // The strings went out of scope and the record is zeroed here, so everything checked below must
  // be the host's own copy.
  std::memset(record, 0, sizeof record);
  ASSERT_EQ(host().registrations().size(), 1u);
  const quorhost::Registration& reg = host().registrations()[0];
  EXPECT_EQ(reg.api, api);
  EXPECT_EQ(reg.type, type);
  EXPECT_EQ(reg.id, 1026826);
  EXPECT_EQ(reg.name, "Quorvan OBJ Sequence");
  EXPECT_TRUE(reg.has_suffix);
  EXPECT_EQ(reg.suffix, "obj");
  ASSERT_EQ(reg.record.size(), 1152u);
  EXPECT_EQ(reg.record[16 * 4], 1);
  // Word(4, 1) is the second 8-byte word of cell 4, bytes 9 to 16 read little-endian: 0x10 down to
  // 0x09.
  EXPECT_EQ(reg.Word(4, 1), 0x100f0e0d0c0b0a09u);
  EXPECT_TRUE(reg.accepted);
}

TEST_P(ServicesTest, RegistrationAnswersAsConfiguredOrFaulted) {
  alignas(16) unsigned char record[1152] = {};
  Str name(c(), "x");
  int32_t api = r12() ? 12000 : 11500;
  host().set_registration_answer(false);
  EXPECT_EQ(c().Register(api, 16, 1, name.s, record, 1152), 0);
  host().set_registration_answer(true);
  host().faults().Arm(FaultKind::Registration, 1);
  EXPECT_EQ(c().Register(api, 16, 1, name.s, record, 1152), 0);
  EXPECT_EQ(c().Register(api, 16, 1, name.s, record, 1152), 1);
  // Refused, faulted and accepted calls are all recorded, so the third call sits at index 2; its
  // zeroed record has a null pointer in cell 32, hence no suffix.
  EXPECT_FALSE(host().registrations()[2].has_suffix);
  // The other generation's API version is not served by this session.
  EXPECT_EQ(c().Register(r12() ? 11500 : 12000, 16, 1, name.s, record, 1152), 0);
  EXPECT_EQ(host().books().faults.size(), 1u);
  host().AcknowledgeFailures();
}

TEST_P(ServicesTest, JournalKeepsCallsInOrderAndCanBeCleared) {
  host().journal().Enable(true);
  c().StatusSetBar(10);
  { Str s(c(), "abc"); }
  // Constructing and destroying a Str is journaled as three String calls, after the status call.
  EXPECT_EQ(host().journal().Ops(), (std::vector<std::string>{"StatusSetBar", "String.Init",
                                                              "String.SetText", "String.Release"}));
  EXPECT_EQ(host().journal().Of("String.SetText").at(0).texts, std::vector<std::string>{"abc"});
  host().journal().Clear();
  EXPECT_TRUE(host().journal().entries().empty());
}

HOST_TEST_P(ServicesTest);
HOST_TEST_P(ResourcesTest);

}  // namespace
}  // namespace quortest
