/*
 * Checks that 32-bit integers format exactly as printf prints them. The values come from a hand
 * table, from the neighbours of each power of ten, from random values, from every value below two
 * million and from a prime stride over the whole range. Most tests compare ExactBuffers::Int32
 * with PrintfInt32 from format_reference.h. The last test calls ObjFormatInt32 directly to check
 * the end pointer it returns and the byte after it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "format_reference.h"

namespace {

// INT32_MIN is in the table because its magnitude, 2147483648, is one more than INT32_MAX, so it
// cannot be negated within int32.
TEST(Int32, TableMatchesPrintf) {
  const struct {
    int32_t value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {1, "1"},
      {-1, "-1"},
      {9, "9"},
      {10, "10"},
      {99, "99"},
      {100, "100"},
      {-100, "-100"},
      {999999999, "999999999"},
      {1000000000, "1000000000"},
      {std::numeric_limits<int32_t>::max(), "2147483647"},
      {std::numeric_limits<int32_t>::min(), "-2147483648"},
      {std::numeric_limits<int32_t>::min() + 1, "-2147483647"},
  };
  quortest::ExactBuffers buffers;
  for (const auto& c : cases) {
    // Each value is checked against both the literal and the printf reference, so an error in
    // either one shows up as a failure.
    EXPECT_EQ(buffers.Int32(c.value), c.expected);
    EXPECT_EQ(buffers.Int32(c.value), quortest::PrintfInt32(c.value));
  }
}

TEST(Int32, PowersOfTenNeighboursAndRandomValuesMatchPrintf) {
  quortest::ExactBuffers buffers;
  int mismatches = 0;
  auto check = [&](int32_t v) {
    const std::string ours = buffers.Int32(v);
    const std::string ref = quortest::PrintfInt32(v);
    // Only the first five mismatches are reported, so a broken formatter does not flood the
    // output; mismatches still counts every one and must be zero at the end.
    if (ours != ref && ++mismatches <= 5) ADD_FAILURE() << v << ": \"" << ours << "\"";
  };
  // p is int64 so that p *= 10 after 1e9 gives 1e10 and ends the loop without overflow; the
  // largest checked value, 1000000001, still fits in int32.
  for (int64_t p = 1; p <= 1000000000; p *= 10) {
    for (int64_t d = -1; d <= 1; ++d) {
      check(static_cast<int32_t>(p + d));
      check(static_cast<int32_t>(-(p + d)));
    }
  }
  std::mt19937 rng(2026);
  for (int i = 0; i < 500000; ++i) {
    const uint32_t bits = rng();
    // A shift of 0 keeps the top bit, which gives the negatives; larger shifts clear it and
    // shorten the value, so a shift of 31 leaves 0 or 1.
    check(static_cast<int32_t>(bits >> (rng() % 32)));  // every digit count, both signs
    check(static_cast<int32_t>(bits));
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Int32, EveryValueBelowTwoMillionAndAStrideOverTheRangeMatchPrintf) {
  // Every value with up to six digits and a stretch of seven, both signs, then a stride of a
  // prime across all 32-bit values for the longer ones.
  quortest::ExactBuffers buffers;
  int mismatches = 0;
  auto check = [&](int32_t v) {
    const std::string ours = buffers.Int32(v);
    if (ours != quortest::PrintfInt32(v) && ++mismatches <= 5) {
      ADD_FAILURE() << v << ": \"" << ours << "\"";
    }
  };
  for (int32_t v = 0; v < 2000000; ++v) {
    check(v);
    check(-v);
  }
  // v is int64, so stepping past INT32_MAX ends the loop instead of overflowing; the stride visits
  // about 4.3 million values.
  for (int64_t v = INT32_MIN; v <= INT32_MAX; v += 997) check(static_cast<int32_t>(v));
  EXPECT_EQ(mismatches, 0);
}

TEST(Int32, ReturnsTheEndAndWritesNoTerminator) {
  // The buffer is one byte longer than kObjMaxInt32Chars and filled with '#'. A terminator or
  // overrun after the 11 characters of INT32_MIN would change that sentinel byte.
  char buf[kObjMaxInt32Chars + 1];
  std::memset(buf, '#', sizeof buf);
  const char* end = ObjFormatInt32(std::numeric_limits<int32_t>::min(), buf);
  EXPECT_EQ(end - buf, kObjMaxInt32Chars);
  EXPECT_EQ(buf[kObjMaxInt32Chars], '#');
}

}  // namespace
