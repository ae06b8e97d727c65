// The few operating-system services the host needs, one implementation per system (os_posix.cpp,
// os_windows.cpp): loading a plug-in library, and writing a file through a descriptor. Paths are
// UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorhost::os {

// Loads a shared library with every symbol bound now. Null, with the system's reason in `error`
// (if given), on failure.
void* LoadLibrary(const std::string& path, std::string* error);
// The address of the exported function `name`, or null.
void* FindSymbol(void* library, const char* name);
// Unloads a library loaded above (its static destructors run now).
void UnloadLibrary(void* library);

// Creates or truncates `path` for writing bytes as they are (no text translation). A descriptor,
// or -1 with errno set.
int OpenForWriting(const std::string& path);
// Writes up to `count` bytes; the number written, or -1 with errno set.
int64_t WriteSome(int fd, const void* data, size_t count);
// Closes the descriptor; 0, or -1 with errno set.
int CloseFile(int fd);

}  // namespace quorhost::os
