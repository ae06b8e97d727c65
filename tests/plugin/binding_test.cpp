// The binding layer's own logic, reached through the probe library: memory routing, the
// polygonized copy, document parameters, times, the description library, strings, file names
// and resources.
#include <cmath>
#include <cstring>

#include "probe_library.h"
#include "support.h"

namespace quortest {
namespace {

using quorhost::CommandFailure;
using quorhost::FaultKind;
using quorhost::Host;
using quorhost::HostOptions;
using quorhost::ObjectKind;
using quorhost::Scene;

// Fixture for the tests that take only a generation: R12() selects the generation 12 expectations,
// and Options() builds host options that set nothing but that generation.
class BindingTest : public testing::TestWithParam<GenerationCase> {
 protected:
  bool R12() const { return GetParam().generation == quorhost::Generation::R12; }
  HostOptions Options() const { return HostOptions{GetParam().generation}; }
};

using NewFn = void* (*)(int, size_t, int, const char*, int);
using DeleteFn = void (*)(int, void*);

// The probe is not bound, so its allocations cannot reach a host. The stdlib flag reads 0 before
// any allocation and 1 after the first one.
TEST_P(BindingTest, MemoryBeforeTheTableIsBound) {
  Probe probe(GetParam());
  auto make = probe.Get<NewFn>("quor_probe_new");
  auto release = probe.Get<DeleteFn>("quor_probe_delete");
  auto flag = probe.Get<int32_t (*)()>("quor_probe_stdlib_mem_used");
  EXPECT_EQ(flag(), 0);
  for (int form : {0, 1, 2, 3, 4, 5, 6, 7}) {
    SCOPED_TRACE(form);
    unsigned char* block = static_cast<unsigned char*>(make(form, 0, 7, "x.cpp", 1));
    ASSERT_NE(block, nullptr);
    uintptr_t marker;
    // The word just before the block is read through memcpy, so no alignment is assumed; the test
    // expects it to be all ones.
    std::memcpy(&marker, block - sizeof marker, sizeof marker);
    EXPECT_EQ(marker, ~uintptr_t(0));
    EXPECT_EQ(block[0], 0);  // every form but "clear 0" clears; this one asked to clear
    // form % 2 gives release form 1 for the odd (array) forms and release form 0 for the even
    // ones.
    release(form % 2, block);
  }
  // The flag stays 1 even after every block has gone back.
  EXPECT_EQ(flag(), 1);
  // A C-runtime block taken before the host is bound goes back to the C runtime afterwards.
  void* early = make(4, 64, 1, "x.cpp", 0);
  // The host is created and bound only after the early block is taken. BooksClean then shows that
  // releasing that block never touched the host's books.
  Host host(Options());
  probe.Bind(host);
  release(0, early);
  EXPECT_TRUE(BooksClean(host));
}

// A table of named cases run for every generation: the generation's host options and the row.
template <class Row>
class BindingRowTest : public testing::TestWithParam<GenerationAnd<Row>> {
 protected:
  const GenerationCase& Generation() const { return std::get<0>(this->GetParam()); }
  const Row& Case() const { return std::get<1>(this->GetParam()); }
  bool R12() const { return Generation().generation == quorhost::Generation::R12; }
  HostOptions Options() const { return HostOptions{Generation().generation}; }
};

// Allocation forms: 0 new, 1 new[], 2 new nothrow, 3 new[] nothrow, 4 new with line and file,
// 5 new[] with line and file, 6 new with line, file and clear, 7 new[] with line, file and clear.
struct HostBlockCase {
  const char* name;
  int form;
  size_t size;
  // Passed as the last argument to make. Only the row with form 6 and clear 0 expects uncleared
  // memory; every other row expects a cleared block.
  int clear;
  // The size the host records. A zero-byte request is recorded as 1 byte.
  int64_t host_size;
  int32_t line;  // passed on by the forms with line and file
  // Whether the first host_size bytes must read zero.
  bool cleared;
};
// Gives gtest the row's name for parameter output.
void PrintTo(const HostBlockCase& c, std::ostream* os) { *os << c.name; }

const HostBlockCase kHostBlocks[] = {
    {"NewOfNothing", 0, 0, 0, 1, 0, true},
    {"ArrayNew", 1, 5, 0, 5, 0, true},
    {"NothrowNewOfNothing", 2, 0, 0, 1, 0, true},
    {"NothrowArrayNew", 3, 9, 0, 9, 0, true},
    {"NewWithLineOfNothing", 4, 0, 0, 1, 41, true},
    {"ArrayNewWithLine", 5, 24, 0, 24, 41, true},
    {"NewWithLineCleared", 6, 16, 1, 16, 41, true},
    {"ArrayNewWithLineCleared", 7, 16, 1, 16, 41, true},
    {"NewWithLineNotCleared", 6, 16, 0, 16, 41, false},
};

using MemoryFromTheHostTest = BindingRowTest<HostBlockCase>;

// Once bound, every form must take exactly one host block with the recorded size, line and file,
// return it on release, and never use the C runtime.
TEST_P(MemoryFromTheHostTest, EveryFormTakesAndReturnsAHostBlock) {
  const HostBlockCase& c = Case();
  Host host(Options());
  Probe probe(Generation());
  probe.Bind(host);
  auto make = probe.Get<NewFn>("quor_probe_new");
  auto release = probe.Get<DeleteFn>("quor_probe_delete");
  unsigned char* block =
      static_cast<unsigned char*>(make(c.form, c.size, 41, "probe.cpp", c.clear));
  ASSERT_NE(block, nullptr);
  // A snapshot of the books. With one live block, leaks[0] describes the block just made.
  const auto books = host.books();
  ASSERT_EQ(books.live_blocks, 1);
  EXPECT_EQ(books.leaks[0].size, c.host_size);
  EXPECT_EQ(books.leaks[0].line, c.line);
  EXPECT_EQ(books.leaks[0].file, c.line ? "probe.cpp" : "");
  if (c.cleared) {
    // Only the recorded size is checked, so a zero-byte request checks a single byte.
    for (int64_t i = 0; i < c.host_size; ++i) EXPECT_EQ(block[i], 0);
  }
  release(c.form % 2, block);
  EXPECT_EQ(host.books().live_blocks, 0);
  EXPECT_TRUE(host.debug_breaks().empty());  // the host's blocks are 16-byte aligned
  EXPECT_EQ(probe.Get<int32_t (*)()>("quor_probe_stdlib_mem_used")(), 0);
  EXPECT_TRUE(BooksClean(host));
}

// Crosses every generation with every row; GenerationAndRowName names each instance.
INSTANTIATE_TEST_SUITE_P(Cases, MemoryFromTheHostTest,
                         testing::Combine(testing::ValuesIn(Generations()),
                                          testing::ValuesIn(kHostBlocks)),
                         GenerationAndRowName);

TEST_P(BindingTest, PlacementAndNullReleases) {
  Host host(Options());
  Probe probe(GetParam());
  probe.Bind(host);
  auto make = probe.Get<NewFn>("quor_probe_new");
  auto release = probe.Get<DeleteFn>("quor_probe_delete");
  // The placement release forms hand the block straight to the host; releasing null does nothing.
  release(3, make(4, 8, 1, "p.cpp", 0));
  release(4, make(5, 8, 1, "p.cpp", 0));
  release(0, nullptr);
  release(1, nullptr);
  // No live block remains, so both placement releases returned their blocks and the two null
  // releases added nothing.
  EXPECT_EQ(host.books().live_blocks, 0);
  EXPECT_TRUE(host.debug_breaks().empty());
  EXPECT_EQ(probe.Get<int32_t (*)()>("quor_probe_stdlib_mem_used")(), 0);
  EXPECT_TRUE(BooksClean(host));
}

// Every allocation form must report host exhaustion as null, with no fallback to the C runtime.
TEST_P(BindingTest, ExhaustedHostMemoryGivesNullFromEveryForm) {
  Host host(Options());
  Probe probe(GetParam());
  probe.Bind(host);
  auto make = probe.Get<NewFn>("quor_probe_new");
  // The loop expects all eight forms to fail, so this fault must strike every allocation from the
  // first one on, not just a single call.
  host.faults().Arm(FaultKind::Allocation, 1, true);
  for (int form = 0; form < 8; ++form) EXPECT_EQ(make(form, 32, 1, "x.cpp", 1), nullptr) << form;
  // Disarmed before BooksClean so that the check itself is not refused.
  host.faults().DisarmAll();
  EXPECT_TRUE(BooksClean(host));
}

// The host's allocation entries with every block moved 8 bytes on (8 mod 16), and its release
// entry moving it back, for the test below.
using AllocateEntry = void* (*)(int64_t, int32_t, const char*);
using ReleaseEntry = void (*)(void*);
// The wrappers below are plain functions with nothing captured, so the host entries they forward
// to are kept in these globals. MisalignedBlockTest sets them before binding the probe.
AllocateEntry host_cleared, host_not_cleared;
ReleaseEntry host_release;
// A null from the host stays null, so an allocation failure passes through unshifted.
void* Moved(void* block) { return block ? static_cast<char*>(block) + 8 : nullptr; }
// Asks the host for 8 more bytes so that the shifted block still holds size usable bytes: 24
// requested becomes 32 from the host, and the caller gets the address 8 bytes in.
void* ClearedMoved(int64_t size, int32_t line, const char* file) {
  return Moved(host_cleared(size + 8, line, file));
}
void* NotClearedMoved(int64_t size, int32_t line, const char* file) {
  return Moved(host_not_cleared(size + 8, line, file));
}
// Undoes the 8-byte shift before handing the block back, so the host sees the address it gave out.
// Null is passed on as null.
void ReleaseMoved(void* block) { host_release(block ? static_cast<char*>(block) - 8 : nullptr); }

// Only the array forms with line and file report, each with its own line; every block is used.
struct MisalignedCase {
  const char* name;
  // Passed to make as the form and the clear argument.
  int form, clear;
  int32_t line_r12, line_r11_5;  // 0: no report
};
void PrintTo(const MisalignedCase& c, std::ostream* os) { *os << c.name; }

// Forms 5 and 7 report, and both variants of form 7 report the same line. Forms 4, 6 and 1 make no
// report.
const MisalignedCase kMisaligned[] = {
    {"ArrayNewWithLine", 5, 0, 198, 220},
    {"ArrayNewWithLineCleared", 7, 1, 218, 240},
    {"ArrayNewWithLineNotCleared", 7, 0, 218, 240},
    {"NewWithLine", 4, 0, 0, 0},
    {"NewWithLineCleared", 6, 1, 0, 0},
    {"ArrayNew", 1, 0, 0, 0},
};

using MisalignedBlockTest = BindingRowTest<MisalignedCase>;

// Binds the probe to a copied root table whose allocation and release entries shift every block to
// 8 mod 16. Only the array forms with line and file may report that, and every form must still
// hand out and take back the shifted block.
TEST_P(MisalignedBlockTest, ArrayBlocksAreReportedAndUsed) {
  const MisalignedCase& c = Case();
  const int32_t line = R12() ? c.line_r12 : c.line_r11_5;
  Host host(Options());
  // A root table of our own whose general sub-table (all plain entries) serves moved blocks.
  const int cleared = R12() ? 63 : 82, not_cleared = R12() ? 106 : 126, release = R12() ? 0 : 1;
  void** root = static_cast<void**>(host.root_table());
  // The host's own tables are copied, not edited, so the host keeps its real entries. The vectors
  // live until the end of the test, past the probe's last use of them.
  std::vector<void*> my_root(root, root + 48);
  void** general = static_cast<void**>(root[1]);
  // The copy runs through not_cleared, the largest of the three indices in both generations; in
  // R12 that is 107 entries.
  std::vector<void*> my_general(general, general + not_cleared + 1);
  // The real entries are saved before the copies are overwritten, so the wrappers can forward to
  // them.
  host_cleared = reinterpret_cast<AllocateEntry>(general[cleared]);
  host_not_cleared = reinterpret_cast<AllocateEntry>(general[not_cleared]);
  host_release = reinterpret_cast<ReleaseEntry>(general[release]);
  my_general[cleared] = reinterpret_cast<void*>(&ClearedMoved);
  my_general[not_cleared] = reinterpret_cast<void*>(&NotClearedMoved);
  my_general[release] = reinterpret_cast<void*>(&ReleaseMoved);
  my_root[1] = my_general.data();

  Probe probe(Generation());
  // Binds through the raw entry point with the copied root instead of probe.Bind(host).
  probe.Get<void (*)(void*)>("quor_probe_bind")(my_root.data());
  auto make = probe.Get<NewFn>("quor_probe_new");
  auto free_block = probe.Get<DeleteFn>("quor_probe_delete");
  // The count is taken before the allocation, so only reports caused by this call are compared.
  const size_t reports = host.debug_breaks().size();
  void* block = make(c.form, 24, 7, "probe.cpp", c.clear);
  ASSERT_NE(block, nullptr);
  // The probe must return the shifted address as it is, without realigning it.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 8u);
  if (line == 0) {
    EXPECT_EQ(host.debug_breaks().size(), reports);
  } else {
    ASSERT_EQ(host.debug_breaks().size(), reports + 1);
    EXPECT_EQ(host.debug_breaks().back().line, line);
    // The report must come from the c4d_memory source, at the generation's line.
    EXPECT_NE(host.debug_breaks().back().file.find("c4d_memory"), std::string::npos);
  }
  // Released through the shifting entry, which restores the host's address, so BooksClean sees the
  // block returned.
  free_block(c.form % 2, block);
  EXPECT_TRUE(BooksClean(host));
}

INSTANTIATE_TEST_SUITE_P(Cases, MisalignedBlockTest,
                         testing::Combine(testing::ValuesIn(Generations()),
                                          testing::ValuesIn(kMisaligned)),
                         GenerationAndRowName);

// Four objects: a null raised to y = 5 with a cube child (parent 0), a second cube, and a polygon
// object with a single point. Only the child names a parent.
Scene ThreeTopLevelObjects() {
  Scene scene;
  scene.fps = 30;
  quorhost::SceneObject null_object;
  null_object.kind = ObjectKind::Null;
  null_object.matrix.t = {0, 5, 0};
  quorhost::SceneObject child;
  child.kind = ObjectKind::Cube;
  child.parent = 0;
  quorhost::SceneObject cube;
  cube.kind = ObjectKind::Cube;
  quorhost::SceneObject polygon;
  polygon.kind = ObjectKind::Polygon;
  polygon.points = {{1, 2, 3}};
  scene.objects = {null_object, child, cube, polygon};
  return scene;
}

// For both flag values the copy must keep four objects. The cubes are converted, the child keeps
// its parent, the polygon keeps its one point and the null keeps its matrix. The source document
// must be left unchanged.
TEST_P(BindingTest, PolygonizeReplacesEachTopLevelObject) {
  Host host(Options());
  Probe probe(GetParam());
  probe.Bind(host);
  auto polygonize = probe.Get<void* (*)(void*, int32_t)>("quor_probe_polygonize");
  auto free_doc = probe.Get<void (*)(void*)>("quor_probe_free_document");

  quorhost::Document* doc = host.BuildDocument(ThreeTopLevelObjects());
  const auto before = host.ReadDocument(doc);
  // modeling_calls accumulates over the loop: 3 commands after flag 0 and 6 after flag 1, hence 3
  // * (flag + 1).
  for (int32_t flag : {0, 1}) {
    void* copy = polygonize(doc, flag);
    ASSERT_NE(copy, nullptr);
    const auto view = host.ReadDocument(copy);
    ASSERT_EQ(view.objects.size(), 4u);
    EXPECT_EQ(view.objects[0].type, 5140);  // a null stays a null ...
    EXPECT_EQ(view.objects[1].type, 5100);  // ... and its children are converted with it
    EXPECT_EQ(view.objects[1].parent, 0);
    EXPECT_EQ(view.objects[1].points.size(), 8u);
    EXPECT_EQ(view.objects[2].type, 5100);
    EXPECT_EQ(view.objects[3].points.size(), 1u);
    EXPECT_EQ(view.objects[0].matrix.t.y, 5);
    // One command per top-level object, children never on their own; the flag is stored
    // under 2141.
    const auto& calls = host.modeling_calls();
    ASSERT_EQ(calls.size(), size_t(3 * (flag + 1)));
    EXPECT_EQ(calls.back().command, 245);
    EXPECT_EQ(calls.back().settings.at(2141), flag);
    free_doc(copy);
  }
  // Only the object types are compared, to show that the source was not converted in place.
  const auto after = host.ReadDocument(doc);
  ASSERT_EQ(after.objects.size(), before.objects.size());
  for (size_t i = 0; i < after.objects.size(); ++i)
    EXPECT_EQ(after.objects[i].type, before.objects[i].type);
  host.FreeDocument(doc);

  // An empty scene still yields a non-null copy, which simply has no objects.
  quorhost::Document* empty = host.BuildDocument(Scene{});
  void* empty_copy = polygonize(empty, 0);
  ASSERT_NE(empty_copy, nullptr);
  EXPECT_TRUE(host.ReadDocument(empty_copy).objects.empty());
  free_doc(empty_copy);
  host.FreeDocument(empty);
  EXPECT_TRUE(BooksClean(host));
}

// A named fault and the function that arms it on the host's faults.
struct PolygonizeFailure {
  const char* name;
  std::function<void(quorhost::Faults&)> arm;
};
void PrintTo(const PolygonizeFailure& c, std::ostream* os) { *os << c.name; }

// Command faults are counted per command call. ThreeTopLevelObjects makes three calls, so the
// counts 1, 2 and 3 hit the first, second and last top-level object.
const std::vector<PolygonizeFailure> kPolygonizeFailures = {
    {"DocumentAllocation", [](auto& f) { f.Arm(FaultKind::DocumentAllocation, 1); }},
    {"Copy", [](auto& f) { f.Arm(FaultKind::Copy, 1); }},
    {"CommandFailsForTheFirst", [](auto& f) { f.ArmCommand(CommandFailure::ReturnFalse, 1); }},
    {"CommandFailsForTheSecond", [](auto& f) { f.ArmCommand(CommandFailure::ReturnFalse, 2); }},
    {"CommandFailsForTheLast", [](auto& f) { f.ArmCommand(CommandFailure::ReturnFalse, 3); }},
    {"EmptyResultArray", [](auto& f) { f.ArmCommand(CommandFailure::EmptyArray, 2); }},
    {"NullElement0", [](auto& f) { f.ArmCommand(CommandFailure::NullElement, 3); }},
};

using PolygonizeFailureTest = BindingRowTest<PolygonizeFailure>;

// Whatever fails, polygonize returns null and frees all it built: only the user's document stays
// live, with no free objects and no arrays left over.
TEST_P(PolygonizeFailureTest, LeavesNothingBehind) {
  Host host(Options());
  Probe probe(Generation());
  probe.Bind(host);
  quorhost::Document* doc = host.BuildDocument(ThreeTopLevelObjects());
  Case().arm(host.faults());
  EXPECT_EQ(probe.Get<void* (*)(void*, int32_t)>("quor_probe_polygonize")(doc, 0), nullptr);
  host.faults().DisarmAll();
  const auto books = host.books();
  EXPECT_EQ(books.live_documents, 1);  // the user's own
  EXPECT_EQ(books.free_objects, 0);
  EXPECT_EQ(books.live_arrays, 0);
  host.FreeDocument(doc);
  EXPECT_TRUE(BooksClean(host));
}

INSTANTIATE_TEST_SUITE_P(Cases, PolygonizeFailureTest,
                         testing::Combine(testing::ValuesIn(Generations()),
                                          testing::ValuesIn(kPolygonizeFailures)),
                         GenerationAndRowName);

// Times are read as a numerator and denominator, with index 0 for the minimum and 1 for the
// maximum: 12/24 gives 0.5 s and 48/24 gives 2 s. set_time writes the current time as 7/24.
TEST_P(BindingTest, DocumentParameters) {
  Host host(Options());
  Probe probe(GetParam());
  probe.Bind(host);
  auto fps = probe.Get<int32_t (*)(void*)>("quor_probe_get_fps");
  auto get_time = probe.Get<void (*)(void*, int, double*, double*)>("quor_probe_get_time");
  auto set_time = probe.Get<void (*)(void*, double, double)>("quor_probe_set_time");
  Scene scene;
  scene.fps = 24;
  scene.min_time = {12, 24};
  scene.max_time = {48, 24};
  quorhost::Document* doc = host.BuildDocument(scene);
  double num = 0, den = 0;
  EXPECT_EQ(fps(doc), 24);
  get_time(doc, 0, &num, &den);
  EXPECT_EQ(num / den, 0.5);
  get_time(doc, 1, &num, &den);
  EXPECT_EQ(num / den, 2.0);
  set_time(doc, 7, 24);
  EXPECT_EQ(host.ReadDocument(doc).current.num, 7);
  EXPECT_EQ(host.ReadDocument(doc).current.den, 24);

  // Refused reads: 0 frames per second, times of 0 over 1.
  host.faults().Arm(FaultKind::ParameterRead, 1, true);
  EXPECT_EQ(fps(doc), 0);
  get_time(doc, 0, &num, &den);
  EXPECT_EQ(num, 0);
  EXPECT_EQ(den, 1);
  get_time(doc, 1, &num, &den);
  EXPECT_EQ(num, 0);
  EXPECT_EQ(den, 1);
  host.faults().DisarmAll();
  host.FreeDocument(doc);
  EXPECT_TRUE(BooksClean(host));
}

// Without the description library the fps lookup finds nothing and answers 0, the same as a
// refused read.
TEST_P(BindingTest, WithoutTheDescriptionLibraryParametersAreNotFound) {
  HostOptions options = Options();
  options.description_library = quorhost::DescriptionLibraryMode::Absent;
  Host host(options);
  Probe probe(GetParam());
  probe.Bind(host);
  Scene scene;
  scene.fps = 24;
  quorhost::Document* doc = host.BuildDocument(scene);
  EXPECT_EQ(probe.Get<int32_t (*)(void*)>("quor_probe_get_fps")(doc), 0);
  host.FreeDocument(doc);
}

// The library is given size 100, and a request is served when its offset is at most 100. 8 + 21 *
// 8 = 176 is refused, 8 + 11 * 8 = 96 is served and 100 is served. All four checks cause a single
// registry lookup, so a library that was found is cached even after a refusal.
TEST_P(BindingTest, DescriptionLibraryCache) {
  HostOptions options = Options();
  options.description_library = quorhost::DescriptionLibraryMode::Sized;
  options.description_size = 100;
  Host host(options);
  Probe probe(GetParam());
  probe.Bind(host);
  auto check = probe.Get<void* (*)(int64_t)>("quor_probe_check_description_library");
  host.journal().Enable(true);
  EXPECT_EQ(check(8 + 21 * 8), nullptr);  // too small for entry 21, but kept
  EXPECT_EQ(host.journal().Count("GeRegistryFind"), 1u);
  EXPECT_NE(check(8 + 11 * 8), nullptr);  // 96 <= 100: served from the cache
  EXPECT_NE(check(100), nullptr);         // a size equal to the offset is accepted
  EXPECT_EQ(check(8 + 21 * 8), nullptr);
  EXPECT_EQ(host.journal().Count("GeRegistryFind"), 1u);
}

// An absent library is not cached: each check looks it up again, which gives 2 lookups for 2
// checks.
TEST_P(BindingTest, MissingLibraryIsLookedUpAgain) {
  HostOptions options = Options();
  options.description_library = quorhost::DescriptionLibraryMode::Absent;
  Host host(options);
  Probe probe(GetParam());
  probe.Bind(host);
  auto check = probe.Get<void* (*)(int64_t)>("quor_probe_check_description_library");
  host.journal().Enable(true);
  EXPECT_EQ(check(8), nullptr);
  EXPECT_EQ(check(8), nullptr);
  EXPECT_EQ(host.journal().Count("GeRegistryFind"), 2u);
}

TEST_P(BindingTest, TimesAndFrames) {
  Host host(Options());
  Probe probe(GetParam());
  probe.Bind(host);
  auto set_den = probe.Get<double (*)(double)>("quor_probe_set_denominator");
  EXPECT_EQ(set_den(25), 25);
  EXPECT_TRUE(host.debug_breaks().empty());
  EXPECT_EQ(set_den(0.5), R12() ? 1 : 0.5);
  ASSERT_EQ(host.debug_breaks().size(), R12() ? 1u : 0u);
  if (R12()) {
    EXPECT_EQ(host.debug_breaks()[0].line, 44);
    EXPECT_NE(host.debug_breaks()[0].file.find("c4d_basetime"), std::string::npos);
  }
  EXPECT_TRUE(std::isnan(set_den(NAN)));  // not below 1

  auto frame = probe.Get<int32_t (*)(double, double, double)>("quor_probe_get_frame");
  struct Case {
    double num, den, fps;
    int32_t frame;
  };
  // Rows of numerator, denominator, fps and expected frame: 3/2 s at 10 fps is frame 15, 1/3 s at
  // 30 fps is frame 10 and -5/24 s at 24 fps is frame -5. ±1e12 s saturates at the int32 limits,
  // and NaN gives frame 0.
  const Case cases[] = {
      {90, 30, 30, 90}, {3, 2, 10, 15},           {-5, 24, 24, -5},
      {1, 3, 30, 10},   {1e12, 1, 30, INT32_MAX}, {-1e12, 1, 30, INT32_MIN},
      {NAN, 1, 30, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame(c.num, c.den, c.fps), c.frame) << c.num << "/" << c.den << " at " << c.fps;
  }
  // Only the product is formed in the generation's precision: 0.35999998 x 25 is 8.9999996 in
  // double, 9 in single precision. The floors and the quotient are taken in double: 25165826/3 s
  // at 1 fps is frame 8388608.67, which a single-precision quotient would round up to 8388609.
  EXPECT_EQ(frame(0.35999998450279236, 1, 25), R12() ? 8 : 9);
  EXPECT_EQ(frame(25165826, 3, 1), 8388608);
}

// Widths grow one step after each power of ten: 10 gives 2 but 11 gives 3, and 100 gives 3 but 101
// gives 4. Zero, negative values and INT32_MIN all give 1.
TEST_P(BindingTest, DigitWidthsAndSuffixes) {
  Probe probe(GetParam());
  auto width = probe.Get<int32_t (*)(int32_t)>("quor_probe_digit_width");
  const std::pair<int32_t, int32_t> widths[] = {
      {1, 1},   {2, 2},    {9, 2},    {10, 2},          {11, 3}, {99, 3}, {100, 3},  {101, 4},
      {999, 4}, {1000, 4}, {1001, 5}, {2147483647, 11}, {0, 1},  {-1, 1}, {-100, 1}, {INT32_MIN, 1},
  };
  for (auto [last, expected] : widths) EXPECT_EQ(width(last), expected) << last;

  auto suffix = probe.Get<int32_t (*)(int32_t, int32_t, char*)>("quor_probe_frame_suffix");
  // The frame is zero-padded to the width, and a minus sign counts toward it: -5 at width 2 stays
  // "-5". A longer number is never cut (12345 at width 4), and 2147483647 at width 11 gains one
  // zero. The return value is the length of the written text.
  const std::tuple<int32_t, int32_t, std::string> suffixes[] = {
      {3, 0, "_000.obj"},
      {3, 90, "_090.obj"},
      {2, -5, "_-5.obj"},
      {2, -15, "_-15.obj"},
      {1, 7, "_7.obj"},
      {4, 12345, "_12345.obj"},
      {11, INT32_MIN, "_-2147483648.obj"},
      {11, 2147483647, "_02147483647.obj"},
  };
  for (const auto& [w, f, text] : suffixes) {
    char buffer[256];
    const int32_t length = suffix(w, f, buffer);
    EXPECT_EQ(std::string(buffer), text);
    EXPECT_EQ(length, int32_t(text.size()));
  }
}

// append returns a length in characters, not bytes: "Dü" + "rer" gives 5 although the UTF-8 text
// has 6 bytes.
TEST_P(BindingTest, StringsAndFileNames) {
  Host host(Options());
  Probe probe(GetParam());
  probe.Bind(host);
  auto append =
      probe.Get<int32_t (*)(const char*, const char*, void**)>("quor_probe_string_append");
  auto string_delete = probe.Get<void (*)(void*)>("quor_probe_string_delete");
  const std::tuple<const char*, const char*, std::string, int32_t> cases[] = {
      {"abc", "", "abc", 3}, {"", "", "", 0}, {"ab", "cd", "abcd", 4}, {"Dü", "rer", "Dürer", 5}};
  for (const auto& [a, b, text, length] : cases) {
    void* s = nullptr;
    EXPECT_EQ(append(a, b, &s), length);
    ASSERT_NE(s, nullptr);  // operator+= returns the string itself
    EXPECT_EQ(quorhost::ReadString(s), text);
    string_delete(s);
  }

  auto without_suffix = probe.Get<void* (*)(const void*)>("quor_probe_filename_without_suffix");
  auto directory = probe.Get<void* (*)(const void*)>("quor_probe_filename_directory");
  auto path = probe.Get<void* (*)(const void*)>("quor_probe_filename_string");
  auto filename_delete = probe.Get<void (*)(void*)>("quor_probe_filename_delete");
  // Only a suffix after the last dot of the final component is removed, so "/a.b/shot" is
  // unchanged and "take.2.obj" loses only ".obj". The directory is the path without its last
  // component.
  const std::tuple<std::string, std::string, std::string> names[] = {
      {"/exports/shot.obj", "/exports/shot", "/exports"},
      {"/a.b/shot", "/a.b/shot", "/a.b"},
      {"/a/take.2.obj", "/a/take.2", "/a"},
  };
  for (const auto& [name, cleared, folder] : names) {
    quorhost::PluginFilename source(name);
    void* f = without_suffix(source.get());
    EXPECT_EQ(quorhost::ReadFilename(f), cleared);
    filename_delete(f);
    void* d = directory(source.get());
    EXPECT_EQ(quorhost::ReadFilename(d), folder);
    filename_delete(d);
    void* s = path(source.get());
    EXPECT_EQ(quorhost::ReadString(s), name);
    string_delete(s);
  }
  EXPECT_TRUE(BooksClean(host));
}

// Follows one resource object through its states: empty, initialised from the first folder (a
// second init loads nothing), freed, initialised again, and deleted. A second object starts with a
// folder that holds no resources.
TEST_P(BindingTest, ResourceStates) {
  Host host(Options());
  Probe probe(GetParam());
  probe.Bind(host);
  auto make = probe.Get<void* (*)()>("quor_probe_resource_new");
  auto init = probe.Get<int32_t (*)(void*, const void*)>("quor_probe_resource_init");
  auto release = probe.Get<void (*)(void*)>("quor_probe_resource_free");
  auto reload = probe.Get<int32_t (*)(void*)>("quor_probe_resource_reload");
  auto load_string = probe.Get<const void* (*)(void*, int32_t)>("quor_probe_resource_load_string");
  auto destroy = probe.Get<void (*)(void*)>("quor_probe_resource_delete");

  const std::string with_res = std::filesystem::path(GetParam().plugin_path).parent_path();
  TempDir without_res;
  auto a_value = std::make_unique<quorhost::PluginFilename>(with_res);
  auto b_value = std::make_unique<quorhost::PluginFilename>(without_res.path().string());
  quorhost::PluginFilename& a = *a_value;
  quorhost::PluginFilename& b = *b_value;
  // Entry 0 of the host's root sub-table 5, compared below by pointer identity.
  const void* host_empty = static_cast<void***>(host.root_table())[5][0];

  void* r = make();
  EXPECT_EQ(load_string(r, 1), host_empty);  // nothing loaded: the host's empty string
  EXPECT_EQ(reload(r), 0);                   // no folder yet
  host.journal().Enable(true);
  EXPECT_EQ(init(r, a.get()), 1);
  EXPECT_EQ(init(r, b.get()), 1);  // loads nothing again, answers the first result
  EXPECT_EQ(host.journal().Count("Resource.Load"), 1u);
  EXPECT_EQ(quorhost::ReadString(load_string(r, 1)), "Quorvan OBJ Sequence");
  EXPECT_EQ(reload(r), 1);
  ASSERT_EQ(host.journal().Of("Resource.Reload").size(), 1u);
  EXPECT_EQ(host.journal().Of("Resource.Reload")[0].texts.at(0), with_res);  // the first folder
  release(r);
  EXPECT_EQ(host.books().live_resources, 0);
  EXPECT_EQ(init(r, a.get()), 0);  // after Free: the folder is stored again, nothing loaded
  EXPECT_EQ(host.journal().Count("Resource.Load"), 1u);
  destroy(r);  // releases the stored folder once more
  EXPECT_EQ(host.journal().Count("Resource.Release"), 1u);

  // The first folder sticks: after a failed init from the folder without resources, an init from
  // the folder that holds them still returns 0.
  void* missing = make();
  EXPECT_EQ(init(missing, b.get()), 0);
  EXPECT_EQ(init(missing, a.get()), 0);
  destroy(missing);
  // The filenames are released before BooksClean so that they do not count as live host objects.
  a_value.reset();
  b_value.reset();
  EXPECT_TRUE(BooksClean(host));
}

// Runs every BindingTest once per generation, named by GenerationName.
INSTANTIATE_TEST_SUITE_P(Generations, BindingTest, testing::ValuesIn(Generations()),
                         GenerationName);

}  // namespace
}  // namespace quortest
