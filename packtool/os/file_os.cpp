// The operating-system calls under the pack tool's file access. Only the
// program and programs that run it for real link this file; test binaries
// define these functions themselves.
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

#include "pack_io.h"

int PackOsOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int PackOsChown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

int PackOsSetAttribute(int fd, const char* name, const void* value, size_t size) {
  return ::fsetxattr(fd, name, value, size, 0);
}

int PackOsRemoveAttribute(int fd, const char* name) { return ::fremovexattr(fd, name); }

ssize_t PackOsWriteAt(int fd, const void* data, size_t n, off_t offset) { return ::pwrite(fd, data, n, offset); }

int PackOsSync(int fd) { return ::fsync(fd); }

int PackOsClose(int fd) { return ::close(fd); }

int PackOsRename(const char* from, const char* to) { return std::rename(from, to); }

int PackOsRemove(const char* path) { return ::unlink(path); }
