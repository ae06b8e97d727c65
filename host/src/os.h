// The few operating-system services the host needs, one implementation per system (os_posix.cpp,
// os_windows.cpp): loading a plug-in library, and writing a file through a descriptor. Paths are
// UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace quorhost::os {

// The characters that separate the parts of a path.
#if defined(_WIN32)
inline constexpr std::string_view kPathSeparators = "/\\";
inline constexpr const char* kNullDevice = "NUL";  // takes every byte written and keeps none
#else
inline constexpr std::string_view kPathSeparators = "/";
inline constexpr const char* kNullDevice = "/dev/null";
#endif

// Loads a shared library with every symbol bound now. Null, with the system's reason in `error`
// (if given), on failure.
void* OpenLibrary(const std::string& path, std::string* error);
// The address of the exported function `name`, or null.
void* LibrarySymbol(void* library, const char* name);
// Unloads a library loaded above (its static destructors run now).
void CloseLibrary(void* library);

// The file suffix of a plug-in library on this system.
std::string_view PluginLibrarySuffix();
// The full path of the running program, or empty.
std::string ExecutablePath();

// Creates or truncates `path` for writing bytes as they are (no text translation). A descriptor,
// or -1 with errno set.
int OpenForWriting(const std::string& path);
// Writes up to `count` bytes; the number written, or -1 with errno set.
int64_t WriteSome(int fd, const void* data, size_t count);
// Starts a thread running `body` that takes no signals: a signal for the process reaches one of
// its other threads, as if this one did not exist. Throws std::system_error when it cannot start.
std::thread StartThreadWithoutSignals(std::function<void()> body);
// Closes the descriptor; 0, or -1 with errno set.
int CloseFile(int fd);
// Renames `from` to `to` in one step, replacing a file `to`; 0, or -1 with errno set. Both lie in
// one folder, so readers of `to` see the old file or the new one, never a part.
int RenameOver(const std::string& from, const std::string& to);
// Removes a file; 0, or -1 with errno set.
int RemoveFile(const std::string& path);
// What `path` names, not following a final symbolic link.
enum class PathKind { Absent, RegularFile, Folder, Other };  // Other: a link, a device, a pipe
PathKind KindOf(const std::string& path);
// This process's id, and whether a process of that id is running now (a process the system will
// not tell about counts as running).
int64_t CurrentProcessId();
bool ProcessIsRunning(int64_t pid);

// `size` zero-filled bytes that begin right after a page no one may read, so that a read of
// the word before them stops the process; null on failure. Given back with FreeAfterGuardPage.
void* AllocateAfterGuardPage(size_t size);
void FreeAfterGuardPage(void* block, size_t size);

}  // namespace quorhost::os
