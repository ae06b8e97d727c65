/*
 * Runs `objseq check`: resolves the arguments to one sequence path, hands it to CheckSequence, and
 * reports the SequenceReport as text lines and, with --json, as one JSON object on standard
 * output. Arguments that name a folder without a sequence, or a NAME holding a '/', stop before
 * any check with exit status 2. Problems are counted in full, but at most kProblemsShown are
 * printed or put in the JSON. The closing summary line is left out only when --quiet is given and
 * the sequence is sound.
 */
#include "check_command.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "json_result.h"
#include "message_text.h"

namespace objseq {
namespace fs = std::filesystem;
namespace {

// The problems printed (and put in the JSON object); the count says how many there were in all.
constexpr size_t kProblemsShown = 100;

// These are the exit statuses RunCheck returns, and the same values appear as the envelope's
// status.
constexpr int kSound = 0, kProblems = 1, kUsage = 2;

// "out/shot_<frame>.obj": the sequence as the lines name it.
std::string Pattern(const Sequence& sequence) {
  return sequence.FolderText() + sequence.base + "_<frame>.obj";
}

// "out/shot_003.obj:57: the line ...", or for the whole sequence "out/shot_<frame>.obj: ...".
std::string ProblemLine(const Sequence& sequence, const SequenceProblem& problem) {
  // An empty file marks a problem about the whole sequence; a line of 0 or less leaves the line
  // number off, as in "out/shot_003.obj: ...".
  if (problem.file.empty()) return Pattern(sequence) + ": " + problem.text;
  std::string where = sequence.FolderText() + problem.file;
  if (problem.line > 0) where += ":" + std::to_string(problem.line);
  return where + ": " + problem.text;
}

// The closing line of a check.
std::string Summary(const Sequence& sequence, const SequenceReport& report) {
  const std::string head = "objseq: " + Pattern(sequence) + ": ";
  // An unsound report gives only counts, e.g. "objseq: out/shot_<frame>.obj: 3 problems in 12
  // frame files".
  if (!report.sound()) {
    return head + CountText(int64_t(report.problems.size()), "problem", "problems") + " in " +
           CountText(int64_t(report.files.size()), "frame file", "frame files");
  }
  // A single file shows just its name; several show "first .. last".
  std::string text = head + "sound: " + CountText(report.frame_count, "frame", "frames") + " (" +
                     report.files.front() +
                     (report.files.size() > 1 ? " .. " + report.files.back() : std::string()) +
                     ", width " + std::to_string(report.width) + "), generation " +
                     HeaderLabel(report.header) + ", " +
                     CountText(report.groups, "group", "groups") + ", " +
                     CountText(report.vertices, "vertex", "vertices") + " and " +
                     CountText(report.faces, "face", "faces");
  // When topology_changes_at is set, the counts above hold only for the first frame.
  if (report.topology_changes_at) {
    text += " in the first frame; the topology changes at frame " +
            std::to_string(*report.topology_changes_at) + ": " + report.topology_change;
  } else {
    text += " in every frame";
  }
  return text;
}

// Strings in the JSON object are printable UTF-8, as the lines are.
std::string JsonText(const std::string& text) { return PrintableText(text); }

nlohmann::json OptionalNumber(const std::optional<int64_t>& value) {
  // Absent values become JSON null rather than being left out, so every key is present in the
  // object.
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The envelope every command's JSON object shares, with the check's seconds.
nlohmann::json Envelope(int status, const std::vector<std::string>& warnings, double seconds,
                        const std::optional<ResultError>& error = std::nullopt) {
  std::vector<std::string> printable;
  for (const std::string& w : warnings) printable.push_back(JsonText(w));
  nlohmann::json object = ResultEnvelope("check", status, error, printable);
  object["seconds"] = seconds;
  return object;
}

// Arguments that name no sequence: the line, and with --json the object holding it.
int UsageError(const CheckArguments& arguments, const std::string& message,
               const std::string& file) {
  PrintLine(stderr, "objseq: " + message);
  if (arguments.json) {
    // The usage object carries status 2, zero seconds, and the message together with the offending
    // argument as its error.
    WriteJsonResult(stdout,
                    Envelope(kUsage, {}, 0.0, ResultError{JsonText(message), JsonText(file), {}}));
  }
  return kUsage;
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  // The error_code overload turns a missing or unreadable path into false instead of an exception.
  return fs::is_directory(PathFromUtf8(path), error);
}

// The names of the sequences whose frames `folder` holds ("shot" for shot_000.obj), sorted.
std::vector<std::string> SequencesIn(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  // Iteration stops at the first error, so an unreadable folder yields only the names read before
  // it. Example: "shot_000.obj" gives the base "shot", which is kept only if FrameOf accepts the
  // name; the set drops repeats and sorts the names.
  for (fs::directory_iterator it(PathFromUtf8(folder), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = Utf8(it->path().filename());
    const size_t underscore = name.rfind('_');
    if (underscore == std::string::npos || underscore == 0) continue;
    const std::string base = name.substr(0, underscore);
    if (Sequence{{}, base}.FrameOf(name)) names.insert(base);
  }
  return {names.begin(), names.end()};
}

// "out is a folder: give ..." with the names of the sequences it holds.
std::string FolderGivenAlone(const std::string& folder) {
  const std::vector<std::string> names = SequencesIn(folder);
  // With no sequence found, the suggested command uses the name "shot".
  const std::string name = names.empty() ? "shot" : names.front();
  std::string text = folder + " is a folder: give the sequence's name too (objseq check " + folder +
                     " " + name + ") or the name as given to export (" +
                     Utf8(PathFromUtf8(folder) / PathFromUtf8(name + ".obj")) + ")";
  if (names.empty()) return text + "; it holds no frame file";
  if (names.size() == 1) return text;
  text += "; it holds " + std::to_string(names.size()) + " sequences: ";
  // At most ten names are listed, followed by ", ..." when there are more.
  for (size_t i = 0; i < names.size() && i < 10; ++i) text += (i ? ", " : "") + names[i];
  return text + (names.size() > 10 ? ", ..." : "");
}

}  // namespace

int RunCheck(const CheckArguments& arguments) {
  // Timing starts before the argument checks, but usage errors report 0 seconds.
  const auto start = std::chrono::steady_clock::now();
  std::string target = arguments.target;
  if (!arguments.name.empty()) {
    if (!IsFolder(arguments.target))
      return UsageError(arguments,
                        arguments.target +
                            " is not a folder (given a NAME, the first argument "
                            "is the folder that holds the sequence)",
                        arguments.target);
    // Only '/' is rejected here; the name is then joined to the folder as a filesystem path.
    if (arguments.name.find('/') != std::string::npos)
      return UsageError(arguments, "the NAME " + arguments.name + " holds a folder: give it apart",
                        arguments.name);
    target = Utf8(PathFromUtf8(arguments.target) / PathFromUtf8(arguments.name));
  } else if (IsFolder(arguments.target)) {
    return UsageError(arguments, FolderGivenAlone(arguments.target), arguments.target);
  }
  const Sequence sequence = Sequence::Of(target);
  const SequenceReport report = CheckSequence(sequence, arguments.options);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The status comes from report.sound() alone; warnings do not change it.
  const int status = report.sound() ? kSound : kProblems;

  // The lines: problems on standard output (standard error with --json), then the closing line.
  std::FILE* lines = arguments.json ? stderr : stdout;
  // Warnings always go to standard error, with or without --json, so standard output under --json
  // holds only the JSON object.
  for (const std::string& w : report.warnings) PrintLine(stderr, "objseq: warning: " + w);
  for (size_t i = 0; i < report.problems.size() && i < kProblemsShown; ++i)
    PrintLine(lines, ProblemLine(sequence, report.problems[i]));
  // One extra line counts the problems beyond kProblemsShown, e.g. 130 problems print 100 lines
  // and then "30 more problems not shown".
  if (report.problems.size() > kProblemsShown) {
    PrintLine(lines, "objseq: " +
                         CountText(int64_t(report.problems.size() - kProblemsShown), "more problem",
                                   "more problems") +
                         " not shown");
  }
  if (!(arguments.quiet && report.sound())) PrintLine(lines, Summary(sequence, report));

  if (arguments.json) {
    nlohmann::json object = Envelope(status, report.warnings, seconds);
    object["sequence"] = JsonText(Pattern(sequence));
    object["files"] = report.files.size();
    object["first_file"] = report.files.empty() ? nlohmann::json(nullptr)
                                                : nlohmann::json(JsonText(report.files.front()));
    object["last_file"] = report.files.empty() ? nlohmann::json(nullptr)
                                               : nlohmann::json(JsonText(report.files.back()));
    object["first_frame"] = OptionalNumber(report.first_frame);
    object["last_frame"] = OptionalNumber(report.last_frame);
    // The width is null when no file was found, as the first and last file names are.
    object["width"] = report.files.empty() ? nlohmann::json(nullptr) : nlohmann::json(report.width);
    object["frame_count"] = report.frame_count;
    object["generation"] = report.header == FrameHeader::kNone
                               ? nlohmann::json(nullptr)
                               : nlohmann::json(HeaderLabel(report.header));
    object["groups"] = report.groups;
    object["vertices"] = report.vertices;
    object["faces"] = report.faces;
    object["bytes"] = report.bytes;
    object["topology_changes_at"] = OptionalNumber(report.topology_changes_at);
    object["topology_change"] = report.topology_changes_at
                                    ? nlohmann::json(JsonText(report.topology_change))
                                    : nlohmann::json(nullptr);
    // problem_count is the full count, while "problems" holds at most kProblemsShown lines, the
    // same ones that were printed.
    object["problem_count"] = report.problems.size();
    object["problems"] = nlohmann::json::array();
    for (size_t i = 0; i < report.problems.size() && i < kProblemsShown; ++i)
      object["problems"].push_back(JsonText(ProblemLine(sequence, report.problems[i])));
    WriteJsonResult(stdout, object);
  }
  return status;
}

}  // namespace objseq
