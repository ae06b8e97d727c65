// Exact "%f" / "%i" text from integer arithmetic only, so neither the locale nor the
// floating-point rounding mode can change a byte. A double is m * 2^e with m < 2^53:
//  - e < 0: the integer part fits 53 bits, and the fraction f / 2^k times 10^6 fits 73 bits,
//    so a 128-bit product held in two 64-bit halves gives the exact six decimals and remainder;
//  - 0 <= e <= 11: the value is an integer below 2^64;
//  - e > 11: the value is an integer of up to 1024 bits, printed from a stack big integer.
// That general path (Fixed6General) handles every double. Coordinates mostly lie in
// 2^-11 <= |v| < 2^26, and there a shorter path (Fixed6) rounds the whole value to a count of
// millionths at once, splits it into an integer part of at most eight digits and six decimals,
// and writes both with two word stores of digit pairs. Integers (Int32) take the same digit
// words.
#include "obj_format.h"

#include <cstring>

// The digit words below are built so that storing them little-endian writes them in reading order.
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && \
    __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "obj_format.cpp stores digit words little-endian"
#endif

// The general path is kept out of line, so that the fast path inlined into the line formatters
// stays small and saves no registers.
#if defined(_MSC_VER)
#define QUOR_OBJ_FORMAT_NOINLINE __declspec(noinline)
#else
#define QUOR_OBJ_FORMAT_NOINLINE __attribute__((noinline))
#endif

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr uint64_t kMantissaMask = (uint64_t{1} << 52) - 1;
constexpr uint32_t kMillion = 1000000;
constexpr uint32_t kBillion = 1000000000;

inline char* WritePair(char* out, uint32_t v) {  // v < 100
  std::memcpy(out, kDigitPairs + 2 * v, 2);
  return out + 2;
}

inline char* WriteFour(char* out, uint32_t v) {  // v < 10^4, zero-padded
  out = WritePair(out, v / 100);
  return WritePair(out, v % 100);
}

inline char* WriteEight(char* out, uint32_t v) {  // v < 10^8, zero-padded
  out = WriteFour(out, v / 10000);
  return WriteFour(out, v % 10000);
}

inline char* WriteNine(char* out, uint32_t v) {  // v < 10^9, zero-padded
  *out++ = static_cast<char>('0' + v / 100000000);
  return WriteEight(out, v % 100000000);
}

inline char* WriteSix(char* out, uint32_t v) {  // v < 10^6, zero-padded
  out = WritePair(out, v / 10000);
  return WriteFour(out, v % 10000);
}

inline int CountDigits(uint32_t v) {
  int n = 1;
  for (uint32_t limit = 10; n < 10 && v >= limit; limit *= 10) ++n;
  return n;
}

// No leading zeros; "0" for zero.
char* WriteUint32(char* out, uint32_t v) {
  const int n = CountDigits(v);
  char* p = out + n;
  while (v >= 100) {
    p -= 2;
    WritePair(p, v % 100);
    v /= 100;
  }
  if (v >= 10) {
    WritePair(p - 2, v);
  } else {
    p[-1] = static_cast<char>('0' + v);
  }
  return out + n;
}

// Splits into 10^8 blocks so that most of the work is 32-bit division.
char* WriteUint64(char* out, uint64_t v) {
  if (v <= UINT32_MAX) return WriteUint32(out, static_cast<uint32_t>(v));
  const uint32_t low = static_cast<uint32_t>(v % 100000000);
  v /= 100000000;
  if (v <= UINT32_MAX) {
    out = WriteUint32(out, static_cast<uint32_t>(v));
    return WriteEight(out, low);
  }
  const uint32_t mid = static_cast<uint32_t>(v % 100000000);
  out = WriteUint32(out, static_cast<uint32_t>(v / 100000000));
  out = WriteEight(out, mid);
  return WriteEight(out, low);
}

inline char* WriteZeroDecimals(char* out) {
  std::memcpy(out, ".000000", 7);
  return out + 7;
}

// m * 2^e with 12 <= e <= 971 and m < 2^53: at most 1024 bits, at most 309 decimal digits.
char* WriteBigInteger(char* out, uint64_t m, int e) {
  constexpr int kLimbs = 33;   // limb index e / 32 + 2 <= 32
  constexpr int kChunks = 35;  // ceil(309 / 9)
  uint32_t limbs[kLimbs];
  const int word = e / 32;
  const int bit = e % 32;
  for (int i = 0; i < word; ++i) limbs[i] = 0;
  const uint32_t lo = static_cast<uint32_t>(m);
  const uint32_t hi = static_cast<uint32_t>(m >> 32);
  limbs[word] = lo << bit;
  limbs[word + 1] = bit == 0 ? hi : (hi << bit) | (lo >> (32 - bit));
  limbs[word + 2] = bit == 0 ? 0 : hi >> (32 - bit);
  int size = word + 3;
  while (size > 0 && limbs[size - 1] == 0) --size;

  // Base 10^9 digits, least significant first.
  uint32_t chunks[kChunks];
  int count = 0;
  while (size > 0) {
    uint64_t rem = 0;
    for (int i = size - 1; i >= 0; --i) {
      const uint64_t cur = (rem << 32) | limbs[i];
      limbs[i] = static_cast<uint32_t>(cur / kBillion);
      rem = cur % kBillion;
    }
    chunks[count++] = static_cast<uint32_t>(rem);
    while (size > 0 && limbs[size - 1] == 0) --size;
  }
  out = WriteUint32(out, chunks[count - 1]);
  for (int i = count - 2; i >= 0; --i) out = WriteNine(out, chunks[i]);
  return WriteZeroDecimals(out);
}

// Rounds f / 2^k (f < 2^k, f < 2^53, 1 <= k <= 73) to millionths, half to even. Returns 10^6 when
// the fraction rounds up to one.
uint32_t RoundMillionths(uint64_t f, int k) {
  // p = f * 10^6 as hi:lo; f's high half is below 2^21, so each partial product fits 64 bits.
  const uint64_t low_product = (f & 0xffffffffu) * kMillion;
  const uint64_t high_product = (f >> 32) * kMillion;
  const uint64_t lo = low_product + (high_product << 32);
  const uint64_t hi = (high_product >> 32) + (lo < low_product ? 1 : 0);

  uint64_t q;
  bool above_half;
  bool at_half;
  if (k < 64) {
    q = (lo >> k) | (hi << (64 - k));  // 1 <= k here
    const uint64_t rem = lo & ((uint64_t{1} << k) - 1);
    const uint64_t half = uint64_t{1} << (k - 1);
    above_half = rem > half;
    at_half = rem == half;
  } else if (k == 64) {
    q = hi;
    above_half = lo > (uint64_t{1} << 63);
    at_half = lo == (uint64_t{1} << 63);
  } else {
    const int s = k - 64;
    q = hi >> s;
    const uint64_t rem_hi = hi & ((uint64_t{1} << s) - 1);
    const uint64_t half_hi = uint64_t{1} << (s - 1);
    above_half = rem_hi > half_hi || (rem_hi == half_hi && lo != 0);
    at_half = rem_hi == half_hi && lo == 0;
  }
  if (above_half || (at_half && (q & 1) != 0)) ++q;
  return static_cast<uint32_t>(q);
}

// Every double, from its bits.
QUOR_OBJ_FORMAT_NOINLINE char* Fixed6General(uint64_t bits, char* out) {
  if ((bits >> 63) != 0) *out++ = '-';
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const uint64_t fraction_bits = bits & kMantissaMask;

  if (biased == 0x7ff) {
    std::memcpy(out, fraction_bits == 0 ? "inf" : "nan", 3);
    return out + 3;
  }
  // Subnormals are fraction_bits * 2^-1074, normals (2^52 + fraction_bits) * 2^(biased - 1075).
  const uint64_t m = biased == 0 ? fraction_bits : fraction_bits | (uint64_t{1} << 52);
  const int e = (biased == 0 ? 1 : biased) - 1075;

  if (e >= 0) {
    if (e > 11) return WriteBigInteger(out, m, e);
    out = WriteUint64(out, m << e);
    return WriteZeroDecimals(out);
  }

  const int k = -e;
  // From k = 74 on the value is below 2^53 / 2^74 = 2^-21 < 0.5e-6: it rounds to zero.
  if (k >= 74) {
    std::memcpy(out, "0.000000", 8);
    return out + 8;
  }
  uint64_t integer_part = k >= 64 ? 0 : m >> k;
  const uint64_t fraction = k >= 64 ? m : m & ((uint64_t{1} << k) - 1);
  uint32_t millionths = RoundMillionths(fraction, k);
  if (millionths == kMillion) {
    millionths = 0;
    ++integer_part;
  }
  out = WriteUint64(out, integer_part);
  *out++ = '.';
  return WriteSix(out, millionths);
}

// --- The fast paths -------------------------------------------------------------------------
// Digits are gathered two at a time from kDigitPairs into a word whose lowest byte is the first
// character, then stored with whole-word stores that never reach past the end of the text.

// The two characters of v < 100 in the two low bytes of a word, the first in the lowest.
inline uint64_t Pair(uint64_t v) {
  uint16_t pair;
  std::memcpy(&pair, kDigitPairs + 2 * v, sizeof pair);
  return pair;
}

// The four characters of v < 10^4, zero-padded.
inline uint64_t FourDigits(uint32_t v) {
  const uint32_t high = (v * 5243) >> 19;  // v / 100 for v < 10^4
  return Pair(high) | Pair(v - 100 * high) << 16;
}

// The eight characters of v < 10^8, zero-padded. v * ceil(2^57 / 10^6) holds v / 10^6 above bit
// 57 and the rest as a binary fraction exact enough that each multiplication by 100 lifts the
// next two digits above bit 57, for every v < 10^8.
inline uint64_t EightDigits(uint32_t v) {
  constexpr uint64_t kLow57 = (uint64_t{1} << 57) - 1;
  const uint64_t f0 = uint64_t{v} * 144115188076u;
  const uint64_t f1 = (f0 & kLow57) * 100;
  const uint64_t f2 = (f1 & kLow57) * 100;
  const uint64_t f3 = (f2 & kLow57) * 100;
  return Pair(f0 >> 57) | Pair(f1 >> 57) << 16 | Pair(f2 >> 57) << 32 | Pair(f3 >> 57) << 48;
}

// The six characters of v < 10^6, zero-padded, likewise with ceil(2^32 / 10^4).
inline uint64_t SixDigits(uint32_t v) {
  const uint64_t f0 = uint64_t{v} * 429497u;
  const uint64_t f1 = (f0 & 0xffffffffu) * 100;
  const uint64_t f2 = (f1 & 0xffffffffu) * 100;
  return Pair(f0 >> 32) | Pair(f1 >> 32) << 16 | Pair(f2 >> 32) << 32;
}

// The characters of a number in the low bytes of a word, and their number.
struct DigitWord {
  uint64_t word;
  int count;
};

// The characters of v < 10^8 without leading zeros ("0" for zero). Mostly a branch that the
// processor predicts: neighbouring numbers tend to have the same number of digits.
inline DigitWord Digits(uint32_t v) {
  if (v < 10000) {
    const int count = 1 + (v >= 10) + (v >= 100) + (v >= 1000);
    return {FourDigits(v) >> (8 * (4 - count)), count};
  }
  if (v < 1000000) {
    const int count = 5 + (v >= 100000);
    return {SixDigits(v) >> (8 * (6 - count)), count};
  }
  const int count = 7 + (v >= 10000000);
  return {EightDigits(v) >> (8 * (8 - count)), count};
}

inline void StoreWord(char* out, uint64_t word) { std::memcpy(out, &word, sizeof word); }

// Stores the n (1 to 8) lowest bytes of `word`, lowest first, and no other byte.
inline void StoreBytes(char* out, uint64_t word, int n) {
  if (n >= 4) {
    const uint32_t head = static_cast<uint32_t>(word);
    const uint32_t tail = static_cast<uint32_t>(word >> (8 * (n - 4)));
    std::memcpy(out + n - 4, &tail, sizeof tail);
    std::memcpy(out, &head, sizeof head);
  } else if (n >= 2) {
    const uint16_t head = static_cast<uint16_t>(word);
    const uint16_t tail = static_cast<uint16_t>(word >> (8 * (n - 2)));
    std::memcpy(out + n - 2, &tail, sizeof tail);
    std::memcpy(out, &head, sizeof head);
  } else {
    *out = static_cast<char>(word);
  }
}

// The fast path of Fixed6: 2^-11 <= |v| < 2^26, that is v = m * 2^-k with 2^52 <= m < 2^53 and
// 27 <= k <= 63. The integer part then has at most eight digits.
constexpr int kFastFirstK = 27;
constexpr int kFastLastK = 63;
constexpr int kFastBiasedFirst = 1075 - kFastLastK;
constexpr int kFastBiasedLast = 1075 - kFastFirstK;

// a * b as two 64-bit halves.
struct Product {
  uint64_t lo;
  uint64_t hi;
};

// From four 32-bit partial products: every compiler.
constexpr Product MultiplyPortable(uint64_t a, uint64_t b) {
  const uint64_t a0 = a & 0xffffffffu;
  const uint64_t a1 = a >> 32;
  const uint64_t b0 = b & 0xffffffffu;
  const uint64_t b1 = b >> 32;
  const uint64_t p00 = a0 * b0;
  const uint64_t p01 = a0 * b1;
  const uint64_t p10 = a1 * b0;
  const uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);  // < 3 * 2^32
  return {(middle << 32) | (p00 & 0xffffffffu),
          a1 * b1 + (p01 >> 32) + (p10 >> 32) + (middle >> 32)};
}

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 Uint128;

// One widening multiplication where the compiler has 128-bit integers.
constexpr Product Multiply(uint64_t a, uint64_t b) {
  const Uint128 product = static_cast<Uint128>(a) * b;
  return {static_cast<uint64_t>(product), static_cast<uint64_t>(product >> 64)};
}

// The portable product, which the other compilers build, checked against this one where the
// partial products carry and at the ends of the operands used below (a < 2^53, b < 2^57).
constexpr bool SameProduct(uint64_t a, uint64_t b) {
  return Multiply(a, b).lo == MultiplyPortable(a, b).lo &&
         Multiply(a, b).hi == MultiplyPortable(a, b).hi;
}
static_assert(SameProduct(0, 0) && SameProduct(1, 1) && SameProduct(0xffffffffu, 0xffffffffu) &&
                  SameProduct((uint64_t{1} << 53) - 1, (uint64_t{1} << 57) - 1) &&
                  SameProduct(uint64_t{1} << 52, 1000000) &&
                  SameProduct(0x1ffb48e4ab0059u, uint64_t{1000000} << 37) &&
                  SameProduct(0x1fffffffffffffu, 0x1ffffffffffffffu) &&
                  SameProduct(0x1234567890abcdu, uint64_t{1000000} << 11) &&
                  SameProduct(~uint64_t{0}, ~uint64_t{0}),
              "portable 64 x 64 -> 128 bit product");
#else
constexpr Product Multiply(uint64_t a, uint64_t b) { return MultiplyPortable(a, b); }
#endif

// m * 10^6 / 2^k rounded half to even to an integer (m < 2^53, 27 <= k <= 63): the number of
// millionths that "%f" prints. m * (10^6 * 2^(64-k)) holds the truncated quotient in its high
// word and the remainder, scaled to a fraction of 2^64, in its low word; one half is 2^63.
inline uint64_t RoundedMillionths(uint64_t m, int k) {
  const Product product = Multiply(m, uint64_t{kMillion} << (64 - k));  // 10^6 * 2^37 < 2^57
  // Carries out exactly when the remainder is above one half, or one half and the quotient odd.
  const uint64_t rounding = product.lo + ((uint64_t{1} << 63) - 1 + (product.hi & 1));
  return product.hi + (rounding < product.lo ? 1 : 0);
}

// For k in the fast path, the integer part of v lies in [2^(52-k), 2^(53-k)] (in [0, 1] from
// k = 53 on), a range that holds at most one power of ten: it has kIntegerDigits.base[k - 27]
// digits, one more when it is at least kIntegerDigits.next[k - 27].
struct IntegerDigitTable {
  uint32_t next[kFastLastK - kFastFirstK + 1];
  uint8_t base[kFastLastK - kFastFirstK + 1];
};

constexpr IntegerDigitTable MakeIntegerDigitTable() {
  IntegerDigitTable table{};
  for (int k = kFastFirstK; k <= kFastLastK; ++k) {
    const uint64_t low = k <= 52 ? uint64_t{1} << (52 - k) : 0;
    uint8_t digits = 1;
    uint32_t next = 10;
    while (next <= low) {
      ++digits;
      next *= 10;
    }
    table.base[k - kFastFirstK] = digits;
    table.next[k - kFastFirstK] = next;
  }
  return table;
}

constexpr IntegerDigitTable kIntegerDigits = MakeIntegerDigitTable();

inline char* Fixed6(double v, char* out) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (static_cast<unsigned>(biased - kFastBiasedFirst) >
      static_cast<unsigned>(kFastBiasedLast - kFastBiasedFirst)) {
    return Fixed6General(bits, out);
  }
  *out = '-';  // kept for negative values, overwritten by the digits otherwise
  out += bits >> 63;
  const int k = 1075 - biased;
  const uint64_t millionths = RoundedMillionths((bits & kMantissaMask) | (uint64_t{1} << 52), k);
  const uint32_t integer = static_cast<uint32_t>(millionths / kMillion);  // at most 2^26
  const uint32_t decimals = static_cast<uint32_t>(millionths - uint64_t{integer} * kMillion);
  const int row = k - kFastFirstK;
  const int n = kIntegerDigits.base[row] + (integer >= kIntegerDigits.next[row] ? 1 : 0);

  // The integer digits, then, from the last integer digit on, that digit, the point and the six
  // decimals as one word. The text is at least 8 bytes long, so neither store passes its end.
  uint64_t head;
  uint64_t units;
  if (integer < 10000) {
    const uint64_t four = FourDigits(integer);
    head = four >> (8 * (4 - n));
    units = four >> 24;
  } else {
    const uint64_t eight = EightDigits(integer);
    head = eight >> (8 * (8 - n));
    units = eight >> 56;
  }
  StoreWord(out, head);
  StoreWord(out + n - 1, units | uint64_t{'.'} << 8 | SixDigits(decimals) << 16);
  return out + n + 7;
}

// Int32 for magnitudes of 10^8 and more: one or two leading digits, then eight.
QUOR_OBJ_FORMAT_NOINLINE char* Uint32Wide(uint32_t v, char* out) {
  const uint32_t head = v / 100000000;
  if (head >= 10) {
    out = WritePair(out, head);
  } else {
    *out++ = static_cast<char>('0' + head);
  }
  StoreWord(out, EightDigits(v % 100000000));
  return out + 8;
}

inline char* Int32(int32_t v, char* out) {
  uint32_t magnitude = static_cast<uint32_t>(v);
  if (v < 0) {
    *out++ = '-';
    magnitude = 0u - magnitude;
  }
  if (magnitude >= 100000000) return Uint32Wide(magnitude, out);
  const DigitWord digits = Digits(magnitude);
  StoreBytes(out, digits.word, digits.count);
  return out + digits.count;
}

}  // namespace

char* ObjFormatFixed6(double v, char* out) { return Fixed6(v, out); }

char* ObjFormatInt32(int32_t v, char* out) { return Int32(v, out); }

char* ObjFormatVertexLine(double x, double y, double z, char* out) {
  out[0] = 'v';
  out[1] = ' ';
  out = Fixed6(x, out + 2);
  *out++ = ' ';
  out = Fixed6(y, out);
  *out++ = ' ';
  out = Fixed6(z, out);
  out[0] = ' ';
  out[1] = '\n';
  return out + 2;
}

char* ObjFormatFaceLine(int32_t a, int32_t b, int32_t c, int32_t d, char* out) {
  out[0] = 'f';
  out[1] = ' ';
  out = Int32(a, out + 2);
  *out++ = ' ';
  out = Int32(b, out);
  *out++ = ' ';
  out = Int32(c, out);
  *out++ = ' ';
  out = Int32(d, out);
  *out++ = '\n';
  return out;
}
