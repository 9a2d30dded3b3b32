#pragma once
// The dialog engine's one door to files: the dialog files and the state
// files are opened, read, written and replaced through here. A host may
// separate folders with '\' or '/': both reach the same file.
//
// The operating-system calls themselves (TavOs*) live in os/file_os.cpp,
// which the shipped library links; test binaries link their own definitions
// in its place, which can fail on demand.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tav {

// A path given by the host: '\' separators become '/'.
std::string HostPath(const std::string& path);
// Opens a regular file for binary reading and gives its size; null for a
// missing file or anything else (only regular files have a size to check
// counts against).
std::FILE* OpenHostFileForReading(const std::string& path, uint64_t& size);
// Whether all n bytes were read.
bool ReadFileBytes(std::FILE* file, void* buffer, size_t n);
void CloseFile(std::FILE* file);
// Writes `bytes` to a new file beside `path` and renames it over `path` only
// when every write, the sync and the close succeeded, so the previous file
// stays whole until the new one is complete on disk. No new file is left
// behind on failure. The same discipline as every library's (file_replace.h).
bool ReplaceFile(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace tav

// Operating-system calls (os/file_os.cpp, or a test binary's own).
std::FILE* TavOsOpen(const char* path, const char* mode);
size_t TavOsRead(void* buffer, size_t n, std::FILE* file);
int TavOsClose(std::FILE* file);
// open, fchown, fsetxattr, fremovexattr, pwrite, fsync and close of a
// descriptor (the new file of a replacement); -1 on failure, with errno set.
int TavOsCreate(const char* path, int flags, mode_t mode);
int TavOsChown(int fd, uid_t owner, gid_t group);
int TavOsSetAttribute(int fd, const char* name, const void* value, size_t size);
int TavOsRemoveAttribute(int fd, const char* name);
ssize_t TavOsWriteAt(int fd, const void* data, size_t n, off_t offset);
int TavOsSync(int fd);
int TavOsCloseFd(int fd);
int TavOsRename(const char* from, const char* to);
int TavOsRemove(const char* path);
