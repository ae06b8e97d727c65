// Every message objseq writes is printable UTF-8: bytes from files, paths and plug-ins that are
// not are written as \xNN.
#include <gtest/gtest.h>

#include "message_text.h"
#include "objseq_runner.h"
#include "scene_input.h"

namespace objseqtest {
namespace {

struct TextCase {
  const char* name;
  std::string text;
  std::string shown;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

const TextCase kTexts[] = {
    {"Ascii", "scene.glb: node \"Hip\" [1/2] \\ 100%", "scene.glb: node \"Hip\" [1/2] \\ 100%"},
    {"TwoThreeAndFourByteCharacters", "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80",
     "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80"},
    {"LatinOneByte", "caf\xe9", "caf\\xE9"},
    {"LoneContinuationByte", "a\x80z", "a\\x80z"},
    {"SequenceCutByTheEnd", "end\xe4\xb8", "end\\xE4\\xB8"},
    {"SequenceCutByAnAsciiByte",
     "\xe2"
     "A",
     "\\xE2A"},
    {"OverlongSlash", "\xc0\xaf", "\\xC0\\xAF"},
    {"OverlongThreeBytes", "\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
    {"Surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
    {"PastTheLastCodePoint", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
    {"NeverALeadByte", "\xf5\xff\xfe", "\\xF5\\xFF\\xFE"},
    {"EscapeSequence", "\x1b[2Jgone", "\\x1B[2Jgone"},
    {"LineEndsAndTab", "one\ntwo\r\tthree", "one\\x0Atwo\\x0D\\x09three"},
    {"NulAndDelete", std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
    {"NextLineC1", "a\xc2\x85z", "a\\xC2\\x85z"},
    {"LineSeparator", "a\xe2\x80\xa8z", "a\\xE2\\x80\\xA8z"},
    {"RightToLeftOverride", "evil\xe2\x80\xaegnp.exe", "evil\\xE2\\x80\\xAEgnp.exe"},
    {"IsolateControl", "\xe2\x81\xa6x\xe2\x81\xa9", "\\xE2\\x81\\xA6x\\xE2\\x81\\xA9"},
    {"NoBreakSpaceStays", "a\xc2\xa0z", "a\xc2\xa0z"},
    {"Empty", "", ""},
};

class PrintableTextCase : public testing::TestWithParam<TextCase> {};

TEST_P(PrintableTextCase, ShowsWhatIsPrintableAndEscapesTheRest) {
  EXPECT_EQ(objseq::PrintableText(GetParam().text), GetParam().shown);
  // What it gives is printable already: a second pass changes nothing.
  EXPECT_EQ(objseq::PrintableText(GetParam().shown), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, PrintableTextCase, testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrintableText, KeepsLineEndsOnlyWhenAsked) {
  EXPECT_EQ(objseq::PrintableText("a\nb\r\n", true), "a\nb\\x0D\n");
  EXPECT_EQ(objseq::PrintableText("a\nb", false), "a\\x0Ab");
}

// True when `text` holds printable UTF-8 lines only.
bool PrintableLines(const std::string& text) { return objseq::PrintableText(text, true) == text; }

TEST(ObjseqPrintableMessages, PathsAndScenesWithForeignBytesAreEscaped) {
  TempDir dir;
  // A JSON scene with a Latin-1 name and a terminal escape in its file name, and bad bytes in
  // its text (the JSON error quotes what it read).
  const std::string name = "sc\xe8ne\x1b[31m.json";
  WriteFile(dir / name, "{\"fps\": \xff\xfe}");
  RunResult r = RunObjseq({"export", "--fps", "5", dir / name, dir / "shot.obj"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(PrintableLines(r.err)) << r.err;
  const std::string shown = dir.path().string() + "/sc\\xE8ne\\x1B[31m.json";
  EXPECT_EQ(Lines(r.err).front(),
            "objseq: warning: --fps is ignored for JSON scenes (" + shown + ")");
  EXPECT_EQ(Lines(r.err).back().rfind("objseq: " + shown + ": ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("\\xFF"), std::string::npos) << r.err;

  // A missing scene named in bytes that are not UTF-8.
  r = RunObjseq({"export", dir / "\xc0\xaf.json", dir / "shot.obj"});
  EXPECT_EQ(r.err, "objseq: " + dir.path().string() + "/\\xC0\\xAF.json: cannot open the file\n");
}

// Names taken from an interchange file reach the user through the importing child: an
// animation named with a Latin-1 byte and a terminal escape.
TEST(ObjseqPrintableMessages, NamesFromAnInterchangeFileAreEscaped) {
  if (!objseq::HasAssetLoader()) GTEST_SKIP() << "objseq was built without the asset loader";
  std::string gltf = ReadFile(std::string(QUOR_OBJSEQ_SCENES_DIR) + "/sliding_triangle.gltf");
  const std::string slide = "\"name\": \"Slide\"";
  const size_t at = gltf.find(slide);
  ASSERT_NE(at, std::string::npos);
  gltf.replace(at, slide.size(), "\"name\": \"Gl\xefssade\\u001b[2J\"");
  TempDir dir;
  WriteFile(dir / "tri.gltf", gltf);
  RunResult r = RunObjseq({"export", "--animation", "Nope", dir / "tri.gltf", dir / "tri.obj"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(PrintableLines(r.err)) << r.err;
  EXPECT_NE(r.err.find("0 \"Gl\\xEFssade\\x1B[2J\""), std::string::npos) << r.err;
}

}  // namespace
}  // namespace objseqtest
