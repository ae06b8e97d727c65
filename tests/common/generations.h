// The host SDK generations the tests run, once for every suite: each built plug-in library with
// its generation, its names, its probe library and the first line of its frame files.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "quorhost/host.h"

namespace quortest {

struct GenerationCase {
  quorhost::Generation generation;
  std::string name;         // "R12", "R11_5": golden folders, test names
  std::string flag;         // "12", "11.5": objseq's --generation value
  std::string plugin_path;  // the deliverable
  std::string probe_path;   // the probe library of the same generation; "" when not built
  std::string header;       // the first line of every frame file
  bool macos = false;       // the macOS libraries, run through the host's Mach-O loader
};

// Every plug-in library this build has: the native ones, then the macOS ones when the build
// tests them. A build without a generation's plug-in (Windows x64 has 11.5 only) has no row.
const std::vector<GenerationCase>& Generations();
// The native libraries alone, generation 12 first.
const std::vector<GenerationCase>& NativeGenerations();
// The row of `generation` (native, or macOS); fails the test when the build has none.
const GenerationCase& GenerationRow(quorhost::Generation generation, bool macos = false);

// "R12", "R11_5".
std::string GenerationLabel(quorhost::Generation generation);
// "R12", "R11_5", or with the macOS libraries "R12_macOS", "R11_5_macOS".
std::string CaseName(const GenerationCase& c);
inline void PrintTo(const GenerationCase& c, std::ostream* os) { *os << CaseName(c); }

// Test names of suites parameterised by a GenerationCase or a quorhost::Generation:
// INSTANTIATE_TEST_SUITE_P(Generations, Suite, testing::ValuesIn(Generations()), GenerationName).
struct GenerationNamer {
  std::string operator()(const testing::TestParamInfo<GenerationCase>& info) const {
    return CaseName(info.param);
  }
  std::string operator()(const testing::TestParamInfo<quorhost::Generation>& info) const {
    return GenerationLabel(info.param);
  }
};
inline constexpr GenerationNamer GenerationName{};

// A table of named cases run for every generation, one test per generation and row (a failing
// row hides no other). The row's test name is RowName(row): its `name` member by default, or an
// overload beside the row's type; a PrintTo beside it keeps gtest from printing its bytes.
//   class FrameRangeTest : public testing::TestWithParam<GenerationAnd<RangeCase>> {};
//   INSTANTIATE_TEST_SUITE_P(Cases, FrameRangeTest,
//                            testing::Combine(testing::ValuesIn(Generations()),
//                                             testing::ValuesIn(kRanges)),
//                            GenerationAndRowName);
template <typename Row>
using GenerationAnd = std::tuple<GenerationCase, Row>;
template <typename Row>
std::string RowName(const Row& row) {
  return row.name;
}
struct GenerationAndRowNamer {
  template <typename Row>
  std::string operator()(const testing::TestParamInfo<GenerationAnd<Row>>& info) const {
    return CaseName(std::get<0>(info.param)) + "_" + RowName(std::get<1>(info.param));
  }
  // The host's own suites, which load no plug-in: a bare generation and a row.
  template <typename Row>
  std::string operator()(
      const testing::TestParamInfo<std::tuple<quorhost::Generation, Row>>& info) const {
    return GenerationLabel(std::get<0>(info.param)) + "_" + RowName(std::get<1>(info.param));
  }
};
inline constexpr GenerationAndRowNamer GenerationAndRowName{};

}  // namespace quortest

namespace quorhost {
// gtest prints a suite's bare generation parameter as "R12" / "R11_5", not as its bytes.
inline void PrintTo(Generation generation, std::ostream* os) {
  *os << quortest::GenerationLabel(generation);
}
}  // namespace quorhost
