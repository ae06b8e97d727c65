/*
 * Maps an export target to a sequence folder and base name and recognizes the frame file names of
 * that sequence. It scans the folder for the sequence's frames and for abandoned temporaries.
 * Paths stay UTF-8 strings and are converted through u8string only at the filesystem calls.
 * RemoveTemporaries deletes only the names that a scan listed.
 */
#include "sequence_files.h"

#include <algorithm>
#include <system_error>

#include "quorhost/paths.h"
#include "quorhost/temporary_files.h"

namespace objseq {
namespace fs = std::filesystem;

fs::path PathFromUtf8(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string FileNameOf(std::string_view path) {
  const std::string folder = quorhost::PathDirectory(path);
  if (folder.empty()) return std::string(path);
  // The separator after the folder is skipped unless the folder is the root: "out/shot.obj" and
  // "/shot.obj" both give "shot.obj".
  return std::string(path.substr(folder.size() + (folder.size() > 1 || folder != "/" ? 1 : 0)));
}

Sequence Sequence::Of(const std::string& target) {
  Sequence sequence;
  const std::string base = quorhost::PathWithoutSuffix(target);
  const std::string folder = quorhost::PathDirectory(base);
  // A target without a folder scans ".".
  sequence.folder = PathFromUtf8(folder.empty() ? "." : folder);
  sequence.base = FileNameOf(base);
  return sequence;
}

std::optional<int64_t> Sequence::FrameOf(std::string_view name) const {
  constexpr std::string_view kSuffix = ".obj";
  // The shortest frame name is the base, "_", one digit and ".obj"; for "shot" that is 10
  // characters.
  if (name.size() < base.size() + 1 + 1 + kSuffix.size()) return std::nullopt;
  if (name.substr(0, base.size()) != base || name[base.size()] != '_') return std::nullopt;
  if (name.substr(name.size() - kSuffix.size()) != kSuffix) return std::nullopt;
  std::string_view number = name.substr(base.size() + 1);
  number.remove_suffix(kSuffix.size());
  const bool negative = !number.empty() && number[0] == '-';
  if (negative) number.remove_prefix(1);
  // A frame is a 32-bit number; its name may carry leading zeros.
  if (number.empty() || number.size() > 40) return std::nullopt;
  int64_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // The value stops once it exceeds 2^32, so value * 10 never overflows int64_t; "-0" gives 0.
    if (value > (int64_t(1) << 32)) return std::nullopt;
  }
  return negative ? -value : value;
}

std::string Sequence::FolderText() const {
  std::string text = Utf8(folder);
  // The text always ends in "/", so "out" gives "out/" and file names can be appended.
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

SequenceScan ScanSequence(const Sequence& sequence) {
  SequenceScan scan;
  std::error_code error;
  std::vector<std::pair<int64_t, std::string>> frames;
  // An error opening or advancing the iterator ends the loop, so an unreadable folder gives an
  // empty scan.
  for (fs::directory_iterator it(sequence.folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = Utf8(it->path().filename());
    if (std::optional<int64_t> frame = sequence.FrameOf(name)) {
      frames.emplace_back(*frame, name);
    } else if (std::optional<quorhost::TemporaryName> temporary =
                   quorhost::ParseTemporaryName(name)) {
      // A temporary is listed only when its final name is a frame of this sequence and
      // TemporaryIsAbandoned judges its process gone.
      if (sequence.FrameOf(temporary->final_name) &&
          quorhost::TemporaryIsAbandoned(temporary->pid)) {
        scan.temporaries.push_back(name);
      }
    }
  }
  // Pairs sort by frame number first, so "shot_2" comes before "shot_10". Names with the same
  // frame, such as "shot_01" and "shot_1", sort by name.
  std::sort(frames.begin(), frames.end());
  for (auto& [frame, name] : frames) scan.frames.push_back(std::move(name));
  std::sort(scan.temporaries.begin(), scan.temporaries.end());
  return scan;
}

std::vector<std::string> RemoveTemporaries(const Sequence& sequence, const SequenceScan& scan) {
  std::vector<std::string> kept;
  for (const std::string& name : scan.temporaries) {
    std::error_code error;
    fs::remove(sequence.folder / PathFromUtf8(name), error);
    // A failed removal is reported back, and the loop goes on with the rest.
    if (error) kept.push_back(name);
  }
  return kept;
}

}  // namespace objseq
