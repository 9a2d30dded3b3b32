// The dialog tests' definitions of the operating-system calls (see
// file_seam.h): the real calls, unless a fault is set.
#include "file_seam.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "DialogSystem/FileAccess.h"
#include "write_budget.h"

// A function-local static, so every seam function and ScopedDialogFileFaults share one fault set,
// built on first use and holding the defaults until a test assigns one.
DialogFileFaults& TheDialogFileFaults() {
  static DialogFileFaults faults;
  return faults;
}

std::FILE* TavOsOpen(const char* path, const char* mode) { return std::fopen(path, mode); }

size_t TavOsRead(void* buffer, size_t n, std::FILE* file) { return std::fread(buffer, 1, n, file); }

int TavOsClose(std::FILE* file) { return std::fclose(file); }

int TavOsCreate(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }

int TavOsChown(int fd, uid_t owner, gid_t group) { return fchown(fd, owner, group); }

int TavOsSetAttribute(int fd, const char* name, const void* value, size_t size) {
  return fsetxattr(fd, name, value, size, 0);
}

int TavOsRemoveAttribute(int fd, const char* name) { return fremovexattr(fd, name); }

// The budget is spent before pwrite runs; when SpendWriteBudget refuses, -1 comes back and nothing
// reaches the file.
ssize_t TavOsWriteAt(int fd, const void* data, size_t n, off_t offset) {
  if (!SpendWriteBudget(TheDialogFileFaults().writeBudget, n)) return -1;
  return pwrite(fd, data, n, offset);
}

int TavOsSync(int fd) { return TheDialogFileFaults().failSync ? -1 : fsync(fd); }

// close runs even when failClose is set, so the descriptor is still released and only the reported
// result changes.
int TavOsCloseFd(int fd) {
  const int result = close(fd);
  return TheDialogFileFaults().failClose ? -1 : result;
}

// With failRename set, rename is never called, so the target keeps its old contents.
int TavOsRename(const char* from, const char* to) {
  return TheDialogFileFaults().failRename ? -1 : std::rename(from, to);
}

int TavOsRemove(const char* path) { return unlink(path); }
