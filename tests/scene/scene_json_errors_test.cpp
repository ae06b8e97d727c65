/*
 * Tests that the scene JSON loader rejects bad input with one precise, single-line message and
 * leaves the scene it was given as it was. A parameterised fixture runs each ErrorCase through
 * ParseSceneJson under the file name "scene.json" and checks the message either whole or by its
 * start. Two suites feed the fixture: single faults grouped by kind, and texts with several
 * faults, where only the first fault in the loader's order may be reported. Two standalone tests
 * cover the shortening of deeply nested paths and LoadSceneJson on a file that cannot be opened.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "quorhost/scene_json.h"

namespace quorhost {
namespace {

// One parameter of the error fixture. The name also becomes the generated test's name, so it must
// be unique within its suite and use only letters, digits and underscores.
struct ErrorCase {
  std::string name;
  // The complete JSON text handed to the parser, which may be deliberately malformed, truncated or
  // empty.
  std::string text;
  std::string error;  // the whole message, or its start when it ends in "..."
};

// Lets GoogleTest print a failing parameter as its short case name rather than as a byte dump of
// the whole struct.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

// The fixture has no state of its own; each test builds its own Scene and error string from
// GetParam.
class SceneJsonErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(SceneJsonErrorTest, FailsWithAPreciseMessageAndKeepsTheScene) {
  const ErrorCase& c = GetParam();
  // fps is preset to a value that none of the texts supplies, so the last check can tell whether a
  // failed parse wrote into the scene.
  Scene scene;
  scene.fps = 12345;
  std::string error;
  // Every case must fail; the message left in error is then checked on its own.
  EXPECT_FALSE(ParseSceneJson(c.text, "scene.json", scene, error));
  const std::string_view expected = c.error;
  if (expected.size() > 3 && expected.substr(expected.size() - 3) == "...") {
    // Streaming error prints the full actual message when the prefix differs, not only the
    // compared part.
    EXPECT_EQ(error.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3))
        << error;
  } else {
    // Without the marker, the message must match character for character.
    EXPECT_EQ(error, c.error);
  }
  // Every message must fit on one line, including the syntax errors whose tails go uncompared.
  EXPECT_EQ(error.find('\n'), std::string::npos);
  // A failed parse must not leave a partly loaded scene behind in the caller's object.
  EXPECT_EQ(scene.fps, 12345);
}

// Two valid null objects, then an array and object left open, so a case appended to this lands at
// objects[2]. The bad_point case closes the brackets itself, which puts its fault at
// objects[2].points[5].
const std::string kTwoObjects = R"({"objects": [{"type": "null"}, {"type": "null"}, )";

// Cases with one fault each, grouped by kind. The lambda names each instantiated test after its
// case, so a failure reads as, for example,
// Errors/SceneJsonErrorTest.FailsWithAPreciseMessageAndKeepsTheScene/truncated.
INSTANTIATE_TEST_SUITE_P(
    Errors, SceneJsonErrorTest,
    testing::Values(
        // Malformed JSON: the line and column of the fault.
        ErrorCase{"truncated", "{\"fps\": 30,\n  \"objects\": [",
                  "scene.json: line 2, column 15: syntax error while parsing value..."},
        ErrorCase{"trailing_comma", "{\"fps\": 30,}",
                  "scene.json: line 1, column 12: syntax error while parsing object key..."},
        ErrorCase{"empty_text", "", "scene.json: line 1, column 1: syntax error..."},
        ErrorCase{"number_overflow", "{\"fps\": 30,\n\"maxFrame\": 1.8e308}",
                  "scene.json: line 2, column 19: number overflow parsing '1.8e308'"},
        ErrorCase{"repeated_field", R"({"objects": [{"type": "null", "name": "a", "name": "b"}]})",
                  "scene.json: objects[0].name: repeated field"},
        // Wrong types.
        ErrorCase{"top_level_array", "[]", "scene.json: expected a JSON object at the top level"},
        ErrorCase{"fps_fraction", R"({"fps": 29.97})",
                  "scene.json: fps: expected an integer in 32-bit range"},
        ErrorCase{"fps_too_big", R"({"fps": 2147483648})",
                  "scene.json: fps: expected an integer in 32-bit range"},
        ErrorCase{"frame_string", R"({"minFrame": "0"})",
                  "scene.json: minFrame: expected a number"},
        ErrorCase{"frame_and_time", R"({"minFrame": 0, "minTime": {"num": 0, "den": 1}})",
                  R"(scene.json: minTime: give either "minFrame" or "minTime", not both)"},
        ErrorCase{"time_without_den", R"({"maxTime": {"num": 3}})",
                  R"(scene.json: maxTime.den: missing field "den")"},
        // A denominator below 1 would floor to 0 or less in the exporter: billions of frames.
        ErrorCase{"time_den_below_one", R"({"maxTime": {"num": 3, "den": 0.5}})",
                  "scene.json: maxTime.den: expected a finite number of at least 1"},
        ErrorCase{"time_den_zero", R"({"minTime": {"num": 0, "den": 0}})",
                  "scene.json: minTime.den: expected a finite number of at least 1"},
        ErrorCase{"time_den_negative", R"({"minTime": {"num": 0, "den": -24}})",
                  "scene.json: minTime.den: expected a finite number of at least 1"},
        ErrorCase{"objects_not_array", R"({"objects": {}})",
                  "scene.json: objects: expected an array of objects"},
        ErrorCase{"object_not_object", R"({"objects": [3]})",
                  "scene.json: objects[0]: expected an object"},
        ErrorCase{"name_number", R"({"objects": [{"type": "null", "name": 7}]})",
                  "scene.json: objects[0].name: expected a string"},
        ErrorCase{"bad_point", kTwoObjects + R"({"type": "polygon", "points":
                      [[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[1,2]]}]})",
                  "scene.json: objects[2].points[5]: expected an array of 3 numbers"},
        ErrorCase{"point_with_string",
                  R"({"objects": [{"type": "polygon", "points": [[0,"1",0]]}]})",
                  "scene.json: objects[0].points[0]: expected an array of 3 numbers"},
        ErrorCase{"matrix_axis", R"({"objects": [{"type": "null", "matrix": {"x": [1, 0]}}]})",
                  "scene.json: objects[0].matrix.x: expected an array of 3 numbers"},
        ErrorCase{"matrix_and_position",
                  R"({"objects": [{"type": "null", "matrix": {}, "position": [0, 0, 0]}]})",
                  "scene.json: objects[0].matrix: give either \"matrix\" or "
                  "\"position\"/\"rotation\"/\"scale\", not both"},
        ErrorCase{"key_without_frame",
                  R"({"objects": [{"type": "null", "keys": [{"position": [0, 0, 0]}]}]})",
                  R"(scene.json: objects[0].keys[0].frame: missing field "frame")"},
        ErrorCase{"key_rotation_scalar",
                  R"({"objects": [{"type": "null", "keys": [{"frame": 1, "rotation": 90}]}]})",
                  "scene.json: objects[0].keys[0].rotation: expected an array of 3 numbers"},
        ErrorCase{"point_key_without_points",
                  R"({"objects": [{"type": "polygon", "pointKeys": [{"frame": 1}]}]})",
                  R"(scene.json: objects[0].pointKeys[0].points: missing field "points")"},
        ErrorCase{"segments_fraction", R"({"objects": [{"type": "sphere", "segments": 8.5}]})",
                  "scene.json: objects[0].segments: expected an integer in 32-bit range"},
        ErrorCase{"children_object", R"({"objects": [{"type": "null", "children": {}}]})",
                  "scene.json: objects[0].children: expected an array of objects"},
        // Unknown fields, unknown or missing types, fields of another kind.
        ErrorCase{"unknown_top_field", R"({"fsp": 30})", R"(scene.json: fsp: unknown field "fsp")"},
        ErrorCase{
            "unknown_object_field",
            R"({"objects": [{"type": "null", "children": [{"type": "cube", "sise": [1, 1, 1]}]}]})",
            R"(scene.json: objects[0].children[0].sise: unknown field "sise")"},
        ErrorCase{
            "unknown_key_field",
            R"({"objects": [{"type": "null", "keys": [{"frame": 0, "positon": [0, 0, 0]}]}]})",
            R"(scene.json: objects[0].keys[0].positon: unknown field "positon")"},
        ErrorCase{"unknown_matrix_field",
                  R"({"objects": [{"type": "null", "matrix": {"w": [0, 0, 0]}}]})",
                  R"(scene.json: objects[0].matrix.w: unknown field "w")"},
        ErrorCase{"unknown_type", R"({"objects": [{"type": "torus"}]})",
                  "scene.json: objects[0].type: unknown type \"torus\" (null, polygon, cube, plane "
                  "or sphere)"},
        ErrorCase{"missing_type", R"({"objects": [{"name": "x"}]})",
                  R"(scene.json: objects[0]: missing field "type")"},
        ErrorCase{"radius_on_cube", R"({"objects": [{"type": "cube", "radius": 5}]})",
                  "scene.json: objects[0].radius: not a field of a cube object"},
        ErrorCase{"points_on_sphere", R"({"objects": [{"type": "sphere", "points": []}]})",
                  "scene.json: objects[0].points: not a field of a sphere object"},
        ErrorCase{"plane_segments_twice",
                  R"({"objects": [{"type": "plane", "segments": 2, "widthSegments": 3}]})",
                  "scene.json: objects[0].segments: give either \"segments\" or "
                  "\"widthSegments\"/\"heightSegments\", not both"},
        // Polygon indices.
        ErrorCase{"index_fraction",
                  R"({"objects": [{"type": "polygon", "polygons": [[0, 1, 2.5]]}]})",
                  "scene.json: objects[0].polygons[0][2]: expected an integer in 32-bit range"},
        ErrorCase{"index_too_big",
                  R"({"objects": [{"type": "polygon", "polygons": [[0, 1, 2, 2147483648]]}]})",
                  "scene.json: objects[0].polygons[0][3]: expected an integer in 32-bit range"},
        ErrorCase{"index_too_small",
                  R"({"objects": [{"type": "polygon", "polygons": [[-2147483649, 1, 2]]}]})",
                  "scene.json: objects[0].polygons[0][0]: expected an integer in 32-bit range"},
        ErrorCase{"two_indices", R"({"objects": [{"type": "polygon", "polygons": [[0, 1]]}]})",
                  "scene.json: objects[0].polygons[0]: expected an array of 3 or 4 indices"},
        ErrorCase{"five_indices",
                  R"({"objects": [{"type": "polygon", "polygons": [[0, 1, 2, 3, 4]]}]})",
                  "scene.json: objects[0].polygons[0]: expected an array of 3 or 4 indices"}),
    [](const auto& info) { return info.param.name; });

// Texts with several faults report the first one in the loader's order: unknown fields (in name
// order), then the object's type, then fields of another kind, then each field in the order of the
// format's tables, a parent before its children, and an object's children before its next sibling.
std::string Objects(const std::string& objects) { return R"({"objects": [)" + objects + "]}"; }

// Each text here holds two or more faults, and the expected message is the one the loader's order
// reaches first. For example, unknown_field_before_missing_type also lacks "type" but reports the
// misspelt "nmae". keys_before_children puts "children" first in the text and still expects the
// keys fault, so the order of fields in the text does not decide which fault is reported.
INSTANTIATE_TEST_SUITE_P(
    FirstFaultWins, SceneJsonErrorTest,
    testing::Values(
        ErrorCase{"unknown_field_before_missing_type", Objects(R"({"nmae": "x"})"),
                  R"(scene.json: objects[0].nmae: unknown field "nmae")"},
        ErrorCase{"every_unknown_field_before_another_kinds_field",
                  Objects(R"({"radius": 1, "type": "cube", "zzz": 1})"),
                  R"(scene.json: objects[0].zzz: unknown field "zzz")"},
        ErrorCase{"type_before_another_kinds_field", Objects(R"({"radius": 1, "type": "torus"})"),
                  "scene.json: objects[0].type: unknown type \"torus\" (null, polygon, cube, "
                  "plane or sphere)"},
        ErrorCase{"another_kinds_field_before_bad_value",
                  Objects(R"({"name": 5, "type": "cube", "radius": 1})"),
                  "scene.json: objects[0].radius: not a field of a cube object"},
        ErrorCase{"name_before_transform", Objects(R"({"type": "null", "position": 1, "name": 5})"),
                  "scene.json: objects[0].name: expected a string"},
        ErrorCase{"matrix_conflict_before_bad_position",
                  Objects(R"({"type": "null", "position": "x", "matrix": {}})"),
                  "scene.json: objects[0].matrix: give either \"matrix\" or "
                  "\"position\"/\"rotation\"/\"scale\", not both"},
        ErrorCase{"matrix_parts_in_order",
                  Objects(R"({"type": "null", "matrix": {"z": 1, "t": 1}})"),
                  "scene.json: objects[0].matrix.t: expected an array of 3 numbers"},
        ErrorCase{"rotation_before_scale",
                  Objects(R"({"type": "null", "scale": 1, "rotation": 1})"),
                  "scene.json: objects[0].rotation: expected an array of 3 numbers"},
        ErrorCase{"polygons_before_keys",
                  Objects(R"({"type": "polygon", "pointKeys": 1, "keys": 1, "polygons": 1})"),
                  "scene.json: objects[0].polygons: expected an array of polygons"},
        ErrorCase{"keys_before_point_keys",
                  Objects(R"({"type": "polygon", "pointKeys": 1, "keys": 1})"),
                  "scene.json: objects[0].keys: expected an array of keys"},
        ErrorCase{"radius_before_segments",
                  Objects(R"({"type": "sphere", "segments": 1.5, "radius": "x"})"),
                  "scene.json: objects[0].radius: expected a number"},
        ErrorCase{"segments_conflict_before_bad_segments",
                  Objects(R"({"type": "plane", "segments": "x", "widthSegments": 1})"),
                  "scene.json: objects[0].segments: give either \"segments\" or "
                  "\"widthSegments\"/\"heightSegments\", not both"},
        ErrorCase{"keys_before_children", Objects(R"({"type": "null", "children": {}, "keys": 1})"),
                  "scene.json: objects[0].keys: expected an array of keys"},
        ErrorCase{"key_frame_before_values",
                  Objects(R"({"type": "null", "keys": [{"position": 1, "frame": "x"}]})"),
                  "scene.json: objects[0].keys[0].frame: expected a number"},
        ErrorCase{"point_key_frame_before_missing_points",
                  Objects(R"({"type": "polygon", "pointKeys": [{"frame": "x"}]})"),
                  "scene.json: objects[0].pointKeys[0].frame: expected a number"},
        ErrorCase{"parent_before_children",
                  Objects(R"({"type": "null", "name": 1, "children": [{"type": "x"}]})"),
                  "scene.json: objects[0].name: expected a string"},
        ErrorCase{"children_before_next_sibling",
                  Objects(R"({"type": "null", "children": [{"name": 1, "type": "null"}]},
                             {"type": "x"})"),
                  "scene.json: objects[0].children[0].name: expected a string"},
        ErrorCase{"unknown_top_field_before_bad_fps", R"({"fps": "x", "zzz": 1})",
                  R"(scene.json: zzz: unknown field "zzz")"},
        ErrorCase{"fps_before_range", R"({"minFrame": "x", "fps": "x"})",
                  "scene.json: fps: expected an integer in 32-bit range"},
        ErrorCase{"range_start_before_end",
                  R"({"maxFrame": "x", "minTime": {"num": "x", "den": 1}})",
                  "scene.json: minTime.num: expected a number"},
        ErrorCase{"range_before_objects", R"({"objects": [3], "maxFrame": "x"})",
                  "scene.json: maxFrame: expected a number"},
        // Both parts of a time are looked for before either is read.
        ErrorCase{"time_missing_den_before_bad_num", R"({"maxTime": {"num": "x"}})",
                  R"(scene.json: maxTime.den: missing field "den")"},
        ErrorCase{"time_values_before_their_range", R"({"maxTime": {"den": 0, "num": "x"}})",
                  "scene.json: maxTime.num: expected a number"},
        // A repeated field stops the parse, before anything is converted.
        ErrorCase{"repeated_field_before_conversion",
                  Objects(R"({"type": "torus", "name": "a", "name": "b"})"),
                  "scene.json: objects[0].name: repeated field"}),
    [](const auto& info) { return info.param.name; });

// Deep paths are shortened to the first and last levels.
TEST(SceneJsonErrors, DeepPathsAreShortened) {
  // Builds 100 nested null objects, each the only child of the one before. The innermost object
  // carries the misspelt type "nul", one step below the deepest null.
  std::string text = R"({"objects": [)";
  for (int i = 0; i < 100; ++i) text += R"({"type": "null", "children": [)";
  // The faulty object's path is objects[0] followed by 100 levels of children[0].
  text += R"({"type": "nul"})";
  // Closes each child array and its object for the 100 levels, and the final line closes the
  // top-level array and object, so the text is well-formed JSON and the only fault is the type.
  for (int i = 0; i < 100; ++i) text += "]}";
  text += "]}";
  Scene scene;
  std::string error;
  // ASSERT stops the test if the parse unexpectedly succeeds, since the message would then be
  // meaningless.
  ASSERT_FALSE(ParseSceneJson(text, "deep.json", scene, error));
  // The expected path keeps the first 3 and the last 8 children levels and folds the middle into
  // one segment: 3 + 89 + 8 = 100 levels.
  std::string expected = "deep.json: objects[0]";
  for (int i = 1; i < 4; ++i) expected += ".children[0]";
  expected += ".(89 more levels of children)";
  for (int i = 0; i < 8; ++i) expected += ".children[0]";
  // The type fault ends the path as in the unshortened case and still lists the accepted types.
  expected += ".type: unknown type \"nul\" (null, polygon, cube, plane or sphere)";
  EXPECT_EQ(error, expected);
}

// LoadSceneJson reads the file from disk itself. When the open fails, the message starts with the
// path exactly as it was passed, not just its final name.
TEST(SceneJsonErrors, MissingFileIsNamed) {
  Scene scene;
  std::string error;
  EXPECT_FALSE(LoadSceneJson("/nonexistent/scene.json", scene, error));
  // Unlike the syntax errors above, this message carries no line or column.
  EXPECT_EQ(error, "/nonexistent/scene.json: cannot open the file");
}

}  // namespace
}  // namespace quorhost
