// Reads arbitrary bytes as a frame file with objseq check's reader, once whole, once in pieces
// whose sizes come from the input and once taking the plain lines past the middle as a run read
// apart, and aborts when the readings differ or when what the reader returns does not add up (its
// groups' counts against its totals, a problem without text).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "frame_reader.h"

namespace {

void Expect(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "check reader: %s\n", what);
  std::abort();
}

bool SameProblem(const std::optional<objseq::FrameProblem>& a,
                 const std::optional<objseq::FrameProblem>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->line == b->line && a->text == b->text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;  // the size of the pieces of the second reading
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const objseq::FrameSummary whole = objseq::ReadFrame(bytes);
  objseq::FrameReader reader;
  for (size_t at = 0; at < bytes.size() && !reader.done(); at += piece) {
    const std::string_view part = bytes.substr(at, piece);
    reader.Feed(part.data(), part.size());
  }
  const objseq::FrameSummary pieces = reader.Finish();

  // A third reading that takes the plain lines from the first line start past the middle as a
  // run read apart, as the reading of a large file on two threads does.
  objseq::FrameReader apart;
  size_t start = bytes.size() / 2;
  while (start > 0 && start < bytes.size() && bytes[start - 1] != '\n') ++start;
  apart.Feed(bytes.data(), start);
  const objseq::PlainRun run = objseq::ReadPlainRun(bytes.data() + start, bytes.size() - start,
                                                    int64_t(start), int64_t(start) + piece * 8);
  const size_t resume = apart.TakeRun(run) ? size_t(run.end) : start;
  apart.Feed(bytes.data() + resume, bytes.size() - resume);
  const objseq::FrameSummary taken = apart.Finish();
  Expect(SameProblem(whole.format_problem, taken.format_problem) &&
             SameProblem(whole.index_problem, taken.index_problem) &&
             SameProblem(whole.coordinate_problem, taken.coordinate_problem) &&
             whole.groups == taken.groups && whole.lines == taken.lines &&
             whole.bytes == taken.bytes,
         "a run read apart reads otherwise");

  Expect(SameProblem(whole.format_problem, pieces.format_problem), "format problems differ");
  Expect(SameProblem(whole.index_problem, pieces.index_problem), "index problems differ");
  Expect(SameProblem(whole.coordinate_problem, pieces.coordinate_problem),
         "coordinate problems differ");
  Expect(whole.groups == pieces.groups && whole.vertices == pieces.vertices &&
             whole.faces == pieces.faces && whole.header == pieces.header,
         "shapes differ");

  int64_t vertices = 0, faces = 0;
  for (const objseq::GroupShape& group : whole.groups)
    vertices += group.vertices, faces += group.faces;
  Expect(vertices == whole.vertices && faces == whole.faces, "groups do not add up to the totals");
  Expect(!whole.format_problem || !whole.format_problem->text.empty(), "a problem without text");
  Expect(whole.complete() || whole.format_problem->line <= whole.lines + 1,
         "a problem beyond the last line");
  Expect((whole.indices_outside > 0) == whole.index_problem.has_value(),
         "index count and problem disagree");
  return 0;
}
