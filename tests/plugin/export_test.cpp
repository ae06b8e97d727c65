// The sequence export through the real plug-in: frame ranges, file names, progress, the
// document's time, and every failure path with the host's faults.
#include <sys/stat.h>

#include "support.h"

namespace quortest {
namespace {

using quorhost::CommandFailure;
using quorhost::FaultKind;
using quorhost::Generation;
using quorhost::Scene;

class ExportTest : public testing::TestWithParam<GenerationCase> {
 protected:
  TempDir dir_;
};

std::vector<std::string> Names(const std::string& stem, std::vector<std::string> parts) {
  for (auto& p : parts) p = stem + "_" + p + ".obj";
  std::sort(parts.begin(), parts.end());
  return parts;
}

TEST_P(ExportTest, NinetyOneFramesAtThirtyFps) {
  Session session(GetParam());
  ASSERT_EQ(session.Export(FrameRangeScene(30, 0, 90), dir_ / "shot.obj"), 0);
  const auto files = dir_.Files();
  ASSERT_EQ(files.size(), 91u);
  EXPECT_EQ(files.front(), "shot_000.obj");
  EXPECT_EQ(files.back(), "shot_090.obj");
  const auto& status = session.host().status_values();
  ASSERT_EQ(status.size(), 91u);
  EXPECT_EQ(status.front(), 0);
  EXPECT_EQ(status.back(), 98);
  EXPECT_EQ(session.last_document.current.num / session.last_document.current.den, 3.0);
  session.Shutdown();
  EXPECT_TRUE(BooksClean(session.host()));
}

// The percentage is 100 * q, q = (f - first) / count in single precision; the Windows x86 builds
// multiply by 100 in double precision. Ten frames show the difference at the eighth and the tenth:
// q = 0.7f and 0.9f lie just below 0.7 and 0.9, and 100 * q rounds up to 70 and 90 in single
// precision but stays below them in double.
TEST_P(ExportTest, ProgressIsFormedInThePlatformsPrecision) {
#if defined(_WIN32) && defined(__i386__)
  const std::vector<int32_t> expected = {0, 10, 20, 30, 40, 50, 60, 69, 80, 89};
#else
  const std::vector<int32_t> expected = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
#endif
  Session session(GetParam());
  ASSERT_EQ(session.Export(FrameRangeScene(30, 0, 9), dir_ / "shot.obj"), 0);
  EXPECT_EQ(session.host().status_values(), expected);
}

struct RangeCase {
  const char* name;
  int32_t fps;
  double first, last;  // frames
  std::vector<std::string> names;
  std::vector<int32_t> progress;  // empty: not checked
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

const std::vector<RangeCase> kRanges = {
    {"From1To9", 30, 1, 9, {"01", "02", "03", "04", "05", "06", "07", "08", "09"}, {}},
    {"From0To10",
     30,
     0,
     10,
     {"00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10"},
     {}},
    {"From0To1At25Fps", 25, 0, 1, {"0", "1"}, {0, 50}},
    {"FromMinus5To5At24Fps",
     24,
     -5,
     5,
     {"-5", "-4", "-3", "-2", "-1", "00", "01", "02", "03", "04", "05"},
     {0, 9, 18, 27, 36, 45, 54, 63, 72, 81, 90}},
    {"FromMinus15ToMinus14", 30, -15, -14, {"-15", "-14"}, {0, 50}},
    {"Frame0Alone", 30, 0, 0, {"0"}, {0}},  // a last frame of 0 still gets a positive width
    {"FromMinus3ToMinus2", 30, -3, -2, {"-3", "-2"}, {}},
};

class FrameRangeTest : public testing::TestWithParam<GenerationAnd<RangeCase>> {};

TEST_P(FrameRangeTest, FrameRangesAndNames) {
  const auto& [generation, c] = GetParam();
  TempDir dir;
  Session session(generation);
  ASSERT_EQ(session.Export(FrameRangeScene(c.fps, c.first, c.last), dir / "shot.obj"), 0);
  EXPECT_EQ(dir.Files(), Names("shot", c.names));
  if (!c.progress.empty()) {
    EXPECT_EQ(session.host().status_values(), c.progress);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameRangeTest,
                         testing::Combine(testing::ValuesIn(Generations()),
                                          testing::ValuesIn(kRanges)),
                         GenerationAndRowName);

TEST_P(ExportTest, LastFrameAtTheThirtyTwoBitLimitEndsTheLoop) {
  Session session(GetParam());
  ASSERT_EQ(session.Export(FrameRangeScene(1, 2147483646, 2147483647), dir_ / "shot.obj"), 0);
  if (GetParam().generation == Generation::R12) {
    EXPECT_EQ(dir_.Files(), Names("shot", {"02147483646", "02147483647"}));
  } else {
    // Both times round to 2^31 in single precision: one frame, the largest representable.
    EXPECT_EQ(dir_.Files(), Names("shot", {"02147483647"}));
  }
}

struct NameCase {
  const char* name;
  std::string folder, target;
  std::vector<std::string> files;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

const std::vector<NameCase> kTargetNames = {
    {"Plain", "plain", "shot.obj", {"shot_0.obj", "shot_1.obj"}},
    {"NoSuffix", "nosuffix", "shot", {"shot_0.obj", "shot_1.obj"}},
    {"DotsInFolderAndName", "dot.folder", "take.2.obj", {"take.2_0.obj", "take.2_1.obj"}},
    {"NonAscii", "Dürer-Ωmega", "schloß.obj", {"schloß_0.obj", "schloß_1.obj"}},
};

class TargetNameTest : public testing::TestWithParam<GenerationAnd<NameCase>> {};

TEST_P(TargetNameTest, TargetNames) {
  const auto& [generation, c] = GetParam();
  TempDir dir;
  std::filesystem::create_directory(dir.path() / PathFromUtf8(c.folder));
  Session session(generation);
  ASSERT_EQ(session.Export(FrameRangeScene(30, 0, 1), dir / (c.folder + "/" + c.target)), 0);
  EXPECT_EQ(dir.Files(c.folder), c.files);
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetNameTest,
                         testing::Combine(testing::ValuesIn(Generations()),
                                          testing::ValuesIn(kTargetNames)),
                         GenerationAndRowName);

TEST_P(ExportTest, NothingHappensWithoutTheObjectsFilterOrWithAnEmptyRange) {
  Session session(GetParam());
  EXPECT_EQ(session.Export(FrameRangeScene(30, 0, 5), dir_ / "a.obj", /*filter=*/2), 0);
  EXPECT_EQ(session.last_document.current.num, 0);
  EXPECT_EQ(session.Export(FrameRangeScene(30, 5, 4), dir_ / "b.obj"), 0);
  EXPECT_TRUE(dir_.Files().empty());
  EXPECT_TRUE(session.host().status_values().empty());
}

// The host passes any 32-bit pattern as the filter flags; only bit value 1 is looked at. Without
// it the document is not even read.
TEST_P(ExportTest, OnlyBitOneOfTheFilterFlagsCounts) {
  struct Case {
    int32_t flags;
    bool exports;
  };
  const Case cases[] = {{0, false}, {1, true},  {2, false},         {3, true},
                        {13, true}, {-1, true}, {0x7ffffffe, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    TempDir dir;
    Session session(GetParam());
    EXPECT_EQ(session.Export(FrameRangeScene(30, 0, 1), dir / "shot.obj", c.flags,
                             [](quorhost::Host& host) { host.journal().Enable(true); }),
              0);
    const std::vector<std::string> files =
        c.exports ? Names("shot", {"0", "1"}) : Names("shot", {});
    const std::vector<int32_t> progress =
        c.exports ? std::vector<int32_t>{0, 50} : std::vector<int32_t>{};
    EXPECT_EQ(dir.Files(), files);
    EXPECT_EQ(session.host().status_values(), progress);
    EXPECT_EQ(session.host().journal().Count("Atom.GetParameter"), c.exports ? 3u : 0u);
  }
}

TEST_P(ExportTest, TwoSaverNodesAreIndependent) {
  Session session(GetParam());
  std::string error;
  auto first = quorhost::SaverNode::Create(session.registration(), &error);
  auto second = quorhost::SaverNode::Create(session.registration(), &error);
  ASSERT_TRUE(first && second) << error;
  EXPECT_NE(first->object(), second->object());
  quorhost::Document* doc = session.host().BuildDocument(FrameRangeScene(30, 0, 1));
  {
    quorhost::PluginFilename name(dir_ / "one.obj");
    EXPECT_EQ(first->Save(name.get(), doc, 1), 0);
  }
  {
    quorhost::PluginFilename name(dir_ / "two.obj");
    EXPECT_EQ(second->Save(name.get(), doc, 1), 0);
  }
  session.host().FreeDocument(doc);
  EXPECT_EQ(dir_.Files(),
            (std::vector<std::string>{"one_0.obj", "one_1.obj", "two_0.obj", "two_1.obj"}));
  EXPECT_EQ(ReadFile(dir_ / "one_1.obj"), ReadFile(dir_ / "two_1.obj"));
}

// A fault, where it strikes, and what the export must answer.
struct FailureCase {
  const char* name;
  std::function<void(quorhost::Faults&, int frame, int64_t bytes_before)> arm;
  int32_t result;
  enum { kNoFile, kEmptyFile } failing_file;
};

// Frames 0 to 4 have a digit width of 2.
std::string FrameFile(int frame) { return "shot_0" + std::to_string(frame) + ".obj"; }

Scene SmallAnimatedScene() {
  Scene scene = ExampleScene();
  scene.max_time = {4, 30};
  scene.objects.push_back(scene.objects[0]);  // a second top-level object
  scene.objects.back().parent = -1;
  return scene;
}

TEST_P(ExportTest, FailuresStopAtTheFailingFrame) {
  const Scene scene = SmallAnimatedScene();
  TempDir clean_dir;
  std::vector<std::string> clean;
  {
    Session session(GetParam());
    ASSERT_EQ(session.Export(scene, clean_dir / "shot.obj"), 0);
    for (int f = 0; f < 5; ++f) clean.push_back(ReadFile(clean_dir / FrameFile(f)));
    for (const std::string& text : clean) ASSERT_FALSE(text.empty());
  }
  const std::vector<FailureCase> cases = {
      {"no file object",
       [](quorhost::Faults& x, int f, int64_t) { x.Arm(FaultKind::FileAllocation, f + 1); }, -7,
       FailureCase::kNoFile},
      {"open refused", [](quorhost::Faults& x, int f, int64_t) { x.Arm(FaultKind::Open, f + 1); },
       -1, FailureCase::kNoFile},
      {"no copy document",
       [](quorhost::Faults& x, int f, int64_t) { x.Arm(FaultKind::DocumentAllocation, f + 1); }, -7,
       FailureCase::kEmptyFile},
      {"copy refused", [](quorhost::Faults& x, int f, int64_t) { x.Arm(FaultKind::Copy, f + 1); },
       -7, FailureCase::kEmptyFile},
      {"command fails for the second object",
       [](quorhost::Faults& x, int f, int64_t) {
         x.ArmCommand(CommandFailure::ReturnFalse, 2 * f + 2);
       },
       -7, FailureCase::kEmptyFile},
      {"command gives an empty array",
       [](quorhost::Faults& x, int f, int64_t) {
         x.ArmCommand(CommandFailure::EmptyArray, 2 * f + 1);
       },
       -7, FailureCase::kEmptyFile},
      {"command gives a null element",
       [](quorhost::Faults& x, int f, int64_t) {
         x.ArmCommand(CommandFailure::NullElement, 2 * f + 1, true);
       },
       -7, FailureCase::kEmptyFile},
      {"write fails inside a line",
       [](quorhost::Faults& x, int, int64_t before) { x.Arm(FaultKind::Write, before + 70, true); },
       -4, FailureCase::kNoFile},
      {"write fails for good at the header",
       [](quorhost::Faults& x, int, int64_t before) { x.Arm(FaultKind::Write, before, true); }, -4,
       FailureCase::kNoFile},
  };
  for (const FailureCase& c : cases) {
    for (int frame : {0, 2, 4}) {
      SCOPED_TRACE(std::string(c.name) + " at frame " + std::to_string(frame));
      int64_t before = 0;
      for (int f = 0; f < frame; ++f) before += int64_t(clean[f].size());
      TempDir dir;
      Session session(GetParam());
      const int32_t result = session.Export(scene, dir / "shot.obj", 1, [&](quorhost::Host& host) {
        c.arm(host.faults(), frame, before);
      });
      EXPECT_EQ(result, c.result);
      for (int f = 0; f < frame; ++f) {
        EXPECT_EQ(ReadFile(dir / FrameFile(f)), clean[f]) << f;
      }
      const std::string failing = dir / FrameFile(frame);
      switch (c.failing_file) {
        case FailureCase::kNoFile:
          EXPECT_FALSE(std::filesystem::exists(failing));
          break;
        case FailureCase::kEmptyFile:
          EXPECT_EQ(ReadFile(failing), "");
          EXPECT_TRUE(std::filesystem::exists(failing));
          break;
      }
      EXPECT_EQ(dir.Files().size(),
                size_t(frame) + (c.failing_file == FailureCase::kNoFile ? 0 : 1));
      std::vector<int32_t> progress;
      for (int f = 0; f < frame; ++f) progress.push_back(f * 20);
      EXPECT_EQ(session.host().status_values(), progress);
      // The document stays at the last frame that was set: a frame that failed before its time
      // was set leaves the previous one.
      const bool time_set = c.failing_file != FailureCase::kNoFile || c.result == -4;
      EXPECT_EQ(session.last_document.current.num,
                double(time_set ? frame : std::max(frame - 1, 0)));
      session.Shutdown();
      EXPECT_TRUE(BooksClean(session.host()));
    }
  }
}

// The writer's walk holds 64 levels itself and takes a block for deeper ones. When that block
// cannot be had, the frame ends with "out of memory" after the blocks of the 64 levels it could
// hold, and the progress bar is not moved.
TEST_P(ExportTest, LevelsThatCannotGrowAreOutOfMemory) {
  const Scene scene = ChainScene(70);
  std::string clean;
  {
    TempDir clean_dir;
    Session session(GetParam());
    ASSERT_EQ(session.Export(scene, clean_dir / "shot.obj"), 0);
    clean = ReadFile(clean_dir / "shot_0.obj");
  }
  const size_t level_65 = clean.find("g Group 65\n");
  ASSERT_NE(level_65, std::string::npos);
  Session session(GetParam());
  EXPECT_EQ(session.Export(
                scene, dir_ / "shot.obj", 1,
                [](quorhost::Host& host) { host.faults().Arm(FaultKind::Allocation, 1, true); }),
            -7);
  EXPECT_EQ(ReadFile(dir_ / "shot_0.obj"), clean.substr(0, level_65));
  EXPECT_TRUE(session.host().status_values().empty());
  session.Shutdown();
  EXPECT_TRUE(BooksClean(session.host()));
}

TEST_P(ExportTest, MissingAndReadOnlyFoldersFailWithTheOpenError) {
  Session session(GetParam());
  EXPECT_EQ(session.Export(FrameRangeScene(30, 0, 2), dir_ / "missing/shot.obj"), -1);
  std::filesystem::create_directory(dir_.path() / "ro");
  chmod((dir_ / "ro").c_str(), 0555);
  if (access((dir_ / "ro").c_str(), W_OK) != 0) {  // root may write anywhere
    EXPECT_EQ(session.Export(FrameRangeScene(30, 0, 2), dir_ / "ro/shot.obj"), -1);
  }
  EXPECT_TRUE(session.host().status_values().empty());
  session.Shutdown();
  session.host().AcknowledgeFailures();
  EXPECT_TRUE(BooksClean(session.host()));
}

TEST_P(ExportTest, VeryLongTargetPath) {
  // 4,000 characters in folders of 200 that do not exist: the open fails cleanly.
  std::string target = dir_.path().string();
  while (target.size() < 4000) target += "/" + std::string(200, 'd');
  target.resize(4000);
  target += ".obj";
  Session session(GetParam());
  EXPECT_EQ(session.Export(FrameRangeScene(30, 0, 1), target), -1);
  session.Shutdown();
  session.host().AcknowledgeFailures();
  EXPECT_TRUE(BooksClean(session.host()));
}

TEST_P(ExportTest, FullDiskIsAWriteError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP();
  // The frame file names are derived from the target; a link named like frame 0 points at
  // /dev/full.
  std::filesystem::create_symlink("/dev/full", dir_.path() / "shot_0.obj");
  Session session(GetParam());
  EXPECT_EQ(session.Export(FrameRangeScene(30, 0, 0), dir_ / "shot.obj"), -4);
  session.Shutdown();
  session.host().AcknowledgeFailures();
  EXPECT_TRUE(BooksClean(session.host()));
}

TEST_P(ExportTest, HostileFrameRates) {
  struct Case {
    int32_t fps;
    std::vector<std::string> files;
  };
  // Times 0 s to 3 s. A rate of 0 puts both ends at frame 0; a negative rate turns the range
  // around, which leaves nothing to write.
  const Case cases[] = {{0, {"shot_0.obj"}},
                        {-5, {}},
                        {1, {"shot_00.obj", "shot_01.obj", "shot_02.obj", "shot_03.obj"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    TempDir dir;
    Session session(GetParam());
    Scene scene = FrameRangeScene(1, 0, 0);
    scene.fps = c.fps;
    scene.min_time = {0, 1};
    scene.max_time = {3, 1};
    EXPECT_EQ(session.Export(scene, dir / "shot.obj"), 0);
    EXPECT_EQ(dir.Files(), c.files);
    // The document's time stays a real time, never a division by zero.
    EXPECT_NE(session.last_document.current.den, 0);
    session.Shutdown();
    session.host().AcknowledgeFailures();
    EXPECT_TRUE(BooksClean(session.host()));
  }
}

// A rate below 1 gives the frame time the denominator 1. Generation 12 reports the rate to the
// host's debug break from its BaseTime source; generation 11.5 replaces it without a report.
TEST_P(ExportTest, RateBelowOneIsReportedInGeneration12Only) {
  Session session(GetParam());
  Scene scene = FrameRangeScene(1, 0, 0);
  scene.fps = 0;  // times 0 s to 3 s are all frame 0
  scene.min_time = {0, 1};
  scene.max_time = {3, 1};
  ASSERT_EQ(session.Export(scene, dir_ / "shot.obj"), 0);
  EXPECT_EQ(session.last_document.current.num, 0);
  EXPECT_EQ(session.last_document.current.den, 1);
  const auto& breaks = session.host().debug_breaks();
  if (GetParam().generation == Generation::R12) {
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].line, 44);
    EXPECT_NE(breaks[0].file.find("c4d_basetime"), std::string::npos) << breaks[0].file;
  } else {
    EXPECT_TRUE(breaks.empty());
  }
}

TEST_P(ExportTest, DocumentTimeRangeComesFromItsParameters) {
  Session session(GetParam());
  Scene scene = FrameRangeScene(10, 0, 0);
  scene.min_time = {3, 2};    // 1.5 s = frame 15
  scene.max_time = {17, 10};  // 1.7 s = frame 17
  ASSERT_EQ(session.Export(scene, dir_ / "shot.obj"), 0);
  EXPECT_EQ(dir_.Files(), Names("shot", {"015", "016", "017"}));

  // 25165826/3 s at 1 fps is frame 8388608.67: frame 8388608 in both generations, the quotient
  // of the floors being taken in double.
  TempDir dir;
  scene.fps = 1;
  scene.min_time = scene.max_time = {25165826, 3};
  ASSERT_EQ(session.Export(scene, dir / "shot.obj"), 0);
  EXPECT_EQ(dir.Files(), Names("shot", {"08388608"}));
}

INSTANTIATE_TEST_SUITE_P(Generations, ExportTest, testing::ValuesIn(Generations()), GenerationName);

}  // namespace
}  // namespace quortest
