/*
 * Loads a plug-in, opens a host session of the generation the plug-in names, and drives one export
 * through its scene saver, turning every outcome into an ExportReport with an exit status.
 * PluginSession::Open resolves the library path, checks the generation and sends start-up, start
 * and message 1, each only after the one before returned 1. Ready says whether an export may run,
 * and Close or the destructor send end and unload before the host goes. RunExportSteps builds and
 * frees the document, refuses bad ranges or existing files, saves with progress hooks and reads
 * the host's records to decide what failed.
 */
#include "export_run.h"

#include <filesystem>
#include <system_error>

#include "failure_text.h"
#include "plugin_locator.h"
#include "quorhost/values.h"
#include "sequence_files.h"
#include "stale_frames.h"

namespace objseq {

std::unique_ptr<PluginSession> PluginSession::Open(const PluginChoice& choice, std::string& error) {
  std::string path = choice.plugin_path;
  if (!path.empty()) {
    // dlopen searches the system's library folders for a bare name; a user means the file.
    std::error_code ignored;
    // On error the absolute path comes back empty and the name is kept as given; lexically_normal
    // drops "." and ".." parts without touching the disk.
    std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    if (!absolute.empty()) path = absolute.lexically_normal().string();
  } else {
    std::vector<std::string> searched;
    std::optional<std::string> found =
        FindBuiltPlugin(choice.generation, ExecutableDirectory(), &searched);
    if (!found) {
      error =
          "cannot find the plug-in " + PluginLibraryFileName(choice.generation) + " (looked for";
      // The searched places are listed as "(looked for a, b)": a space before the first, commas
      // between the rest.
      for (size_t i = 0; i < searched.size(); ++i) error += (i ? ", " : " ") + searched[i];
      error += "); name one with --plugin FILE";
      return nullptr;
    }
    path = *found;
  }

  std::string load_error;
  std::unique_ptr<quorhost::Plugin> plugin = quorhost::Plugin::Load(path, &load_error);
  if (!plugin) {
    error = "cannot load the plug-in " + path + ": " + load_error;
    return nullptr;
  }
  // Action 4 needs no host session yet; the answer decides which tables the session serves.
  std::optional<quorhost::Generation> generation = plugin->QueryGeneration();
  if (!generation) {
    error = "the plug-in " + path + " names no known host generation (action 4)";
    return nullptr;
  }
  // The generation must match when --generation was given or the plug-in was found from it; a
  // --plugin FILE without --generation is taken with whatever generation it names.
  if ((choice.generation_given || choice.plugin_path.empty()) && *generation != choice.generation) {
    error = "the plug-in " + path + " is built for generation " + GenerationLabel(*generation) +
            ", not " + GenerationLabel(choice.generation);
    return nullptr;
  }

  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<PluginSession> session(new PluginSession);
  quorhost::HostOptions options;
  options.generation = *generation;
  options.stop_request = choice.stop_request;
  options.discard_file_bytes = choice.discard_file_bytes;
  session->host_ = std::make_unique<quorhost::Host>(options);
  session->plugin_ = std::move(plugin);
  session->path_ = path;
  session->generation_ = *generation;
  // Start is sent only after start-up returned 1, and message 1 only after start returned 1;
  // otherwise those results stay nullopt.
  session->startup_result_ = session->plugin_->StartUp();
  if (session->startup_result_ == 1) {
    session->start_result_ = session->plugin_->Start();
    if (*session->start_result_ == 1) session->message_result_ = session->plugin_->Message(1);
  }
  // A refused start-up still returns the session, so the caller can read its results through Ready
  // and Close it.
  return session;
}

quorhost::Books PluginSession::Close() {
  // plugin_ is reset here, so the destructor does not send end a second time. The books are read
  // after unloading, so they show what the plug-in still holds.
  if (plugin_) plugin_->End();
  plugin_.reset();
  return host_->books();
}

PluginSession::~PluginSession() {
  // Start-up and end are paired, also after a refused start-up (its counter was taken).
  if (plugin_) plugin_->End();
  // The plug-in goes before the host, the order the class promises.
  plugin_.reset();
  host_.reset();
}

const quorhost::Registration* PluginSession::saver() const {
  // An accepted registration with kSaverId is returned at once, even after other savers were seen.
  // Otherwise two accepted registrations with a suffix give savers 2 and null, as does none at
  // all.
  const quorhost::Registration* only_saver = nullptr;
  int savers = 0;
  for (const quorhost::Registration& r : host_->registrations()) {
    if (!r.accepted) continue;
    if (r.id == kSaverId) return &r;
    if (r.has_suffix) {
      only_saver = &r;
      ++savers;
    }
  }
  return savers == 1 ? only_saver : nullptr;
}

bool PluginSession::Ready(std::string& why) const {
  // The checks follow the order in which the actions were sent, so the first refused one is named.
  if (startup_result_ != 1) {
    why = "the plug-in " + path_ + " refused start-up (result " + std::to_string(startup_result_) +
          ")";
    return false;
  }
  if (start_result_ != 1) {
    why = "the plug-in " + path_ + " failed to start (result " +
          std::to_string(start_result_.value_or(0)) + ")";
    return false;
  }
  if (!saver()) {
    why = "the plug-in " + path_ + " registered no scene saver";
    return false;
  }
  return true;
}

namespace {

// Save's error as one line: the host's record of the failed file operation when it explains the
// result, otherwise the code alone, against the chosen target.
std::string DescribeSaveFailure(quorhost::Host& host, int32_t result, const std::string& target) {
  std::optional<quorhost::FileFailure> failure = host.last_file_failure();
  // The host's record is used only when its code equals Save's result; any other record falls back
  // to the code and the target.
  if (failure && failure->code == result) return DescribeFileFailure(*failure);
  return FileErrorWords(result) + " " + target + " (file error " + std::to_string(result) + ")";
}

// Why the document's range is not the one the user asked for; "" when it is.
std::string RequestedRangeProblem(const FrameRange& range, const quorhost::DocumentView& view,
                                  const ExportRules& rules) {
  // Each end the user asked for is checked, first then last, and the first that differs is
  // reported (asked 10, got 9); an end not asked for is skipped.
  for (const auto& [asked, got] :
       {std::pair{rules.first_frame, range.first}, std::pair{rules.last_frame, range.last}}) {
    if (asked && *asked != got)
      return "frame " + std::to_string(*asked) + " at " + std::to_string(view.fps) +
             " frames per second is not a time this plug-in's generation holds exactly (it "
             "gives frame " +
             std::to_string(got) + "); choose a smaller frame number";
  }
  return "";
}

ExportReport RunExportSteps(PluginSession& session, const quorhost::Scene& scene,
                            const std::string& scene_name, const std::string& target,
                            ProgressDisplay& progress, const ExportRules& rules) {
  ExportReport report;
  quorhost::Host& host = session.host();
  const Sequence sequence = Sequence::Of(target);
  // Temporaries are removed before anything else, even when the export is then refused.
  RemoveTemporaries(sequence, ScanSequence(sequence));
  std::string error;
  quorhost::Document* doc = host.BuildDocument(scene, &error);
  if (!doc) {
    report.exit_code = kExitUsage;
    report.failure = scene_name + ": " + error;
    return report;
  }
  const quorhost::DocumentView view = host.ReadDocument(doc);
  const FrameRange range = RangeOf(view, session.generation());
  report.range = range;
  // Refusals are checked in order, the requested range first; the document is freed before each
  // early return, as it is below for no-clobber and after Save.
  for (const std::string& refusal :
       {RequestedRangeProblem(range, view, rules), RangeRefusal(range, rules.max_frames)}) {
    if (refusal.empty()) continue;
    host.FreeDocument(doc);
    report.exit_code = kExitUsage;
    report.failure = refusal;
    return report;
  }
  report.warnings = RangeWarnings(view, range);
  // Scene warnings are added only when the range holds frames.
  if (!range.empty()) {
    for (Warning& w : SceneWarnings(scene)) report.warnings.push_back(std::move(w));
  }
  if (rules.no_clobber) {
    // The folder is scanned again here, after the temporaries are gone.
    const std::vector<std::string> taken =
        NamesItWrites(sequence, range, ScanSequence(sequence).frames);
    if (!taken.empty()) {
      host.FreeDocument(doc);
      report.exit_code = kExitExportFailed;
      // Three existing files give the first one's name followed by "and 2 more".
      report.failure =
          "--no-clobber: " + sequence.FolderText() + taken.front() +
          (taken.size() > 1 ? " and " + std::to_string(taken.size() - 1) + " more" : "") +
          " of the files this export writes exist already; nothing was written";
      return report;
    }
  }
  int64_t frames = 0;
  quorhost::SaveHooks hooks;
  // The bar starts when Save reaches the node; each status call the host passes on counts one more
  // frame alongside the plug-in's percent.
  hooks.before_save = [&](quorhost::SaverNode&) {
    progress.Start(range.count());
    host.set_status_observer([&](int32_t percent) { progress.Show(percent, ++frames); });
  };
  // The observer captures this function's locals by reference, so it is cleared once the save is
  // done.
  hooks.after_save = [&] { host.set_status_observer({}); };
  const std::optional<int32_t> saved =
      quorhost::SaveThroughNewNode(*session.saver(), doc, target, 1, hooks, &error);
  if (saved) {
    report.save_result = *saved;
  } else {
    report.exit_code = kExitExportFailed;
    report.failure = "the plug-in " + session.plugin_path() + " made no saver object: " + error;
  }
  host.FreeDocument(doc);
  if (!report.failure.empty()) return report;

  const std::vector<int32_t>& values = host.status_values();
  // files_written counts the plug-in's progress values, one per completed frame; frames_written
  // lists the files the host committed.
  report.files_written = static_cast<int64_t>(values.size());
  report.frames_written = host.committed_files();

  if (report.save_result != 0) {
    // A frame that failed after its file was closed with no error (closed empty) is not a frame.
    if (report.frames_written.size() > values.size()) {
      std::error_code ignored;
      std::filesystem::remove(PathFromUtf8(report.frames_written.back()), ignored);
      report.frames_written.pop_back();
    }
    report.exit_code = kExitExportFailed;
    report.failure = DescribeSaveFailure(host, report.save_result, target);
    if (std::optional<quorhost::FileFailure> failure = host.last_file_failure())
      report.failing_file = failure->path;
    // A cancelled save is still a failure; stopped lets the caller word it as a stop.
    report.stopped = report.save_result == quorhost::contract::file_error::kCancelled;
    return report;
  }
  // Save tests each file's error state before the file is closed, so a flush that fails on close
  // is seen only by the host.
  quorhost::Books books = host.books();
  if (!books.close_failures.empty()) {
    report.exit_code = kExitExportFailed;
    report.failure = DescribeFileFailure(books.close_failures.front());
    report.failing_file = books.close_failures.front().path;
    // The frame whose file failed to close was counted as written by the plug-in.
    report.files_written -= static_cast<int64_t>(books.close_failures.size());
    if (report.files_written < 0) report.files_written = 0;
    return report;
  }
  // Polygon index warnings are added only after a fully successful export.
  for (Warning& w : PolygonIndexWarnings(host.polygon_index_problems(), session.generation()))
    report.warnings.push_back(std::move(w));
  return report;
}

}  // namespace

ExportReport RunExport(PluginSession& session, const quorhost::Scene& scene,
                       const std::string& scene_name, const std::string& target,
                       ProgressDisplay& progress, const ExportRules& rules) {
  ExportReport report = RunExportSteps(session, scene, scene_name, target, progress, rules);
  // Every path of RunExportSteps returns here, so the progress display is finished exactly once,
  // and as a success only with kExitOk.
  progress.Finish(report.exit_code == kExitOk);
  return report;
}

}  // namespace objseq
