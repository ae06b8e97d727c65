// --json on export, demo and inspect: one JSON object on stdout, parsed back here, with the
// common envelope (command, ok, exit_status, error, warnings) and each command's own keys; the
// lines for people go to stderr.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "objseq_runner.h"
#include "scene_input.h"

namespace quortest {
namespace {

using nlohmann::json;

// The one object on stdout; a test failure (and null) when stdout holds anything else.
json ParseResult(const RunResult& r) {
  // Exactly one newline: the result must be a single line, and any other output on stdout fails
  // here.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  // With false as the third argument, parse returns a discarded value instead of throwing. Output
  // that is not JSON then fails the next check instead of ending the test with an exception.
  json result = json::parse(r.out, nullptr, false);
  EXPECT_TRUE(result.is_object()) << r.out;
  // Returns null so that callers skip the key checks, which would only add noise after this
  // failure.
  if (!result.is_object()) return nullptr;
  for (const char* key : {"command", "ok", "exit_status", "error", "warnings"})
    EXPECT_TRUE(result.contains(key)) << key << " in " << r.out;
  // The reported exit_status must equal the process's real exit code, and ok must be true exactly
  // when that code is 0. The defaults -1 and false apply when a key is absent.
  EXPECT_EQ(result.value("exit_status", -1), r.exit_code);
  EXPECT_EQ(result.value("ok", false), r.exit_code == 0);
  return result;
}

TEST(ObjseqJson, Table) {
  TempDir out, scenes;
  // A folder under the first frame's name, so the file error case fails when it opens that frame.
  std::filesystem::create_directories(out.path() / "taken" / "shot_00.obj");
  // A scene with an unknown object type, for the scene error case.
  WriteFile(scenes / "bad.json", R"({"fps": 30, "objects": [{"type": "torus"}]})");
  const std::string hierarchy = ExamplesDir() + "/hierarchy.json";
  // exit_code is what the process must return. err_has is text that must appear on stderr, where
  // the lines meant for people go.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    json expected;  // keys whose values must match exactly
    std::string err_has;
  };
  // Frames 0 to 10 make 11 files of width 2, named shot_00 to shot_10. The strict case expects
  // exit 1 with error still null and all 11 files written. The file error case expects 0 files and
  // code -1. The usage error case checks only the command key.
  const Case cases[] = {
      {"export",
       {"export", "--json", hierarchy, out / "a/shot.obj"},
       0,
       {{"command", "export"},
        {"error", nullptr},
        {"warnings", json::array()},
        {"files_written", 11},
        {"frame_count", 11},
        {"width", 2},
        {"first_file", out / "a/shot_00.obj"},
        {"last_file", out / "a/shot_10.obj"},
        {"dry_run", false}},
       "objseq: wrote 11 files"},
      {"export with a warning",
       {"export", "--json", "--fps", "12", "--frames", "2:3", hierarchy, out / "b/shot.obj"},
       0,
       {{"warnings", {"--fps is ignored for JSON scenes (" + hierarchy + ")"}},
        {"files_written", 2},
        {"first_file", out / "b/shot_02.obj"}},
       "objseq: warning: --fps is ignored"},
      {"strict export with a warning",
       {"export", "--json", "--strict", "--fps", "12", hierarchy, out / "c/shot.obj"},
       1,
       {{"files_written", 11}, {"error", nullptr}},
       "objseq: warning:"},
      {"scene error",
       {"export", "--json", scenes / "bad.json", out / "d/shot.obj"},
       2,
       {{"error",
         {{"message", scenes / "bad.json" +
                          ": objects[0].type: unknown type \"torus\" (null, polygon, cube, plane "
                          "or sphere)"},
          {"file", scenes / "bad.json"},
          {"code", nullptr}}}},
       "unknown type"},
      {"file error",
       {"export", "--json", hierarchy, out / "taken/shot.obj"},
       1,
       {{"error",
         {{"message",
           "cannot open " + (out / "taken/shot_00.obj") + ": Is a directory (file error -1)"},
          {"file", out / "taken/shot_00.obj"},
          {"code", -1}}},
        {"files_written", 0}},
       "cannot open"},
      {"dry run",
       {"export", "--json", "--dry-run", hierarchy, out / "e/shot.obj"},
       0,
       {{"dry_run", true}, {"files_written", 0}, {"last_file", out / "e/shot_10.obj"}},
       "would write 11 files"},
      {"inspect",
       {"inspect", "--json", "--frames", "1:2", hierarchy},
       0,
       {{"command", "inspect"},
        {"fps", 30},
        {"first_frame", 1},
        {"last_frame", 2},
        {"frame_count", 2},
        {"animations", nullptr},
        {"objects",
         {{{"path", "Root"},
           {"name", "Root"},
           {"depth", 0},
           {"type", "null"},
           {"points", 0},
           {"polygons", 0},
           {"animated", false}},
          {{"path", "Root/Quad"},
           {"name", "Quad"},
           {"depth", 1},
           {"type", "polygon"},
           {"points", 4},
           {"polygons", 1},
           {"animated", false}},
          {{"path", "Root/Quad/Triangle"},
           {"name", "Triangle"},
           {"depth", 2},
           {"type", "polygon"},
           {"points", 3},
           {"polygons", 1},
           {"animated", false}},
          {{"path", "Root/Ground"},
           {"name", "Ground"},
           {"depth", 1},
           {"type", "plane"},
           {"points", 9},
           {"polygons", 4},
           {"animated", false}}}}},
       "objects:      4"},
      {"usage error",
       {"export", "--json", "--frobnicate", hierarchy, out / "f/shot.obj"},
       2,
       {{"command", "export"}},
       "--frobnicate"},
      {"unknown command",
       {"--json", "bogus"},
       2,
       {{"command", nullptr},
        {"error",
         {{"message",
           "unknown command \"bogus\" (the commands are "
           "export, inspect, demo, info and check; objseq "
           "--help tells more)"},
          {"file", nullptr},
          {"code", nullptr}}}},
       "unknown command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunObjseq(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    const json result = ParseResult(r);
    // Output that did not parse has already failed in ParseResult, so this case's comparisons are
    // skipped.
    if (result.is_null()) continue;
    for (const auto& [key, value] : c.expected.items())
      EXPECT_EQ(result.value(key, json("(missing)")), value) << key;
    // Exit codes 0 and 1 are runs that reached the export, and they must report a non-negative
    // floating-point seconds. Runs that exit with 2 are not checked for it.
    if (c.exit_code == 0 || c.exit_code == 1) {
      if (result.contains("seconds")) {
        EXPECT_TRUE(result["seconds"].is_number_float());
        EXPECT_GE(result["seconds"].get<double>(), 0.0);
      } else {
        ADD_FAILURE() << "no seconds";
      }
    }
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
  }
  // The strict and the failed exports wrote what they wrote; the dry run nothing.
  EXPECT_FALSE(std::filesystem::exists(out.path() / "e"));
}

TEST(ObjseqJson, InspectListsAnimations) {
  // Fox.glb is a binary glTF scene, which objseq reads only when it was built with the asset
  // loader.
  if (!objseq::HasAssetLoader()) GTEST_SKIP() << "objseq was built without the asset loader";
  RunResult r = RunObjseq({"inspect", "--json", std::string(QUOR_TEST_SCENES) + "/Fox/Fox.glb"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json result = ParseResult(r);
  ASSERT_TRUE(result.contains("animations"));
  const json& animations = result["animations"];
  // Three animations: the first is sampled, the third is not, and the second's length is checked
  // to within 1e-6 seconds.
  ASSERT_EQ(animations.size(), 3u) << animations;
  EXPECT_EQ(animations[0]["name"], "Survey");
  EXPECT_EQ(animations[0]["index"], 0);
  EXPECT_EQ(animations[0]["sampled"], true);
  EXPECT_EQ(animations[2]["name"], "Run");
  EXPECT_EQ(animations[2]["sampled"], false);
  EXPECT_NEAR(animations[1]["seconds"].get<double>(), 0.7083333, 1e-6);
}

// File names are bytes: one that is not UTF-8 still gives JSON that parses.
TEST(ObjseqJson, NonUtf8NamesStillParse) {
  TempDir out;
  // A lone 0xE9 byte is not valid UTF-8. The run must still print one object that parses and
  // report one file written for the single frame 0.
  RunResult r = RunObjseq({"export", "--json", "--frames", "0:0", ExamplesDir() + "/hierarchy.json",
                           out / "caf\xE9.obj"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json result = ParseResult(r);
  EXPECT_EQ(result.value("files_written", -1), 1);
}

}  // namespace
}  // namespace quortest
