#include "frame_reader.h"

#include <cstring>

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

// The 8 bytes at `p` are ".dddddd " (a point, six digits, a space), tested as one word.
bool IsPointSixDigitsSpace(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  uint64_t expected = 0;
  std::memcpy(&expected, ".000000 ", 8);
  // Digits become 0..9; point and space become 0. A byte past 9 sets its high bit after adding
  // 0x76, and a byte of 0x80 or more has it set already (its carry may mark the next byte too,
  // which only sends a line to the full reading).
  const uint64_t digits = word ^ expected;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  return (((digits + 0x7676767676767676ull) | digits) & kHigh) == 0 &&
         (digits & 0xFF000000000000FFull) == 0;
}

// The common case of a vertex line, "v X Y Z " with plain numbers, checked in one pass over
// `p` (after "v ") to `end`; false leaves the line to the full reading, which names a fault.
bool IsPlainVertexLine(const char* p, const char* end) {
  for (int axis = 0; axis < 3; ++axis) {
    if (p < end && *p == '-') ++p;
    const char* digits = p;
    while (p < end && IsDigit(*p)) ++p;
    if (p == digits || (*digits == '0' && p - digits > 1)) return false;
    if (end - p < 8 || !IsPointSixDigitsSpace(p)) return false;
    p += 8;
  }
  return p == end;
}

// The common case of a face line, "f A B C D" with four positive indices below 10^18, read from
// `p` (after "f") to `end` into `indices`; false leaves the line to the full reading.
bool ReadPlainFaceLine(const char* p, const char* end, int64_t (&indices)[4]) {
  for (int64_t& index : indices) {
    if (end - p < 2 || *p != ' ' || p[1] < '1' || p[1] > '9') return false;
    ++p;
    const char* const last = end - p > 18 ? p + 18 : end;  // 18 digits cannot overflow
    int64_t value = 0;
    while (p < last && IsDigit(*p)) value = value * 10 + (*p++ - '0');
    if (p < end && IsDigit(*p)) return false;
    index = value;
  }
  return p == end;
}

bool Consume(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

uint64_t MixIndex(uint64_t hash, int64_t index) {
  hash = (hash ^ uint64_t(index)) * 0x9E3779B97F4A7C15ull;
  return hash ^ (hash >> 29);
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
  if (IsPlainVertexLine(line.data() + 2, line.data() + line.size())) {
    ++summary_.vertices;
    ++summary_.groups.back().vertices;
    return;
  }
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
  ++summary_.vertices;
  ++summary_.groups.back().vertices;
}

void FrameReader::FaceLine(std::string_view line) {
  GroupShape& group = summary_.groups.back();
  const int64_t low = block_first_vertex_ + 1, high = block_first_vertex_ + group.vertices;
  int64_t indices[4];
  if (ReadPlainFaceLine(line.data() + 1, line.data() + line.size(), indices) && indices[0] >= low &&
      indices[0] <= high && indices[1] >= low && indices[1] <= high && indices[2] >= low &&
      indices[2] <= high && indices[3] >= low && indices[3] <= high) {
    for (int64_t index : indices) group.face_hash = MixIndex(group.face_hash, index);
    ++group.faces;
    ++summary_.faces;
    return;
  }
  std::string_view rest = line.substr(1);
  for (int corner = 0; corner < 4; ++corner) {
    int64_t index = 0;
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
    group.face_hash = MixIndex(group.face_hash, index);
  }
  if (!rest.empty()) {
    Fail("expected a face line \"f A B C D\" (four indices)", line);
    return;
  }
  ++group.faces;
  ++summary_.faces;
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
