// The macOS plug-ins through objseq on Linux, loaded by the host's Mach-O loader: every example
// scene of both generations gives the Linux build's frames byte for byte, and the reviewed golden
// frames; info shows the same start-up and registration; the books are clean after end and
// unload.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "golden.h"
#include "objseq_runner.h"

namespace quortest {
namespace {

namespace fs = std::filesystem;

std::string MacPlugin(const Generation& g) {
  return GenerationRow(g.generation, /*macos=*/true).plugin_path;
}

// An example scene, named by its file's stem.
struct ExampleScene {
  std::string name;
};
void PrintTo(const ExampleScene& s, std::ostream* os) { *os << s.name; }

std::vector<ExampleScene> ExampleScenes() {
  std::vector<ExampleScene> scenes;
  std::error_code error;  // read while the tests register: a missing folder gives no rows
  for (const auto& entry : fs::directory_iterator(ExamplesDir(), error)) {
    if (entry.path().extension() == ".json") scenes.push_back({entry.path().stem().string()});
  }
  std::sort(scenes.begin(), scenes.end(),
            [](const ExampleScene& a, const ExampleScene& b) { return a.name < b.name; });
  return scenes;
}

// The table below has one row per example: an empty examples folder would give no test at all.
TEST(ObjseqMacOSExamples, AreFound) { EXPECT_GE(ExampleScenes().size(), 4u); }

class ObjseqMacOSExample : public testing::TestWithParam<GenerationAnd<ExampleScene>> {};

TEST_P(ObjseqMacOSExample, GivesTheLinuxFramesAndTheGoldens) {
  const auto& [g, example] = GetParam();
  const std::string& scene = example.name;
  const std::string input = ExamplesDir() + "/" + scene + ".json";
  TempDir mac, linux_build;
  RunResult r = RunObjseq({"export", "--quiet", "--check-books", "--plugin", MacPlugin(g), input,
                           mac / (scene + ".obj")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = RunObjseq(
      {"export", "--quiet", "--generation", g.flag, input, linux_build / (scene + ".obj")});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const std::vector<std::string> frames = linux_build.Files();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(mac.Files(), frames);
  for (const std::string& frame : frames) {
    EXPECT_EQ(FirstDifference(ReadFile(linux_build / frame), ReadFile(mac / frame)), "") << frame;
  }
  int goldens = 0;
  const fs::path golden_dir = fs::path(GoldenDir()) / g.name / scene;
  if (fs::exists(golden_dir)) {
    for (const auto& golden : fs::directory_iterator(golden_dir)) {
      ++goldens;
      const std::string name = golden.path().filename().string();
      EXPECT_TRUE(MatchesGolden(golden.path().string(), ReadFile(mac / name)));
    }
  }
  EXPECT_GT(goldens, 0) << "no golden frames for " << scene;
}

INSTANTIATE_TEST_SUITE_P(Examples, ObjseqMacOSExample,
                         testing::Combine(testing::ValuesIn(NativeGenerations()),
                                          testing::ValuesIn(ExampleScenes())),
                         GenerationAndRowName);

class ObjseqMacOS : public testing::TestWithParam<Generation> {};

TEST_P(ObjseqMacOS, InfoShowsStartUpAndRegistrationWithCleanBooks) {
  const Generation& g = GetParam();
  RunResult r = RunObjseq({"info", "--check-books", "--plugin", MacPlugin(g)});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, ExpectedInfo(g, MacPlugin(g)));
}

INSTANTIATE_TEST_SUITE_P(Generations, ObjseqMacOS, testing::ValuesIn(NativeGenerations()),
                         GenerationName);

}  // namespace
}  // namespace quortest
