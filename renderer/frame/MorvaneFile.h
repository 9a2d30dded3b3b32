#pragma once
// The plug-in's one door to files: its configuration file is read and
// replaced, and its log opened, through here.
//
// The operating-system calls themselves (MorvaneOs*) live in os/file_os.cpp,
// which the plug-ins link; test binaries link their own definitions in its
// place, which can fail on demand.
#include <sys/types.h>

#include <cstddef>
#include <cstdio>

// Reads the file when it holds exactly `size` bytes; false otherwise
// (missing, shorter, longer, unreadable), with `out` left as it was.
bool MorvaneReadWholeFile(const char* path, void* out, size_t size);
// Writes the bytes to a new file beside `path` and renames it over `path`
// only when every write, the sync and the close succeeded: a failed save
// leaves the previous file whole, and no new file behind. The same
// discipline as every library's (file_replace.h).
bool MorvaneReplaceFile(const char* path, const void* data, size_t size);
// Opens (truncating) a text file for the log; null when it cannot.
std::FILE* MorvaneOpenLogFile(const char* path);

// Operating-system calls (os/file_os.cpp, or a test binary's own).
std::FILE* MorvaneOsOpen(const char* path, const char* mode);
size_t MorvaneOsRead(void* data, size_t n, std::FILE* file);
int MorvaneOsClose(std::FILE* file);
// open, fchown, fsetxattr, fremovexattr, pwrite, fsync and close of a
// descriptor (the new file of a replacement); -1 on failure, with errno set.
int MorvaneOsCreate(const char* path, int flags, mode_t mode);
int MorvaneOsChown(int fd, uid_t owner, gid_t group);
int MorvaneOsSetAttribute(int fd, const char* name, const void* value, size_t size);
int MorvaneOsRemoveAttribute(int fd, const char* name);
ssize_t MorvaneOsWriteAt(int fd, const void* data, size_t n, off_t offset);
int MorvaneOsSync(int fd);
int MorvaneOsCloseFd(int fd);
int MorvaneOsRename(const char* from, const char* to);
int MorvaneOsRemove(const char* path);
