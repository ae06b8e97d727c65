// The file-name table (docs/host-abi.md, section 4.4): Filename.
#include "session.h"

namespace quorhost {
namespace {

void FilenameInit(void* f) {
  S().journal.Record("Filename.Init", {P(f)});
  // In r12 sessions the Filename embeds a String that must be initialised first. A missing one
  // faults, but Init still proceeds.
  if (S().r12() && !IsString(f))
    S().Fault("Filename.Init: the embedded String at " + Hex(f) + " was not initialised first");
  InitFilename(f, {}, false);
}

void FilenameRelease(void* f) {
  S().journal.Record("Filename.Release", {P(f)});
  ReleaseFilename(f, false);
}

void FilenameCopy(const void* source, void* destination) {
  // The path is read for the journal only when the journal is on, which avoids that extra read
  // otherwise.
  if (S().journal.enabled())
    S().journal.Record("Filename.Copy", {P(source), P(destination)},
                       {FilenameValue(source, "Filename.Copy")});
  std::string* from = FilenamePath(source, "Filename.Copy");
  std::string* to = FilenamePath(destination, "Filename.Copy");
  // If either side does not resolve to a path, the destination is left unchanged.
  if (from && to) *to = *from;
}

void FilenameSetString(void* f, const void* name) {
  // The text is read before the handle check, so the journal holds it even when f does not
  // resolve.
  std::string text = StringValue(name, "Filename.SetString");
  S().journal.Record("Filename.SetString", {P(f), P(name)}, {text});
  if (std::string* path = FilenamePath(f, "Filename.SetString")) *path = text;
}

void FilenameClearSuffix(void* f) {
  S().journal.Record("Filename.ClearSuffix", {P(f)});
  // The path is replaced in place by PathWithoutSuffix's result.
  if (std::string* path = FilenamePath(f, "Filename.ClearSuffix")) *path = PathWithoutSuffix(*path);
}

// The r12 form fills the caller's result with a String holding the path and returns that same
// pointer.
void* FilenameGetString12(void* result, const void* f) {
  std::string path = FilenameValue(f, "Filename.GetString");
  S().journal.Record("Filename.GetString", {P(f)}, {path});
  InitString(result, path);
  return result;
}

void* FilenameGetString115(const void* f) {
  S().journal.Record("Filename.GetString", {P(f)});
  // The 115 form returns null when f does not resolve. Otherwise it returns a newly handed-out
  // String.
  if (FilenamePath(f, "Filename.GetString") == nullptr) return nullptr;
  return NewHandedOutString(FilenameValue(f, "Filename.GetString"));
}

void* FilenameGetDirectory12(void* result, const void* f) {
  std::string path = FilenameValue(f, "Filename.GetDirectory");
  S().journal.Record("Filename.GetDirectory", {P(f)}, {path});
  // Like GetString12, but the caller's result is initialised as a Filename holding only the
  // directory part of the path.
  InitFilename(result, PathDirectory(path), true);
  return result;
}

void* FilenameGetDirectory115(const void* f) {
  S().journal.Record("Filename.GetDirectory", {P(f)});
  if (FilenamePath(f, "Filename.GetDirectory") == nullptr) return nullptr;
  // The returned Filename comes from the handed-out set, which FreeFilename later checks against.
  return NewHandedOutFilename(PathDirectory(FilenameValue(f, "Filename.GetDirectory")));
}

void FreeFilename(void* f) {
  S().journal.Record("Filename.Free", {P(f)});
  if (f == nullptr) return;
  // A null pointer is ignored. Any pointer not in the handed-out set is reported as stray rather
  // than as a fault.
  if (!FreeHandedOutFilename(f))
    S().Stray("FreeFilename: " + Hex(f) + " is not a Filename the host handed out");
}

}  // namespace

void FillFilename(TableBuilder& t) {
  namespace entry = contract::file_name;
  t.Serve<entry::kFreeFilename, FreeFilename>();
  t.Serve<entry::kGetString, FilenameGetString12, FilenameGetString115>();
  t.Serve<entry::kSetString, FilenameSetString>();
  t.Serve<entry::kGetDirectory, FilenameGetDirectory12, FilenameGetDirectory115>();
  t.Serve<entry::kClearSuffix, FilenameClearSuffix>();
  t.Serve<entry::kInit, FilenameInit>();
  t.Serve<entry::kRelease, FilenameRelease>();
  t.Serve<entry::kCopy, FilenameCopy>();
}

}  // namespace quorhost
