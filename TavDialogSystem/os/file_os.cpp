// The operating-system calls under the dialog engine's file access. Only the
// shipped library and programs that run it for real link this file; test
// binaries define these functions themselves.
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "FileAccess.h"

std::FILE* TavOsOpen(const char* path, const char* mode) { return std::fopen(path, mode); }

size_t TavOsRead(void* buffer, size_t n, std::FILE* file) { return std::fread(buffer, 1, n, file); }

int TavOsClose(std::FILE* file) { return std::fclose(file); }

int TavOsCreate(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }

int TavOsChown(int fd, uid_t owner, gid_t group) { return fchown(fd, owner, group); }

int TavOsSetAttribute(int fd, const char* name, const void* value, size_t size) {
  return fsetxattr(fd, name, value, size, 0);
}

int TavOsRemoveAttribute(int fd, const char* name) { return fremovexattr(fd, name); }

ssize_t TavOsWriteAt(int fd, const void* data, size_t n, off_t offset) { return pwrite(fd, data, n, offset); }

int TavOsSync(int fd) { return fsync(fd); }

int TavOsCloseFd(int fd) { return close(fd); }

int TavOsRename(const char* from, const char* to) { return std::rename(from, to); }

int TavOsRemove(const char* path) { return unlink(path); }
