// The operating-system calls under the pack tool's file access. Only the
// program and programs that run it for real link this file; test binaries
// define these functions themselves.
#include <fcntl.h>
#include <unistd.h>

#include "pack_io.h"

int PackOsOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int PackOsClose(int fd) { return ::close(fd); }
