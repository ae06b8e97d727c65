// The file table (docs/host-abi.md, section 4.5): BaseFile, with the error codes of section 9.
#include "host_file.h"
#include "session.h"

namespace quorhost {

// BaseFile::WriteBytes in every case: the journal, any handle, injected faults, a full buffer.
// Out of line (it has external linkage and is defined below the entries): the common case in
// FileWriteBytes falls back on it and should not carry its register saves.
int32_t FileWriteBytesChecked(void* f, const void* data, int64_t count);

namespace {

HostFile* NotLive(void* f, const char* op) {
  S().Fault(std::string(op) + ": " + Hex(f) + " is not a live BaseFile");
  return nullptr;
}

// The file behind handle `f`, or null after recording a contract fault. Inline: every write
// validates its handle.
inline HostFile* Live(void* f, const char* op) {
  auto* file = static_cast<HostFile*>(f);
  if (S().files.Contains(file)) return file;
  return NotLive(f, op);
}

void NoteFailure(const HostFile& file) { S().last_failure = file.last_failure(); }

void NoteCloseFailure(const FileFailure& failure) {
  S().close_failures.push_back(failure);
  S().last_failure = failure;
}

// Closes an open file (`inject` fails the close) and records what came of it.
void CloseAndNote(Session& s, HostFile& file, bool inject) {
  FileFailure failure;
  if (!file.Close(inject, &failure)) NoteCloseFailure(failure);
  if (file.committed()) s.committed_files.push_back(file.path());
}

void* FileAlloc() {
  Session& s = S();
  bool fail = s.faults.Hit(FaultKind::FileAllocation);
  HostFile* file =
      fail ? nullptr
           : new HostFile(s.file_writers, s.options.stop_request, s.options.discard_file_bytes);
  if (file) s.files.Insert(file);
  s.journal.Record("File.Alloc", {P(file)});
  return file;
}

void FileFree(void* f) {
  Session& s = S();
  s.journal.Record("File.Free", {P(f)});
  if (f == nullptr) return;
  auto* file = static_cast<HostFile*>(f);
  if (!s.files.Contains(file)) {
    s.Stray("BaseFile::Free: " + Hex(f) + " is not a live BaseFile");
    return;
  }
  if (file->is_open()) CloseAndNote(s, *file, s.faults.Hit(FaultKind::Close));
  s.files.Erase(file);
  delete file;
}

int32_t FileOpen(void* f, const void* name, int32_t mode, int32_t dialog, int32_t byte_order,
                 int32_t type, int32_t creator) {
  Session& s = S();
  std::string path = FilenameValue(name, "BaseFile::Open");
  s.journal.Record("File.Open", {P(f), P(name), mode, dialog, byte_order, type, creator}, {path});
  HostFile* file = Live(f, "BaseFile::Open");
  if (!file) return 0;
  bool inject_open = s.faults.Hit(FaultKind::Open);
  if (file->is_open()) CloseAndNote(s, *file, s.faults.Hit(FaultKind::Close));
  bool ok = file->Open(path, mode, inject_open, s.options.injected_open_error);
  if (!ok) NoteFailure(*file);
  return ok ? 1 : 0;
}

// BaseFile::WriteBytes, called once per line of text. Most calls have the journal off, no write
// fault armed, the handle written to last, and bytes that fit the buffer: for them the checked
// entry would only count the write and append the bytes, and that is done here without the
// checked entry's register saves.
int32_t FileWriteBytes(void* f, const void* data, int64_t count) {
  Session& s = S();
  auto* file = static_cast<HostFile*>(f);
  if (!s.journal.enabled() && !s.faults.armed(FaultKind::Write) && s.files.IsLast(file) &&
      file->Fits(data, count)) {
    s.faults.WriteAllowance(count);  // counts the write; unarmed, it allows all bytes
    file->Append(data, count);
    return 1;
  }
  return FileWriteBytesChecked(f, data, count);
}

int32_t FileWriteChar(void* f, int32_t byte) {
  Session& s = S();
  s.journal.Record("File.WriteChar", {P(f), byte});
  HostFile* file = Live(f, "BaseFile::WriteChar");
  if (!file) return 0;
  char c = static_cast<char>(byte);
  bool ok = file->Write(&c, 1, s.faults.WriteAllowance(1));
  if (!ok) NoteFailure(*file);
  return ok ? 1 : 0;
}

int32_t FileGetError(void* f) {
  Session& s = S();
  HostFile* file = Live(f, "BaseFile::GetError");
  int32_t error = contract::file_error::kOpen;
  if (file) {
    if (!file->Flush()) NoteFailure(*file);
    error = file->error();
  }
  s.journal.Record("File.GetError", {P(f), error});
  return error;
}

}  // namespace

int32_t FileWriteBytesChecked(void* f, const void* data, int64_t count) {
  Session& s = S();
  if (s.journal.enabled()) {
    std::string_view bytes;
    if (data != nullptr && count > 0) bytes = {static_cast<const char*>(data), size_t(count)};
    s.journal.Record("File.WriteBytes", {P(f), P(data), count}, {bytes});
  }
  HostFile* file = Live(f, "BaseFile::WriteBytes");
  if (!file) return 0;
  const int64_t allowed = s.faults.WriteAllowance(count < 0 ? 0 : count);
  if (file->Write(data, count, allowed)) return 1;
  NoteFailure(*file);
  return 0;
}

void FillFile(TableBuilder& t) {
  namespace entry = contract::file;
  t.Serve<entry::kAlloc, FileAlloc>();
  t.Serve<entry::kFree, FileFree>();
  t.Serve<entry::kOpen, FileOpen>();
  t.Serve<entry::kWriteBytes, FileWriteBytes>();
  t.Serve<entry::kGetError, FileGetError>();
  t.Serve<entry::kWriteChar, FileWriteChar>();
}

}  // namespace quorhost
