/*
 * Checks one OBJ sequence on disk and fills a SequenceReport. CheckSequence scans the folder,
 * turns the frame file names into frame numbers, and has CheckNames judge the names' width and
 * look for gaps. FramesInOrder then reads the files, up to two at once on worker threads, and
 * yields their summaries in file order. The loop takes the first complete frame as the reference
 * that every later frame's header and topology are compared against. Problems either name a file
 * and line or, with an empty file name, concern the whole sequence; leftover temporaries are only
 * warnings.
 */
#include "sequence_check.h"

#include <algorithm>
#include <deque>
#include <future>
#include <map>
#include <system_error>

#include "message_text.h"
#include "stale_frames.h"

namespace objseq {
namespace fs = std::filesystem;
namespace {

// "shot_005.obj" or "shot_005.obj .. shot_007.obj".
std::string NameSpan(const std::string& first, const std::string& last) {
  return first == last ? first : first + " .. " + last;
}

// The characters of the frame number in a frame file's name (its sign included).
int32_t NameWidth(const Sequence& sequence, const std::string& name) {
  // Strips the base, the underscore and ".obj": with base "shot", "shot_005.obj" has 12
  // characters, and 12 - 4 - 1 - 4 = 3. The name must have the form base_<frame>.obj.
  return int32_t(name.size() - sequence.base.size() - 1 - 4);
}

// A frame number with the file name it came from; several names can carry the same number when
// their widths differ.
struct FrameFile {
  int64_t frame;
  std::string name;
};

// The names: one width, the one the last frame gives; then the numbers: no gap.
void CheckNames(const Sequence& sequence, const std::vector<FrameFile>& files,
                SequenceReport& report) {
  // files is non-empty (CheckSequence returns early otherwise) and in frame order, so back() holds
  // the highest frame.
  const int64_t last = files.back().frame;
  const int32_t width = report.width = WidthOfLastFrame(last);
  std::map<int32_t, std::vector<const FrameFile*>> other_widths;
  size_t matching = 0;
  for (const FrameFile& file : files) {
    // A file matches only when its whole name equals the one the width gives; any other file joins
    // the group of its own width, keyed by NameWidth.
    if (file.name == FrameFileName(sequence, file.frame, width))
      ++matching;
    else
      other_widths[NameWidth(sequence, file.name)].push_back(&file);
  }
  const std::string rule = "the last frame, " + std::to_string(last) + ", gives the names width " +
                           std::to_string(width);
  // No name has the expected width and all share one other width: one sentence then blames frames
  // missing after the last, instead of reporting a mix of exports.
  if (matching == 0 && other_widths.size() == 1) {
    report.problems.push_back(
        {"", 0,
         "every name has width " + std::to_string(other_widths.begin()->first) + " but " + rule +
             ": the frames after " + std::to_string(last) + " seem to be missing"});
  } else {
    // Otherwise each other width is reported once, with its count and its first and last names in
    // file order; the map keeps the widths ascending.
    for (const auto& [name_width, group] : other_widths) {
      report.problems.push_back({"", 0,
                                 CountText(int64_t(group.size()), "file", "files") +
                                     " named with width " + std::to_string(name_width) + " (" +
                                     NameSpan(group.front()->name, group.back()->name) +
                                     ") beside those of width " + std::to_string(width) +
                                     ": two exports are mixed (" + rule + ")"});
    }
  }

  // frame_count starts at 1 for the first file. A file repeating the previous number (the same
  // frame under two widths) is skipped, so only distinct numbers are counted and gaps are measured
  // between distinct neighbours.
  int64_t previous = files.front().frame;
  report.frame_count = 1;
  for (const FrameFile& file : files) {
    if (file.frame == previous) continue;
    ++report.frame_count;
    // A gap names its ends with the expected width: 3 then 6 gives from 4 to 5, "frames 4 and 5
    // are missing"; 3 then 5 gives "frame 4 is missing"; 3 then 8 gives "frames 4 to 7".
    if (file.frame > previous + 1) {
      const int64_t from = previous + 1, to = file.frame - 1;
      const std::string span =
          NameSpan(FrameFileName(sequence, from, width), FrameFileName(sequence, to, width));
      report.problems.push_back(
          {"", 0,
           (from == to ? "frame " + std::to_string(from) + " is missing"
                       : "frames " + std::to_string(from) + (to == from + 1 ? " and " : " to ") +
                             std::to_string(to) + " are missing") +
               " (" + span + ")"});
    }
    previous = file.frame;
  }
}

// What differs between two frames' shapes, or "" when nothing does.
std::string TopologyDifference(const std::vector<GroupShape>& first, int64_t first_frame,
                               const std::vector<GroupShape>& other) {
  const std::string reference = "frame " + std::to_string(first_frame) + "'s";
  // Only the first difference is returned, checked in this order: group count, then for each group
  // (numbered from 1) its vertex count, its face count, and the hash of which vertices its faces
  // use.
  if (other.size() != first.size())
    return CountText(int64_t(other.size()), "group", "groups") + ", " + reference + " " +
           std::to_string(first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    const std::string group = "group " + std::to_string(i + 1);
    if (other[i].vertices != first[i].vertices)
      return group + " has " + CountText(other[i].vertices, "vertex", "vertices") + ", " +
             reference + " " + std::to_string(first[i].vertices);
    if (other[i].faces != first[i].faces)
      return group + " has " + CountText(other[i].faces, "face", "faces") + ", " + reference + " " +
             std::to_string(first[i].faces);
    if (other[i].face_hash != first[i].face_hash)
      return group + "'s faces use other vertices than " + reference;
  }
  return "";
}

// Reads the frame files, kFilesAtOnce at a time, each on a thread of its own (the reading of one
// file is bound by one processor), and hands their summaries back in the files' order. Without a
// thread to be had, a file is read when its summary is asked for.
class FramesInOrder {
 public:
  // The constructor already starts the first two reads (fewer for fewer files), so reading begins
  // before the first Next.
  FramesInOrder(const fs::path& folder, const std::vector<FrameFile>& files)
      : folder_(folder), files_(files) {
    while (started_ < files_.size() && pending_.size() < kFilesAtOnce) Start();
  }
  // The summary of the next file, in order; at most once per file.
  FrameSummary Next() {
    // Nothing is pending only after no thread could be had. The file is then read here, and since
    // Start is called only in the branch below, every later file is read here too.
    if (pending_.empty()) return ReadFrameFile(Path(next_++), second_core_);
    // get() waits for the oldest read; futures are taken front to back, so summaries come in file
    // order.
    FrameSummary summary = pending_.front().get();
    pending_.pop_front();
    ++next_;
    if (started_ < files_.size()) Start();
    return summary;
  }

 private:
  static constexpr size_t kFilesAtOnce = 2;
  fs::path Path(size_t i) const { return folder_ / PathFromUtf8(files_[i].name); }
  void Start() {
    // Launches only the file right after the last pending one. Once Next has read a file on this
    // thread, started_ falls behind next_ and nothing more is launched.
    if (started_ != next_ + pending_.size()) return;  // reading in order on this thread
    try {
      pending_.push_back(
          std::async(std::launch::async, ReadFrameFile, Path(started_), second_core_));
      ++started_;
    } catch (const std::system_error&) {
      // No thread: the files not started are read by Next.
    }
  }

  // Both are references, so the folder and file list must outlive this object, as CheckSequence's
  // locals do. Every pending future must also be taken, since a future from std::async waits in
  // its destructor; CheckSequence calls Next once per file.
  const fs::path& folder_;
  const std::vector<FrameFile>& files_;
  // A file alone has both processors; files read two at a time have one each.
  const bool second_core_ = files_.size() == 1;
  std::deque<std::future<FrameSummary>> pending_;  // files next_ .. started_ - 1, being read
  size_t next_ = 0, started_ = 0;
};

// Called only with a non-empty list, so front() and back() give the span.
std::string DescribeTemporaries(const std::vector<std::string>& names) {
  return CountText(int64_t(names.size()), "temporary file", "temporary files") +
         " of a stopped export remain (" + NameSpan(names.front(), names.back()) +
         "); the next export of this sequence removes them";
}

}  // namespace

SequenceReport CheckSequence(const Sequence& sequence, const CheckOptions& options) {
  SequenceReport report;
  std::error_code error;
  // The error_code overload returns false instead of throwing, so an unreadable path is reported
  // as no folder.
  if (!fs::is_directory(sequence.folder, error)) {
    report.problems.push_back(
        {"", 0, "there is no folder " + Utf8(sequence.folder) + " to hold the sequence"});
    return report;
  }
  const SequenceScan scan = ScanSequence(sequence);
  if (!scan.temporaries.empty()) report.warnings.push_back(DescribeTemporaries(scan.temporaries));
  if (scan.frames.empty()) {
    std::string text =
        "no frame file named " + sequence.base + "_<frame>.obj in " + sequence.FolderText();
    // "shot_000.obj" given for "shot.obj": the name of a frame, not of the sequence.
    const size_t underscore = sequence.base.rfind('_');
    // The hint is added only when the sequence formed by the base minus its last _suffix reads
    // base.obj as one of its frames.
    if (underscore != std::string::npos &&
        Sequence{sequence.folder, sequence.base.substr(0, underscore)}.FrameOf(sequence.base +
                                                                               ".obj")) {
      text += " (" + sequence.base + ".obj names one frame: give the name as given to export, " +
              sequence.base.substr(0, underscore) + ".obj)";
    }
    report.problems.push_back({"", 0, text});
    return report;
  }
  std::vector<FrameFile> files;
  // The dereference relies on every frame name from ScanSequence being one that FrameOf accepts.
  for (const std::string& name : scan.frames) files.push_back({*sequence.FrameOf(name), name});
  report.files = scan.frames;
  report.first_frame = files.front().frame;
  report.last_frame = files.back().frame;
  // CheckNames needs at least one file, which the return above ensures; it also sets width and
  // frame_count.
  CheckNames(sequence, files, report);

  std::optional<FrameSummary> first;  // the first complete frame: the others' reference
  int64_t first_frame = 0;
  // Next is called exactly once per file, in the same order, which keeps each summary paired with
  // its file.
  FramesInOrder frames(sequence.folder, files);
  for (const FrameFile& file : files) {
    FrameSummary summary = frames.Next();
    // Bytes are summed over every file, complete or not.
    report.bytes += summary.bytes;
    if (summary.format_problem) {
      report.problems.push_back(
          {file.name, summary.format_problem->line, summary.format_problem->text});
    }
    if (summary.coordinate_problem) {
      std::string text = summary.coordinate_problem->text;
      // Only the first bad line is named; a count is added when the file has more than one.
      if (summary.coordinates_not_finite > 1)
        text += "; " + std::to_string(summary.coordinates_not_finite) + " such lines in this file";
      report.problems.push_back({file.name, summary.coordinate_problem->line, text});
    }
    if (summary.index_problem) {
      std::string text = summary.index_problem->text;
      if (summary.indices_outside > 1)
        text += "; " + std::to_string(summary.indices_outside) + " such indices in this file";
      report.problems.push_back({file.name, summary.index_problem->line, text});
    }
    // An incomplete frame still adds its problems but is neither the reference nor compared.
    if (!summary.complete()) continue;
    // The report copies the shape before summary is moved into first.
    if (!first) {
      first_frame = file.frame;
      report.header = summary.header;
      report.groups = int64_t(summary.groups.size());
      report.vertices = summary.vertices;
      report.faces = summary.faces;
      first = std::move(summary);
      continue;
    }
    if (summary.header != first->header) {
      report.problems.push_back({file.name, 1,
                                 std::string("the header names generation ") +
                                     HeaderLabel(summary.header) + ", frame " +
                                     std::to_string(first_frame) + "'s " +
                                     HeaderLabel(first->header) + ": two exports are mixed"});
    }
    // Only the first topology change is recorded; later frames are not compared against the
    // reference again.
    if (report.topology_changes_at) continue;
    const std::string change = TopologyDifference(first->groups, first_frame, summary.groups);
    if (change.empty()) continue;
    report.topology_changes_at = file.frame;
    report.topology_change = change;
    // With the option set, the change still fills topology_changes_at and topology_change but adds
    // no problem, so sound() can stay true.
    if (!options.allow_topology_change) {
      report.problems.push_back({file.name, 0,
                                 "the topology changes at frame " + std::to_string(file.frame) +
                                     ": " + change + " (--allow-topology-change accepts it)"});
    }
  }
  return report;
}

}  // namespace objseq
