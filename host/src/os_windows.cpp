// Operating-system services on Windows (built with MinGW).
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>

#include "os.h"

namespace quorhost::os {
namespace {

// The first call measures the wide length and the second converts into a string of exactly that
// length. When the measurement fails (n <= 0), an empty string is returned.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
  return wide;
}

std::string LastErrorText() {
  // The error code is taken first, before any other call can replace it.
  DWORD code = GetLastError();
  char* text = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate `text`, which LocalFree releases.
  // When no message exists, the number is reported instead. The system text ends in a line break,
  // which the loop below strips.
  std::string out = n ? std::string(text, n) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace

void* OpenLibrary(const std::string& path, std::string* error) {
  std::wstring wide = Wide(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';  // the loader wants backslashes in a path
  }
  HMODULE module = LoadLibraryW(wide.c_str());
  // The message starts with the path, because the system text does not name the file.
  if (module == nullptr && error) *error = path + ": " + LastErrorText();
  return reinterpret_cast<void*>(module);
}

void* LibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

// A 64-bit build looks for ".cdl64" and a 32-bit build for ".cdl".
std::string_view PluginLibrarySuffix() { return sizeof(void*) == 8 ? ".cdl64" : ".cdl"; }

std::string ExecutablePath() {
  // GetModuleFileNameW truncates to the buffer and returns its full size when the path does not
  // fit. n equal to the size therefore means try again with twice the room, and n below it means
  // the whole path was read.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  // Converted to UTF-8 in two calls: the first measures, the second fills.
  int bytes =
      WideCharToMultiByte(CP_UTF8, 0, path.data(), int(path.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, path.data(), int(path.size()), utf8.data(), bytes, nullptr,
                        nullptr);
  return utf8;
}

int OpenForWriting(const std::string& path) {
  // _O_BINARY keeps bytes as they are. _O_NOINHERIT keeps child processes from inheriting the
  // descriptor, as O_CLOEXEC does on POSIX.
  return _wopen(Wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}

int64_t WriteSome(int fd, const void* data, size_t count) {
  // _write takes an unsigned count and returns an int, so one call is capped at INT_MAX bytes. The
  // caller loops on the count returned.
  const unsigned piece = count > INT_MAX ? unsigned(INT_MAX) : unsigned(count);
  return _write(fd, data, piece);
}

// Windows delivers no POSIX signals to threads: a console event runs its handler on a thread of
// its own whatever this one does.
std::thread StartThreadWithoutSignals(std::function<void()> body) {
  return std::thread(std::move(body));
}

int CloseFile(int fd) { return _close(fd); }

namespace {
// errno for the last Windows error of a file operation.
int ErrnoOfLastError() {
  // Maps only the common file errors; any other code becomes EIO.
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    default:
      return EIO;
  }
}
}  // namespace

int RenameOver(const std::string& from, const std::string& to) {
  // rename() on Windows refuses an existing target; MoveFileExW replaces it.
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  // Read immediately after MoveFileExW, before another call can change the last error.
  errno = ErrnoOfLastError();
  return -1;
}

int RemoveFile(const std::string& path) { return _wunlink(Wide(path).c_str()); }

PathKind KindOf(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A reparse point (a link) is reported as Other before the directory test. This matches the
    // POSIX lstat, which does not follow a final link.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Other;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
  }
  // A name may lead to a device that has no attributes (NUL; under Wine a link to /dev/full):
  // the handle's type tells.
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // An open failure on a name that has attributes still counts as a regular file. With no
    // attributes and no handle, the name is absent.
    return attributes == INVALID_FILE_ATTRIBUTES ? PathKind::Absent : PathKind::RegularFile;
  }
  const DWORD type = GetFileType(file);
  CloseHandle(file);
  // Only a disk handle is a regular file; a character device or pipe is Other.
  return type == FILE_TYPE_DISK ? PathKind::RegularFile : PathKind::Other;
}

int64_t CurrentProcessId() { return static_cast<int64_t>(GetCurrentProcessId()); }

bool ProcessIsRunning(int64_t pid) {
  // Process ids are DWORDs, so anything outside 1..0xFFFFFFFF is refused before the cast.
  if (pid <= 0 || pid > 0xFFFFFFFFll) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  // Access denied means the process exists but cannot be opened, which counts as running.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  // A zero-time wait times out while the process runs; the handle of a process that has exited is
  // signalled.
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

namespace {
size_t PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}
}  // namespace

void* AllocateAfterGuardPage(size_t size) {
  if (size == 0 || size > SIZE_MAX / 2) return nullptr;
  const size_t page = PageSize();
  // page + size is rounded up to whole pages by VirtualAlloc itself.
  void* base = VirtualAlloc(nullptr, page + size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (base == nullptr) return nullptr;
  DWORD old = 0;
  if (!VirtualProtect(base, page, PAGE_NOACCESS, &old)) {
    VirtualFree(base, 0, MEM_RELEASE);
    return nullptr;
  }
  return static_cast<char*>(base) + page;
}

void FreeAfterGuardPage(void* block, size_t) {
  // MEM_RELEASE needs the base address and a size of 0, so the size argument goes unused here.
  VirtualFree(static_cast<char*>(block) - PageSize(), 0, MEM_RELEASE);
}

}  // namespace quorhost::os
#endif
