// Every class of failure gives one line on stderr naming what failed, and its exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "objseq_runner.h"

namespace quortest {
namespace {

namespace fs = std::filesystem;

// A scene of frames 0 to 3 (names _00 to _03) with one triangle.
const char* kSmallScene = R"({"fps": 10, "minFrame": 0, "maxFrame": 3, "objects": [
  {"name": "Tri", "type": "polygon", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
   "polygons": [[0, 1, 2]]}]})";

// One failure to provoke: how to prepare the folder, the exit status, the exact stderr line, and
// the folder's entries that must remain.
struct FailureCase {
  std::string name;
  // Prepares the folder; returns the arguments after "export --generation G" (with "{dir}"
  // standing for the folder). May skip the test by returning an empty list.
  std::function<std::vector<std::string>(const TempDir&)> setup;
  int exit_code;
  std::string message;  // the whole stderr line after "objseq: ", with {dir} for the folder
  std::vector<std::string> files_after;  // the folder's entries afterwards
};

// Replaces every "{dir}" with the temp folder's path. For example, with the folder /tmp/x, "cannot
// open {dir}/shot_00.obj" becomes "cannot open /tmp/x/shot_00.obj".
std::string Expand(std::string text, const TempDir& dir) {
  const std::string key = "{dir}";
  for (size_t at; (at = text.find(key)) != std::string::npos;)
    text.replace(at, key.size(), dir.path().string());
  return text;
}

// The cases are built on each call, and each setup runs against its own fresh TempDir.
std::vector<FailureCase> Cases() {
  return {
      {"MalformedJson",
       [](const TempDir& d) {
         WriteFile(d / "scene.json", "{\"fps\": 30,\n \"objects\": [");
         return std::vector<std::string>{d / "scene.json", d / "shot.obj"};
       },
       2,
       "{dir}/scene.json: line 2, column 14: syntax error while parsing value - unexpected end "
       "of input; expected '[', '{', or a literal",
       {"scene.json"}},
      {"FieldOfTheWrongType",
       [](const TempDir& d) {
         // The first point has only two numbers. The message names the path to it,
         // objects[0].points[0].
         WriteFile(d / "scene.json",
                   R"({"objects": [{"type": "polygon", "points": [[0, 0], [1, 0, 0]]}]})");
         return std::vector<std::string>{d / "scene.json", d / "shot.obj"};
       },
       2,
       "{dir}/scene.json: objects[0].points[0]: expected an array of 3 numbers",
       {"scene.json"}},
      {"SceneFileMissing",
       [](const TempDir& d) {
         // Nothing is created, so the folder must still be empty afterwards.
         return std::vector<std::string>{d / "absent.json", d / "shot.obj"};
       },
       2,
       "{dir}/absent.json: cannot open the file",
       {}},
      {"UnknownSceneType",
       [](const TempDir& d) {
         // The contents are valid scene JSON, but the .txt extension alone gets the file refused.
         WriteFile(d / "scene.txt", kSmallScene);
         return std::vector<std::string>{d / "scene.txt", d / "shot.obj"};
       },
       2,
       "{dir}/scene.txt: unknown scene file type \".txt\" (expected .json, .gltf, .glb, .fbx or "
       ".dae)",
       {"scene.txt"}},
      {"FrameNameTakenByAFolder",
       [](const TempDir& d) {
         WriteFile(d / "scene.json", kSmallScene);
         // A folder takes the name of frame 0's file. The scene has frames 0 to 3, so names have
         // two digits (shot_00). Output failures like this one exit 1, while scene errors exit 2.
         fs::create_directories(d.path() / "shot_00.obj");
         return std::vector<std::string>{d / "scene.json", d / "shot.obj"};
       },
       1,
       "cannot open {dir}/shot_00.obj: Is a directory (file error -1)",
       {"scene.json", "shot_00.obj"}},
      {"OutputFolderCannotBeMade",
       [](const TempDir& d) {
         WriteFile(d / "scene.json", kSmallScene);
         // "file" is a regular file, so the output folder "file/" cannot be made.
         WriteFile(d / "file", "");
         return std::vector<std::string>{d / "scene.json", d / "file/shot.obj"};
       },
       1,
       "cannot create the folder {dir}/file: Not a directory",
       {"file", "scene.json"}},
      {"ReadOnlyFolder",
       [](const TempDir& d) {
         WriteFile(d / "scene.json", kSmallScene);
         fs::create_directory(d.path() / "locked");
         // Leaves the folder readable and searchable but not writable by its owner.
         fs::permissions(d.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         // Root writes into read-only folders all the same.
         if (access((d / "locked").c_str(), W_OK) == 0) return std::vector<std::string>{};
         return std::vector<std::string>{d / "scene.json", d / "locked/shot.obj"};
       },
       1,
       "cannot open {dir}/locked/shot_00.obj: Permission denied (file error -1)",
       {"locked", "scene.json"}},
      {"FullDiskAtTheFirstFrame",
       [](const TempDir& d) {
         WriteFile(d / "scene.json", kSmallScene);
         // Frame 0's name is a link to /dev/full: opening it succeeds, but writing fails with "No
         // space left on device" (file error -4).
         fs::create_symlink("/dev/full", d.path() / "shot_00.obj");
         return std::vector<std::string>{d / "scene.json", d / "shot.obj"};
       },
       1,
       "cannot write {dir}/shot_00.obj: No space left on device (file error -4)",
       {"scene.json", "shot_00.obj"}},
      {"FullDiskAtALaterFrame",
       [](const TempDir& d) {
         WriteFile(d / "scene.json", kSmallScene);
         // The link is at frame 2, so frames 00 and 01 are written first. The expected listing has
         // no shot_03.obj, so the export stops at the first failure.
         fs::create_symlink("/dev/full", d.path() / "shot_02.obj");
         return std::vector<std::string>{d / "scene.json", d / "shot.obj"};
       },
       1,
       "cannot write {dir}/shot_02.obj: No space left on device (file error -4)",
       {"scene.json", "shot_00.obj", "shot_01.obj", "shot_02.obj"}},
      {"PluginFileMissing",
       [](const TempDir& d) {
         WriteFile(d / "scene.json", kSmallScene);
         // The path appears twice in the expected line because the loader's own message repeats
         // it.
         return std::vector<std::string>{"--plugin", d / "nowhere.so", d / "scene.json",
                                         d / "shot.obj"};
       },
       1,
       "cannot load the plug-in {dir}/nowhere.so: {dir}/nowhere.so: cannot open shared object "
       "file: No such file or directory",
       {"scene.json"}},
      {"PluginFileNotALibrary",
       [](const TempDir& d) {
         WriteFile(d / "scene.json", kSmallScene);
         // Any extra entry left after a failure breaks the case, for example a partly written
         // frame, since the whole listing is compared.
         WriteFile(d / "fake.so", std::string(4096, 'x'));  // long enough to be read as ELF
         return std::vector<std::string>{"--plugin", d / "fake.so", d / "scene.json",
                                         d / "shot.obj"};
       },
       1,
       "cannot load the plug-in {dir}/fake.so: {dir}/fake.so: invalid ELF header",
       {"fake.so", "scene.json"}},
      {"PluginNamesNoGeneration",
       [](const TempDir& d) {
         WriteFile(d / "scene.json", kSmallScene);
         // This plug-in loads but names no generation the host knows. The message reports it as
         // action 4.
         return std::vector<std::string>{"--plugin", QUOR_NAMELESS_PLUGIN, d / "scene.json",
                                         d / "shot.obj"};
       },
       1,
       std::string("the plug-in ") + QUOR_NAMELESS_PLUGIN +
           " names no known host generation (action 4)",
       {"scene.json"}},
  };
}

class ObjseqFailure : public testing::TestWithParam<Generation> {};

TEST_P(ObjseqFailure, EachClassGivesOneLineAndItsExitStatus) {
  // Every failure class runs once per generation, each in its own temp folder.
  for (const FailureCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> tail = c.setup(dir);
    if (tail.empty()) {
      std::printf("[ note     ] %s skipped: the folder is still writable\n", c.name.c_str());
      continue;
    }
    // The case supplies only the tail of the command; the command and the generation are added in
    // front.
    std::vector<std::string> args = {"export", "--generation", GetParam().flag};
    args.insert(args.end(), tail.begin(), tail.end());
    RunResult r = RunObjseq(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.err, "objseq: " + Expand(c.message, dir) + "\n");
    EXPECT_EQ(r.out, "");
    // The whole listing is compared, so a leftover file, or a missing one, fails the case.
    EXPECT_EQ(dir.Files(), c.files_after);
  }
}

// Frames before the failing one stay on disk complete.
TEST_P(ObjseqFailure, FramesBeforeAFullDiskAreComplete) {
  TempDir dir, reference;
  WriteFile(dir / "scene.json", kSmallScene);
  // Frame 01 is a link to /dev/full, so the run fails after frame 00 has been written.
  fs::create_symlink("/dev/full", dir.path() / "shot_01.obj");
  RunResult failed =
      RunObjseq({"export", "--generation", GetParam().flag, dir / "scene.json", dir / "shot.obj"});
  ASSERT_EQ(failed.exit_code, 1);
  // A reference export of the same scene goes to a separate folder. Frame 00 must match it byte
  // for byte and must not be empty, which shows that frames before the failure are finished.
  RunResult good = RunObjseq(
      {"export", "--generation", GetParam().flag, dir / "scene.json", reference / "shot.obj"});
  ASSERT_EQ(good.exit_code, 0) << good.err;
  EXPECT_EQ(ReadFile(dir / "shot_00.obj"), ReadFile(reference / "shot_00.obj"));
  EXPECT_FALSE(ReadFile(dir / "shot_00.obj").empty());
}

TEST(ObjseqPluginFailure, PluginThatRefusesStartUpExportsNothing) {
  TempDir dir;
  WriteFile(dir / "scene.json", kSmallScene);
  RunResult r =
      RunObjseq({"export", "--plugin", QUOR_REFUSING_PLUGIN, dir / "scene.json", dir / "shot.obj"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, std::string("objseq: the plug-in ") + QUOR_REFUSING_PLUGIN +
                       " refused start-up (result -3)\n");
  // Only the scene file remains, so start-up is refused before any frame is written.
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"scene.json"});
}

// A bare --plugin name is a file in the working folder, not a name for the library search.
TEST(ObjseqPluginFailure, BarePluginNameIsTakenFromTheWorkingFolder) {
  namespace fs = std::filesystem;
  TempDir dir;
  // The plug-in's build folder is copied whole into the temp folder, and the library is named
  // after that folder. A bare name such as "<folder>.so" therefore resolves only against the
  // working folder.
  const fs::path built = fs::path(NativeGenerations()[0].plugin_path).parent_path();
  fs::copy(built, dir.path(), fs::copy_options::recursive);
  RunOptions in_dir;
  in_dir.cwd = dir.path().string();
  RunResult r = RunObjseq({"export", "--plugin", built.filename().string() + ".so",
                           ExamplesDir() + "/hierarchy.json", "shot.obj"},
                          in_dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // hierarchy.json runs from frame 0 to frame 10, which gives 11 frames.
  EXPECT_EQ(dir.Files().size(), 13u);  // the library, its res folder and 11 frames
}

TEST_P(ObjseqFailure, PluginOfTheOtherGenerationIsRefused) {
  // Picks the other native generation: index 1 when this one is R12, otherwise index 0.
  const Generation& other = NativeGenerations()[GetParam().name == "R12" ? 1 : 0];
  TempDir dir;
  RunResult r = RunObjseq({"export", "--generation", GetParam().flag, "--plugin", other.plugin_path,
                           ExamplesDir() + "/hierarchy.json", dir / "shot.obj"});
  EXPECT_EQ(r.exit_code, 1);
  // The message names both generations: the plug-in's own flag and the one requested.
  EXPECT_EQ(r.err, "objseq: the plug-in " + other.plugin_path + " is built for generation " +
                       other.flag + ", not " + GetParam().flag + "\n");
  // The mismatch stops the run before any frame is written.
  EXPECT_TRUE(dir.Files().empty());
}

INSTANTIATE_TEST_SUITE_P(Generations, ObjseqFailure, testing::ValuesIn(NativeGenerations()),
                         GenerationName);

}  // namespace
}  // namespace quortest
