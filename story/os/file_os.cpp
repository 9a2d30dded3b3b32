// The operating-system calls under the story engine's file access. Only the
// shipped library and programs that run it for real link this file; test
// binaries define these functions themselves.
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "RavFile.h"

std::FILE* RavOsOpen(const char* path, const char* mode) { return std::fopen(path, mode); }

std::size_t RavOsRead(void* data, std::size_t n, std::FILE* file) { return std::fread(data, 1, n, file); }

std::size_t RavOsWrite(const void* data, std::size_t n, std::FILE* file) { return std::fwrite(data, 1, n, file); }

int RavOsClose(std::FILE* file) { return std::fclose(file); }

int RavOsCreate(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }

int RavOsChown(int fd, uid_t owner, gid_t group) { return fchown(fd, owner, group); }

int RavOsSetAttribute(int fd, const char* name, const void* value, size_t size) {
  return fsetxattr(fd, name, value, size, 0);
}

int RavOsRemoveAttribute(int fd, const char* name) { return fremovexattr(fd, name); }

int RavOsSync(int fd) { return fsync(fd); }

int RavOsCloseFd(int fd) { return close(fd); }

int RavOsRename(const char* from, const char* to) { return std::rename(from, to); }

int RavOsRemove(const char* path) { return std::remove(path); }

std::time_t RavOsTime() { return std::time(nullptr); }
