#pragma once
// The plug-in's one door to files: its configuration file is read and
// replaced, and its log opened, through here.
//
// The operating-system calls themselves (MorvaneOs*) live in os/file_os.cpp,
// which the plug-ins link; test binaries link their own definitions in its
// place, which can fail on demand.
#include <cstddef>
#include <cstdio>

// Reads the file when it holds exactly `size` bytes; false otherwise
// (missing, shorter, longer, unreadable), with `out` left as it was.
bool MorvaneReadWholeFile(const char* path, void* out, size_t size);
// Writes the bytes to a new file beside `path` and renames it over `path`
// only when every write and the close succeeded: a failed save leaves the
// previous file whole, and no new file behind.
bool MorvaneReplaceFile(const char* path, const void* data, size_t size);
// Opens (truncating) a text file for the log; null when it cannot.
std::FILE* MorvaneOpenLogFile(const char* path);

// Operating-system calls (os/file_os.cpp, or a test binary's own).
std::FILE* MorvaneOsOpen(const char* path, const char* mode);
size_t MorvaneOsRead(void* data, size_t n, std::FILE* file);
size_t MorvaneOsWrite(const void* data, size_t n, std::FILE* file);
int MorvaneOsClose(std::FILE* file);
int MorvaneOsRename(const char* from, const char* to);
int MorvaneOsRemove(const char* path);
