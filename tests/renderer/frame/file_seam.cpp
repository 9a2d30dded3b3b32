// The frame tests' definitions of the operating-system calls (see
// file_seam.h): the real calls, unless a fault is set.
#include "file_seam.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "MorvaneFile.h"

// One function-local static holds the faults, so every seam call and every ScopedMorvaneFileFaults
// reads and writes the same settings, made on first use.
MorvaneFileFaults& TheMorvaneFileFaults() {
  static MorvaneFileFaults faults;
  return faults;
}

std::FILE* MorvaneOsOpen(const char* path, const char* mode) { return std::fopen(path, mode); }

size_t MorvaneOsRead(void* data, size_t n, std::FILE* file) { return std::fread(data, 1, n, file); }

int MorvaneOsClose(std::FILE* file) { return std::fclose(file); }

int MorvaneOsCreate(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }

int MorvaneOsChown(int fd, uid_t owner, gid_t group) { return fchown(fd, owner, group); }

int MorvaneOsSetAttribute(int fd, const char* name, const void* value, size_t size) {
  return fsetxattr(fd, name, value, size, 0);
}

int MorvaneOsRemoveAttribute(int fd, const char* name) { return fremovexattr(fd, name); }

ssize_t MorvaneOsWriteAt(int fd, const void* data, size_t n, off_t offset) {
  // The budget is charged per call: with 20 bytes left, a 52-byte write fails with ENOSPC and
  // writes nothing, while a 10-byte write goes through and leaves 10; a negative budget skips the
  // check.
  long long& budget = TheMorvaneFileFaults().writeBudget;
  if (budget >= 0) {
    if (static_cast<long long>(n) > budget) {
      errno = ENOSPC;
      return -1;
    }
    budget -= static_cast<long long>(n);
  }
  return pwrite(fd, data, n, offset);
}

// With failSync set, fsync is never called; -1 comes back with errno left as it was.
int MorvaneOsSync(int fd) { return TheMorvaneFileFaults().failSync ? -1 : fsync(fd); }

int MorvaneOsCloseFd(int fd) {
  // The descriptor is closed before failClose is looked at, so an injected failure still frees it.
  const int result = close(fd);
  return TheMorvaneFileFaults().failClose ? -1 : result;
}

int MorvaneOsRename(const char* from, const char* to) {
  // With failRename set, no rename is attempted, so both the old and the new file stay where they
  // were.
  return TheMorvaneFileFaults().failRename ? -1 : std::rename(from, to);
}

int MorvaneOsRemove(const char* path) { return std::remove(path); }
