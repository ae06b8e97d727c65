// Operating-system services on Linux and macOS.
#if !defined(_WIN32)
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "os.h"

namespace quorhost::os {

void* OpenLibrary(const std::string& path, std::string* error) {
  // RTLD_NOW makes an unresolved symbol fail the load here and not at its first call. RTLD_LOCAL
  // keeps this library's symbols out of the resolution of later loads.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error) *error = dlerror();
  return handle;
}

void* LibrarySymbol(void* library, const char* name) {
  // Clears any pending error text, so a dlerror call after this lookup reports only this lookup.
  dlerror();
  return dlsym(library, name);
}

void CloseLibrary(void* library) { dlclose(library); }

std::string_view PluginLibrarySuffix() { return ".so"; }

std::string ExecutablePath() {
  std::error_code error;
  // Where /proc/self/exe cannot be read, the error_code is set and the result is empty.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

int OpenForWriting(const std::string& path) {
  // Retried while a signal interrupts the open.
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int64_t WriteSome(int fd, const void* data, size_t count) {
  ssize_t n;
  // Only an interrupted call is retried. A short write returns its count, so the caller loops for
  // the rest.
  do n = ::write(fd, data, count);
  while (n < 0 && errno == EINTR);
  return n;
}

std::thread StartThreadWithoutSignals(std::function<void()> body) {
  // The new thread inherits the mask in force when it is made.
  sigset_t all, before;
  // Every signal is blocked in the calling thread so the new thread starts with the full mask.
  // RestoreMask then puts the caller's mask back, whether the thread starts or std::thread throws.
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  struct RestoreMask {
    const sigset_t& mask;
    ~RestoreMask() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{before};
  return std::thread(std::move(body));
}

int CloseFile(int fd) { return ::close(fd); }

int RenameOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()); }

PathKind KindOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return PathKind::Absent;
  if (S_ISREG(info.st_mode)) return PathKind::RegularFile;
  if (S_ISDIR(info.st_mode)) return PathKind::Folder;
  return PathKind::Other;
}

int64_t CurrentProcessId() { return ::getpid(); }

bool ProcessIsRunning(int64_t pid) {
  // A pid that does not survive the cast to pid_t is refused, so a truncated value cannot name
  // another process.
  if (pid <= 0 || pid != static_cast<pid_t>(pid)) return false;
  // Signal 0 only checks whether the pid can be signalled. EPERM means the process exists but
  // belongs to someone else, which counts as running.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

namespace {
size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
size_t MappedBytes(size_t size) {
  const size_t page = PageSize();
  // One guard page plus `size` rounded up to whole pages. With 4096-byte pages and size 5000 this
  // is 4096 + 8192 = 12288.
  return page + (size + page - 1) / page * page;
}
}  // namespace

void* AllocateAfterGuardPage(size_t size) {
  // Sizes above half the address range are refused, so the rounding in MappedBytes cannot
  // overflow.
  if (size == 0 || size > SIZE_MAX / 2) return nullptr;
  void* base =
      mmap(nullptr, MappedBytes(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  if (mprotect(base, PageSize(), PROT_NONE) != 0) {
    munmap(base, MappedBytes(size));
    return nullptr;
  }
  // The block starts one page into the mapping. FreeAfterGuardPage steps back that page and
  // recomputes the length from `size`, so it must be given the same size.
  return static_cast<char*>(base) + PageSize();
}

void FreeAfterGuardPage(void* block, size_t size) {
  munmap(static_cast<char*>(block) - PageSize(), MappedBytes(size));
}

}  // namespace quorhost::os
#endif
