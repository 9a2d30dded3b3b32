// The story tests' definitions of the operating-system calls (see
// file_seam.h): the real calls, unless a fault is set.
#include "file_seam.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "RavFile.h"

// A function-local static, shared by every call below; it starts with no faults.
StoryFileFaults& TheStoryFileFaults() {
  static StoryFileFaults faults;
  return faults;
}

std::FILE* RavOsOpen(const char* path, const char* mode) { return std::fopen(path, mode); }

std::size_t RavOsRead(void* data, std::size_t n, std::FILE* file) { return std::fread(data, 1, n, file); }

// The budget counts bytes. A write larger than what remains returns 0 and writes nothing;
// otherwise its size is subtracted. With a budget of 100, a write of 60 leaves 40, and a following
// write of 50 fails with 40 still left.
std::size_t RavOsWrite(const void* data, std::size_t n, std::FILE* file) {
  long long& budget = TheStoryFileFaults().writeBudget;
  if (budget >= 0) {
    if (static_cast<long long>(n) > budget) return 0;
    budget -= static_cast<long long>(n);
  }
  return std::fwrite(data, 1, n, file);
}

int RavOsClose(std::FILE* file) {
  // The file is closed even when failClose is set; only the result returned is forced to EOF.
  const int result = std::fclose(file);
  return TheStoryFileFaults().failClose ? EOF : result;
}

int RavOsCreate(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }

int RavOsChown(int fd, uid_t owner, gid_t group) { return fchown(fd, owner, group); }

int RavOsSetAttribute(int fd, const char* name, const void* value, size_t size) {
  return fsetxattr(fd, name, value, size, 0);
}

int RavOsRemoveAttribute(int fd, const char* name) { return fremovexattr(fd, name); }

// When failSync is set, fsync is not called at all.
int RavOsSync(int fd) { return TheStoryFileFaults().failSync ? -1 : fsync(fd); }

int RavOsCloseFd(int fd) { return close(fd); }

int RavOsRename(const char* from, const char* to) {
  // When failRename is set, nothing is renamed, so both paths stay as they were.
  return TheStoryFileFaults().failRename ? -1 : std::rename(from, to);
}

int RavOsRemove(const char* path) { return std::remove(path); }

std::time_t RavOsTime() {
  const auto clock = TheStoryFileFaults().clock;
  // A set clock replaces std::time, so header stamps are reproducible.
  return clock ? clock() : std::time(nullptr);
}
