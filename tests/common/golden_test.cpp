// The golden comparison the suites and scripts share: where two texts first differ, and what a
// check does with a missing golden, a mismatch and QUOR_UPDATE_GOLDENS=1.
#include "golden.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "test_files.h"

namespace quortest {
namespace {

// One FirstDifference case: the two texts and the exact report expected, with `name` used as the
// gtest case name.
struct DifferenceCase {
  const char* name;
  std::string expected, actual;
  std::string report;  // "" when equal
};
void PrintTo(const DifferenceCase& c, std::ostream* os) { *os << c.name; }

class FirstDifferenceTest : public testing::TestWithParam<DifferenceCase> {};

// FirstDifference returns the whole report as a string, so the one comparison checks the position
// and both shown lines together.
TEST_P(FirstDifferenceTest, NamesTheLineAndShowsBoth) {
  EXPECT_EQ(FirstDifference(GetParam().expected, GetParam().actual), GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstDifferenceTest,
    testing::Values(
        DifferenceCase{"Equal", "a\nb\n", "a\nb\n", ""}, DifferenceCase{"BothEmpty", "", "", ""},
        DifferenceCase{"FirstByte", "v 1\n", "w 1\n",
                       "line 1, column 1\n  expected: \"v 1\\n\"\n  actual:   \"w 1\\n\""},
        DifferenceCase{"InsideALaterLine", "g A\nv 1.5 \nf 1\n", "g A\nv 1.6 \nf 1\n",
                       "line 2, column 5\n  expected: \"v 1.5 \\n\"\n  actual:   \"v 1.6 \\n\""},
        DifferenceCase{"NoFinalLineEnd", "a\nb\n", "a\nb",
                       "line 2, column 2\n  expected: \"b\\n\"\n  actual:   \"b\""},
        DifferenceCase{"ALineMore", "a\n", "a\nb\n",
                       "line 2, column 1\n  expected: (end of file)\n  actual:   \"b\\n\""},
        DifferenceCase{"ALineLess", "a\nb\n", "a\n",
                       "line 2, column 1\n  expected: \"b\\n\"\n  actual:   (end of file)"},
        DifferenceCase{"CarriageReturnAndControls", "a\n", "a\r\n",
                       "line 1, column 2\n  expected: \"a\\n\"\n  actual:   \"a\\r\\n\""},
        DifferenceCase{"TabsQuotesAndBytesEscaped", "\t\"\\\x01\n", "\t\"\\\x02\n",
                       "line 1, column 4\n  expected: \"\\t\\\"\\\\\\x01\\n\"\n"
                       "  actual:   \"\\t\\\"\\\\\\x02\\n\""}),
    [](const testing::TestParamInfo<DifferenceCase>& info) { return info.param.name; });

class CheckGoldenTest : public testing::Test {
 protected:
  // The variable is cleared before and after each test, so an update setting from the caller's
  // environment or from UpdateRewritesTheGoldenAndFails never turns another check into a rewrite.
  void SetUp() override { unsetenv("QUOR_UPDATE_GOLDENS"); }
  void TearDown() override { unsetenv("QUOR_UPDATE_GOLDENS"); }
  TempDir dir_;
};

TEST_F(CheckGoldenTest, MatchPasses) {
  WriteFile(dir_ / "g.obj", "v 1\n");
  const GoldenResult result = CheckGolden(dir_ / "g.obj", "v 1\n");
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.message, "");
}

// On a mismatch the message opens with the golden's path and the position, and ends with where the
// produced text was kept and how to adopt it.
TEST_F(CheckGoldenTest, MismatchReportsTheLineAndKeepsTheProducedText) {
  const std::string golden = dir_ / "mismatch_golden.obj";
  WriteFile(golden, "g A\nv 1\n");
  const GoldenResult result = CheckGolden(golden, "g A\nv 2\n");
  EXPECT_FALSE(result.ok);
  const std::string kept = KeptPath(golden);
  EXPECT_EQ(result.message, golden + " differs from the produced text at line 2, column 3\n" +
                                "  expected: \"v 1\\n\"\n  actual:   \"v 2\\n\"\n" +
                                "  produced text kept at " + kept + "\n" +
                                "  QUOR_UPDATE_GOLDENS=1 rewrites the golden with it");
  EXPECT_EQ(ReadFile(kept), "g A\nv 2\n");
  EXPECT_EQ(ReadFile(golden), "g A\nv 1\n");  // the golden stays as reviewed

  // Once the output matches again, the stale copy goes.
  EXPECT_TRUE(CheckGolden(golden, "g A\nv 1\n").ok);
  // A check that matches again removes the copy kept by the earlier mismatch.
  EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(kept)));
}

TEST_F(CheckGoldenTest, MissingGoldenFails) {
  const GoldenResult result = CheckGolden(dir_ / "absent.obj", "");
  EXPECT_FALSE(result.ok);
  // rfind at position 0 only tests that the message starts with this prefix; what follows the path
  // is left open.
  EXPECT_EQ(result.message.rfind("cannot read the golden " + (dir_ / "absent.obj"), 0), 0u)
      << result.message;
}

// A rewrite still counts as a failure. An existing golden is reported as "rewritten"; a missing
// one, whose folder is created, as "written".
TEST_F(CheckGoldenTest, UpdateRewritesTheGoldenAndFails) {
  setenv("QUOR_UPDATE_GOLDENS", "1", 1);
  WriteFile(dir_ / "g.obj", "old\n");
  GoldenResult result = CheckGolden(dir_ / "g.obj", "new\n");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "goldens updated: " + (dir_ / "g.obj") + " rewritten");
  EXPECT_EQ(ReadFile(dir_ / "g.obj"), "new\n");

  result = CheckGolden(dir_ / "sub/new.obj", "first\n");  // a new golden, in a new folder
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "goldens updated: " + (dir_ / "sub/new.obj") + " written");
  EXPECT_EQ(ReadFile(dir_ / "sub/new.obj"), "first\n");

  // With update on, a golden that already matches is left alone and the check passes.
  EXPECT_TRUE(CheckGolden(dir_ / "g.obj", "new\n").ok);  // nothing to update: it passes

  setenv("QUOR_UPDATE_GOLDENS", "0", 1);  // only "1" updates
  EXPECT_FALSE(CheckGolden(dir_ / "g.obj", "newer\n").ok);
  EXPECT_EQ(ReadFile(dir_ / "g.obj"), "new\n");
}

// A golden under QUOR_SOURCE_DIR, or given relative to it, keeps its relative path under
// QUOR_GOLDEN_KEEP_DIR. An absolute path elsewhere, or one that climbs out with "..", keeps only
// its file name.
TEST(KeptPathTest, MirrorsTheSourceTreeUnderTheBuildTree) {
  const std::string keep = QUOR_GOLDEN_KEEP_DIR;
  EXPECT_EQ(KeptPath(std::string(QUOR_SOURCE_DIR) + "/tests/plugin/golden/example_R12.obj"),
            keep + "/tests/plugin/golden/example_R12.obj");
  EXPECT_EQ(KeptPath("tests/objseq/golden/R12/demo/demo_000.obj"),
            keep + "/tests/objseq/golden/R12/demo/demo_000.obj");
  EXPECT_EQ(KeptPath("/elsewhere/g.obj"), keep + "/g.obj");
  EXPECT_EQ(KeptPath("../up/g.obj"), keep + "/g.obj");
}

}  // namespace
}  // namespace quortest
