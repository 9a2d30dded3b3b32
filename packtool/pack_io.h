#pragma once
// The pack tool's one door to files: list files, source files, packs being
// read and packs being written are opened and closed through here. Lists and
// packs name files with '\' between folders; here that reaches the file the
// same path with '/' names.
//
// The operating-system calls themselves (PackOs*) live in os/file_os.cpp,
// which the program links; test binaries link their own definitions in its
// place, which can fail on demand.
#include <sys/types.h>

#include <cstdio>
#include <string>

#include "file_replace.h"

// A path as list files and packs write it ('\' between folders), as a path
// this system opens ('/'). Names in a pack keep their bytes; only opening a
// file maps them.
std::string PackPathToHost(const char* path);

// Opens a file named the way list files and packs name them for binary
// reading. Only regular files are opened (a folder or a pipe is refused
// rather than read or waited on).
FILE* OpenPackSourceFile(const char* path);
// Opens a list file for text reading; null when it cannot be opened.
FILE* OpenPackListFile(const char* path);
// The calls under a pack being written: a new file beside the pack, renamed
// over it only when every byte, the sync and the close succeeded, so a
// compile that fails half way leaves the old pack whole (file_replace.h).
// The writer writes page-aligned blocks at offsets itself, so no stream.
const rtfile::FileOps& PackReplacementOps();

// Operating-system calls (os/file_os.cpp, or a test binary's own), with the
// meaning of open, fchown, fsetxattr, fremovexattr, pwrite, fsync, close,
// rename and unlink.
int PackOsOpen(const char* path, int flags, mode_t mode);
int PackOsChown(int fd, uid_t owner, gid_t group);
int PackOsSetAttribute(int fd, const char* name, const void* value, size_t size);
int PackOsRemoveAttribute(int fd, const char* name);
ssize_t PackOsWriteAt(int fd, const void* data, size_t n, off_t offset);
int PackOsSync(int fd);
int PackOsClose(int fd);
int PackOsRename(const char* from, const char* to);
int PackOsRemove(const char* path);
