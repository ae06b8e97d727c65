// Files of a sequence that an earlier export left in the target folder: replaced when the new
// export writes their name, named in a warning when it does not, removed by --clean only after a
// successful export, and never touched with --no-clobber.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "objseq_runner.h"

namespace quortest {
namespace {

namespace fs = std::filesystem;

std::string RangeScene(int first, int last) {
  return R"({"fps": 25, "minFrame": )" + std::to_string(first) + R"(, "maxFrame": )" +
         std::to_string(last) + R"(, "objects": [{"name": "C", "type": "cube"}]})";
}

// Names of files that are not of the sequence "shot": --clean must leave them.
const std::vector<std::string> kNotOfTheSequence = {"shot_.obj", "shot_01a.obj", "shots_000.obj",
                                                    "other_000.obj", "shot_000.txt"};

struct OlderFramesCase {
  const char* name;
  std::pair<int, int> before, after;             // the two exports' frame ranges
  std::vector<std::string> flags;                // of the second export
  std::function<void(const TempDir&)> break_it;  // before the second export
  int exit_code;
  std::string err;           // of the second export; {} the folder
  size_t frame_files_after;  // files of the sequence afterwards
};
void PrintTo(const OlderFramesCase& c, std::ostream* os) { *os << c.name; }

const OlderFramesCase kOlderFrames[] = {
    {"AShorterRangeWarnsAboutTheRest",
     {0, 50},
     {0, 20},
     {},
     nullptr,
     0,
     "objseq: warning: 30 older files of this sequence remain (shot_021.obj .. shot_050.obj); "
     "--clean removes them\n",
     51},
    {"ALongerRangeReplacesEveryOldFrame", {0, 20}, {0, 50}, {}, nullptr, 0, "", 51},
    {"AnotherWidthLeavesEveryOldFrame",
     {0, 50},
     {0, 9},
     {},
     nullptr,
     0,
     "objseq: warning: 51 older files of this sequence remain (shot_000.obj .. shot_050.obj); "
     "--clean removes them\n",
     61},
    {"OneOlderFile",
     {0, 21},
     {0, 20},
     {},
     nullptr,
     0,
     "objseq: warning: 1 older file of this sequence remains (shot_021.obj); --clean removes "
     "it\n",
     22},
    {"CleanRemovesTheRest", {0, 50}, {0, 9}, {"--clean"}, nullptr, 0, "", 10},
    {"CleanAfterAFailureRemovesNothing",
     {0, 50},
     {0, 9},
     {"--clean"},
     [](const TempDir& d) { fs::create_directory(d.path() / "shot_05.obj"); },
     1,
     "objseq: cannot open {}/shot_05.obj: Is a directory (file error -1)\n",
     51 + 5 + 1},
    {"NoClobberRefusesWhenANameIsTaken",
     {0, 50},
     {0, 20},
     {"--no-clobber"},
     nullptr,
     1,
     "objseq: --no-clobber: {}/shot_000.obj and 20 more of the files this export writes exist "
     "already; nothing was written\n",
     51},
    {"NoClobberRunsWhenNoNameIsTaken",
     {0, 50},
     {0, 9},
     {"--no-clobber"},
     nullptr,
     0,
     "objseq: warning: 51 older files of this sequence remain (shot_000.obj .. shot_050.obj); "
     "--clean removes them\n",
     61},
};

class OlderFramesTest : public testing::TestWithParam<OlderFramesCase> {};

TEST_P(OlderFramesTest, SecondExportIntoTheFolder) {
  const OlderFramesCase& c = GetParam();
  TempDir dir, scenes;
  WriteFile(scenes / "before.json", RangeScene(c.before.first, c.before.second));
  WriteFile(scenes / "after.json", RangeScene(c.after.first, c.after.second));
  for (const std::string& name : kNotOfTheSequence) WriteFile(dir / name, "keep");
  RunResult first = RunObjseq({"export", "-q", scenes / "before.json", dir / "shot.obj"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  std::map<std::string, std::string> old;
  for (const std::string& name : dir.Files()) old[name] = ReadFile(dir / name);
  if (c.break_it) c.break_it(dir);

  std::vector<std::string> args = {"export", "-q"};
  args.insert(args.end(), c.flags.begin(), c.flags.end());
  args.push_back(scenes / "after.json");
  args.push_back(dir / "shot.obj");
  RunResult second = RunObjseq(args);
  EXPECT_EQ(second.exit_code, c.exit_code);
  std::string err = c.err;
  if (size_t at = err.find("{}"); at != std::string::npos) err.replace(at, 2, dir.path().string());
  EXPECT_EQ(second.err, err);

  std::vector<std::string> files = dir.Files();
  for (const std::string& name : kNotOfTheSequence) EXPECT_EQ(ReadFile(dir / name), "keep") << name;
  EXPECT_EQ(files.size(), c.frame_files_after + kNotOfTheSequence.size());
  if (c.exit_code != 0) {
    // A failed export leaves every old file as it was.
    for (const auto& [name, text] : old) EXPECT_EQ(ReadFile(dir / name), text) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OlderFramesTest, testing::ValuesIn(kOlderFrames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quortest
