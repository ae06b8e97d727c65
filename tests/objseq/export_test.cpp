// Exports through the objseq executable compared with reviewed golden frames, the names of whole
// sequences, and what the user sees on the way.
#include <gtest/gtest.h>
#include <locale.h>

#include <clocale>
#include <cstdio>

#include "objseq_runner.h"

namespace quortest {
namespace {

// One sequence to export: the frames it spans, the digit width of its names, and the frames kept
// as golden copies.
struct SequenceCase {
  std::string scene;  // examples/<scene>.json, or "demo" for the built-in scene
  int first, last, width;
  std::vector<int> golden_frames;  // frames kept under golden/<generation>/<scene>/
};
std::string RowName(const SequenceCase& c) { return c.scene; }
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.scene; }

// %0*d takes the width from an argument. For example, FrameName("keyed_cube", 12, 3) gives
// "keyed_cube_012.obj".
std::string FrameName(const std::string& base, int frame, int width) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "_%0*d.obj", width, frame);
  return base + suffix;
}

// Both ends are included, so frames 0 to 10 give 11 names.
std::vector<std::string> SequenceNames(const std::string& base, int first, int last, int width) {
  std::vector<std::string> names;
  for (int f = first; f <= last; ++f) names.push_back(FrameName(base, f, width));
  return names;
}

// Each width is the number of digits the plug-in uses for that sequence. Only the listed frames
// are compared byte for byte.
const std::vector<SequenceCase> kSequences = {
    {"hierarchy", 0, 10, 2, {0, 10}},
    {"keyed_cube", 0, 50, 3, {0, 12, 25, 50}},
    {"point_animation", 0, 48, 3, {0, 30, 36, 48}},
    {"demo", 0, 90, 3, {0, 45, 90}},
};

// The demo command takes an output folder and names its files demo_<frame>.obj. The export command
// takes a scene file and an OUTPUT file name.
RunResult ExportSequence(const Generation& g, const SequenceCase& c, const TempDir& out,
                         const RunOptions& options = {}) {
  if (c.scene == "demo")
    return RunObjseq({"demo", "--generation", g.flag, out.path().string()}, options);
  return RunObjseq({"export", "--generation", g.flag, ExamplesDir() + "/" + c.scene + ".json",
                    out / (c.scene + ".obj")},
                   options);
}

// Every file of the sequence is there, named as the plug-in names them, and the reviewed frames
// match their golden copies byte for byte.
void ExpectSequenceMatchesGolden(const Generation& g, const SequenceCase& c, const TempDir& out) {
  // The listing is asserted first, so a wrong set of names stops the test before any golden
  // comparison.
  ASSERT_EQ(out.Files(), SequenceNames(c.scene, c.first, c.last, c.width));
  for (int frame : c.golden_frames) {
    const std::string name = FrameName(c.scene, frame, c.width);
    const std::string produced = ReadFile(out / name);
    EXPECT_FALSE(produced.empty()) << g.name << " " << name;
    EXPECT_TRUE(MatchesGolden(GoldenDir() + "/" + g.name + "/" + c.scene + "/" + name, produced));
  }
  // rfind(x, 0) == 0 tests for a prefix: the first frame must begin with the generation's header
  // line.
  EXPECT_EQ(ReadFile(out / FrameName(c.scene, c.first, c.width)).rfind(g.header + "\n", 0), 0u);
}

class ObjseqExport : public testing::TestWithParam<Generation> {};
class ObjseqSequence : public testing::TestWithParam<GenerationAnd<SequenceCase>> {};

TEST_P(ObjseqSequence, ExamplesMatchGoldenFrames) {
  const auto& [g, c] = GetParam();
  TempDir out;
  RunResult r = ExportSequence(g, c, out);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ExpectSequenceMatchesGolden(g, c, out);
  // Without a terminal: one closing line with the count and where, no control characters.
  const int count = c.last - c.first + 1;
  EXPECT_EQ(r.out, "objseq: wrote " + std::to_string(count) +
                       " files: " + (out.path() / (c.scene + "_<frame>.obj")).string() + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_P(ObjseqExport, DemoGoesToOutByDefault) {
  TempDir cwd;
  RunOptions in_cwd;
  in_cwd.cwd = cwd.path().string();
  RunResult r = RunObjseq({"demo", "--generation", GetParam().flag}, in_cwd);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // With no folder given, the demo writes into "out" under the working folder, and the closing
  // line shows that relative path.
  EXPECT_EQ(cwd.Files("out"), SequenceNames("demo", 0, 90, 3));
  EXPECT_EQ(r.out, "objseq: wrote 91 files: out/demo_<frame>.obj\n");
}

TEST_P(ObjseqExport, QuietPrintsNothingOnSuccess) {
  TempDir out;
  RunResult r = RunObjseq({"export", "--quiet", "--generation", GetParam().flag,
                           ExamplesDir() + "/hierarchy.json", out / "shot.obj"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(out.Files().size(), 11u);
}

// The plug-in gives back everything after end and unload, for every command.
TEST_P(ObjseqExport, CheckBooksFindsNothingLeftAfterEndAndUnload) {
  TempDir out;
  // --check-books is tried on each of the three commands. Success means exit 0 and an empty
  // stderr.
  const std::vector<std::vector<std::string>> commands = {
      {"export", "--quiet", "--check-books", "--generation", GetParam().flag,
       ExamplesDir() + "/demo.json", out / "shot.obj"},
      {"demo", "--quiet", "--check-books", "--generation", GetParam().flag, out / "demo"},
      {"info", "--check-books", "--generation", GetParam().flag}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.front());
    RunResult r = RunObjseq(command);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
}

TEST_P(ObjseqExport, TerminalShowsTheProgressBar) {
  TempDir out;
  RunOptions terminal;
  // With a terminal on stderr, the bar redraws in place with carriage returns.
  terminal.stderr_terminal = true;
  RunResult r = RunObjseq(
      {"export", "--generation", GetParam().flag, ExamplesDir() + "/demo.json", out / "shot.obj"},
      terminal);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The plug-in's last value for 91 frames is 100 * 90 / 91, truncated; a successful export
  // ends at 100 % (tests/objseq/progress_test.cpp has the bar's details).
  EXPECT_NE(r.err.find("\r"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("100%  91/91 frames"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("wrote 91 files"), std::string::npos);
}

class ObjseqCommaLocale : public testing::TestWithParam<GenerationAnd<SequenceCase>> {};

TEST_P(ObjseqCommaLocale, CommaLocaleLeavesFilesUnchanged) {
  // The locale is opened only to check that it is installed, then freed. The child process gets it
  // through LC_ALL and LANG.
  locale_t german_locale = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
  if (!german_locale) GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
  freelocale(german_locale);
  const auto& [g, c] = GetParam();
  TempDir out;
  RunOptions german;
  german.env = {{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "de_DE.UTF-8"}};
  RunResult r = ExportSequence(g, c, out, german);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The same golden frames must match, so the locale's decimal comma must not reach the files.
  ExpectSequenceMatchesGolden(g, c, out);
}

// A plug-in named with --plugin is asked for its generation, so no --generation is needed.
TEST_P(ObjseqExport, PluginFileBringsItsOwnGeneration) {
  TempDir out;
  RunResult r = RunObjseq({"export", "--plugin", GetParam().plugin_path,
                           ExamplesDir() + "/hierarchy.json", out / "hierarchy.obj"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // kSequences[0] is hierarchy, which matches the scene exported here.
  ExpectSequenceMatchesGolden(GetParam(), kSequences[0], out);
}

// The installed layout: <prefix>/bin/objseq finds <prefix>/lib/quorvan/plugins/<name>/.
TEST_P(ObjseqExport, FindsPluginsInTheInstalledLayout) {
  namespace fs = std::filesystem;
  TempDir prefix, out;
  fs::create_directories(prefix.path() / "bin");
  // Copies the executable into <prefix>/bin, so that it looks for plug-ins relative to its own
  // location.
  fs::copy_file(ObjseqPath(), prefix.path() / "bin" / "objseq");
  const fs::path built = fs::path(GetParam().plugin_path).parent_path();
  // The plug-in folder keeps its build name under lib/quorvan/plugins.
  const fs::path installed = prefix.path() / "lib" / "quorvan" / "plugins" / built.filename();
  fs::create_directories(installed);
  fs::copy(built, installed, fs::copy_options::recursive);

  const std::string program = prefix / "bin/objseq";
  RunResult info = RunObjseq({"info", "--generation", GetParam().flag}, {}, program);
  ASSERT_EQ(info.exit_code, 0) << info.err;
  // info must report the copied library under the prefix, not the one in the build tree.
  EXPECT_NE(info.out.find("plug-in:      " + (installed / built.filename()).string() + ".so\n"),
            std::string::npos)
      << info.out;
  RunResult r = RunObjseq({"export", "--generation", GetParam().flag,
                           ExamplesDir() + "/hierarchy.json", out / "hierarchy.obj"},
                          {}, program);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ExpectSequenceMatchesGolden(GetParam(), kSequences[0], out);
}

// Every native generation is crossed with every sequence.
INSTANTIATE_TEST_SUITE_P(Cases, ObjseqSequence,
                         testing::Combine(testing::ValuesIn(NativeGenerations()),
                                          testing::ValuesIn(kSequences)),
                         GenerationAndRowName);
// The comma-locale check covers only keyed_cube and demo, for each generation.
INSTANTIATE_TEST_SUITE_P(Cases, ObjseqCommaLocale,
                         testing::Combine(testing::ValuesIn(NativeGenerations()),
                                          testing::Values(kSequences[1], kSequences[3])),
                         GenerationAndRowName);
INSTANTIATE_TEST_SUITE_P(Generations, ObjseqExport, testing::ValuesIn(NativeGenerations()),
                         GenerationName);

}  // namespace
}  // namespace quortest
