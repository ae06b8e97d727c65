// objseq check through the built executable: sequences the real plug-in wrote are sound, and
// damaged copies of them give one line per problem, exit status 1, and the same lines in --json.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "objseq_runner.h"

namespace quortest {
namespace {

namespace fs = std::filesystem;

// Full path of a scene in the examples folder.
std::string Example(const std::string& name) { return ExamplesDir() + "/" + name; }

// A scene of one animated quad over frames `first` to `last`.
std::string QuadScene(int first, int last) {
  // minFrame and maxFrame bound the export, so QuadScene(-5, 5) exports 11 frames, as the sound
  // cases expect. The two keys move the quad from x 0 at `first` to x 5 at `last`.
  return R"({"fps": 30, "minFrame": )" + std::to_string(first) + R"(, "maxFrame": )" +
         std::to_string(last) + R"(, "objects": [{"name": "Q", "type": "polygon",
      "points": [[0,0,0], [1,0,0], [1,1,0], [0,1,0]], "polygons": [[0, 1, 2, 3]],
      "keys": [{"frame": )" +
         std::to_string(first) + R"(, "position": [0,0,0]}, {"frame": )" + std::to_string(last) +
         R"(, "position": [5,0,0]}]}]})";
}

// Exports `scene` (a path, or JSON text written to a file first) into `dir` as shot.obj.
void Export(const TempDir& dir, const std::string& scene, const std::string& generation = "12") {
  std::string path = scene;
  TempDir scenes;
  // A leading '{' marks JSON text. It is written into a separate temporary folder, so `dir` holds
  // only what export writes. The emptiness test keeps scene[0] in range.
  if (!scene.empty() && scene[0] == '{') {
    path = scenes / "scene.json";
    WriteFile(path, scene);
  }
  const RunResult run =
      RunObjseq({"export", "-q", "--generation", generation, path, dir / "shot.obj"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
}

// `path`'s text with its first `from` replaced by `to`.
void Replace(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = ReadFile(path);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " in " << path;
  WriteFile(path, text.replace(at, from.size(), to));
}

// The first `lines` whole lines of `path`, then `rest` of the next.
void Cut(const std::string& path, int lines, size_t rest = 0) {
  const std::string text = ReadFile(path);
  size_t at = 0;
  // Each pass moves past one more line end. Cut(path, 22, 5) keeps 22 whole lines and the first 5
  // bytes of the 23rd, the line the check then reports as having no line end.
  for (int i = 0; i < lines; ++i) at = text.find('\n', at) + 1;
  WriteFile(path, text.substr(0, at + rest));
}

// The lines of a report with the folder's path written as "D/".
std::vector<std::string> Unfolded(const std::string& text, const TempDir& dir) {
  std::vector<std::string> lines;
  const std::string folder = Utf8(dir.path()) + "/";
  for (std::string line : Lines(text)) {
    // Every occurrence of the folder with its slash becomes D/, even several in one line; a path
    // given as dir / "." reads D/. after this.
    for (size_t at; (at = line.find(folder)) != std::string::npos;)
      line.replace(at, folder.size(), "D/");
    lines.push_back(line);
  }
  return lines;
}

TEST(CheckTest, SequencesThePlugInWroteAreSound) {
  // `files` is the frame count, `first` and `last` the outer file names, `width` the padded length
  // of the frame number, which -15 exceeds, and `groups` the polygon objects.
  struct Case {
    const char* name;
    std::string scene;
    size_t files;
    std::string first, last;
    int width;
    int groups;
  };
  const Case cases[] = {
      {"hierarchy, frames 0 to 10", Example("hierarchy.json"), 11, "shot_00.obj", "shot_10.obj", 2,
       3},
      {"negative frames -5 to 5", QuadScene(-5, 5), 11, "shot_-5.obj", "shot_05.obj", 2, 1},
      {"frame -15 longer than the width", QuadScene(-15, 5), 21, "shot_-15.obj", "shot_05.obj", 2,
       1},
      {"one frame", QuadScene(0, 0), 1, "shot_0.obj", "shot_0.obj", 1, 1},
      {"frames 1 to 100", QuadScene(1, 100), 100, "shot_001.obj", "shot_100.obj", 3, 1},
      {"no polygon object", R"({"fps": 30, "minFrame": 0, "maxFrame": 2})", 3, "shot_00.obj",
       "shot_02.obj", 2, 0},
  };
  // Every case runs once for each generation this build can export.
  for (const Generation& g : NativeGenerations()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(g.name + ": " + c.name);
      TempDir dir;
      Export(dir, c.scene, g.flag);
      // With --json the report object goes to standard output and the human line to standard
      // error.
      const RunResult run = RunObjseq({"check", "--json", dir / "shot.obj"});
      EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
      const nlohmann::json report = nlohmann::json::parse(run.out);
      EXPECT_EQ(report["command"], "check");
      EXPECT_EQ(report["ok"], true);
      EXPECT_EQ(report["exit_status"], 0);
      EXPECT_TRUE(report["error"].is_null());
      // For a sound sequence the number of files equals the number of frames.
      EXPECT_EQ(report["files"], c.files);
      EXPECT_EQ(report["frame_count"], c.files);
      EXPECT_EQ(report["first_file"], c.first);
      EXPECT_EQ(report["last_file"], c.last);
      EXPECT_EQ(report["width"], c.width);
      EXPECT_EQ(report["groups"], c.groups);
      // The test expects flag "12" to report R12 and any other native generation to report R11.5.
      EXPECT_EQ(report["generation"], g.flag == "12" ? "R12" : "R11.5");
      EXPECT_TRUE(report["topology_changes_at"].is_null());
      EXPECT_EQ(report["problems"], nlohmann::json::array());
      EXPECT_EQ(report["warnings"], nlohmann::json::array());
      // Only the timing's type is fixed, since its value varies between runs.
      EXPECT_TRUE(report["seconds"].is_number_float());
      // The human line goes to standard error with --json.
      EXPECT_EQ(Unfolded(run.err, dir).size(), 1u) << run.err;
    }
  }
}

TEST(CheckTest, TheSoundLineNamesTheSequence) {
  TempDir dir;
  Export(dir, Example("hierarchy.json"));
  // Three ways to name one sequence: the name given to export, the same name without .obj, and the
  // folder followed by the bare name. Each must give the same line.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"check", dir / "shot.obj"},
                                             {"check", dir / "shot"},
                                             {"check", Utf8(dir.path()), "shot"}}) {
    const RunResult run = RunObjseq(args);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    // Without --json the sound line goes to standard output, and nothing goes to standard error.
    EXPECT_EQ(Unfolded(run.out, dir),
              std::vector<std::string>{
                  "objseq: D/shot_<frame>.obj: sound: 11 frames (shot_00.obj .. shot_10.obj, width "
                  "2), generation R12, 3 groups, 16 vertices and 6 faces in every frame"})
        << run.out;
    EXPECT_EQ(run.err, "");
  }
  // -q silences even the sound line.
  EXPECT_EQ(RunObjseq({"check", "-q", dir / "shot.obj"}).out, "");
}

// A copy of a sound sequence, damaged; the lines check prints ("D/" for the folder).
struct Damage {
  const char* name;
  std::string scene;
  // Changes the exported sequence in place before check runs.
  std::function<void(const TempDir& dir)> damage;
  // These are compared after Unfolded, with the closing summary line last.
  std::vector<std::string> lines;
};

// The R12 header line, used to build the expected message for a file whose first line is something
// else.
const std::string kHeaderR12 = "#OBJ File Created by Quorvan OBJ Sequence Exporter for C4D R12";

std::vector<Damage> Damages() {
  const std::string hierarchy = Example("hierarchy.json");
  // Builds a damage that deletes the given frames. `names` is copied into the closure, which
  // outlives this call.
  const auto remove = [](std::vector<std::string> names) {
    return [names](const TempDir& dir) {
      for (const std::string& name : names) fs::remove(PathFromUtf8(dir / name));
    };
  };
  return {
      {"a missing frame",
       hierarchy,
       remove({"shot_04.obj"}),
       {"D/shot_<frame>.obj: frame 4 is missing (shot_04.obj)",
        "objseq: D/shot_<frame>.obj: 1 problem in 10 frame files"}},
      {"three missing frames and one more",
       hierarchy,
       remove({"shot_03.obj", "shot_04.obj", "shot_05.obj", "shot_08.obj"}),
       {"D/shot_<frame>.obj: frames 3 to 5 are missing (shot_03.obj .. shot_05.obj)",
        "D/shot_<frame>.obj: frame 8 is missing (shot_08.obj)",
        "objseq: D/shot_<frame>.obj: 2 problems in 7 frame files"}},
      {"the last frames deleted",
       QuadScene(0, 12),
       remove({"shot_010.obj", "shot_011.obj", "shot_012.obj"}),
       {"D/shot_<frame>.obj: every name has width 3 but the last frame, 9, gives the names width "
        "2: the frames after 9 seem to be missing",
        "objseq: D/shot_<frame>.obj: 1 problem in 10 frame files"}},
      {"two widths",
       hierarchy,
       [](const TempDir& dir) {
         // Two extra copies with width-3 names make 11 + 2 = 13 frame files, the count the summary
         // line gives.
         fs::copy_file(PathFromUtf8(dir / "shot_05.obj"), PathFromUtf8(dir / "shot_005.obj"));
         fs::copy_file(PathFromUtf8(dir / "shot_06.obj"), PathFromUtf8(dir / "shot_006.obj"));
       },
       {"D/shot_<frame>.obj: 2 files named with width 3 (shot_005.obj .. shot_006.obj) beside "
        "those of width 2: two exports are mixed (the last frame, 10, gives the names width 2)",
        "objseq: D/shot_<frame>.obj: 1 problem in 13 frame files"}},
      {"a file cut after whole lines",
       hierarchy,
       [](const TempDir& dir) { Cut(dir / "shot_07.obj", 3); },
       {"D/shot_07.obj:3: the file ends among the vertex lines of group 1: it is cut short",
        "objseq: D/shot_<frame>.obj: 1 problem in 11 frame files"}},
      {"a file cut inside a line",
       hierarchy,
       [](const TempDir& dir) { Cut(dir / "shot_07.obj", 22, 5); },
       {"D/shot_07.obj:23: the last line has no line end: the file is cut short",
        "objseq: D/shot_<frame>.obj: 1 problem in 11 frame files"}},
      {"a file cut before its last empty line",
       hierarchy,
       [](const TempDir& dir) {
         const std::string path = dir / "shot_10.obj";
         const std::string text = ReadFile(path);
         // Dropping only the final byte removes the second of the two empty lines that close group
         // 3; the check reports the file's last line, 40.
         WriteFile(path, text.substr(0, text.size() - 1));
       },
       {"D/shot_10.obj:40: the file ends after one of the two empty lines that close group 3: it "
        "is cut short",
        "objseq: D/shot_<frame>.obj: 1 problem in 11 frame files"}},
      {"an index out of range",
       hierarchy,
       [](const TempDir& dir) { Replace(dir / "shot_02.obj", "f 5 6 7 7\n", "f 5 6 7 8\n"); },
       {"D/shot_02.obj:20: face index 8 is outside group 2's vertices (5 to 7)",
        "D/shot_02.obj: the topology changes at frame 2: group 2's faces use other vertices than "
        "frame 0's (--allow-topology-change accepts it)",
        "objseq: D/shot_<frame>.obj: 2 problems in 11 frame files"}},
      {"a changed topology",
       hierarchy,
       [](const TempDir& dir) { Replace(dir / "shot_06.obj", "f 9 12 13 10\n", ""); },
       {"D/shot_06.obj: the topology changes at frame 6: group 3 has 3 faces, frame 0's 4 "
        "(--allow-topology-change accepts it)",
        "objseq: D/shot_<frame>.obj: 1 problem in 11 frame files"}},
      {"a zero-byte file",
       hierarchy,
       [](const TempDir& dir) { WriteFile(dir / "shot_03.obj", ""); },
       {"D/shot_03.obj: the file is empty: it has no header line",
        "objseq: D/shot_<frame>.obj: 1 problem in 11 frame files"}},
      {"a folder named like a frame",
       hierarchy,
       [](const TempDir& dir) {
         // The frame's name remains but now belongs to a folder, so the frame is present by name
         // and is not a file.
         fs::remove(PathFromUtf8(dir / "shot_03.obj"));
         fs::create_directory(PathFromUtf8(dir / "shot_03.obj"));
       },
       {"D/shot_03.obj: it is a folder, not a frame file",
        "objseq: D/shot_<frame>.obj: 1 problem in 11 frame files"}},
      {"binary junk",
       hierarchy,
       [](const TempDir& dir) {
         // The literal is split after \x7f because a hex escape would take the following hex
         // letters into its value. The length is given explicitly because the bytes include NULs,
         // which would otherwise end the string.
         WriteFile(dir / "shot_03.obj", std::string("\x7f"
                                                    "ELF\x02\x01\x00\x00\n\xff\xfe",
                                                    12));
       },
       {"D/shot_03.obj:1: the first line is not the header \"" + kHeaderR12 +
            "\" (or R11.5), found \"\\x7FELF\\x02\\x01\\x00\\x00\"",
        "objseq: D/shot_<frame>.obj: 1 problem in 11 frame files"}},
      {"huge numbers",
       hierarchy,
       [](const TempDir& dir) {
         // 40000000000000000000000000 is 4 × 10^25, far beyond 2^63, which is about 9.2 × 10^18.
         Replace(dir / "shot_01.obj", "rf vcount 4\n", "rf vcount 40000000000000000000000000\n");
         // Adding 1100 zeros to one coordinate pushes that line past the 1024-byte limit the check
         // names.
         Replace(dir / "shot_02.obj", "v 8.000000 ", "v 8" + std::string(1100, '0') + ".000000 ");
       },
       {"D/shot_01.obj:19: \"rf vcount\" names beyond 2^63 vertices before group 2, the file has 4",
        "D/shot_02.obj:14: the line is longer than any line of this format (1024 bytes)",
        "objseq: D/shot_<frame>.obj: 2 problems in 11 frame files"}},
      {"CR LF line ends",
       hierarchy,
       [](const TempDir& dir) { Replace(dir / "shot_01.obj", "\n", "\r\n"); },
       {"D/shot_01.obj:1: the line ends with CR LF: this format ends every line with LF alone",
        "objseq: D/shot_<frame>.obj: 1 problem in 11 frame files"}},
      {"a frame of the other generation",
       hierarchy,
       [](const TempDir& dir) { Replace(dir / "shot_04.obj", "C4D R12\n", "C4D R11.5\n"); },
       {"D/shot_04.obj:1: the header names generation R11.5, frame 0's R12: two exports are mixed",
        "objseq: D/shot_<frame>.obj: 1 problem in 11 frame files"}},
  };
}

// Gives gtest the case's name when it prints a parameter, in place of the struct's raw bytes.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class CheckDamageTest : public testing::TestWithParam<Damage> {};

TEST_P(CheckDamageTest, GivesOneLinePerProblem) {
  const Damage& d = GetParam();
  TempDir dir;
  Export(dir, d.scene);
  d.damage(dir);
  const RunResult run = RunObjseq({"check", dir / "shot.obj"});
  // A damaged sequence exits with 1; the argument errors in ArgumentsThatNameNoSequence exit with
  // 2.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(Unfolded(run.out, dir), d.lines);
  EXPECT_EQ(run.err, "");

  // The same lines in the JSON object, the problems without the closing line.
  const RunResult json = RunObjseq({"check", "--json", dir / "shot.obj"});
  EXPECT_EQ(json.exit_code, 1);
  // With --json the same human lines move to standard error.
  EXPECT_EQ(Unfolded(json.err, dir), d.lines);
  const nlohmann::json report = nlohmann::json::parse(json.out);
  EXPECT_EQ(report["ok"], false);
  EXPECT_EQ(report["exit_status"], 1);
  std::vector<std::string> problems;
  for (const auto& p : report["problems"]) problems.push_back(p.get<std::string>());
  // Standard error holds each problem plus the closing summary line, hence one more line than
  // there are problems.
  EXPECT_EQ(Unfolded(json.err, dir).size(), problems.size() + 1);
  // The loop stops at the shorter list, so a count mismatch, already reported, never indexes past
  // either list.
  for (size_t i = 0; i < problems.size() && i < d.lines.size(); ++i) {
    std::string line = problems[i];
    // Each problem string begins with the folder's full path and a slash. Replacing that prefix of
    // path length + 1 with D/ makes it comparable with the unfolded lines.
    line.replace(0, Utf8(dir.path()).size() + 1, "D/");
    EXPECT_EQ(line, d.lines[i]);
  }
  EXPECT_EQ(report["problem_count"], problems.size());
}

std::string DamageName(const testing::TestParamInfo<Damage>& info) {
  // Parameter names may hold only letters, digits and underscores, so "a zero-byte file" becomes
  // a_zero_byte_file.
  std::string name;
  for (const char* p = info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
  return name;
}

// Each entry of Damages() becomes its own test, named by DamageName.
INSTANTIATE_TEST_SUITE_P(Cases, CheckDamageTest, testing::ValuesIn(Damages()), DamageName);

TEST(CheckTest, ATopologyChangeCanBeAllowed) {
  TempDir dir;
  Export(dir, Example("hierarchy.json"));
  // Removing this face leaves group 3 with 3 faces at frame 6 against frame 0's 4.
  Replace(dir / "shot_06.obj", "f 9 12 13 10\n", "");
  // With the option the change is still reported, as topology_changes_at and topology_change, but
  // the exit status is 0 and ok is true.
  const RunResult run = RunObjseq({"check", "--json", "--allow-topology-change", dir / "shot.obj"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const nlohmann::json report = nlohmann::json::parse(run.out);
  EXPECT_EQ(report["ok"], true);
  EXPECT_EQ(report["topology_changes_at"], 6);
  EXPECT_EQ(report["topology_change"], "group 3 has 3 faces, frame 0's 4");
  // The sound line now gives counts for the first frame only and names the change.
  EXPECT_EQ(Unfolded(run.err, dir),
            std::vector<std::string>{
                "objseq: D/shot_<frame>.obj: sound: 11 frames (shot_00.obj .. shot_10.obj, width "
                "2), generation R12, 3 groups, 16 vertices and 6 faces in the first frame; the "
                "topology changes at frame 6: group 3 has 3 faces, frame 0's 4"});
}

TEST(CheckTest, ArgumentsThatNameNoSequence) {
  TempDir dir, empty, two;
  Export(dir, Example("hierarchy.json"));
  WriteFile(empty / "notes.txt", "");
  WriteFile(empty / "notes_1.txt", "");
  // `empty` holds only .txt files, so it has no frame file. `two` holds cam_0001.obj and
  // a_b_-3.obj, two sequences, while a_b_x.obj, whose last part is no number, is not counted as a
  // third.
  WriteFile(two / "cam_0001.obj", "");
  WriteFile(two / "a_b_-3.obj", "");
  WriteFile(two / "a_b_x.obj", "");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  // Folder errors exit 2 with one line on standard error; faults in the named sequence exit 1 with
  // report lines on standard output. Only `dir` is folded to D/, so `two` and `empty` appear as
  // full paths.
  const Case cases[] = {
      {"a folder alone",
       {dir / "."},
       2,
       "",
       "objseq: D/. is a folder: give the sequence's name too (objseq check D/. shot) or the name "
       "as given to export (D/./shot.obj)"},
      {"a folder of two sequences",
       {Utf8(two.path())},
       2,
       "",
       "objseq: " + Utf8(two.path()) + " is a folder: give the sequence's name too (objseq check " +
           Utf8(two.path()) + " a_b) or the name as given to export (" + Utf8(two.path()) +
           "/a_b.obj); it holds 2 sequences: a_b, cam"},
      {"a folder without frames",
       {Utf8(empty.path())},
       2,
       "",
       "objseq: " + Utf8(empty.path()) + " is a folder: give the sequence's name too (objseq " +
           "check " + Utf8(empty.path()) + " shot) or the name as given to export (" +
           Utf8(empty.path()) + "/shot.obj); it holds no frame file"},
      {"a name in a file that is no folder",
       {dir / "shot_00.obj", "shot"},
       2,
       "",
       "objseq: D/shot_00.obj is not a folder (given a NAME, the first argument is the folder that "
       "holds the sequence)"},
      {"a frame's name",
       {dir / "shot_00.obj"},
       1,
       "D/shot_00_<frame>.obj: no frame file named shot_00_<frame>.obj in D/ (shot_00.obj names "
       "one frame: give the name as given to export, shot.obj)\n"
       "objseq: D/shot_00_<frame>.obj: 1 problem in 0 frame files",
       ""},
      {"no folder",
       {dir / "missing/shot.obj"},
       1,
       "D/missing/shot_<frame>.obj: there is no folder D/missing to hold the sequence\n"
       "objseq: D/missing/shot_<frame>.obj: 1 problem in 0 frame files",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunObjseq(args);
    EXPECT_EQ(run.exit_code, c.status);
    std::string out, err;
    // Lines are rejoined with "\n" and no final line end, the form the expected strings use.
    for (const std::string& line : Unfolded(run.out, dir)) out += (out.empty() ? "" : "\n") + line;
    for (const std::string& line : Unfolded(run.err, dir)) err += (err.empty() ? "" : "\n") + line;
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, c.err);
  }
  // With --json, an argument error is the object's error.
  const RunResult run = RunObjseq({"check", "--json", dir / "."});
  EXPECT_EQ(run.exit_code, 2);
  const nlohmann::json report = nlohmann::json::parse(run.out);
  EXPECT_EQ(report["ok"], false);
  EXPECT_EQ(report["exit_status"], 2);
  EXPECT_EQ(report["error"]["file"], dir / ".");
  EXPECT_TRUE(report["error"]["code"].is_null());
  EXPECT_NE(report["error"]["message"].get<std::string>().find("is a folder"), std::string::npos);
}

}  // namespace
}  // namespace quortest
