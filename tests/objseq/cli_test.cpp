// The command line itself: help, version, usage errors, and what `info` reports.
#include <gtest/gtest.h>

#include "objseq_runner.h"

namespace quortest {
namespace {

// One command line to run, the exit status it must end with, and a piece of text each stream must
// contain. An empty expectation means the stream must be wholly empty, because find("") would
// match any stream at position 0.
struct UsageCase {
  std::vector<std::string> args;
  int exit_code;
  std::string out_has, err_has;  // "" = that stream must be empty
};

// Help and version exit 0, and every usage error exits 2. Output is matched by substring, so the
// text around each quoted piece may change without failing the case.
TEST(ObjseqCommandLine, HelpVersionAndUsageErrors) {
  const std::vector<UsageCase> cases = {
      {{"--help"}, 0, "export", ""},
      {{"export", "--help"}, 0, "--animation", ""},
      {{"demo", "--help"}, 0, "demo_000.obj to demo_090.obj", ""},
      {{"info", "--help"}, 0, "--generation", ""},
      {{"--version"}, 0, "objseq 1.0.0", ""},
      {{}, 2, "", "A subcommand is required"},
      {{"render"}, 2, "", "objseq: unknown command \"render\" (the commands are export"},
      {{"export", "scene.json"}, 2, "", "OUTPUT is required"},
      {{"export", "--generation", "13", "a.json", "b.obj"}, 2, "", "13"},
      {{"export", "--fps", "0", "a.gltf", "b.obj"}, 2, "", "--fps: must be at least 1\n"},
      {{"export", "--fps", "23.976", "a.gltf", "b.obj"},
       2,
       "",
       "--fps: 23.976 is not a whole number: the document's frame rate is an integer"},
      {{"export", "--fps", "1e400", "a.gltf", "b.obj"}, 2, "", "is not a number"},
      {{"export", "--fps", "4294967296", "a.gltf", "b.obj"}, 2, "", "must be at most 2147483647"},
      {{"export", "a.json", "-shot.obj"},
       2,
       "",
       "\"-shot.obj\" is taken for an option; a file name that starts with - goes after --"},
      {{"export", ExamplesDir(), "b.obj"},
       2,
       "",
       ExamplesDir() + ": is a folder, not a scene file"},
      {{"inspect", ExamplesDir()}, 2, "", ExamplesDir() + ": is a folder, not a scene file"},
      {{"export", ExamplesDir() + "/demo.json", ExamplesDir()},
       2,
       "",
       "objseq: OUTPUT " + ExamplesDir() + " is a folder: give a file name such as " +
           ExamplesDir() + "/shot.obj\n"},
      {{"info", "--frobnicate"}, 2, "", "--frobnicate"},
  };
  for (const UsageCase& c : cases) {
    // The joined arguments label any failure in the loop. For example {"export", "--fps", "0",
    // "a.gltf", "b.obj"} shows as "export --fps 0 a.gltf b.obj ".
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    RunResult r = RunObjseq(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // With no expected text, stdout must be exactly empty rather than merely containing "".
    if (c.out_has.empty())
      EXPECT_EQ(r.out, "");
    else
      EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
    if (c.err_has.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
  }
}

// The output folder is made when missing, as demo makes DIR; a file name starting with - is
// written when given after --.
TEST(ObjseqCommandLine, ExportMakesTheOutputFolderAndTakesDashNamesAfterTheSeparator) {
  TempDir out;
  // "new/er" is two folder levels that do not exist yet. --frames 0:1 keeps the run to two frames,
  // which are named shot_0.obj and shot_1.obj.
  RunResult r = RunObjseq(
      {"export", "-q", "--frames", "0:1", ExamplesDir() + "/demo.json", out / "new/er/shot.obj"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(out.Files("new/er"), (std::vector<std::string>{"shot_0.obj", "shot_1.obj"}));

  // The working folder is the temp folder, so the relative name "-s.obj" lands there. "--" ends
  // option parsing, so "-s.obj" is read as OUTPUT rather than as a short option.
  RunOptions in_out;
  in_out.cwd = out.path().string();
  r = RunObjseq({"export", "-q", "--frames", "0:1", "--", ExamplesDir() + "/demo.json", "-s.obj"},
                in_out);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The frame number follows the base name, so frame 1 of "-s.obj" is "-s_1.obj".
  EXPECT_TRUE(std::filesystem::exists(out.path() / "-s_1.obj"));
}

// One instance per native generation, named by GenerationName.
class ObjseqInfo : public testing::TestWithParam<Generation> {};

TEST_P(ObjseqInfo, ShowsRegistrationAndLifecycle) {
  const Generation& g = GetParam();
  RunResult r = RunObjseq({"info", "--generation", g.flag});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The whole stdout is compared with the report expected for this generation and its plug-in
  // path.
  EXPECT_EQ(r.out, ExpectedInfo(g, g.plugin_path));
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Generations, ObjseqInfo, testing::ValuesIn(NativeGenerations()),
                         GenerationName);

// A plug-in that refuses start-up still gets its report on stdout: start-up shows -3, the later
// steps show "not sent", and nothing is registered. The run exits 1 with a single stderr line.
TEST(ObjseqCommandLine, InfoOfAPluginThatRefusesStartUp) {
  RunResult r = RunObjseq({"info", "--plugin", QUOR_REFUSING_PLUGIN});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, std::string("plug-in:      ") + QUOR_REFUSING_PLUGIN +
                       "\n"
                       "generation:   12\n"
                       "start-up:     -3\n"
                       "start:        not sent\n"
                       "message 1:    not sent\n"
                       "registered:   nothing\n");
  EXPECT_EQ(r.err, std::string("objseq: the plug-in ") + QUOR_REFUSING_PLUGIN +
                       " refused start-up (result -3)\n");
}

}  // namespace
}  // namespace quortest
