// Two readings of the same frame agree: every finding and count of their summaries, the bytes too
// when `bytes` (a reading from the disk stops at a departure from the format; one in memory counts
// every byte).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "frame_reader.h"

namespace objseq {

inline std::string ProblemText(const std::optional<FrameProblem>& p) {
  return p ? std::to_string(p->line) + ": " + p->text : std::string("none");
}

inline void ExpectSameSummary(const FrameSummary& a, const FrameSummary& b, bool bytes) {
  EXPECT_EQ(ProblemText(a.format_problem), ProblemText(b.format_problem));
  EXPECT_EQ(ProblemText(a.index_problem), ProblemText(b.index_problem));
  EXPECT_EQ(ProblemText(a.coordinate_problem), ProblemText(b.coordinate_problem));
  EXPECT_EQ(a.header, b.header);
  EXPECT_EQ(a.groups, b.groups);
  EXPECT_EQ(a.vertices, b.vertices);
  EXPECT_EQ(a.faces, b.faces);
  EXPECT_EQ(a.lines, b.lines);
  EXPECT_EQ(a.indices_outside, b.indices_outside);
  EXPECT_EQ(a.coordinates_not_finite, b.coordinates_not_finite);
  if (bytes) {
    EXPECT_EQ(a.bytes, b.bytes);
  }
}

}  // namespace objseq
