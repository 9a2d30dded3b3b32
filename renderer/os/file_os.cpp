// The operating-system calls under the plug-in's file access. Only the
// plug-ins and programs that run them for real link this file; test binaries
// define these functions themselves.
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "MorvaneFile.h"

std::FILE* MorvaneOsOpen(const char* path, const char* mode) { return std::fopen(path, mode); }

size_t MorvaneOsRead(void* data, size_t n, std::FILE* file) { return std::fread(data, 1, n, file); }

int MorvaneOsClose(std::FILE* file) { return std::fclose(file); }

int MorvaneOsCreate(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }

int MorvaneOsChown(int fd, uid_t owner, gid_t group) { return fchown(fd, owner, group); }

int MorvaneOsSetAttribute(int fd, const char* name, const void* value, size_t size) {
  return fsetxattr(fd, name, value, size, 0);
}

int MorvaneOsRemoveAttribute(int fd, const char* name) { return fremovexattr(fd, name); }

ssize_t MorvaneOsWriteAt(int fd, const void* data, size_t n, off_t offset) { return pwrite(fd, data, n, offset); }

int MorvaneOsSync(int fd) { return fsync(fd); }

int MorvaneOsCloseFd(int fd) { return close(fd); }

int MorvaneOsRename(const char* from, const char* to) { return std::rename(from, to); }

int MorvaneOsRemove(const char* path) { return std::remove(path); }
