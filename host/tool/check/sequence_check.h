// The check of a whole OBJ sequence on disk: its frame files' names (contiguous numbers, the one
// width the last frame gives), each file read strictly (frame_reader.h), and whether every frame
// has the first frame's topology. The result is data; check_command prints it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame_file.h"
#include "frame_reader.h"
#include "sequence_files.h"

namespace objseq {

struct CheckOptions {
  bool allow_topology_change = false;  // a change of topology is reported but is no problem
};

// One problem: about a frame file (`file` is its name in the sequence's folder, `line` 0 when it
// is about the whole file), or about the sequence (`file` empty).
struct SequenceProblem {
  std::string file;
  int64_t line = 0;
  std::string text;
};

struct SequenceReport {
  std::vector<std::string> files;  // the frame files found, by frame number
  int64_t frame_count = 0;         // distinct frame numbers among them
  std::optional<int64_t> first_frame, last_frame;
  int32_t width = 0;                        // the width the last frame gives the names
  FrameHeader header = FrameHeader::kNone;  // of the first complete frame
  // The first complete frame's shape.
  int64_t groups = 0, vertices = 0, faces = 0;
  int64_t bytes = 0;                           // read from all files
  std::optional<int64_t> topology_changes_at;  // the first frame whose topology differs
  std::string topology_change;                 // how it differs, when it does
  std::vector<SequenceProblem> problems;
  std::vector<std::string> warnings;

  bool sound() const { return problems.empty(); }
};

SequenceReport CheckSequence(const Sequence& sequence, const CheckOptions& options = {});

}  // namespace objseq
