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
  void Line(std::string_view line);
  void VertexLine(std::string_view line);
  void FaceLine(std::string_view line);
  void Fail(std::string text);
  void Fail(std::string_view what, std::string_view line);

  State state_ = State::kHeader;
  FrameSummary summary_;
  int64_t block_first_vertex_ = 0;  // the vertices before the current block
  std::string partial_;             // the bytes of a line not yet ended
  bool partial_too_long_ = false;
};

// The whole file at once.
FrameSummary ReadFrame(std::string_view bytes);

}  // namespace objseq
