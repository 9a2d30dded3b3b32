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
// Creates (or truncates) a pack for writing; its descriptor, or -1 when it
// cannot. The writer writes page-aligned blocks itself, so no stream.
int CreatePackFile(const char* path);
// Closes a pack being written; false when the close reports an error.
bool ClosePackFile(int fd);

// Operating-system calls (os/file_os.cpp, or a test binary's own).
int PackOsOpen(const char* path, int flags, mode_t mode);
int PackOsClose(int fd);
