// Exports that succeed but may not give the user what they want: one warning line naming what it
// is about, exit status 0, and 1 with --strict.
#include <gtest/gtest.h>

#include "objseq_runner.h"

namespace quortest {
namespace {

// Runs each scene through the export command in every generation, once plain and once with
// --strict, then checks the error stream, the exit status and how many files were written.
TEST(WarningsTest, Table) {
  // One row: a scene in JSON, the warning text without its prefix, and the number of frame files
  // one export writes.
  struct Case {
    const char* name;
    const char* scene;
    std::string warning;  // "" for none
    size_t files;
  };
  // The first row expects no file because its range is empty; the others span frames 0 to 2, so
  // each of them writes 3 files.
  const Case cases[] = {
      {"minimum after maximum",
       R"({"fps": 30, "minFrame": 60, "maxFrame": 30, "objects": [{"name": "C", "type": "cube"}]})",
       "the frame range is empty: the minimum time 60/30 s (frame 60) is after the maximum time "
       "30/30 s (frame 30) at 30 frames per second; no file was written",
       0},
      {"no polygon object",
       R"({"fps": 30, "minFrame": 0, "maxFrame": 2, "objects": [{"name": "N", "type": "null"}]})",
       "the scene has no polygon object: every frame file holds the header line alone", 3},
      {"no object at all", R"({"fps": 30, "minFrame": 0, "maxFrame": 2})",
       "the scene has no polygon object: every frame file holds the header line alone", 3},
      {"an index beyond the points",
       R"({"fps": 30, "minFrame": 0, "maxFrame": 2, "objects": [{"name": "Rig", "type": "null",
          "children": [{"name": "Tri", "type": "polygon", "points": [[0,0,0], [1,0,0], [0,1,0]],
                        "polygons": [[0, 1, 2], [0, 1, 3]]}]}]})",
       "Rig/Tri: polygon 1 uses point 3, but the object has 3 points (first at frame 0); readers "
       "refuse such a file",
       3},
      {"a valid scene", R"({"fps": 30, "minFrame": 0, "maxFrame": 2, "objects": [
          {"name": "Tri", "type": "polygon", "points": [[0,0,0], [1,0,0], [0,1,0]],
           "polygons": [[0, 1, 2]]}]})",
       "", 3},
  };
  for (const Generation& g : Generations()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(g.name + ": " + c.name);
      // The scene goes in its own directory so that dir.Files() counts only exported frame files.
      TempDir dir, scenes;
      WriteFile(scenes / "scene.json", c.scene);
      // An empty warning means nothing at all on the error stream, not even the prefix.
      const std::string expected = c.warning.empty() ? "" : "objseq: warning: " + c.warning + "\n";
      for (bool strict : {false, true}) {
        std::vector<std::string> args = {"export", "-q", "--generation", g.flag};
        if (strict) args.push_back("--strict");
        args.push_back(scenes / "scene.json");
        // Each run gets its own target name, so both runs' files stay side by side in dir and the
        // count below sums them.
        args.push_back(dir / (strict ? "strict.obj" : "plain.obj"));
        RunResult run = RunObjseq(args);
        EXPECT_EQ(run.err, expected);
        // The status is 1 only with --strict and an expected warning; the same warning alone still
        // exits 0.
        EXPECT_EQ(run.exit_code, strict && !c.warning.empty() ? 1 : 0) << run.err;
      }
      // Both runs write into dir, hence twice the row's count: 3 frames give 6 files.
      EXPECT_EQ(dir.Files().size(), 2 * c.files);
    }
  }
}

}  // namespace
}  // namespace quortest
