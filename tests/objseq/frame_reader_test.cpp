// objseq check's strict reader of one frame file: sound files give their shape, and each departure
// from the format is named at its line, whole or fed in pieces.
#include "frame_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "same_summary.h"

namespace objseq {
namespace {

// The header line with its LF: read alone it makes the sound file "header alone" with no groups,
// and cut one byte short it makes the departure "the header without its line end".
const std::string kHeader = "#OBJ File Created by Quorvan OBJ Sequence Exporter for C4D R12\n";

// The example frame of the format: a quad in group 1, a triangle (last corner repeated) in group 2.
const std::string kTwoGroups = kHeader +
                               "g Group 1\n"
                               "v 10.000000 0.000000 0.000000 \n"
                               "v 11.000000 0.000000 0.000000 \n"
                               "v 11.000000 1.000000 0.000000 \n"
                               "v 10.000000 1.000000 0.000000 \n"
                               "\n\n"
                               "rf vcount 0\n"
                               "f 1 2 3 4\n"
                               "\n\n"
                               "g Group 2\n"
                               "v 10.000000 0.000000 5.000000 \n"
                               "v 11.000000 0.000000 5.000000 \n"
                               "v -10.000000 1.000000 -0.000000 \n"
                               "\n\n"
                               "rf vcount 4\n"
                               "f 5 6 7 7\n"
                               "\n\n";

// kTwoGroups with its first `from` replaced by `to`.
std::string Changed(const std::string& from, const std::string& to) {
  // Lines of kTwoGroups for the row numbers below: 1 header, 2 "g Group 1", 3 to 6 vertices, 7 and
  // 8 empty, 9 "rf vcount 0", 10 the quad, 11 and 12 empty, 13 "g Group 2", 14 to 16 vertices, 17
  // and 18 empty, 19 "rf vcount 4", 20 the triangle, 21 and 22 empty.
  std::string text = kTwoGroups;
  const size_t at = text.find(from);
  // A `from` absent from kTwoGroups is a mistake in the test's own case, so the failure names the
  // missing text.
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// Each sound case must give its header generation, per-group vertex and face counts in file order,
// and the whole byte count.
TEST(FrameReaderTest, SoundFilesGiveTheirShape) {
  struct Case {
    const char* name;
    std::string bytes;
    FrameHeader header;
    std::vector<std::pair<int64_t, int64_t>> groups;  // vertices, faces
  };
  // 309 nines is a value beyond the largest finite double, yet the case expects a sound file: the
  // reader takes such a coordinate as sound.
  const std::string huge_coordinate = std::string(309, '9') + ".000000";
  // In the empty-object case, the old "g Group 2" line is followed by its two empty lines and "rf
  // vcount 4" with no faces, so it becomes group 2 with {0, 0}. The old group 2's lines then
  // follow "g Group 3" and keep "rf vcount 4", because the empty group adds no vertices.
  const Case cases[] = {
      {"two groups", kTwoGroups, FrameHeader::kR12, {{4, 1}, {3, 1}}},
      {"header alone", kHeader, FrameHeader::kR12, {}},
      {"generation 11.5",
       "#OBJ File Created by Quorvan OBJ Sequence Exporter for C4D R11.5\n"
       "g Group 1\nv 0.500000 0.000000 0.000000 \n\n\nrf vcount 0\n\n\n",
       FrameHeader::kR11_5,
       {{1, 0}}},
      {"an empty polygon object between two",
       Changed("g Group 2\n", "g Group 2\n\n\nrf vcount 4\n\n\ng Group 3\n"),
       FrameHeader::kR12,
       {{4, 1}, {0, 0}, {3, 1}}},
      {"a coordinate of 309 digits",
       kHeader + "g Group 1\nv " + huge_coordinate + " -" + huge_coordinate +
           " 0.000000 \n\n\nrf vcount 0\nf 1 1 1 1\n\n\n",
       FrameHeader::kR12,
       {{1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameSummary summary = ReadFrame(c.bytes);
    // Both problem texts are printed so a failing case shows what the reader objected to.
    ASSERT_TRUE(summary.sound()) << (summary.format_problem ? summary.format_problem->text : "")
                                 << (summary.index_problem ? summary.index_problem->text : "");
    EXPECT_EQ(summary.header, c.header);
    // Checked with ASSERT so that the loop below never indexes past the end of summary.groups.
    ASSERT_EQ(summary.groups.size(), c.groups.size());
    for (size_t i = 0; i < c.groups.size(); ++i) {
      EXPECT_EQ(summary.groups[i].vertices, c.groups[i].first) << "group " << i + 1;
      EXPECT_EQ(summary.groups[i].faces, c.groups[i].second) << "group " << i + 1;
    }
    // The byte count covers the whole input, header included.
    EXPECT_EQ(summary.bytes, int64_t(c.bytes.size()));
  }
}

// Where and how a file departs from the format: the first departure, its line and its text.
struct Departure {
  const char* name;
  std::string bytes;
  // The line the departure is reported at, counted from 1; an empty file reports 0. A file cut
  // short is reported at its last complete line, or at the unfinished line itself when that line
  // lacks its LF.
  int64_t line;
  std::string text;
};

const Departure kDepartures[] = {
    {"zero bytes", "", 0, "the file is empty: it has no header line"},
    {"another header", "#OBJ File\n", 1,
     "the first line is not the header \"#OBJ File Created by Quorvan OBJ Sequence Exporter for "
     "C4D R12\" (or R11.5), found \"#OBJ File\""},
    {"CR LF line ends", Changed("g Group 1\n", "g Group 1\r\n"), 2,
     "the line ends with CR LF: this format ends every line with LF alone"},
    {"groups numbered from 0", Changed("g Group 1\n", "g Group 0\n"), 2,
     "the group line names group 0 where the file's group 1 begins (groups are numbered from 1 in "
     "every file)"},
    {"a group number beyond 64 bits", Changed("g Group 2\n", "g Group 99999999999999999999\n"), 13,
     "the group line names group beyond 2^63 where the file's group 2 begins (groups are numbered "
     "from 1 in every file)"},
    {"an object name", Changed("g Group 1\n", "o Cube\n"), 2,
     "expected the group line \"g Group 1\" or the end of the file, found \"o Cube\""},
    {"a vertex line without the trailing space",
     Changed("v 11.000000 0.000000 0.000000 \n", "v 11.000000 0.000000 0.000000\n"), 4,
     "the vertex line lacks the space before its line end, found \"v 11.000000 0.000000 "
     "0.000000\""},
    {"five decimals",
     Changed("v 11.000000 0.000000 0.000000 \n", "v 11.00000 0.000000 0.000000 \n"), 4,
     "expected a vertex line \"v X Y Z \" (numbers with six decimals), found \"v 11.00000 0.000000 "
     "0.000000 \""},
    {"an exponent", Changed("v 11.000000 0.000000 0.000000 \n", "v 1.1e1 0.000000 0.000000 \n"), 4,
     "expected a vertex line \"v X Y Z \" (numbers with six decimals), found \"v 1.1e1 0.000000 "
     "0.000000 \""},
    {"a leading zero",
     Changed("v 11.000000 0.000000 0.000000 \n", "v 011.000000 0.000000 0.000000 \n"), 4,
     "expected a vertex line \"v X Y Z \" (numbers with six decimals), found \"v 011.000000 "
     "0.000000 "
     "0.000000 \""},
    {"four coordinates",
     Changed("v 11.000000 0.000000 0.000000 \n", "v 11.000000 0.000000 0.000000 1.000000 \n"), 4,
     "expected a vertex line \"v X Y Z \" (three numbers), found \"v 11.000000 0.000000 0.000000 "
     "1.000000 \""},
    {"one empty line after the vertices", Changed("\n\nrf vcount 0\n", "\nrf vcount 0\n"), 8,
     "expected the second of the two empty lines after the vertices, found \"rf vcount 0\""},
    {"no empty line after the faces", Changed("f 1 2 3 4\n\n\n", "f 1 2 3 4\n"), 11,
     "expected a face line \"f A B C D\" or an empty line, found \"g Group 2\""},
    {"a wrong vertex offset", Changed("rf vcount 4\n", "rf vcount 3\n"), 19,
     "\"rf vcount\" names 3 vertices before group 2, the file has 4"},
    {"no vertex offset line", Changed("rf vcount 4\n", ""), 19,
     "expected the line \"rf vcount 4\", found \"f 5 6 7 7\""},
    {"a triangle of three indices", Changed("f 5 6 7 7\n", "f 5 6 7\n"), 20,
     "expected a face line \"f A B C D\" (four indices; a triangle repeats its last corner), found "
     "\"f 5 6 7\""},
    {"a texture index", Changed("f 1 2 3 4\n", "f 1/1 2 3 4\n"), 10,
     "expected a face line \"f A B C D\" (four indices; a triangle repeats its last corner), found "
     "\"f 1/1 2 3 4\""},
    {"the last line feed missing", kTwoGroups.substr(0, kTwoGroups.size() - 1), 21,
     "the file ends after one of the two empty lines that close group 2: it is cut short"},
    {"cut inside a face line", kTwoGroups.substr(0, kTwoGroups.find("f 5 6") + 4), 20,
     "the last line has no line end: the file is cut short"},
    {"cut among the vertices", kTwoGroups.substr(0, kTwoGroups.find("v 11.000000 1")), 4,
     "the file ends among the vertex lines of group 1: it is cut short"},
    {"cut before the vertex offset", kTwoGroups.substr(0, kTwoGroups.find("rf vcount 0")), 8,
     "the file ends before the \"rf vcount\" line of group 1: it is cut short"},
    {"cut among the faces", kTwoGroups.substr(0, kTwoGroups.find("\n\n\ng Group 2") + 1), 10,
     "the file ends among the face lines of group 1: it is cut short"},
    {"binary junk", kHeader + std::string("\x00\x01\xff\x7f", 4) + "\n", 2,
     "expected the group line \"g Group 1\" or the end of the file, found "
     "\"\\x00\\x01\\xFF\\x7F\""},
    {"binary junk without a line end",
     std::string("\x7F"
                 "ELF\x02",
                 5),
     1,
     "the first line is not the header \"#OBJ File Created by Quorvan OBJ Sequence Exporter for "
     "C4D R12\" (or R11.5), found \"\\x7FELF\\x02\""},
    {"the header without its line end", kHeader.substr(0, kHeader.size() - 1), 1,
     "the last line has no line end: the file is cut short"},
    {"a line longer than the format's", kHeader + std::string(5000, '9') + "\n", 2,
     "the line is longer than any line of this format (1024 bytes)"},
    {"a long last line without end", kHeader + std::string(5000, '9'), 2,
     "the line is longer than any line of this format (1024 bytes)"},
};

// gtest finds this PrintTo by argument-dependent lookup and prints only the row's name, not the
// raw bytes of the parameter.
void PrintTo(const Departure& d, std::ostream* os) { *os << d.name; }

class FrameReaderDepartureTest : public testing::TestWithParam<Departure> {};

// A departure is judged on the whole buffer and again through a reader fed one byte per call. The
// second reading only agrees if the reader carries partial lines and its position across calls.
TEST_P(FrameReaderDepartureTest, IsNamedAtItsLine) {
  const Departure& d = GetParam();
  // Whole, and fed one byte at a time: the same finding.
  FrameReader bytewise;
  for (char c : d.bytes) bytewise.Feed(&c, 1);
  // Both summaries face the same assertions, so any difference between the two ways of reading
  // fails the row.
  for (const FrameSummary& summary : {ReadFrame(d.bytes), bytewise.Finish()}) {
    ASSERT_TRUE(summary.format_problem.has_value());
    EXPECT_EQ(summary.format_problem->line, d.line);
    EXPECT_EQ(summary.format_problem->text, d.text);
    // A format departure always leaves the summary incomplete, unlike the index and coordinate
    // problems below.
    EXPECT_FALSE(summary.complete());
  }
}

// gtest test names may hold only letters, digits and underscores, so each other character becomes
// '_', e.g. "zero bytes" gives "zero_bytes". Two rows whose names map alike would collide when
// gtest registers them.
std::string RowName(const testing::TestParamInfo<Departure>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameReaderDepartureTest, testing::ValuesIn(kDepartures), RowName);

// An index outside its group is recorded but does not end the reading: the summary stays complete.
// It keeps the first such line and text, and counts every bad index.
TEST(FrameReaderTest, IndicesOutsideTheirGroupAreCountedAndTheReadingGoesOn) {
  struct Case {
    const char* name;
    std::string bytes;
    int64_t line;
    std::string text;
    int64_t count;
  };
  const Case cases[] = {
      {"index 0", Changed("f 1 2 3 4\n", "f 0 2 3 4\n"), 10,
       "face index 0 is outside group 1's vertices (1 to 4)", 1},
      {"into the next group", Changed("f 1 2 3 4\n", "f 1 2 5 6\n"), 10,
       "face index 5 is outside group 1's vertices (1 to 4)", 2},
      {"into the group before", Changed("f 5 6 7 7\n", "f 4 6 7 7\n"), 20,
       "face index 4 is outside group 2's vertices (5 to 7)", 1},
      {"negative", Changed("f 5 6 7 7\n", "f 5 6 7 -1\n"), 20,
       "face index -1 is outside group 2's vertices (5 to 7)", 1},
      {"beyond 64 bits", Changed("f 5 6 7 7\n", "f 5 6 7 123456789012345678901234567890\n"), 20,
       "face index beyond 2^63 is outside group 2's vertices (5 to 7)", 1},
      {"a group without vertices", kHeader + "g Group 1\n\n\nrf vcount 0\nf 1 1 1 1\n\n\n", 6,
       "face index 1 is outside group 1's vertices (it has none)", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameSummary summary = ReadFrame(c.bytes);
    EXPECT_TRUE(summary.complete());
    ASSERT_TRUE(summary.index_problem.has_value());
    EXPECT_EQ(summary.index_problem->line, c.line);
    EXPECT_EQ(summary.index_problem->text, c.text);
    EXPECT_EQ(summary.indices_outside, c.count);
  }
}

// A coordinate that is not finite is named but does not stop the reading, and the vertex still
// counts.
TEST(FrameReaderTest, CoordinatesThatAreNotFiniteAreNamed) {
  // What the C runtimes print for infinities and NaNs: glibc and macOS, then Microsoft's.
  const std::string bytes =
      kHeader +
      "g Group 1\nv inf -nan 0.000000 \nv 1.#INF00 -1.#IND00 1.#QNAN0 \n\n\nrf vcount 0\n\n\n";
  const FrameSummary summary = ReadFrame(bytes);
  EXPECT_TRUE(summary.complete());
  ASSERT_TRUE(summary.coordinate_problem.has_value());
  EXPECT_EQ(summary.coordinate_problem->line, 3);
  EXPECT_EQ(summary.coordinate_problem->text,
            "a coordinate is not a finite number: \"v inf -nan 0.000000 \"");
  // Two lines hold five non-finite coordinates between them, yet the count is 2: it counts lines,
  // not coordinates.
  EXPECT_EQ(summary.coordinates_not_finite, 2);
  EXPECT_EQ(summary.vertices, 2);
}

// Lines of every kind among runs of plain lines: read whole (plain runs are read in bulk) and one
// byte at a time (every line on its own), the file gives the same summary.
TEST(FrameReaderTest, ReadingInBulkAgreesWithReadingLineByLine) {
  struct Case {
    const char* name;
    std::string vertex_line;  // among 16 plain vertex lines
    std::string face_line;    // among 16 plain face lines
  };
  // "v ", 60 digits, ".000000" and two more numbers with their spaces make 88 bytes, past the 64
  // the case's name refers to.
  const std::string long_number = "v " + std::string(60, '7') + ".000000 0.000000 0.000000 ";
  // The rows mix sound lines with format, coordinate and index departures. Whatever the reader
  // finds, the bulk and byte-wise readings must agree on it.
  const Case cases[] = {
      {"plain lines", "v 1.000000 2.000000 3.000000 ", "f 17 16 15 15"},
      {"minus zero and seven integer digits", "v -0.000000 -12.500000 1234567.000000 ",
       "f 1 2 3 4"},
      {"eight integer digits", "v 12345678.000000 0.000000 0.000000 ", "f 1 2 3 4"},
      {"a line longer than 64 bytes", long_number, "f 1 2 3 4"},
      {"not finite", "v inf -nan 0.000000 ", "f 1 2 3 4"},
      {"Microsoft's infinity", "v 1.#INF00 0.000000 0.000000 ", "f 1 2 3 4"},
      {"a leading zero", "v 01.000000 0.000000 0.000000 ", "f 1 2 3 4"},
      {"seven decimals", "v 1.0000000 0.000000 0.000000 ", "f 1 2 3 4"},
      {"five decimals", "v 1.00000 0.000000 0.000000 ", "f 1 2 3 4"},
      {"no integer digit", "v -.500000 0.000000 0.000000 ", "f 1 2 3 4"},
      {"a plus sign", "v +1.000000 0.000000 0.000000 ", "f 1 2 3 4"},
      {"a comma", "v 1,000000 0.000000 0.000000 ", "f 1 2 3 4"},
      {"two spaces", "v 1.000000  0.000000 0.000000 ", "f 1 2 3 4"},
      {"no space before the end", "v 1.000000 0.000000 0.000000", "f 1 2 3 4"},
      {"four numbers", "v 1.000000 0.000000 0.000000 0.000000 ", "f 1 2 3 4"},
      {"a CR", "v 1.000000 0.000000 0.000000 \r", "f 1 2 3 4"},
      {"a byte above 0x7F", "v 1.000000 0.000000 0.00000\xB9 ", "f 1 2 3 4"},
      {"index 0", "v 1.000000 2.000000 3.000000 ", "f 0 1 2 3"},
      {"an index past the group", "v 1.000000 2.000000 3.000000 ", "f 18 1 2 3"},
      {"nine digits", "v 1.000000 2.000000 3.000000 ", "f 123456789 1 2 3"},
      {"an index with a leading zero", "v 1.000000 2.000000 3.000000 ", "f 01 2 3 4"},
      {"a negative index", "v 1.000000 2.000000 3.000000 ", "f -1 2 3 4"},
      {"three indices", "v 1.000000 2.000000 3.000000 ", "f 1 2 3"},
      {"five indices", "v 1.000000 2.000000 3.000000 ", "f 1 2 3 4 5"},
      {"a trailing space", "v 1.000000 2.000000 3.000000 ", "f 1 2 3 4 "},
      {"two spaces between indices", "v 1.000000 2.000000 3.000000 ", "f 1  2 3 4"},
      {"a CR after the indices", "v 1.000000 2.000000 3.000000 ", "f 1 2 3 4\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = kHeader + "g Group 1\n";
    for (int i = 0; i < 16; ++i) {
      if (i == 8) bytes += c.vertex_line + "\n";
      bytes +=
          "v " + std::to_string(i) + ".250000 -" + std::to_string(i * 37) + ".500000 0.000000 \n";
    }
    // The only group, so no vertices come before it.
    bytes += "\n\nrf vcount 0\n";
    for (int i = 0; i < 16; ++i) {
      if (i == 8) bytes += c.face_line + "\n";
      // Every plain face uses vertex 17, which exists only because the case's vertex line is
      // inserted. For i = 15 the face is "f 16 17 17 3", still inside 1 to 17; the face case "f 18
      // 1 2 3" is the first to step outside.
      bytes += "f " + std::to_string(i + 1) + " " + std::to_string(i + 2) + " 17 3\n";
    }
    bytes += "\n\n";

    FrameReader bytewise;
    // Fed one byte per call, the reader sees every line on its own, while ReadFrame gets the whole
    // buffer at once.
    for (char b : bytes) bytewise.Feed(&b, 1);
    const FrameSummary one = bytewise.Finish(), whole = ReadFrame(bytes);
    ExpectSameSummary(whole, one, true);
  }
}

// Group summaries must follow the face indices but not the coordinates. Moving a vertex of group 2
// leaves both groups equal. Swapping two indices of group 1's quad changes the groups but leaves
// group 2 as it was.
TEST(FrameReaderTest, TheFaceIndicesAreTheTopology) {
  const FrameSummary first = ReadFrame(kTwoGroups);
  const FrameSummary moved =
      ReadFrame(Changed("v 10.000000 0.000000 5.000000 ", "v 12.500000 -3.000000 5.000000 "));
  const FrameSummary rewired = ReadFrame(Changed("f 1 2 3 4\n", "f 2 1 3 4\n"));
  ASSERT_TRUE(first.sound() && moved.sound() && rewired.sound());
  EXPECT_EQ(first.groups, moved.groups);
  EXPECT_NE(first.groups, rewired.groups);
  EXPECT_EQ(first.groups[1], rewired.groups[1]);
}

}  // namespace
}  // namespace objseq
