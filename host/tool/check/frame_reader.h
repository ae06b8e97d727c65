// A strict reader of one frame file of the "Quorvan OBJ Sequence" format: the header line, then
// blocks of "g Group N", vertex lines "v X Y Z " (six decimals, a space before the line end), two
// empty lines, "rf vcount N" (the vertices before the block), face lines "f A B C D", two empty
// lines. It takes the bytes in pieces of any size, keeps no more than one line of them, and
// returns what it found as data: the file's shape (its topology) and its problems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace objseq {

// The first line of a frame file: it names the plug-in generation that wrote it.
enum class FrameHeader { kNone, kR12, kR11_5 };
const char* HeaderLabel(FrameHeader header);  // "R12", "R11.5", "none"

// One block of a frame file.
struct GroupShape {
  int64_t vertices = 0;
  int64_t faces = 0;
  uint64_t face_hash = 0;  // of the block's face indices, in order
  bool operator==(const GroupShape& other) const {
    return vertices == other.vertices && faces == other.faces && face_hash == other.face_hash;
  }
};

// A problem at a line of the file (1-based; 0 when it is about the whole file).
struct FrameProblem {
  int64_t line = 0;
  std::string text;  // printable ASCII: bytes of the file are quoted with \xNN escapes
};

struct FrameSummary {
  FrameHeader header = FrameHeader::kNone;
  std::vector<GroupShape> groups;  // the blocks read, the last one perhaps cut short
  int64_t vertices = 0, faces = 0, bytes = 0, lines = 0;
  // The first departure from the format; the reader stops there, so the groups above end at it.
  std::optional<FrameProblem> format_problem;
  // The first face index outside its group's vertices, and how many there are.
  std::optional<FrameProblem> index_problem;
  int64_t indices_outside = 0;
  // The first coordinate that is not a finite number (inf, nan), and how many there are.
  std::optional<FrameProblem> coordinate_problem;
  int64_t coordinates_not_finite = 0;

  bool complete() const { return !format_problem.has_value(); }
  bool sound() const { return complete() && !index_problem && !coordinate_problem; }
};

// A group's topology hash: the sum of its faces' terms, the k-th (from 0) times kFacePower^k, so
// that the order counts and the hash of a run of faces read apart adds in, times the power its
// first face has.
struct FaceHash {
  static constexpr uint64_t kFacePower = 0x9E3779B97F4A7C15ull;
  uint64_t sum = 0, power = 1;
  void Add(uint64_t term) {
    sum += term * power;
    power *= kFacePower;
  }
  void Append(const FaceHash& later) {
    sum += later.sum * power;
    power *= later.power;
  }
};

// Plain vertex or face lines read apart from the reader, from a later part of the same file, by
// ReadPlainRun; the reader takes them in place of reading those lines when it gets there.
struct PlainRun {
  bool faces = false;          // face lines, or vertex lines
  int64_t begin = 0, end = 0;  // file offsets: the first line's start, the byte after the last
  int64_t lines = 0;           // none: nothing to take
  int64_t low = 0, high = 0;   // face lines: the smallest and the largest index
  FaceHash faces_hash;         // face lines: their hash as from a group's first face
};

// The plain lines (as the reader's fast reading takes them, all of one kind) at `data`, a line
// start at file offset `offset`, that start at or before file offset `last_start`; they end
// earlier at the first line that is not plain, or where fewer than 64 of the `size` bytes follow.
PlainRun ReadPlainRun(const char* data, std::size_t size, int64_t offset, int64_t last_start);

// The longest line the format can hold: three coordinates of up to 309 integer digits.
inline constexpr std::size_t kLongestLine = 1024;

class FrameReader {
 public:
  // The next bytes of the file. Once a format problem was found the rest is not looked at
  // (done() is true), so a caller may stop reading.
  void Feed(const char* data, std::size_t size);
  bool done() const { return summary_.format_problem.has_value(); }
  // The end of the file: what the file held. The reader is spent afterwards.
  FrameSummary Finish();
  // The bytes fed so far (and taken in runs): the file offset the reader stands at.
  int64_t offset() const { return summary_.bytes; }
  // Takes `run` in place of feeding its bytes, when the reader stands at its start (at a line
  // start: every byte before it fed, none after) among lines of its kind, and a face run's indices
  // lie within the group's vertices. True when taken: feed on from run.end. False changes nothing.
  bool TakeRun(const PlainRun& run);

 private:
  enum class State {
    kHeader,         // before the first line
    kBlockOrEnd,     // after the header or a block's two empty lines
    kVertices,       // after "g Group N": vertex lines, or the first empty line
    kVerticesEnded,  // after the first empty line following the vertices
    kOffset,         // the "rf vcount N" line
    kFaces,          // face lines, or the first empty line
    kFacesEnded,     // after the first empty line following the faces
  };
  // Reads the plain vertex or face lines at `data` while the state is one of them; returns where
  // the lines it did not take start.
  const char* FastRun(const char* data, const char* end);
  // Counts more vertex lines, or face lines (those in face_hash_ already), of the current group.
  void AddVertices(int64_t count);
  void AddFaces(int64_t count);
  void Line(std::string_view line);
  void VertexLine(std::string_view line);
  void FaceLine(std::string_view line);
  void Fail(std::string text);
  void Fail(std::string_view what, std::string_view line);

  State state_ = State::kHeader;
  FrameSummary summary_;
  int64_t block_first_vertex_ = 0;  // the vertices before the current block
  FaceHash face_hash_;              // the current block's faces
  std::string partial_;             // the bytes of a line not yet ended
  bool partial_too_long_ = false;
};

// The whole file at once.
FrameSummary ReadFrame(std::string_view bytes);

}  // namespace objseq
