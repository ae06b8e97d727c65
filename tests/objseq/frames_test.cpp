// --frames, --start, --end and --max-frames through the built executable: the document's range
// becomes the frames asked for, in the scene's own frame rate and numbering, and the names follow
// the width rule of the last frame.
#include <gtest/gtest.h>

#include "objseq_runner.h"

namespace quortest {
namespace {

const std::string kSlidingTriangle = std::string(QUOR_OBJSEQ_SCENES_DIR) + "/sliding_triangle.gltf";

struct FramesCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> files;  // what the export leaves in its folder
};
void PrintTo(const FramesCase& c, std::ostream* os) { *os << c.name; }

const FramesCase kRanges[] = {
    {"SubRangeKeepsTheScenesNumbers",
     {"--frames", "50:53"},
     {"shot_050.obj", "shot_051.obj", "shot_052.obj", "shot_053.obj"}},
    {"LastFrameNineGivesWidthTwo",
     {"--frames", "7:9"},
     {"shot_07.obj", "shot_08.obj", "shot_09.obj"}},
    {"LastFrameOneGivesWidthOne", {"--frames", "0:1"}, {"shot_0.obj", "shot_1.obj"}},
    {"OneFrame", {"--frames", "100:100"}, {"shot_100.obj"}},
    {"NegativeStartCountsTheMinus",
     {"--frames=-2:1"},
     {"shot_-1.obj", "shot_-2.obj", "shot_0.obj", "shot_1.obj"}},
    {"StartAloneKeepsTheScenesEnd",
     {"--start", "88"},
     {"shot_088.obj", "shot_089.obj", "shot_090.obj"}},
    {"EndAloneKeepsTheScenesStart", {"--end", "2"}, {"shot_00.obj", "shot_01.obj", "shot_02.obj"}},
    {"BeyondTheScenesEnd", {"--frames", "1000:1001"}, {"shot_01000.obj", "shot_01001.obj"}},
};

class ObjseqFrames : public testing::TestWithParam<GenerationAnd<FramesCase>> {};

TEST_P(ObjseqFrames, WritesTheFramesAskedFor) {
  const auto& [g, c] = GetParam();
  TempDir out;
  std::vector<std::string> args = {"export", "--generation", g.flag};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(ExamplesDir() + "/demo.json");
  args.push_back(out / "shot.obj");
  RunResult r = RunObjseq(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(out.Files(), c.files);
}

INSTANTIATE_TEST_SUITE_P(Cases, ObjseqFrames,
                         testing::Combine(testing::ValuesIn(NativeGenerations()),
                                          testing::ValuesIn(kRanges)),
                         GenerationAndRowName);

class ObjseqFrameContent : public testing::TestWithParam<Generation> {};

// A frame of a sub-range holds the scene at that frame: the same bytes as in the whole export.
TEST_P(ObjseqFrameContent, SubRangeFrameEqualsTheWholeExportsFrame) {
  const Generation& g = GetParam();
  TempDir out;
  RunResult r = RunObjseq({"export", "--generation", g.flag, "--frames", "44:45",
                           ExamplesDir() + "/demo.json", out / "demo.obj"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(out.Files(), (std::vector<std::string>{"demo_044.obj", "demo_045.obj"}));
  EXPECT_TRUE(MatchesGolden(GoldenDir() + "/" + g.name + "/demo/demo_045.obj",
                            ReadFile(out / "demo_045.obj")));
}

// Interchange scenes too: frame 2 at 4 frames a second is half way through the slide (x = 5).
TEST_P(ObjseqFrameContent, InterchangeSceneAtItsSamplingRate) {
  const Generation& g = GetParam();
  TempDir out;
  RunResult r = RunObjseq({"export", "--generation", g.flag, "--fps", "4", "--frames", "2:2",
                           kSlidingTriangle, out / "tri.obj"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(out.Files(), std::vector<std::string>{"tri_02.obj"});
  EXPECT_NE(ReadFile(out / "tri_02.obj").find("\nv 5.000000 0.000000 0.000000 \n"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Generations, ObjseqFrameContent, testing::ValuesIn(NativeGenerations()),
                         GenerationName);

// Requests that cannot be exported: exit status 2, one line saying why, nothing written.
TEST(ObjseqFrames, RefusedRequests) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string error;  // a part of the line
  };
  const Case cases[] = {
      {"last before first",
       {"--frames", "10:5"},
       "objseq: the frame range 10:5 holds no frame: the last frame 5 is before the first 10"},
      {"start after the scene's end",
       {"--start", "91"},
       "the last frame 90 is before the first 91"},
      {"no colon", {"--frames", "5"}, "--frames 5: give the first and the last frame as A:B"},
      {"not a number", {"--frames", "a:b"}, "--frames a:b: give the first and the last frame"},
      {"beyond 32 bits", {"--frames", "0:2147483648"}, "each from -2147483648 to 2147483647"},
      {"--end beyond 32 bits", {"--end", "2147483648"}, "--end 2147483648: the plug-in numbers"},
      // A dry run: were the default guard broken, the export would write a million files. The
      // export's own refusal is the --max-frames row below.
      {"more than a million frames",
       {"--dry-run", "--frames", "0:1000000"},
       "objseq: the frame range 0:1000000 holds 1000001 frames, more than 1000000; --max-frames "
       "1000001 allows it"},
      {"more than --max-frames",
       {"--frames", "0:10", "--max-frames", "10"},
       "holds 11 frames, more than 10; --max-frames 11 allows it"},
      {"--frames with --start", {"--frames", "0:1", "--start", "0"}, "excludes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir out;
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(ExamplesDir() + "/demo.json");
    args.push_back(out / "shot.obj");
    RunResult r = RunObjseq(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_TRUE(out.Files().empty());
  }
}

// The guard is a default, not a limit: --max-frames lets a long range through (shown with a dry
// run, which names the files without writing a million of them).
TEST(ObjseqFrames, MaxFramesAllowsALongerRange) {
  TempDir out;
  RunResult r = RunObjseq({"export", "--dry-run", "--frames", "0:1000000", "--max-frames",
                           "1000001", ExamplesDir() + "/demo.json", out / "shot.obj"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "objseq: dry run: would write 1000001 files: " + (out / "shot_0000000.obj") +
                       " .. " + (out / "shot_1000000.obj") + " (width 7)\n");
  EXPECT_TRUE(out.Files().empty());
}

TEST(ObjseqFrames, HelpExplainsTheWidthRule) {
  RunResult r = RunObjseq({"export", "--help"});
  ASSERT_EQ(r.exit_code, 0);
  for (const char* part : {"--frames", "--max-frames", "the LAST frame of the range decides",
                           "last frame 2 to 10       width 2"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace quortest
