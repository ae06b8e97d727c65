// objseq: exports scene files as OBJ sequences through the "Quorvan OBJ Sequence" plug-in,
// hosted by the stand-in host exactly as the application hosts it.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "check_command.h"
#include "export_run.h"
#include "interruption.h"
#include "message_text.h"
#include "plugin_locator.h"
#include "progress_display.h"
#include "quorhost/scene_demo.h"
#include "scene_input.h"
#include "stale_frames.h"

namespace objseq {
namespace {

// What the command line gives the command it names. One command is parsed, so the commands
// share the storage of the options they have in common.
struct Arguments {
  std::string generation = "12";
  bool generation_given = false;  // set after parsing
  std::string plugin;
  bool check_books = false;
  bool quiet = false;
  bool clean = false;       // export, demo: --clean
  bool no_clobber = false;  // export, demo: --no-clobber
  bool strict = false;      // export, demo: --strict
  SceneRequest scene;       // export
  std::string target;       // export
  std::string dir = "out";  // demo
  CheckArguments check;     // check
};

void PrintError(const std::string& line) { PrintLine(stderr, "objseq: " + line); }

// How many warnings this run printed (--strict fails a run that printed any).
int g_warnings_printed = 0;

void PrintWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) PrintLine(stderr, "objseq: warning: " + w);
  g_warnings_printed += static_cast<int>(warnings.size());
}

void PrintWarnings(const std::vector<Warning>& warnings) {
  std::vector<std::string> lines;
  for (const Warning& w : warnings) lines.push_back(w.text);
  PrintWarnings(lines);
}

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
  if (!options.check_books) return kExitOk;
  quorhost::Books books = session.Close();
  if (books.Clean()) return kExitOk;
  PrintError("the host's books are not clean after end and unload: " + books.Describe());
  return kExitExportFailed;
}

// Where the plug-in puts the frames of `target`, for the closing line: its folder and the file
// names' pattern.
std::string SequenceWhere(const std::string& target) {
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
  const std::vector<std::string> stale = FramesNotWritten(sequence, report.frames_written);
  if (stale.empty()) return kExitOk;
  if (!options.clean || report.frames_written.empty()) {
    PrintWarnings(
        std::vector<Warning>{{WarningKind::kOlderFrames, "", DescribeStaleFrames(stale)}});
    return kExitOk;
  }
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

int OpenAndExport(const Arguments& options, const quorhost::Scene& scene,
                  const std::string& scene_name, const std::string& target) {
  const bool quiet = options.quiet;
  std::string error;
  std::unique_ptr<PluginSession> session = PluginSession::Open(ChoiceFrom(options), error);
  if (!session) {
    PrintError(error);
    return kExitExportFailed;
  }
  if (!session->Ready(error)) {
    PrintError(error);
    return kExitExportFailed;
  }
  if (session->message_result() != 1)
    PrintWarnings({"the plug-in could not load its resources (message 1 answered " +
                   std::to_string(session->message_result().value_or(0)) + ")"});

  ProgressDisplay progress(stderr, !quiet && isatty(fileno(stderr)) == 1);
  ExportRules rules;
  rules.no_clobber = options.no_clobber;
  ExportReport report = RunExport(*session, scene, scene_name, target, progress, rules);
  if (report.exit_code != kExitOk) {
    if (const int signal = StopRequest().load(); signal != 0 && report.stopped) {
      PrintError(DescribeStop(Sequence::Of(target), report));
      return StopExitStatus(signal);
    }
    PrintError(report.failure);
    return report.exit_code;
  }
  if (!quiet) {
    PrintLine(stdout, "objseq: wrote " + std::to_string(report.files_written) + " file" +
                          (report.files_written == 1 ? "" : "s") + ": " + SequenceWhere(target));
  }
  PrintWarnings(report.warnings);
  if (int status = SettleOlderFrames(options, target, report); status != kExitOk) return status;
  return CheckBooks(options, *session);
}

int RunExportCommand(const Arguments& options) {
  quorhost::Scene scene;
  std::string error;
  std::vector<std::string> warnings;
  bool loaded = LoadScene(options.scene, scene, error, warnings);
  PrintWarnings(warnings);
  if (!loaded) {
    // Ctrl-C reaches the import's child process too: the import was stopped, not refused.
    if (const int signal = StopRequest().load(); signal != 0) {
      PrintError("interrupted while reading " + options.scene.path + ": no file was written");
      return StopExitStatus(signal);
    }
    PrintError(error);
    return kExitUsage;
  }
  return OpenAndExport(options, scene, options.scene.path, options.target);
}

int RunDemoCommand(const Arguments& options) {
  std::error_code error;
  std::filesystem::create_directories(options.dir, error);
  if (error) {
    PrintError("cannot create the folder " + options.dir + ": " + error.message());
    return kExitExportFailed;
  }
  const std::string target = (std::filesystem::path(options.dir) / "demo.obj").string();
  return OpenAndExport(options, quorhost::MakeDemoScene(), "demo scene", target);
}

int RunInfoCommand(const Arguments& options) {
  std::string error;
  std::unique_ptr<PluginSession> session = PluginSession::Open(ChoiceFrom(options), error);
  if (!session) {
    PrintError(error);
    return kExitExportFailed;
  }
  auto answer = [](const std::optional<int32_t>& result) {
    return result ? std::to_string(*result) : std::string("not sent");
  };
  PrintLine(stdout, "plug-in:      " + session->plugin_path());
  PrintLine(stdout, "generation:   " + GenerationLabel(session->generation()));
  PrintLine(stdout, "start-up:     " + std::to_string(session->startup_result()));
  PrintLine(stdout, "start:        " + answer(session->start_result()));
  PrintLine(stdout, "message 1:    " + answer(session->message_result()));
  const auto& registrations = session->host().registrations();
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
  CheckArguments check = options.check;
  check.quiet = options.quiet;
  return RunCheck(check);
}

// The options, each declared once; a command takes the groups its row names.
enum OptionGroup : unsigned {
  kPluginChoice = 1 << 0,  // --generation, --plugin, --check-books
  kSceneFile = 1 << 1,     // SCENE, OUTPUT, --animation, --fps, --import-timeout, --import-memory
  kFolder = 1 << 2,        // DIR
  kQuiet = 1 << 3,         // -q, --quiet
  kOlderFrames = 1 << 4,   // --clean, --no-clobber, --strict
  kSequence = 1 << 5,      // TARGET, NAME, --json, --allow-topology-change
};
constexpr const char* kGenerationOption = "--generation";

void AddOptions(CLI::App& command, unsigned groups, Arguments& arguments) {
  if (groups & kPluginChoice) {
    command
        .add_option(kGenerationOption, arguments.generation,
                    "Host generation of the plug-in build to load: 12 or 11.5")
        ->check(CLI::IsMember({"12", "11.5"}))
        ->default_str("12");
    command.add_option("--plugin", arguments.plugin,
                       "Plug-in library to load instead of the built one (its generation is "
                       "asked of the library)");
    command.add_flag("--check-books", arguments.check_books,
                     "After end and unload, fail unless the plug-in left nothing of the host's "
                     "memory, values, files and resources and broke no host contract");
  }
  if (groups & kSceneFile) {
    command.add_option("SCENE", arguments.scene.path, "Scene file")->required();
    command.add_option("OUTPUT", arguments.target, "Output file name, such as shots/shot.obj")
        ->required();
    command.add_option("--animation", arguments.scene.animation,
                       "glTF/FBX/Collada: the animation to sample, by name or index "
                       "(default: the first)");
    command
        .add_option("--fps", arguments.scene.fps,
                    "glTF/FBX/Collada: frames per second to sample at (default: from the file)")
        ->check(CLI::PositiveNumber);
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
  if (groups & kSequence) {
    command
        .add_option("TARGET", arguments.check.target,
                    "The sequence's name as given to export (out/shot.obj for out/shot_000.obj "
                    "...), or the folder that holds it, followed by NAME")
        ->required();
    command.add_option("NAME", arguments.check.name,
                       "With a folder as TARGET: the sequence's name in it (shot or shot.obj)");
    command.add_flag("--json", arguments.check.json,
                     "Print one JSON object on standard output; the lines go to standard error");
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
  unsigned options;  // OptionGroup bits
  int (*run)(const Arguments& arguments);
};

constexpr Command kCommands[] = {
    {"export",
     "Export SCENE (.json, .gltf, .glb, .fbx, .dae) as OUTPUT's name without suffix plus "
     "_<frame>.obj, one file per frame",
     kPluginChoice | kSceneFile | kQuiet | kOlderFrames, RunExportCommand},
    {"demo", "Export the built-in demo scene into DIR as demo_000.obj to demo_090.obj",
     kPluginChoice | kFolder | kQuiet | kOlderFrames, RunDemoCommand},
    {"info", "Show what the plug-in registered and how its start-up went", kPluginChoice,
     RunInfoCommand},
    {"check",
     "Check an OBJ sequence written by the plug-in: contiguous frame numbers of one width, every "
     "file complete, face indices within their group's vertices, the same topology in every "
     "frame. Exit status 0 when it is sound, 1 with one line per problem",
     kSequence | kQuiet, RunCheckCommand},
};

int Main(int argc, char** argv) {
  // Like a desktop application, take the user's locale; the frame files do not depend on it.
  std::setlocale(LC_ALL, "");
  InstallStopHandlers();

  CLI::App app{"Exports scenes as OBJ sequences through the Quorvan OBJ Sequence plug-in.",
               "objseq"};
  app.set_version_flag("--version", std::string("objseq ") + OBJSEQ_VERSION);
  app.require_subcommand(1);
  // Paths may start with a slash on every system (Wine users pass /tmp/...): no /option syntax.
  app.allow_windows_style_options(false);

  Arguments arguments;
  for (const Command& command : kCommands) {
    AddOptions(*app.add_subcommand(command.name, command.help), command.options, arguments);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help, the version and parse errors (which quote what was typed), made printable.
    std::ostringstream out, err;
    const int status = app.exit(e, out, err);
    const std::string out_text = PrintableText(out.str(), true);
    const std::string err_text = PrintableText(err.str(), true);
    std::fwrite(out_text.data(), 1, out_text.size(), stdout);
    std::fwrite(err_text.data(), 1, err_text.size(), stderr);
    return status == 0 ? kExitOk : kExitUsage;
  }

  for (const Command& command : kCommands) {
    const CLI::App& parsed = *app.get_subcommand(command.name);
    if (!parsed.parsed()) continue;
    arguments.generation_given =
        (command.options & kPluginChoice) != 0 && parsed.count(kGenerationOption) > 0;
    const int status = command.run(arguments);
    if (status == kExitOk && arguments.strict && g_warnings_printed > 0) return kExitExportFailed;
    return status;
  }
  return kExitUsage;  // not reached: the parse requires one command
}

}  // namespace
}  // namespace objseq

int main(int argc, char** argv) { return objseq::Main(argc, argv); }
