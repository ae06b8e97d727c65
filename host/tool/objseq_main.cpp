// objseq: exports scene files as OBJ sequences through the "Quorvan OBJ Sequence" plug-in,
// hosted by the stand-in host exactly as the application hosts it.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "check_command.h"
#include "export_run.h"
#include "frame_request.h"
#include "interruption.h"
#include "json_result.h"
#include "message_text.h"
#include "plugin_locator.h"
#include "progress_display.h"
#include "quorhost/scene_demo.h"
#include "scene_input.h"
#include "scene_summary.h"
#include "stale_frames.h"

namespace objseq {
namespace {

// What the command line gives the command it names. One command is parsed, so the commands
// share the storage of the options they have in common.
struct Arguments {
  // The raw text of --generation. ChoiceFrom and GenerationOf map exactly "11.5" to R11_5 and
  // every other text to R12, and the parser admits only "12" and "11.5".
  std::string generation = "12";
  // True only when the parsed command takes the plug-in choice group and --generation was typed,
  // so the default "12" can be told apart from an explicit one.
  bool generation_given = false;  // set after parsing
  std::string plugin;
  bool check_books = false;
  bool quiet = false;
  bool clean = false;       // export, demo: --clean
  bool no_clobber = false;  // export, demo: --no-clobber
  bool strict = false;      // export, demo: --strict
  bool json = false;        // export, demo, inspect: --json
  bool dry_run = false;     // export: --dry-run
  SceneRequest scene;       // export, inspect
  FrameRequest frames;      // export, demo, inspect
  // Shared by export's OUTPUT and inspect's --target. For inspect, empty means no target was
  // asked, and the files line and names are skipped.
  std::string target;       // export; inspect: --target
  std::string dir = "out";  // demo
  CheckArguments check;     // check
};

// What this run printed for a person, kept for --json's one object.
struct RunRecord {
  // Only the first PrintError line lands here. Later errors are printed but leave it as it is, and
  // callers fill in its file and code after printing.
  std::optional<ResultError> error;  // the first error line
  std::vector<std::string> warnings;
  // Finish merges these over the envelope with update, so a key here of the same name replaces the
  // envelope's value.
  nlohmann::json fields = nlohmann::json::object();  // the command's own keys
  // When set, Finish writes no envelope, so the object the check command prints is the only JSON
  // on stdout.
  bool result_written = false;  // the command printed its whole JSON object itself (check)
};
// Process-wide record, filled by the print helpers and the commands and read once by Finish. It
// describes one run, because Main runs at most one command.
RunRecord g_run;

// Errors always go to stderr with the prefix; the record keeps the line without it, which is what
// ResultError's message holds.
void PrintError(const std::string& line) {
  PrintLine(stderr, "objseq: " + line);
  if (!g_run.error) g_run.error = ResultError{line, "", std::nullopt};
}

// Where the lines for a person go: stdout, or stderr when stdout carries the JSON result.
std::FILE* g_human = stdout;

// Each warning is printed as it comes and also appended in order. This lets --json list them, and
// lets Main's --strict rule see that at least one was printed.
void PrintWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) PrintLine(stderr, "objseq: warning: " + w);
  g_run.warnings.insert(g_run.warnings.end(), warnings.begin(), warnings.end());
}

// Only each warning's text is kept; its kind is neither printed nor recorded.
void PrintWarnings(const std::vector<Warning>& warnings) {
  std::vector<std::string> lines;
  for (const Warning& w : warnings) lines.push_back(w.text);
  PrintWarnings(lines);
}

// stop_request gets the address of StopRequest(), the same value that OpenAndExport and
// LoadRequestedScene read after a failure to tell an interruption from a refusal.
PluginChoice ChoiceFrom(const Arguments& options) {
  PluginChoice choice;
  choice.generation =
      options.generation == "11.5" ? quorhost::Generation::R11_5 : quorhost::Generation::R12;
  choice.generation_given = options.generation_given;
  choice.plugin_path = options.plugin;
  choice.stop_request = &StopRequest();
  return choice;
}

// With --check-books: ends and unloads the plug-in and fails unless the host's books are clean.
int CheckBooks(const Arguments& options, PluginSession& session) {
  // Without the flag the session stays open and the status is 0. With it, Close ends and unloads
  // the plug-in, and the books it returns decide between 0 and the export failure status.
  if (!options.check_books) return kExitOk;
  quorhost::Books books = session.Close();
  if (books.Clean()) return kExitOk;
  PrintError("the host's books are not clean after end and unload: " + books.Describe());
  return kExitExportFailed;
}

// Where the plug-in puts the frames of `target`, for the closing line: its folder and the file
// names' pattern.
std::string SequenceWhere(const std::string& target) {
  // Example: "shots/shot.obj" gives "shots/shot_<frame>.obj". For a bare "shot.obj" the parent is
  // empty, so the folder becomes "." and the line reads "./shot_<frame>.obj".
  std::filesystem::path path(target);
  std::string folder = path.parent_path().string();
  if (folder.empty()) folder = ".";
  return folder + "/" + path.stem().string() + "_<frame>.obj";
}

// After a successful export: the files of the sequence it did not write are named in a warning,
// or removed with --clean (only when the export wrote a frame).
int SettleOlderFrames(const Arguments& options, const std::string& target,
                      const ExportReport& report) {
  const Sequence sequence = Sequence::Of(target);
  // The files that belong to the sequence but are not among the frames this run wrote are the
  // stale ones.
  const std::vector<std::string> stale = FramesNotWritten(sequence, report.frames_written);
  if (stale.empty()) return kExitOk;
  // Without --clean, or when the export wrote no frame, stale files are only named in a warning
  // and the status stays 0. An export that wrote nothing therefore never deletes files, though
  // --strict in Main can still turn the warning into status 1.
  if (!options.clean || report.frames_written.empty()) {
    PrintWarnings(
        std::vector<Warning>{{WarningKind::kOlderFrames, "", DescribeStaleFrames(stale)}});
    return kExitOk;
  }
  // Removal stops at the first failure with status 1. Files removed before it stay removed.
  for (const std::string& name : stale) {
    std::error_code error;
    std::filesystem::remove(sequence.folder / PathFromUtf8(name), error);
    if (error) {
      PrintError("cannot remove the older file " + sequence.FolderText() + name + ": " +
                 error.message());
      return kExitExportFailed;
    }
  }
  return kExitOk;
}

// The names an export of `range` to `target` gives, for --json.
void RecordNames(const std::string& target, const FrameRange& range) {
  const TargetPlan plan = PlanTarget(target, range);
  // An empty name is written as null rather than as an empty string.
  auto text_or_null = [](const std::string& s) {
    return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s);
  };
  g_run.fields["output"] = target;
  g_run.fields["first_file"] = text_or_null(plan.first_file);
  g_run.fields["last_file"] = text_or_null(plan.last_file);
  g_run.fields["width"] = plan.width;
  g_run.fields["frame_count"] = plan.files;
}

int OpenAndExport(const Arguments& options, const quorhost::Scene& scene,
                  const std::string& scene_name, const std::string& target,
                  const RequestedFrames& requested) {
  const bool quiet = options.quiet;
  // Set to 0 before anything can fail, so even a session that never opened reports files_written.
  g_run.fields["files_written"] = 0;
  std::string error;
  std::unique_ptr<PluginSession> session = PluginSession::Open(ChoiceFrom(options), error);
  // A plug-in that cannot be opened fails with the export failure status, not the usage status.
  if (!session) {
    PrintError(error);
    return kExitExportFailed;
  }
  // Ready is a second gate after Open, and its error fails the same way.
  if (!session->Ready(error)) {
    PrintError(error);
    return kExitExportFailed;
  }
  // Any answer other than 1 warns. An unsent message (nullopt) also differs from 1 and is shown as
  // 0 through value_or.
  if (session->message_result() != 1)
    PrintWarnings({"the plug-in could not load its resources (message 1 answered " +
                   std::to_string(session->message_result().value_or(0)) + ")"});

  // The second argument is true only when not quiet and stderr is a terminal, so a redirected
  // stderr never gets it set.
  ProgressDisplay progress(stderr, !quiet && isatty(fileno(stderr)) == 1);
  ExportRules rules;
  rules.no_clobber = options.no_clobber;
  // Copied only when positive, so ExportRules keeps its own max_frames otherwise.
  if (options.frames.max_frames > 0) rules.max_frames = options.frames.max_frames;
  rules.first_frame = requested.first;
  rules.last_frame = requested.last;
  ExportReport report = RunExport(*session, scene, scene_name, target, progress, rules);
  // Names are recorded from the report's range even when the export then fails below.
  RecordNames(target, report.range);
  g_run.fields["files_written"] = report.files_written;
  if (report.exit_code != kExitOk) {
    // The signal counts only when the export itself reports that it stopped. Then the status comes
    // from StopExitStatus, and the save result is recorded as the code even when it is 0.
    if (const int signal = StopRequest().load(); signal != 0 && report.stopped) {
      PrintError(DescribeStop(Sequence::Of(target), report));
      // The PrintError just above guarantees that g_run.error holds a value. If an earlier error
      // was kept, file and code are written onto that one.
      g_run.error->file = report.failing_file;
      g_run.error->code = report.save_result;
      return StopExitStatus(signal);
    }
    PrintError(report.failure);
    g_run.error->file = report.failing_file;
    // Outside a stop, a save result of 0 leaves the code null.
    if (report.save_result != 0) g_run.error->code = report.save_result;
    return report.exit_code;
  }
  if (!quiet) {
    // Goes to g_human, which under --json is stderr, so stdout keeps only the JSON object.
    PrintLine(g_human, "objseq: wrote " + CountText(report.files_written, "file", "files") + ": " +
                           SequenceWhere(target));
  }
  // Export warnings follow the success line and come before any older-frames warning from
  // SettleOlderFrames.
  PrintWarnings(report.warnings);
  // A removal failure returns here without CheckBooks, so --check-books is only evaluated after
  // the older frames are settled.
  if (int status = SettleOlderFrames(options, target, report); status != kExitOk) return status;
  return CheckBooks(options, *session);
}

// The same mapping as ChoiceFrom, for dry runs and inspect, which summarize a scene without
// opening a plug-in.
quorhost::Generation GenerationOf(const Arguments& options) {
  return options.generation == "11.5" ? quorhost::Generation::R11_5 : quorhost::Generation::R12;
}

// Loads the command's scene file and applies the frame range asked for; false when an error was
// printed, with the exit status in `status`.
bool LoadRequestedScene(const Arguments& options, quorhost::Scene& scene,
                        RequestedFrames& requested, int& status, SceneFacts* facts = nullptr) {
  std::string error;
  std::vector<std::string> warnings;
  // Recorded before loading, so a failed load still names the scene in the JSON.
  g_run.fields["scene"] = options.scene.path;
  bool loaded = LoadScene(options.scene, scene, error, warnings, facts);
  // Loader warnings are printed and recorded even when the load fails.
  PrintWarnings(warnings);
  if (!loaded) {
    // Ctrl-C reaches the import's child process too: the import was stopped, not refused.
    if (const int signal = StopRequest().load(); signal != 0) {
      // With a stop request pending, the failure gets the signal's exit status instead of usage
      // status 2.
      PrintError("interrupted while reading " + options.scene.path + ": no file was written");
      status = StopExitStatus(signal);
      return false;
    }
    PrintError(error);
    // A refused scene records its own path as the error's file.
    g_run.error->file = options.scene.path;
    // Scene errors share the usage status with command-line errors, as the help footer says.
    status = kExitUsage;
    return false;
  }
  // A frame request the loaded scene cannot satisfy is also a usage error.
  if (!ApplyFrameRequest(options.frames, scene, requested, error)) {
    PrintError(error);
    status = kExitUsage;
    return false;
  }
  return true;
}

// OUTPUT must name a file; its folder is made when missing (not on a dry run).
bool PrepareTarget(const std::string& target, bool dry_run, int& status) {
  namespace fs = std::filesystem;
  const fs::path path = PathFromUtf8(target);
  std::error_code error;
  // An existing folder, an empty OUTPUT or a trailing slash is refused. Example: "out///" loses
  // its trailing slashes and suggests "out/shot.obj"; an empty OUTPUT suggests "DIR/shot.obj". An
  // error from is_directory only makes the path count as no folder.
  if (fs::is_directory(path, error) || target.empty() || target.back() == '/') {
    std::string folder = target;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) folder = "DIR";
    PrintError("OUTPUT " + target + " is a folder: give a file name such as " + folder +
               "/shot.obj");
    status = kExitUsage;
    return false;
  }
  const fs::path folder = path.parent_path();
  // A bare file name has no parent to make, and a dry run never creates one.
  if (dry_run || folder.empty() || fs::is_directory(folder, error)) return true;
  // Makes every missing level, so OUTPUT "a/b/c/shot.obj" works from an empty tree. A failure here
  // is an export failure (status 1), not a usage error.
  fs::create_directories(folder, error);
  if (error) {
    PrintError("cannot create the folder " + Utf8(folder) + ": " + error.message());
    g_run.error->file = Utf8(folder);
    status = kExitExportFailed;
    return false;
  }
  return true;
}

// export --dry-run: the names and width an export would give, and its warnings; writes nothing.
int DryRun(const Arguments& options, const quorhost::Scene& scene) {
  // The range and warnings come from the scene summary alone; no plug-in is loaded.
  const SceneSummary summary = SummarizeScene(scene, GenerationOf(options));
  RecordNames(options.target, summary.range);
  g_run.fields["files_written"] = 0;
  // Without --max-frames, this falls back to the same kDefaultMaxFrames that the option shows as
  // its default.
  const int64_t max_frames =
      options.frames.max_frames > 0 ? options.frames.max_frames : kDefaultMaxFrames;
  // A refused range ends the dry run with status 2 before anything is printed for it.
  if (const std::string refusal = RangeRefusal(summary.range, max_frames); !refusal.empty()) {
    PrintError(refusal);
    return kExitUsage;
  }
  const TargetPlan plan = PlanTarget(options.target, summary.range);
  if (!options.quiet) {
    // One file prints only its name; more print the first and last joined by " .. ".
    if (plan.files == 0)
      PrintLine(g_human, "objseq: dry run: would write no file");
    else
      PrintLine(g_human, "objseq: dry run: would write " + CountText(plan.files, "file", "files") +
                             ": " + plan.first_file +
                             (plan.files > 1 ? " .. " + plan.last_file : "") + " (width " +
                             std::to_string(plan.width) + ")");
  }
  std::vector<std::string> warnings;
  for (const Warning& w : summary.warnings) warnings.push_back(w.text);
  // The older-frames warning follows the scene's own warnings.
  if (!plan.older_frames.empty()) warnings.push_back(DescribeStaleFrames(plan.older_frames));
  PrintWarnings(warnings);
  return kExitOk;
}

int RunExportCommand(const Arguments& options) {
  // Recorded first, so the key is present even when OUTPUT or the scene is refused.
  g_run.fields["dry_run"] = options.dry_run;
  int status = kExitOk;
  // OUTPUT is checked, and its folder made, before the scene is read, so a folder OUTPUT fails
  // without an import.
  if (!PrepareTarget(options.target, options.dry_run, status)) return status;
  quorhost::Scene scene;
  RequestedFrames requested;
  if (!LoadRequestedScene(options, scene, requested, status)) return status;
  // The dry run stops after the scene summary and never reaches the plug-in.
  if (options.dry_run) return DryRun(options, scene);
  return OpenAndExport(options, scene, options.scene.path, options.target, requested);
}

int RunDemoCommand(const Arguments& options) {
  std::error_code error;
  // The whole DIR path is created up front. A failure is an export failure (status 1) and records
  // no file.
  std::filesystem::create_directories(options.dir, error);
  if (error) {
    PrintError("cannot create the folder " + options.dir + ": " + error.message());
    return kExitExportFailed;
  }
  g_run.fields["scene"] = "demo scene";
  quorhost::Scene scene = quorhost::MakeDemoScene();
  RequestedFrames requested;
  std::string why;
  if (!ApplyFrameRequest(options.frames, scene, requested, why)) {
    PrintError(why);
    return kExitUsage;
  }
  // The plug-in is given DIR/demo.obj as its target, so the frames take demo's name inside DIR.
  const std::string target = (std::filesystem::path(options.dir) / "demo.obj").string();
  return OpenAndExport(options, scene, "demo scene", target, requested);
}

std::string Seconds(double seconds) {
  char text[64];
  // %.10g keeps up to ten significant digits and drops trailing zeros: 2.5 prints as "2.5 s" and
  // 1/3 as "0.3333333333 s".
  std::snprintf(text, sizeof text, "%.10g s", seconds);
  return text;
}

double SecondsOf(const quorhost::Time& time) { return time.num / time.den; }

// inspect: what the scene holds, and with --target what an export would write.
int RunInspectCommand(const Arguments& options) {
  quorhost::Scene scene;
  RequestedFrames requested;
  SceneFacts facts;
  int status = kExitOk;
  // Only inspect passes facts, the place where the loader can report animations.
  if (!LoadRequestedScene(options, scene, requested, status, &facts)) return status;
  const SceneSummary summary = SummarizeScene(scene, GenerationOf(options));
  // g_human, so under --json the whole listing goes to stderr.
  std::FILE* out = g_human;
  nlohmann::json& f = g_run.fields;

  PrintLine(out, "scene:        " + options.scene.path);
  PrintLine(out, "frame rate:   " + std::to_string(summary.fps) + " frames per second");
  const FrameRange& range = summary.range;
  PrintLine(out, "time range:   " + Seconds(SecondsOf(summary.min_time)) + " to " +
                     Seconds(SecondsOf(summary.max_time)) + ": frames " +
                     std::to_string(range.first) + " to " + std::to_string(range.last) + ", " +
                     CountText(range.count(), "frame", "frames"));
  f["fps"] = summary.fps;
  f["start_seconds"] = SecondsOf(summary.min_time);
  f["end_seconds"] = SecondsOf(summary.max_time);
  f["first_frame"] = range.first;
  f["last_frame"] = range.last;
  f["frame_count"] = range.count();
  f["width"] = range.width;

  // Without interchange facts, the JSON holds null for animations rather than an empty list.
  if (facts.interchange) {
    PrintLine(out, "animations:   " + std::to_string(facts.animations.size()) +
                       (facts.animations.empty() ? " (the scene stands still)" : ""));
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < facts.animations.size(); ++i) {
      const SceneFacts::Animation& a = facts.animations[i];
      // The index is compared as int32_t, so a negative facts.sampled matches no entry.
      const bool sampled = int32_t(i) == facts.sampled;
      PrintLine(out, "  " + std::to_string(i) + "  \"" + a.name + "\"  " + Seconds(a.seconds) +
                         (sampled ? "  (sampled)" : ""));
      nlohmann::json entry = {{"index", i}, {"name", a.name}, {"sampled", sampled}};
      // A non-finite duration becomes null in the JSON, since JSON has no NaN or infinity; the
      // text line still prints it through Seconds.
      entry["seconds"] =
          std::isfinite(a.seconds) ? nlohmann::json(a.seconds) : nlohmann::json(nullptr);
      list.push_back(std::move(entry));
    }
    f["animations"] = std::move(list);
  } else {
    f["animations"] = nullptr;
  }

  PrintLine(out, "objects:      " + std::to_string(summary.objects.size()));
  nlohmann::json objects = nlohmann::json::array();
  for (const ObjectSummary& o : summary.objects) {
    // Deep hierarchies are indented up to a point, so that lines stay readable.
    const size_t indent = 2 + 2 * size_t(std::min<int32_t>(o.depth, 16));
    const std::string counts = CountText(o.points, "point", "points") + ", " +
                               CountText(o.polygons, "polygon", "polygons");
    PrintLine(out, std::string(indent, ' ') + o.name + " (" + o.type + "): " + counts +
                       (o.animated ? ", animated" : ""));
    // The JSON keeps the full depth and the path, which the capped indentation and the printed
    // name leave out.
    objects.push_back({{"path", o.path},
                       {"name", o.name},
                       {"depth", o.depth},
                       {"type", o.type},
                       {"points", o.points},
                       {"polygons", o.polygons},
                       {"animated", o.animated}});
  }
  f["objects"] = std::move(objects);

  std::vector<std::string> warnings;
  for (const Warning& w : summary.warnings) warnings.push_back(w.text);
  // With --target, the planned file names are printed and recorded. Older frames found for that
  // target join the warnings.
  if (!options.target.empty()) {
    const TargetPlan plan = PlanTarget(options.target, range);
    RecordNames(options.target, range);
    if (plan.files == 0)
      PrintLine(out, "files:        none");
    else
      PrintLine(out, "files:        " + plan.first_file +
                         (plan.files > 1 ? " .. " + plan.last_file : "") + " (" +
                         CountText(plan.files, "file", "files") + ", width " +
                         std::to_string(plan.width) + ")");
    if (!plan.older_frames.empty()) warnings.push_back(DescribeStaleFrames(plan.older_frames));
  }
  const int64_t max_frames =
      options.frames.max_frames > 0 ? options.frames.max_frames : kDefaultMaxFrames;
  // inspect only warns about a range an export would refuse and still exits 0, whereas DryRun
  // refuses the same range with status 2.
  if (const std::string refusal = RangeRefusal(range, max_frames); !refusal.empty())
    warnings.push_back("an export would be refused: " + refusal);
  PrintWarnings(warnings);
  return kExitOk;
}

int RunInfoCommand(const Arguments& options) {
  std::string error;
  std::unique_ptr<PluginSession> session = PluginSession::Open(ChoiceFrom(options), error);
  if (!session) {
    PrintError(error);
    return kExitExportFailed;
  }
  // nullopt means the call was not made, which is printed as "not sent".
  auto answer = [](const std::optional<int32_t>& result) {
    return result ? std::to_string(*result) : std::string("not sent");
  };
  PrintLine(stdout, "plug-in:      " + session->plugin_path());
  PrintLine(stdout, "generation:   " + GenerationLabel(session->generation()));
  PrintLine(stdout, "start-up:     " + std::to_string(session->startup_result()));
  PrintLine(stdout, "start:        " + answer(session->start_result()));
  PrintLine(stdout, "message 1:    " + answer(session->message_result()));
  const auto& registrations = session->host().registrations();
  // Registrations are printed before Ready is checked, so they show even when the plug-in is not
  // ready.
  if (registrations.empty()) PrintLine(stdout, "registered:   nothing");
  for (const quorhost::Registration& r : registrations) {
    PrintLine(stdout, "registered:   type " + std::to_string(r.type) + ", id " +
                          std::to_string(r.id) + ", name \"" + r.name + "\", suffix " +
                          (r.has_suffix ? "\"" + r.suffix + "\"" : std::string("none")) +
                          ", API version " + std::to_string(r.api) + ", record " +
                          std::to_string(r.size) + " bytes, " +
                          (r.accepted ? "accepted" : "refused"));
  }
  if (!session->Ready(error)) {
    PrintError(error);
    return kExitExportFailed;
  }
  return CheckBooks(options, *session);
}

int RunCheckCommand(const Arguments& options) {
  // A copy, so the shared quiet and json flags can be merged into check's own arguments.
  CheckArguments check = options.check;
  check.quiet = options.quiet;
  check.json = options.json;
  // With json set, RunCheck prints its own object, and Finish then stays silent.
  g_run.result_written = check.json;
  return RunCheck(check);
}

// The options, each declared once; a command takes the groups its row names.
enum OptionGroup : unsigned {
  // Each group is one bit; a command's row ORs the groups it accepts, and AddOptions tests each
  // bit.
  kGeneration = 1 << 0,    // --generation
  kPluginChoice = 1 << 1,  // --plugin, --check-books
  kSceneFile = 1 << 2,     // SCENE, --animation, --fps, --import-timeout, --import-memory
  kOutput = 1 << 3,        // OUTPUT
  kFolder = 1 << 4,        // DIR
  kQuiet = 1 << 5,         // -q, --quiet
  kOlderFrames = 1 << 6,   // --clean, --no-clobber, --strict
  kFrames = 1 << 7,        // --frames, --start, --end, --max-frames
  kJson = 1 << 8,          // --json
  kDryRun = 1 << 9,        // --dry-run
  kTarget = 1 << 10,       // --target
  kSequence = 1 << 11,     // TARGET, NAME, --allow-topology-change
};
// Named once, because Main counts it after parsing and AsksForJson scans the raw arguments for the
// same text.
constexpr const char* kGenerationOption = "--generation";
constexpr const char* kJsonOption = "--json";

// Every command binds into the one shared Arguments, so two commands with a group in common write
// the same fields; only the parsed command's values are used. Positionals are added in order,
// SCENE before OUTPUT, which gives export its SCENE OUTPUT order.
void AddOptions(CLI::App& command, unsigned groups, Arguments& arguments) {
  if (groups & kGeneration) {
    command
        .add_option(kGenerationOption, arguments.generation,
                    "Host generation of the plug-in build to load: 12 or 11.5")
        ->check(CLI::IsMember({"12", "11.5"}))
        ->default_str("12");
  }
  if (groups & kPluginChoice) {
    command.add_option("--plugin", arguments.plugin,
                       "Plug-in library to load instead of the built one (its generation is "
                       "asked of the library)");
    command.add_flag("--check-books", arguments.check_books,
                     "After end and unload, fail unless the plug-in left nothing of the host's "
                     "memory, values, files and resources and broke no host contract");
  }
  if (groups & kSceneFile) {
    command.add_option("SCENE", arguments.scene.path, "Scene file")->required();
  }
  if (groups & kOutput) {
    command
        .add_option("OUTPUT", arguments.target,
                    "Output file name, such as shots/shot.obj (its folder is created when "
                    "missing; a name that starts with - goes after --)")
        ->required();
  }
  // kSceneFile is tested a second time so that OUTPUT is declared between SCENE and the scene's
  // named options, keeping the positional order.
  if (groups & kSceneFile) {
    command.add_option("--animation", arguments.scene.animation,
                       "glTF/FBX/Collada: the animation to sample, by name or index "
                       "(default: the first; inspect lists them)");
    command
        .add_option("--fps", arguments.scene.fps,
                    "glTF/FBX/Collada: frames per second to sample at, a whole number "
                    "(default: from the file)")
        ->check(CLI::Validator(FpsProblem, ""));
    command
        .add_option("--import-timeout", arguments.scene.import_limits.seconds,
                    "glTF/FBX/Collada: seconds the importer may take before the file is refused")
        ->check(CLI::PositiveNumber)
        ->default_str(std::to_string(static_cast<int>(IsolationLimits{}.seconds)));
    command
        .add_option("--import-memory", arguments.scene.import_limits.memory_bytes,
                    "glTF/FBX/Collada: memory the importer may take before the file is refused "
                    "(bytes, or with K, M, G: 512M, 2G)")
        ->transform(CLI::AsSizeValue(false))
        ->check(CLI::PositiveNumber)
        ->default_str("2G");
  }
  if (groups & kFolder) {
    command.add_option("DIR", arguments.dir, "Output folder, created when missing")
        ->default_str("out");
  }
  if (groups & kFrames) {
    CLI::Option* frames =
        command.add_option("--frames", arguments.frames.frames,
                           "Export the frames A to B (A:B, such as 0:90; --frames=-5:5 for a "
                           "negative start) at the scene's frame rate instead of its own range");
    // --start and --end each exclude --frames, so either one combined with --frames is a parse
    // error, while --start and --end may be given together.
    command.add_option("--start", arguments.frames.start, "First frame (the scene's end stays)")
        ->excludes(frames);
    command.add_option("--end", arguments.frames.end, "Last frame (the scene's start stays)")
        ->excludes(frames);
    command
        .add_option("--max-frames", arguments.frames.max_frames,
                    "Refuse a range of more frames than this (a guard against absurd ranges)")
        ->check(CLI::PositiveNumber)
        ->default_str(std::to_string(kDefaultMaxFrames));
  }
  if (groups & kTarget) {
    // Writes the same field as export's OUTPUT; inspect treats an empty value as no target.
    command.add_option("--target", arguments.target,
                       "Also show the first and last file and the width an export to this "
                       "OUTPUT would give (nothing is written)");
  }
  if (groups & kDryRun) {
    command.add_flag("--dry-run", arguments.dry_run,
                     "Show the first and last file and the width, and the warnings, without "
                     "loading the plug-in or writing anything");
  }
  if (groups & kJson) {
    command.add_flag(kJsonOption, arguments.json,
                     "Print one JSON object on stdout for scripts; the lines for people go to "
                     "stderr");
  }
  if (groups & kSequence) {
    // TARGET is required and NAME optional; both go to check's own arguments, not to the shared
    // target.
    command
        .add_option("TARGET", arguments.check.target,
                    "The sequence's name as given to export (out/shot.obj for out/shot_000.obj "
                    "...), or the folder that holds it, followed by NAME")
        ->required();
    command.add_option("NAME", arguments.check.name,
                       "With a folder as TARGET: the sequence's name in it (shot or shot.obj)");
    command.add_flag("--allow-topology-change", arguments.check.options.allow_topology_change,
                     "Report a change of the groups, vertex and face counts or face indices "
                     "between frames without counting it as a problem");
  }
  if (groups & kQuiet) command.add_flag("-q,--quiet", arguments.quiet, "Print nothing on success");
  if (groups & kOlderFrames) {
    command.add_flag("--clean", arguments.clean,
                     "After a successful export, remove the files of the sequence it did not "
                     "write (such as frames of an earlier, longer range)");
    command.add_flag("--no-clobber", arguments.no_clobber,
                     "Refuse to start when a file the export would write exists");
    command.add_flag("--strict", arguments.strict,
                     "Exit with status 1 when a warning was printed (an empty frame range, no "
                     "polygon object, polygon indices outside their points, older frames, what "
                     "a scene loader ignored)");
  }
}

// The commands, in the order --help lists them.
struct Command {
  const char* name;
  const char* help;
  // The OR of OptionGroup bits passed to AddOptions; Main also tests kPluginChoice and kJson in
  // it.
  unsigned options;  // OptionGroup bits
  // Takes the shared Arguments and returns an exit status, which Main may still raise to 1 under
  // --strict.
  int (*run)(const Arguments& arguments);
  // Main tests the first character, so an empty string adds no footer.
  const char* footer;  // "" = none
};

// The order here is the order of the subcommands, of CommandList's text and of Main's search for
// the parsed one. Only rows with kJson get a JSON result.
constexpr Command kCommands[] = {
    {"export",
     "Export SCENE (.json, .gltf, .glb, .fbx, .dae) as OUTPUT's name without suffix plus "
     "_<frame>.obj, one file per frame",
     kGeneration | kPluginChoice | kSceneFile | kOutput | kQuiet | kOlderFrames | kFrames | kJson |
         kDryRun,
     RunExportCommand, kWidthRuleHelp},
    {"inspect",
     "Show what SCENE holds: frame rate, time range, animations, objects, and the warnings an "
     "export would print",
     kGeneration | kSceneFile | kFrames | kJson | kTarget, RunInspectCommand, kWidthRuleHelp},
    {"demo", "Export the built-in demo scene into DIR as demo_000.obj to demo_090.obj",
     kGeneration | kPluginChoice | kFolder | kQuiet | kOlderFrames | kFrames | kJson,
     RunDemoCommand, ""},
    {"info", "Show what the plug-in registered and how its start-up went",
     kGeneration | kPluginChoice, RunInfoCommand, ""},
    {"check",
     "Check an OBJ sequence written by the plug-in: contiguous frame numbers of one width, every "
     "file complete, face indices within their group's vertices, the same topology in every "
     "frame. Exit status 0 when it is sound, 1 with one line per problem",
     kSequence | kJson | kQuiet, RunCheckCommand, ""},
};

// Exact, case-sensitive match against the table; an unknown name gives nullptr.
const Command* FindCommand(const std::string& name) {
  for (const Command& command : kCommands)
    if (name == command.name) return &command;
  return nullptr;
}

// "export, inspect, demo, info and check", from the table.
std::string CommandList() {
  std::string list;
  const size_t count = std::size(kCommands);
  // The first name has no separator, the last is preceded by " and ", and the others by ", "; a
  // single name would stand alone.
  for (size_t i = 0; i < count; ++i)
    list += (i == 0 ? "" : i + 1 == count ? " and " : ", ") + std::string(kCommands[i].name);
  return list;
}

// The arguments up to "--" include --json.
bool AsksForJson(int argc, char** argv) {
  // Read before parsing, so an unknown command or a parse error still ends in a JSON object. Only
  // the exact token counts, and anything after "--" is taken as a file name.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") return false;
    if (arg == kJsonOption) return true;
  }
  return false;
}

// An argument that starts with '-' but names none of the command's options is most likely a file
// name: the hint says how to give one.
void HintAtDashNames(const CLI::App& command, int argc, char** argv) {
  // Scanning starts at argv[2] and stops at "--", after which dashes belong to file names.
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") return;
    // Mistyped long options are named by the parser alone.
    if (arg.size() < 2 || arg[0] != '-' || arg[1] == '-' || (arg[1] >= '0' && arg[1] <= '9'))
      continue;
    // "-x=1" is looked up as "-x".
    const std::string name = arg.substr(0, arg.find('='));
    if (command.get_option_no_throw(name) != nullptr || name == "--help" || name == "-h") continue;
    PrintLine(stderr, "objseq: \"" + arg +
                          "\" is taken for an option; a file name that starts "
                          "with - goes after --, as in: objseq " +
                          command.get_name() + " [options] -- SCENE " + arg);
    // Only the first unknown dash argument gets a hint.
    return;
  }
}

int Finish(const Command* command, bool json, int status) {
  // The envelope is written only when --json applies and the command did not print its own object.
  // The command's fields are then merged over the envelope's keys.
  if (json && !g_run.result_written) {
    nlohmann::json result =
        ResultEnvelope(command ? command->name : "", status, g_run.error, g_run.warnings);
    result.update(g_run.fields);
    WriteJsonResult(stdout, result);
  }
  return status;
}

int Main(int argc, char** argv) {
  // The start of the "seconds" field, which therefore covers parsing, loading and the export.
  const auto started = std::chrono::steady_clock::now();
  // Like a desktop application, take the user's locale; the frame files do not depend on it.
  std::setlocale(LC_ALL, "");
  // The stop handlers are in place before any scene is read or plug-in opened, so StopRequest can
  // be read after either.
  InstallStopHandlers();

  CLI::App app{"Exports scenes as OBJ sequences through the Quorvan OBJ Sequence plug-in.",
               "objseq"};
  app.set_version_flag("--version", std::string("objseq ") + OBJSEQ_VERSION);
  // Exactly one command must be given; parsing fails otherwise.
  app.require_subcommand(1);
  // Paths may start with a slash on every system (Wine users pass /tmp/...): no /option syntax.
  app.allow_windows_style_options(false);
  // The exit statuses listed here are the kExit constants that the commands and Finish return.
  app.footer(
      "Exit status: 0 success, 1 failed export (also a plug-in problem, and --strict "
      "with a warning), 2 usage and scene errors, 130 and 143 interrupted.");

  Arguments arguments;
  // Each table row becomes a subcommand with the option groups its row names.
  for (const Command& command : kCommands) {
    CLI::App* sub = app.add_subcommand(command.name, command.help);
    AddOptions(*sub, command.options, arguments);
    if (*command.footer) sub->footer(command.footer);
  }

  const bool json = AsksForJson(argc, argv);
  // Under --json, every line for a person moves to stderr, leaving stdout to the one JSON object.
  if (json) g_human = stderr;
  // The first word that is no option names the command.
  const Command* named = nullptr;
  // The command word is looked up before parsing, so an unknown one gets this message and the
  // command list instead of the parser's own error.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.empty() || arg[0] == '-') continue;
    named = FindCommand(arg);
    if (!named) {
      PrintError("unknown command \"" + arg + "\" (the commands are " + CommandList() +
                 "; objseq --help tells more)");
      // Status 2, without parsing the rest.
      return Finish(nullptr, json, kExitUsage);
    }
    break;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help, the version and parse errors (which quote what was typed), made printable.
    std::ostringstream out, err;
    // app.exit writes help or the version into out and returns 0, or writes the error into err and
    // returns non-zero. Both texts are escaped but keep their newlines, since help spans many
    // lines.
    const int status = app.exit(e, out, err);
    const std::string out_text = PrintableText(out.str(), true);
    const std::string err_text = PrintableText(err.str(), true);
    std::fwrite(out_text.data(), 1, out_text.size(), stdout);
    std::fwrite(err_text.data(), 1, err_text.size(), stderr);
    // Help and the version end here with status 0 and no JSON object.
    if (status == 0) return kExitOk;
    // The dash-name hint needs a known command, whose options it consults.
    if (named) HintAtDashNames(*app.get_subcommand(named->name), argc, argv);
    // Set directly, because the parser's message was printed by app.exit rather than by
    // PrintError.
    g_run.error = ResultError{e.what(), "", std::nullopt};
    return Finish(named, json, kExitUsage);
  }

  // Exactly one subcommand parsed, so at most one run happens.
  for (const Command& command : kCommands) {
    const CLI::App& parsed = *app.get_subcommand(command.name);
    if (!parsed.parsed()) continue;
    // Only commands that take the plug-in choice report an explicit --generation; for the others
    // it stays false.
    arguments.generation_given =
        (command.options & kPluginChoice) != 0 && parsed.count(kGenerationOption) > 0;
    int status = command.run(arguments);
    // Under --strict, a successful run that printed any warning becomes status 1, while failures
    // keep their own status.
    if (status == kExitOk && arguments.strict && !g_run.warnings.empty())
      status = kExitExportFailed;
    g_run.fields["seconds"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The JSON object is written only for commands whose row includes kJson.
    return Finish(&command, json && (command.options & kJson) != 0, status);
  }
  return kExitUsage;  // not reached: the parse requires one command
}

}  // namespace
}  // namespace objseq

int main(int argc, char** argv) { return objseq::Main(argc, argv); }
