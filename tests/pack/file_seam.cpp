// The pack tests' definitions of the operating-system calls (see
// file_seam.h): the real calls, unless a fault is set.
#include "file_seam.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "pack_io.h"
#include "write_budget.h"

// A function-local static, so every seam call and each ScopedPackFileFaults share one fault set,
// built on first use and reset to all-off by the scoped object's destructor.
PackFileFaults& ThePackFileFaults() {
  static PackFileFaults faults;
  return faults;
}

int PackOsOpen(const char* path, int flags, mode_t mode) {
  // Only opens whose access mode can write are failed, so a test can stop the pack's creation
  // while read-only opens still reach the real call.
  if (ThePackFileFaults().failCreate && (flags & O_ACCMODE) != O_RDONLY) {
    errno = EACCES;
    return -1;
  }
  return ::open(path, flags, mode);
}

int PackOsChown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

int PackOsSetAttribute(int fd, const char* name, const void* value, size_t size) {
  return ::fsetxattr(fd, name, value, size, 0);
}

int PackOsRemoveAttribute(int fd, const char* name) { return ::fremovexattr(fd, name); }

ssize_t PackOsWriteAt(int fd, const void* data, size_t n, off_t offset) {
  // The budget is consulted before the real write; when it refuses, -1 comes back and the file is
  // not touched.
  if (!SpendWriteBudget(ThePackFileFaults().writeBudget, n)) return -1;
  return ::pwrite(fd, data, n, offset);
}

int PackOsSync(int fd) { return ThePackFileFaults().failSync ? -1 : ::fsync(fd); }

int PackOsClose(int fd) {
  // The descriptor is closed for real before any fault is applied, so a faked failure leaks
  // nothing.
  const int result = ::close(fd);
  return ThePackFileFaults().failClose ? -1 : result;
}

int PackOsRename(const char* from, const char* to) {
  // A faked failure skips the rename, leaving both the old pack and the written file in place.
  return ThePackFileFaults().failRename ? -1 : std::rename(from, to);
}

int PackOsRemove(const char* path) { return ::unlink(path); }
