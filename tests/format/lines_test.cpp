// Whole vertex and face lines against the C runtime's "v %f %f %f \n" and "f %i %i %i %i\n":
// each number of a line may take a different path of the formatter, and the line must still be
// the printf line, byte for byte, with nothing written past its end.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "format_reference.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Values of every formatter path: ordinary coordinates, zero and negative zero, the ends of the
// common range (2^-11, 2^26), huge and tiny values, subnormals, ties, inf and nan.
const double kSpecials[] = {0.0,           -0.0,       1.0,         -0.5,       123.456,
                            0.0078125,     -9.9999995, 67108863.75, 67108864.0, 0.00048828125,
                            0.00048828124, 1e22,       -DBL_MAX,    DBL_MIN,    4.9e-324,
                            -1e-7,         kInf,       -kInf,       kNan,       2251799813685248.5};

// Collects the comparisons of one test. Check counts every line and reports only the first eight
// that differ. ExpectClean also fails when nothing was checked, so a loop that never ran cannot
// pass.
class LineLog {
 public:
  void Check(const std::string& ours, const std::string& reference) {
    ++checked_;
    if (ours != reference && ++count_ <= 8)
      ADD_FAILURE() << "ours \"" << ours << "\"\nprintf \"" << reference << "\"";
  }
  void ExpectClean() const {
    EXPECT_GT(checked_, 0);
    EXPECT_EQ(count_, 0) << count_ << " of " << checked_ << " lines differ";
  }

 private:
  long checked_ = 0;
  long count_ = 0;
};

// The 20 specials give 8000 lines, so each value appears in every position next to every other
// value.
TEST(VertexLine, EveryCombinationOfSpecialValuesMatchesPrintf) {
  quortest::ExactBuffers buffers;
  LineLog log;
  for (double x : kSpecials) {
    for (double y : kSpecials) {
      for (double z : kSpecials) {
        log.Check(buffers.VertexLine(x, y, z), quortest::PrintfVertexLine(x, y, z));
      }
    }
  }
  log.ExpectClean();
}

TEST(VertexLine, SampledCoordinatesAndBitPatternsMatchPrintf) {
  std::mt19937_64 rng(0x7e57ab1e);
  std::uniform_real_distribution<double> coordinate(-1e4, 1e4);
  quortest::ExactBuffers buffers;
  LineLog log;
  // kind 0 gives ordinary coordinates within ±1e4. kind 1 gives any 64-bit pattern, which includes
  // subnormals, infinities and NaNs. kind 2 gives any float pattern widened to double. Any other
  // kind picks one of kSpecials.
  auto draw = [&](int kind) {
    switch (kind) {
      case 0:
        return coordinate(rng);
      case 1:
        return std::bit_cast<double>(rng());
      case 2:
        // Casting to double keeps the lambda's deduced return type the same in every branch.
        return static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(rng())));
      default:
        return kSpecials[rng() % std::size(kSpecials)];
    }
  };
  // Each coordinate draws its kind on its own, so one line often mixes formatter paths.
  for (int i = 0; i < 300000; ++i) {
    const double x = draw(static_cast<int>(rng() % 4));
    const double y = draw(static_cast<int>(rng() % 4));
    const double z = draw(static_cast<int>(rng() % 4));
    log.Check(buffers.VertexLine(x, y, z), quortest::PrintfVertexLine(x, y, z));
  }
  log.ExpectClean();
}

TEST(VertexLine, LongestLineFillsTheBufferExactly) {
  quortest::ExactBuffers buffers;
  // Printed with %f, -DBL_MAX takes 317 characters: a sign, 309 integer digits, a point and six
  // decimals. The test requires three of these to fill kObjMaxVertexLineChars exactly.
  const std::string line = buffers.VertexLine(-DBL_MAX, -DBL_MAX, -DBL_MAX);
  EXPECT_EQ(line.size(), static_cast<size_t>(kObjMaxVertexLineChars));
  EXPECT_EQ(line, quortest::PrintfVertexLine(-DBL_MAX, -DBL_MAX, -DBL_MAX));
}

TEST(FaceLine, TableAndSampledIndicesMatchPrintf) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // The rows cover zeros, a repeated index, negatives, each digit-count boundary, INT32_MIN in
  // every slot and mixed extremes.
  const int32_t table[][4] = {{1, 2, 3, 4},
                              {0, 0, 0, 0},
                              {1, 2, 3, 3},
                              {-1, -10, -100, -1000},
                              {9999, 10000, 999999, 1000000},
                              {99999999, 100000000, 999999999, 1000000000},
                              {kMin, kMin, kMin, kMin},
                              {kMax, kMin, 0, -7}};
  quortest::ExactBuffers buffers;
  LineLog log;
  for (const auto& f : table) {
    log.Check(buffers.FaceLine(f[0], f[1], f[2], f[3]),
              quortest::PrintfFaceLine(f[0], f[1], f[2], f[3]));
  }
  std::mt19937 rng(2026);
  for (int i = 0; i < 300000; ++i) {
    int32_t v[4];
    for (int32_t& index : v) {
      index = static_cast<int32_t>(rng() >> (rng() % 32));  // every digit count
      // Negatives come from the one-in-eight negation and from a shift of 0 with the top bit set.
      if (rng() % 8 == 0) index = -index;
    }
    log.Check(buffers.FaceLine(v[0], v[1], v[2], v[3]),
              quortest::PrintfFaceLine(v[0], v[1], v[2], v[3]));
  }
  log.ExpectClean();
}

TEST(FaceLine, LongestLineFillsTheBufferExactly) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  quortest::ExactBuffers buffers;
  // Each INT32_MIN is 11 characters, so "f ", four numbers, three spaces and the newline make 2 +
  // 44 + 3 + 1 = 50; the test requires this to equal kObjMaxFaceLineChars.
  const std::string line = buffers.FaceLine(kMin, kMin, kMin, kMin);
  EXPECT_EQ(line.size(), static_cast<size_t>(kObjMaxFaceLineChars));
  EXPECT_EQ(line, quortest::PrintfFaceLine(kMin, kMin, kMin, kMin));
}

}  // namespace
