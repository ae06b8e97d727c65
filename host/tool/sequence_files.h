// The files of one OBJ sequence in its folder: the frames (`<base>_<optional minus><digits>.obj`,
// any width) and the host's temporaries of frames that a killed run left behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace objseq {

// The sequence that an export to `target` (such as "out/shot.obj") writes.
struct Sequence {
  std::filesystem::path folder;  // "." when the target names none
  std::string base;              // the file names' part before "_<frame>.obj" ("shot")

  static Sequence Of(const std::string& target);
  // The frame number of `file_name` when it names a frame of this sequence.
  std::optional<int64_t> FrameOf(std::string_view file_name) const;
  // The folder as the closing lines name it: "out/", "./".
  std::string FolderText() const;
};

// Paths as UTF-8 text, the form the host takes them in.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8(const std::filesystem::path& path);
// The last part of a UTF-8 path: "out/shot_000.obj" gives "shot_000.obj".
std::string FileNameOf(std::string_view path);

struct SequenceScan {
  std::vector<std::string> frames;       // file names of frames, sorted by frame number
  std::vector<std::string> temporaries;  // file names of abandoned temporaries of frames
};

// What the sequence's folder holds of it now; an unreadable folder holds nothing.
SequenceScan ScanSequence(const Sequence& sequence);

// Removes the abandoned temporaries found by a scan; the names of those that could not be removed.
std::vector<std::string> RemoveTemporaries(const Sequence& sequence, const SequenceScan& scan);

}  // namespace objseq
