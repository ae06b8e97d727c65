// The progress bar: its line fits the terminal (never the last column, so it never wraps), shows
// frames done of the total, the rate and the time left as far as they fit, is redrawn at most
// about ten times a second, and ends at 100 % when the export succeeded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "objseq_runner.h"
#include "progress_display.h"

namespace quortest {
namespace {

// The lines a terminal showed: each redraw after "\r\033[K", up to the line end.
std::vector<std::string> Redraws(const std::string& terminal_text) {
  std::vector<std::string> lines;
  const std::string redraw = "\r\033[K";
  for (size_t at = terminal_text.find(redraw); at != std::string::npos;) {
    const size_t begin = at + redraw.size();
    const size_t next = terminal_text.find(redraw, begin);
    std::string line = terminal_text.substr(begin, next == std::string::npos ? next : next - begin);
    line = line.substr(0, line.find_first_of("\r\n"));
    lines.push_back(line);
    at = next;
  }
  return lines;
}

TEST(ProgressLine, FitsEveryWidth) {
  struct State {
    const char* name;
    objseq::ProgressState state;
  };
  const State states[] = {
      {"start", {0, 0, 91, 0}},
      {"middle", {45, 41, 91, 1.5}},
      {"done", {100, 91, 91, 2}},
      {"a million frames", {12, 123456, 1000000, 3600}},
      {"slow", {0, 1, 2000000000, 1e6}},
      {"no total", {50, 7, 0, 1}},
      {"percent out of range", {250, 3, 3, 1}},
  };
  for (const State& s : states) {
    for (int columns : {1, 8, 20, 40, 41, 80, 120, 300}) {
      SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(columns) + " columns");
      const std::string line = objseq::ProgressLine(s.state, columns);
      EXPECT_LE(int(line.size()), columns - 1) << line;
      if (columns >= 20) {
        EXPECT_EQ(line.front(), '[') << line;
        EXPECT_NE(line.find('%'), std::string::npos) << line;
      }
    }
  }
  // What a wide terminal shows: every detail, with the bar at its widest.
  EXPECT_EQ(objseq::ProgressLine({45, 41, 91, 4.1}, 120),
            "[" + std::string(22, '#') + std::string(28, '-') +
                "]  45%  41/91 frames  10 fps  0:05 left");
  EXPECT_EQ(objseq::ProgressLine({250, 3, 3, 1}, 120).substr(0, 57),
            "[" + std::string(50, '#') + "] 100%");
}

// Many frames in quick succession are drawn a few times, not once each; the first frame at once.
TEST(ProgressDisplay, RedrawsAtMostAboutTenTimesASecond) {
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  const auto started = std::chrono::steady_clock::now();
  {
    objseq::ProgressDisplay display(sink, true);
    display.Start(20000);
    for (int frame = 1; frame <= 20000; ++frame) display.Show(frame * 100 / 20000, frame);
    display.Finish(true);
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::rewind(sink);
  std::string text;
  for (int c; (c = std::fgetc(sink)) != EOF;) text.push_back(char(c));
  std::fclose(sink);
  const std::vector<std::string> lines = Redraws(text);
  // The first frame, one per 100 ms that passed, and the final 100 %.
  EXPECT_LE(double(lines.size()), 2 + elapsed * 10 + 1) << text;
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines.front().find(" 1/20000 frames"), std::string::npos) << lines.front();
  EXPECT_NE(lines.back().find("100%  20000/20000 frames"), std::string::npos) << lines.back();
  EXPECT_EQ(text.back(), '\n');
}

class ObjseqProgressBar : public testing::TestWithParam<int> {};

// The export in pseudo-terminals of 40 and 120 columns.
TEST_P(ObjseqProgressBar, FitsTheTerminalAndEndsAtOneHundredPercent) {
  const int columns = GetParam();
  TempDir out;
  RunOptions terminal;
  terminal.stderr_terminal = true;
  terminal.terminal_columns = columns;
  RunResult r = RunObjseq({"export", ExamplesDir() + "/demo.json", out / "shot.obj"}, terminal);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("wrote 91 files"), std::string::npos);
  const std::vector<std::string> lines = Redraws(r.err);
  ASSERT_FALSE(lines.empty()) << r.err;
  for (const std::string& line : lines) EXPECT_LE(int(line.size()), columns - 1) << line;
  // The plug-in's last value is 98 (100 x 90 / 91); a successful export ends at 100 %.
  const std::string& last = lines.back();
  EXPECT_EQ(last.front(), '[');
  EXPECT_NE(last.find("100% "), std::string::npos) << last;
  EXPECT_NE(last.find("91/91"), std::string::npos) << last;
  EXPECT_NE(last.find(" fps"), std::string::npos) << last;
  if (columns >= 80) {
    EXPECT_NE(last.find("91/91 frames"), std::string::npos) << last;
  }
  EXPECT_NE(last.find("0:00 left"), std::string::npos) << last;
  EXPECT_EQ(r.err.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(Columns, ObjseqProgressBar, testing::Values(40, 120),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "Columns";
                         });

// A failed export leaves the bar where the plug-in left it, below 100 %.
TEST(ObjseqProgressBar, FailedExportDoesNotShowOneHundredPercent) {
  TempDir out;
  std::filesystem::create_directories(out.path() / "shot_050.obj");
  RunOptions terminal;
  terminal.stderr_terminal = true;
  RunResult r = RunObjseq({"export", ExamplesDir() + "/demo.json", out / "shot.obj"}, terminal);
  ASSERT_EQ(r.exit_code, 1) << r.err;
  const std::vector<std::string> lines = Redraws(r.err);
  ASSERT_FALSE(lines.empty()) << r.err;
  EXPECT_EQ(lines.back().find("100%"), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find("50/91"), std::string::npos) << lines.back();
}

}  // namespace
}  // namespace quortest
