/*
 * Runs the asset loader on a file inside a child process and takes the scene back only when the
 * child answered and its bytes decode. The lambda runs in the child and encodes the loader's whole
 * answer into bytes: the success flag, scene, error and warnings. The parent decodes those bytes,
 * appends the warnings, and only then looks at the success flag. Every way the child can fail
 * becomes one line that starts with the path.
 */
#include "interchange_import.h"

#include <cstdio>
#include <utility>

#include "quorhost/scene_transfer.h"

namespace objseq {
namespace {

std::string Seconds(double seconds) {
  char text[32];
  // %g drops trailing zeros, so a limit of 30 reads "30 s" while 2.5 stays "2.5".
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// Why the child gave no usable answer, after the file's path.
std::string FailureWords(const IsolatedResult& result, const IsolationLimits& limits,
                         const std::string& problem) {
  using End = IsolatedResult::End;
  switch (result.end) {
    case End::Crashed:
      return "the importer crashed reading the file (" + SignalWords(result.signal) +
             "): the file is damaged or not supported";
    case End::TimedOut:
      return "the importer did not finish within " + Seconds(limits.seconds) +
             " s: the file is damaged or not supported (--import-timeout sets the limit)";
    case End::OutOfMemory:
      return "the importer needed more than " + SizeWords(limits.memory_bytes) +
             ": the file is damaged or not supported (--import-memory sets the limit)";
    case End::Exited:
      return "the importer stopped with status " + std::to_string(result.status) +
             ": the file is damaged or not supported";
    case End::NotStarted:
      return "cannot start the importer: " + result.reason;
    case End::Answered:
      break;
  }
  // An Answered child reaches this line only when its bytes failed to decode, so `problem` holds
  // the decoder's reason.
  return "the importer's answer is malformed (" + problem +
         "): the file is damaged or not supported";
}

}  // namespace

bool ImportInterchange(const std::string& path, const quorhost::AssimpOptions& options,
                       const IsolationLimits& limits, quorhost::RiggedScene& rigged,
                       std::string& error, std::vector<std::string>& warnings) {
  const IsolatedResult result = RunIsolated(
      [&] {
        quorhost::ImportAnswer answer;
        answer.ok = quorhost::ImportSceneAssimp(path, options, answer.scene, answer.error,
                                                &answer.warnings);
        return quorhost::EncodeImportAnswer(answer);
      },
      limits);
  quorhost::ImportAnswer answer;
  std::string problem;
  // Decoding runs only for an Answered end; for every other end `problem` stays empty, and
  // FailureWords does not use it for those ends.
  if (result.end != IsolatedResult::End::Answered ||
      !quorhost::DecodeImportAnswer(result.bytes, answer, problem)) {
    error = path + ": " + FailureWords(result, limits, problem);
    return false;
  }
  // Warnings are appended before the success flag is checked, so they reach the caller even when
  // the loader failed.
  warnings.insert(warnings.end(), answer.warnings.begin(), answer.warnings.end());
  if (!answer.ok) {
    // The loader's own error text is passed on as it is.
    error = std::move(answer.error);
    return false;
  }
  rigged = std::move(answer.scene);
  return true;
}

}  // namespace objseq
