// Reading a frame file from the disk: a large file, read by two threads (the second reading the
// plain lines of every other stretch for the first to take), gives to the byte what the reader
// gives the same bytes in memory, whatever lies where the stretches meet.
#include "frame_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "same_summary.h"

namespace objseq {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "#OBJ File Created by Quorvan OBJ Sequence Exporter for C4D R12";

// A frame of `groups` groups of `points` vertices (30-byte lines) and as many quads, as lines
// without their line ends; the first vertex line is made `shift` bytes longer.
std::vector<std::string> FrameLines(int groups, int points, int shift) {
  std::vector<std::string> lines = {kHeader};
  int64_t before = 0;
  for (int g = 1; g <= groups; ++g) {
    lines.push_back("g Group " + std::to_string(g));
    for (int i = 0; i < points; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "v %d.%06d -%d.%06d %d.%06d ", i % 10, i % 999983,
                    (i / 10) % 10, (i * 7) % 999983, g % 10, (i * 13) % 999983);
      lines.push_back(line);
    }
    // The shift as extra integer digits of the first vertex, at most six per number.
    std::string& first = lines[lines.size() - size_t(points)];
    for (size_t extra = size_t(shift), at = 2; extra > 0; extra -= std::min<size_t>(extra, 6)) {
      if (first[at] == '-') ++at;
      first.insert(at, std::string(std::min<size_t>(extra, 6), '7'));
      at = first.find(' ', at) + 1;
    }
    lines.push_back("");
    lines.push_back("");
    lines.push_back("rf vcount " + std::to_string(before));
    for (int i = 0; i < points; ++i) {
      const int64_t a = before + 1 + i, b = before + 1 + (i + 1) % points;
      const int64_t c = before + 1 + (i + 2) % points;
      lines.push_back("f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) +
                      " " + std::to_string(c));
    }
    lines.push_back("");
    lines.push_back("");
    before += points;
  }
  return lines;
}

std::string Text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The index of the first line starting with `kind` that holds or follows byte `offset`.
size_t LineAt(const std::vector<std::string>& lines, int64_t offset, char kind) {
  int64_t end = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    end += int64_t(lines[i].size()) + 1;
    if (end > offset && !lines[i].empty() && lines[i][0] == kind) return i;
  }
  return lines.size() - 1;
}

// ReadFrameFile of `text` written to a file, against the reader on the bytes in memory.
void ExpectReadAsInMemory(const std::string& text) {
  const fs::path path =
      fs::temp_directory_path() / ("quor_frame_file_" + std::to_string(::getpid()) + "_000.obj");
  std::ofstream(path, std::ios::binary) << text;
  const FrameSummary file = ReadFrameFile(path), memory = ReadFrame(text);
  fs::remove(path);
  ExpectSameSummary(file, memory, memory.complete());
}

constexpr int64_t kMiB = int64_t(kFrameFileStretch);

TEST(FrameFileTest, ALargeFileReadsAsInMemory) {
  enum class Finding { kNone, kIndex, kCoordinate, kFormat };
  struct Case {
    const char* name;
    char kind;   // the kind of line changed: 'v' or 'f'
    double mib;  // the first line of that kind from here on
    std::function<std::string(const std::string&)> change;
    Finding finding;
  };
  // The groups' vertices and faces take about 2.7 and 2.1 MiB each: group 1's faces from 2.7 MiB,
  // group 2's vertices from 4.8 and its faces from 7.5. The stretches read apart are 1, 3, 5, 7.
  const Case cases[] = {
      {"sound", 'v', 0, [](const std::string& line) { return line; }, Finding::kNone},
      {"an index past its group in stretch 3", 'f', 3.5,
       [](const std::string& line) { return line.substr(0, line.rfind(' ')) + " 99999999"; },
       Finding::kIndex},
      {"an index of the group before in stretch 7", 'f', 7.6,
       [](const std::string&) { return std::string("f 1 2 3 4"); }, Finding::kIndex},
      {"a coordinate not finite in stretch 1", 'v', 1.5,
       [](const std::string&) { return std::string("v inf 0.000000 0.000000 "); },
       Finding::kCoordinate},
      {"eight integer digits in stretch 5", 'v', 5.2,
       [](const std::string&) { return std::string("v 12345678.000000 0.000000 0.000000 "); },
       Finding::kNone},
      {"five decimals in stretch 1", 'v', 1.3,
       [](const std::string&) { return std::string("v 1.00000 0.000000 0.000000 "); },
       Finding::kFormat},
      {"a CR in stretch 7", 'f', 7.8, [](const std::string& line) { return line + "\r"; },
       Finding::kFormat},
      {"nine digits at stretch 3's start", 'f', 3.0,
       [](const std::string& line) { return line + "123456789"; }, Finding::kIndex},
  };
  const std::vector<std::string> sound = FrameLines(2, 80000, 0);
  ASSERT_GT(int64_t(Text(sound).size()), 8 * kMiB);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = sound;
    std::string& line = lines[LineAt(lines, int64_t(c.mib * double(kMiB)), c.kind)];
    line = c.change(line);
    const std::string text = Text(lines);
    const FrameSummary memory = ReadFrame(text);
    EXPECT_EQ(memory.index_problem.has_value(), c.finding == Finding::kIndex);
    EXPECT_EQ(memory.coordinate_problem.has_value(), c.finding == Finding::kCoordinate);
    EXPECT_EQ(memory.format_problem.has_value(), c.finding == Finding::kFormat);
    ExpectReadAsInMemory(text);
  }
  SCOPED_TRACE("cut short in stretch 5");
  ExpectReadAsInMemory(Text(sound).substr(0, size_t(5.5 * double(kMiB))));
}

// Every position of the lines against the stretches' starts: one of the shifts puts a line start
// right at a stretch's first byte, others a line end there.
TEST(FrameFileTest, EveryPositionOfTheStretchesReadsAsInMemory) {
  for (int shift = 0; shift < 31; ++shift) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    ExpectReadAsInMemory(Text(FrameLines(1, 80000, shift)));
  }
}

}  // namespace
}  // namespace objseq
