// objseq inspect and export --dry-run through the built executable: what a scene holds, the
// warnings an export would print (the export's own lines), and the names an export would give,
// with nothing written.
#include <gtest/gtest.h>

#include "objseq_runner.h"
#include "scene_input.h"

namespace quortest {
namespace {

const std::string kFox = std::string(QUOR_TEST_SCENES) + "/Fox/Fox.glb";

TEST(ObjseqInspect, ShowsRateRangeAndTheObjectTree) {
  const std::string scene = ExamplesDir() + "/hierarchy.json";
  RunResult r = RunObjseq({"inspect", scene});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "scene:        " + scene +
                       "\n"
                       "frame rate:   30 frames per second\n"
                       "time range:   0 s to 0.3333333333 s: frames 0 to 10, 11 frames\n"
                       "objects:      4\n"
                       "  Root (null): 0 points, 0 polygons\n"
                       "    Quad (polygon): 4 points, 1 polygon\n"
                       "      Triangle (polygon): 3 points, 1 polygon\n"
                       "    Ground (plane): 9 points, 4 polygons\n");
  EXPECT_EQ(r.err, "");
}

TEST(ObjseqInspect, ListsTheAnimationsOfAnInterchangeFile) {
  if (!objseq::HasAssetLoader()) GTEST_SKIP() << "objseq was built without the asset loader";
  RunResult r = RunObjseq({"inspect", "--animation", "Run", kFox});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* line :
       {"\nanimations:   3\n", "\n  0  \"Survey\"  3.416666748 s\n",
        "\n  1  \"Walk\"  0.708333313 s\n", "\n  2  \"Run\"  1.158333252 s  (sampled)\n",
        "\n    fox (polygon): 1728 points, 576 polygons, animated\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
}

// With a target, the first and last names and the width an export of the (chosen) range gives;
// nothing is written and no folder is made.
TEST(ObjseqInspect, TargetShowsTheNamesAndWritesNothing) {
  TempDir out;
  const std::string target = out / "new/shot.obj";
  struct Case {
    std::vector<std::string> options;
    std::string files_line;
  };
  const Case cases[] = {
      {{},
       "files:        " + (out / "new/shot_00.obj") + " .. " + (out / "new/shot_10.obj") +
           " (11 files, width 2)"},
      {{"--frames", "95:105"},
       "files:        " + (out / "new/shot_0095.obj") + " .. " + (out / "new/shot_0105.obj") +
           " (11 files, width 4)"},
      {{"--frames", "3:3"}, "files:        " + (out / "new/shot_03.obj") + " (1 file, width 2)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"inspect", "--target", target};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(ExamplesDir() + "/hierarchy.json");
    RunResult r = RunObjseq(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("\n" + c.files_line + "\n"), std::string::npos) << r.out;
  }
  EXPECT_TRUE(out.Files().empty());
}

// inspect warns, in the export's words, about what the export would warn about: the same lines
// on stderr as an export of the same scene prints.
TEST(ObjseqInspect, WarnsAsTheExportWould) {
  struct Case {
    const char* name;
    const char* scene;
  };
  const Case cases[] = {
      {"minimum after maximum",
       R"({"fps": 30, "minFrame": 60, "maxFrame": 30, "objects": [{"name": "C", "type": "cube"}]})"},
      {"no polygon object",
       R"({"fps": 30, "minFrame": 0, "maxFrame": 2, "objects": [{"name": "N", "type": "null"}]})"},
      {"indices beyond the points of objects, two of one path",
       R"({"fps": 24, "minFrame": 3, "maxFrame": 4, "objects": [{"name": "Rig", "type": "null",
          "children": [{"name": "Tri", "type": "polygon", "points": [[0,0,0], [1,0,0], [0,1,0]],
                        "polygons": [[0, 1, 2], [0, 1, 3], [0, -1, 2]]},
                       {"name": "Quad", "type": "polygon", "points": [[0,0,0], [1,0,0]],
                        "polygons": [[0, 1, 7, 1]]},
                       {"name": "Tri", "type": "polygon", "points": [[0,0,0]],
                        "polygons": [[0, 0, 5]]}]}]})"},
      {"a sound scene", R"({"fps": 30, "minFrame": 0, "maxFrame": 2, "objects": [
          {"name": "Tri", "type": "polygon", "points": [[0,0,0], [1,0,0], [0,1,0]],
           "polygons": [[0, 1, 2]]}]})"},
  };
  for (const Generation& g : NativeGenerations()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(g.name + ": " + c.name);
      TempDir dir;
      WriteFile(dir / "scene.json", c.scene);
      // An older frame of the same sequence, which neither range below writes.
      WriteFile(dir / "shot_099.obj", "");
      RunResult inspect = RunObjseq(
          {"inspect", "--generation", g.flag, "--target", dir / "shot.obj", dir / "scene.json"});
      RunResult dry = RunObjseq({"export", "--dry-run", "-q", "--generation", g.flag,
                                 dir / "scene.json", dir / "shot.obj"});
      RunResult run =
          RunObjseq({"export", "-q", "--generation", g.flag, dir / "scene.json", dir / "shot.obj"});
      EXPECT_EQ(inspect.exit_code, 0);
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(inspect.err, run.err);
      EXPECT_EQ(dry.err, run.err);
    }
  }
}

// A dry run names the first and last file the export then writes, for every width and sign.
TEST(ObjseqInspect, DryRunNamesWhatTheExportWrites) {
  for (const Generation& g : NativeGenerations()) {
    for (const char* frames : {"0:1", "7:9", "-2:1", "-15:5", "98:100"}) {
      SCOPED_TRACE(g.name + " " + frames);
      TempDir out;
      const std::vector<std::string> options = {"--generation", g.flag,
                                                std::string("--frames=") + frames};
      std::vector<std::string> dry = {"export", "--dry-run"}, run = {"export", "-q"};
      for (std::vector<std::string>* args : {&dry, &run}) {
        args->insert(args->end(), options.begin(), options.end());
        args->push_back(ExamplesDir() + "/hierarchy.json");
        args->push_back(out / "s/shot.obj");
      }
      RunResult planned = RunObjseq(dry);
      ASSERT_EQ(planned.exit_code, 0) << planned.err;
      EXPECT_FALSE(std::filesystem::exists(out.path() / "s"));
      RunResult written = RunObjseq(run);
      ASSERT_EQ(written.exit_code, 0) << written.err;
      const std::vector<std::string> files = out.Files("s");
      // "objseq: dry run: would write N files: FIRST .. LAST (width W)"
      const std::string& line = planned.out;
      const size_t colon = line.find(": ", line.find("would write"));
      const size_t dots = line.find(" .. ");
      ASSERT_NE(dots, std::string::npos) << line;
      const std::string first = line.substr(colon + 2, dots - colon - 2);
      const std::string last = line.substr(dots + 4, line.find(" (width") - dots - 4);
      EXPECT_NE(line.find("would write " + std::to_string(files.size()) + " files"),
                std::string::npos)
          << line;
      for (const std::string& name : {first, last})
        EXPECT_NE(std::find(files.begin(), files.end(), name.substr(name.rfind('/') + 1)),
                  files.end())
            << name;
    }
  }
}

}  // namespace
}  // namespace quortest
