#include "frame_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

// OBJSEQ_PORTABLE_READER builds the reading without the x86 vector instructions, as on processors
// without them, so that it is tested on any machine.
#if defined(__SSE2__) && !defined(OBJSEQ_PORTABLE_READER)
#define OBJSEQ_READER_SSE2 1
#include <emmintrin.h>
#endif

namespace objseq {
namespace {

constexpr std::string_view kHeaderR12 =
    "#OBJ File Created by Quorvan OBJ Sequence Exporter for C4D R12";
constexpr std::string_view kHeaderR11_5 =
    "#OBJ File Created by Quorvan OBJ Sequence Exporter for C4D R11.5";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// `line` as a problem quotes it: at most 48 bytes, each byte that is not printable ASCII (and the
// backslash and quote) as \xNN.
std::string Quoted(std::string_view line) {
  constexpr std::size_t kShown = 48;
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "\"";
  for (std::size_t i = 0; i < line.size() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      text += static_cast<char>(c);
    } else {
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
  }
  text += line.size() > kShown ? "\"..." : "\"";
  return text;
}

// A "%i" number at the start of `text`: an optional minus, then "0" or digits without a leading
// zero. Advances `text` past it. Values beyond 64 bits are read as the nearest 64-bit bound
// (`huge` is then set): they are wrong wherever this format has a number.
bool ReadInteger(std::string_view& text, int64_t& value, bool& huge) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  if (i == text.size() || !IsDigit(text[i])) return false;
  if (text[i] == '0' && i + 1 < text.size() && IsDigit(text[i + 1])) return false;
  uint64_t magnitude = 0;
  huge = false;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    const uint64_t digit = uint64_t(text[i] - '0');
    if (magnitude > (uint64_t(INT64_MAX) - digit) / 10) {
      huge = true;
      magnitude = uint64_t(INT64_MAX);
    } else if (!huge) {
      magnitude = magnitude * 10 + digit;
    }
  }
  if (negative && magnitude == 0) return false;  // "%i" never writes "-0"
  value = negative ? -int64_t(magnitude) : int64_t(magnitude);
  text.remove_prefix(i);
  return true;
}

std::string NumberText(int64_t value, bool huge) {
  return huge ? (value < 0 ? "below -2^63" : "beyond 2^63") : std::to_string(value);
}

enum class Coordinate { kBad, kFinite, kNotFinite };

bool StartsWithNoCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if ((text[i] | 0x20) != word[i]) return false;
  return true;
}

// A "%f" number at the start of `text`: an optional minus, the integer digits (no leading zero),
// a point and six decimals. The texts C runtimes give infinities and NaNs ("inf", "nan",
// "1.#INF00", "-1.#IND00", "1.#QNAN0") are read as not finite. Advances `text` past it.
Coordinate ReadCoordinate(std::string_view& text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  const std::size_t digits = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i + 1 < text.size() && text[i] == '.' && text[i + 1] == '#') {
    i += 2;  // the Microsoft runtime's "1.#INF00", "1.#IND00", "1.#QNAN0"
    while (i < text.size() && text[i] != ' ') ++i;
    text.remove_prefix(i);
    return Coordinate::kNotFinite;
  }
  if (i == digits) {
    if (StartsWithNoCase(text.substr(i), "inf") || StartsWithNoCase(text.substr(i), "nan")) {
      while (i < text.size() && text[i] != ' ') ++i;
      text.remove_prefix(i);
      return Coordinate::kNotFinite;
    }
    return Coordinate::kBad;
  }
  if (text[digits] == '0' && i - digits > 1) return Coordinate::kBad;
  if (i + 7 > text.size() || text[i] != '.') return Coordinate::kBad;
  for (std::size_t d = 1; d <= 6; ++d)
    if (!IsDigit(text[i + d])) return Coordinate::kBad;
  i += 7;
  if (i < text.size() && IsDigit(text[i])) return Coordinate::kBad;  // more than six decimals
  text.remove_prefix(i);
  return Coordinate::kFinite;
}

bool Consume(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// A face's four indices as one well-mixed word.
uint64_t FaceTerm(const int64_t (&indices)[4]) {
  uint64_t face =
      uint64_t(indices[0]) * 0x9E3779B97F4A7C15ull ^ uint64_t(indices[1]) * 0xC2B2AE3D27D4EB4Full ^
      uint64_t(indices[2]) * 0x165667B19E3779F9ull ^ uint64_t(indices[3]) * 0xD6E8FEB86659FD93ull;
  face ^= face >> 32;
  face *= 0xD6E8FEB86659FD93ull;
  return face ^ (face >> 32);
}

// --- The fast reading ---------------------------------------------------------------------
// Runs of plain vertex and face lines, read straight from the fed bytes while at least
// kFastRunMargin of them remain, so that every load below stays inside them: eight bytes tested at
// a time, and the line ends found 64 bytes at a time ahead of the reading, so that where the next
// line starts is known before the current one is read and the processor reads several at once. A
// line it does not take (anything unusual: a sign where none belongs, many digits, a departure, an
// index outside its group) ends the run and goes to the line-by-line reading, which decides it;
// the fast reading accepts only lines that reading accepts, with the same result.

// The 64 bytes searched for line ends. A line a run takes is at most 51 bytes ("v " and three
// numbers of a minus sign, up to seven integer digits, the point, six decimals and a space each,
// and the line end) and every load is of eight bytes starting within the line.
constexpr std::size_t kFastRunMargin = 64;

constexpr uint64_t kHighBits = 0x8080808080808080ull;

uint64_t Load8(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The high bit of each byte of `t` above 9. A byte right after one of 0x8A or more may be marked as
// well, so only the lowest mark is exact.
uint64_t AboveNine(uint64_t t) { return ((t + 0x7676767676767676ull) | t) & kHighBits; }

// The number of ASCII digits that the 8 bytes at `p` start with (8 when all are).
unsigned LeadingDigits(const char* p) {
  const uint64_t marks = AboveNine(Load8(p) ^ 0x3030303030303030ull);  // digits become 0..9
  return unsigned(std::countr_zero(marks)) >> 3;                       // 64 / 8 when there is none
}

// The 8 bytes at `p` are ".dddddd " (a point, six digits, a space).
bool IsPointSixDigitsSpace(const char* p) {
  uint64_t expected;
  std::memcpy(&expected, ".000000 ", 8);
  const uint64_t t = Load8(p) ^ expected;  // digits become 0..9, point and space 0
  return AboveNine(t) == 0 && (t & 0xFF000000000000FFull) == 0;
}

// The value of the `count` (1 to 8) digits at `p`: they are shifted to the word's top, so that the
// bytes below read as leading zeros, then combined pairwise.
uint64_t DigitsValue(const char* p, unsigned count) {
  uint64_t word = (Load8(p) & 0x0F0F0F0F0F0F0F0Full) << (8 * (8 - count));
  word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFull;
  word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFull;
  return (word * 10000 + (word >> 32)) & 0xFFFFFFFFull;
}

// Bit i set when p[i] is a line end, for the 64 bytes at `p`.
uint64_t LineEnds64(const char* p) {
#if defined(OBJSEQ_READER_SSE2)
  const __m128i lf = _mm_set1_epi8('\n');
  auto ends16 = [&](int at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))) << at;
  };
  return ends16(0) | ends16(16) | ends16(32) | ends16(48);
#else
  uint64_t mask = 0;
  for (int i = 0; i < 8; ++i) {
    // Exactly the zero bytes of word ^ LF get their high bit; gathered into one byte.
    const uint64_t x = Load8(p + 8 * i) ^ 0x0A0A0A0A0A0A0A0Aull;
    const uint64_t zero = ~(((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x) & kHighBits;
    mask |= ((zero >> 7) * 0x0102040810204080ull >> 56) << (8 * i);
  }
  return mask;
#endif
}

// The line ends ahead of a run, 64 bytes at a time.
class LineEnds {
 public:
  // The end of the line at `p` (which starts right after the last end returned), or null when it
  // is not within 64 bytes. The 64 bytes at `p` must be readable.
  const char* Next(const char* p) {
    if (ends_ == 0) {
      base_ = p;
      ends_ = LineEnds64(p);
      if (ends_ == 0) return nullptr;
    }
    const char* end = base_ + std::countr_zero(ends_);
    ends_ &= ends_ - 1;
    return end;
  }

 private:
  const char* base_ = nullptr;
  uint64_t ends_ = 0;
};

// A run of vertex lines "v X Y Z " from `p` on, each X, Y and Z an optional minus, one to seven
// integer digits without a leading zero, then ".dddddd ". Returns where the run ended (the
// start of the first line not taken) and counts its lines in `count`.
const char* PlainVertexRun(const char* p, const char* end, int64_t& count) {
  int64_t lines = 0;
  LineEnds ends;
  while (std::size_t(end - p) >= kFastRunMargin) {
    const char* const line_end = ends.Next(p);
    if (!line_end || p[0] != 'v' || p[1] != ' ') break;
    const char* q = p + 2;
    bool plain = true;
    for (int axis = 0; axis < 3 && plain; ++axis) {
      q += *q == '-';
      const unsigned digits = LeadingDigits(q);
      plain = digits - 1 < 7 && (digits == 1 || *q != '0') && IsPointSixDigitsSpace(q + digits);
      q += digits + 8;
    }
    if (!plain || q != line_end) break;
    p = line_end + 1;
    ++lines;
  }
  count = lines;
  return p;
}

// A run of face lines "f A B C D" from `p` on, each index of one to eight digits without a leading
// zero and within [low, high]; the faces are added to `hash` in order, and with kSeen, `seen_low`
// and `seen_high` lowered and raised to the indices read. Returns where the run ended and counts
// its lines in `count`.
template <bool kSeen>
const char* PlainFaceRun(const char* p, const char* end, int64_t low, int64_t high, FaceHash& hash,
                         int64_t& seen_low, int64_t& seen_high, int64_t& count) {
  int64_t lines = 0;
  FaceHash faces = hash;
  int64_t smallest = seen_low, largest = seen_high;
  LineEnds ends;
  while (std::size_t(end - p) >= kFastRunMargin) {
    const char* const line_end = ends.Next(p);
    if (!line_end || *p != 'f') break;
    const char* q = p + 1;
    int64_t indices[4];
    bool plain = true;
    for (int64_t& index : indices) {
      const unsigned digits = q[0] == ' ' ? LeadingDigits(q + 1) : 0;
      if (digits - 1 >= 8 || q[1] == '0') {
        plain = false;
        break;
      }
      index = int64_t(DigitsValue(q + 1, digits));
      plain &= index >= low && index <= high;
      q += 1 + digits;
    }
    if (!plain || q != line_end) break;
    faces.Add(FaceTerm(indices));
    if constexpr (kSeen) {
      smallest = std::min({smallest, indices[0], indices[1], indices[2], indices[3]});
      largest = std::max({largest, indices[0], indices[1], indices[2], indices[3]});
    }
    p = line_end + 1;
    ++lines;
  }
  hash = faces;
  seen_low = smallest;
  seen_high = largest;
  count = lines;
  return p;
}

}  // namespace

const char* HeaderLabel(FrameHeader header) {
  switch (header) {
    case FrameHeader::kR12:
      return "R12";
    case FrameHeader::kR11_5:
      return "R11.5";
    case FrameHeader::kNone:
      break;
  }
  return "none";
}

void FrameReader::Fail(std::string text) {
  if (!summary_.format_problem) summary_.format_problem = FrameProblem{summary_.lines, text};
}

void FrameReader::Fail(std::string_view what, std::string_view line) {
  Fail(std::string(what) + ", found " + Quoted(line));
}

void FrameReader::Feed(const char* data, std::size_t size) {
  summary_.bytes += int64_t(size);
  while (size > 0 && !done()) {
    if (partial_.empty() && (state_ == State::kVertices || state_ == State::kFaces)) {
      const char* const run_end = FastRun(data, data + size);
      size -= std::size_t(run_end - data);
      data = run_end;
      if (size == 0) return;
    }
    const char* end = static_cast<const char*>(std::memchr(data, '\n', size));
    const std::size_t length = end ? std::size_t(end - data) : size;
    if (partial_too_long_ || partial_.size() + length > kLongestLine) {
      partial_too_long_ = true;
      if (!end) return;
      ++summary_.lines;
      Fail("the line is longer than any line of this format (" + std::to_string(kLongestLine) +
           " bytes)");
      return;
    }
    if (!end) {
      partial_.append(data, size);
      return;
    }
    ++summary_.lines;
    if (partial_.empty()) {
      Line(std::string_view(data, length));
    } else {
      partial_.append(data, length);
      Line(partial_);
      partial_.clear();
    }
    data += length + 1;
    size -= length + 1;
  }
}

void FrameReader::AddVertices(int64_t count) {
  summary_.groups.back().vertices += count;
  summary_.vertices += count;
}

void FrameReader::AddFaces(int64_t count) {
  GroupShape& group = summary_.groups.back();
  group.faces += count;
  group.face_hash = face_hash_.sum;
  summary_.faces += count;
}

const char* FrameReader::FastRun(const char* data, const char* end) {
  int64_t lines = 0;
  GroupShape& group = summary_.groups.back();
  if (state_ == State::kVertices) {
    data = PlainVertexRun(data, end, lines);
    AddVertices(lines);
  } else {
    int64_t unused_low = 0, unused_high = 0;
    data = PlainFaceRun<false>(data, end, block_first_vertex_ + 1,
                               block_first_vertex_ + group.vertices, face_hash_, unused_low,
                               unused_high, lines);
    AddFaces(lines);
  }
  summary_.lines += lines;
  return data;
}

bool FrameReader::TakeRun(const PlainRun& run) {
  if (done() || !partial_.empty() || partial_too_long_ || summary_.bytes != run.begin ||
      run.lines <= 0 || state_ != (run.faces ? State::kFaces : State::kVertices))
    return false;
  GroupShape& group = summary_.groups.back();
  if (run.faces) {
    if (run.low < block_first_vertex_ + 1 || run.high > block_first_vertex_ + group.vertices)
      return false;  // read line by line, the reading names the index
    face_hash_.Append(run.faces_hash);
    AddFaces(run.lines);
  } else {
    AddVertices(run.lines);
  }
  summary_.lines += run.lines;
  summary_.bytes += run.end - run.begin;
  return true;
}

PlainRun ReadPlainRun(const char* data, std::size_t size, int64_t offset, int64_t last_start) {
  PlainRun run;
  run.begin = run.end = offset;
  if (size == 0 || last_start < offset) return run;
  // The runs take the lines that start where kFastRunMargin bytes still follow: up to last_start.
  const std::size_t span = std::size_t(last_start - offset) + kFastRunMargin;
  const char* const end = data + std::min(size, span);
  const char* stop = data;
  if (data[0] == 'v') {
    stop = PlainVertexRun(data, end, run.lines);
  } else if (data[0] == 'f') {
    run.faces = true;
    run.low = INT64_MAX;
    run.high = INT64_MIN;
    stop =
        PlainFaceRun<true>(data, end, 1, INT64_MAX, run.faces_hash, run.low, run.high, run.lines);
  }
  run.end = offset + (stop - data);
  return run;
}

void FrameReader::Line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    Fail("the line ends with CR LF: this format ends every line with LF alone");
    return;
  }
  switch (state_) {
    case State::kHeader:
      if (line == kHeaderR12) {
        summary_.header = FrameHeader::kR12;
      } else if (line == kHeaderR11_5) {
        summary_.header = FrameHeader::kR11_5;
      } else {
        Fail("the first line is not the header \"" + std::string(kHeaderR12) + "\" (or R11.5)",
             line);
        return;
      }
      state_ = State::kBlockOrEnd;
      return;
    case State::kBlockOrEnd: {
      std::string_view rest = line;
      int64_t number = 0;
      bool huge = false;
      const int64_t expected = int64_t(summary_.groups.size()) + 1;
      if (!Consume(rest, "g Group ") || !ReadInteger(rest, number, huge) || !rest.empty()) {
        Fail("expected the group line \"g Group " + std::to_string(expected) +
                 "\" or the end of the file",
             line);
        return;
      }
      if (number != expected || huge) {
        Fail("the group line names group " + NumberText(number, huge) + " where the file's group " +
             std::to_string(expected) + " begins (groups are numbered from 1 in every file)");
        return;
      }
      summary_.groups.emplace_back();
      face_hash_ = FaceHash{};
      block_first_vertex_ = summary_.vertices;
      state_ = State::kVertices;
      return;
    }
    case State::kVertices:
      if (line.empty()) {
        state_ = State::kVerticesEnded;
      } else if (line[0] == 'v' && line.size() > 1 && line[1] == ' ') {
        VertexLine(line);
      } else {
        Fail("expected a vertex line \"v X Y Z \" or an empty line", line);
      }
      return;
    case State::kVerticesEnded:
      if (!line.empty()) {
        Fail("expected the second of the two empty lines after the vertices", line);
        return;
      }
      state_ = State::kOffset;
      return;
    case State::kOffset: {
      std::string_view rest = line;
      int64_t number = 0;
      bool huge = false;
      if (!Consume(rest, "rf vcount ") || !ReadInteger(rest, number, huge) || !rest.empty()) {
        Fail("expected the line \"rf vcount " + std::to_string(block_first_vertex_) + "\"", line);
        return;
      }
      if (number != block_first_vertex_ || huge) {
        Fail("\"rf vcount\" names " + NumberText(number, huge) + " vertices before group " +
             std::to_string(summary_.groups.size()) + ", the file has " +
             std::to_string(block_first_vertex_));
        return;
      }
      state_ = State::kFaces;
      return;
    }
    case State::kFaces:
      if (line.empty()) {
        state_ = State::kFacesEnded;
      } else if (line[0] == 'f' && line.size() > 1 && line[1] == ' ') {
        FaceLine(line);
      } else {
        Fail("expected a face line \"f A B C D\" or an empty line", line);
      }
      return;
    case State::kFacesEnded:
      if (!line.empty()) {
        Fail("expected the second of the two empty lines after the faces", line);
        return;
      }
      state_ = State::kBlockOrEnd;
      return;
  }
}

void FrameReader::VertexLine(std::string_view line) {
  std::string_view rest = line.substr(2);
  bool finite = true;
  for (int axis = 0; axis < 3; ++axis) {
    const Coordinate c = ReadCoordinate(rest);
    if (c == Coordinate::kBad || !Consume(rest, " ")) {
      if (c != Coordinate::kBad && axis == 2 && rest.empty()) {
        Fail("the vertex line lacks the space before its line end", line);
      } else {
        Fail("expected a vertex line \"v X Y Z \" (numbers with six decimals)", line);
      }
      return;
    }
    if (c == Coordinate::kNotFinite) finite = false;
  }
  if (!rest.empty()) {
    Fail("expected a vertex line \"v X Y Z \" (three numbers)", line);
    return;
  }
  if (!finite) {
    if (!summary_.coordinate_problem)
      summary_.coordinate_problem =
          FrameProblem{summary_.lines, "a coordinate is not a finite number: " + Quoted(line)};
    ++summary_.coordinates_not_finite;
  }
  AddVertices(1);
}

void FrameReader::FaceLine(std::string_view line) {
  GroupShape& group = summary_.groups.back();
  const int64_t low = block_first_vertex_ + 1, high = block_first_vertex_ + group.vertices;
  std::string_view rest = line.substr(1);
  int64_t indices[4];
  for (int64_t& index : indices) {
    bool huge = false;
    if (!Consume(rest, " ") || !ReadInteger(rest, index, huge)) {
      Fail("expected a face line \"f A B C D\" (four indices; a triangle repeats its last corner)",
           line);
      return;
    }
    if (index < low || index > high || huge) {
      if (!summary_.index_problem) {
        summary_.index_problem = FrameProblem{
            summary_.lines, "face index " + NumberText(index, huge) + " is outside group " +
                                std::to_string(summary_.groups.size()) + "'s vertices" +
                                (group.vertices == 0 ? std::string(" (it has none)")
                                                     : " (" + std::to_string(low) + " to " +
                                                           std::to_string(high) + ")")};
      }
      ++summary_.indices_outside;
    }
  }
  if (!rest.empty()) {
    Fail("expected a face line \"f A B C D\" (four indices)", line);
    return;
  }
  face_hash_.Add(FaceTerm(indices));
  AddFaces(1);
}

FrameSummary FrameReader::Finish() {
  if (!done() && (partial_too_long_ || !partial_.empty())) {
    ++summary_.lines;
    // A first line without a line end is most often no frame file at all: say what it holds.
    if (state_ == State::kHeader && !partial_too_long_) Line(partial_);
    if (!done())
      Fail(partial_too_long_ ? "the line is longer than any line of this format (" +
                                   std::to_string(kLongestLine) + " bytes)"
                             : "the last line has no line end: the file is cut short");
  }
  if (!done()) {
    const std::string group = "group " + std::to_string(summary_.groups.size());
    switch (state_) {
      case State::kHeader:
        Fail("the file is empty: it has no header line");
        break;
      case State::kBlockOrEnd:
        break;
      case State::kVertices:
        Fail("the file ends among the vertex lines of " + group + ": it is cut short");
        break;
      case State::kVerticesEnded:
      case State::kOffset:
        Fail("the file ends before the \"rf vcount\" line of " + group + ": it is cut short");
        break;
      case State::kFaces:
        Fail("the file ends among the face lines of " + group + ": it is cut short");
        break;
      case State::kFacesEnded:
        Fail("the file ends after one of the two empty lines that close " + group +
             ": it is cut short");
        break;
    }
  }
  return std::move(summary_);
}

FrameSummary ReadFrame(std::string_view bytes) {
  FrameReader reader;
  reader.Feed(bytes.data(), bytes.size());
  return reader.Finish();
}

}  // namespace objseq
