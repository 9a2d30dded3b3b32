// The pack tests' definitions of the operating-system calls (see
// file_seam.h): the real calls, unless a fault is set.
#include "file_seam.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "pack_io.h"

PackFileFaults& ThePackFileFaults() {
  static PackFileFaults faults;
  return faults;
}

int PackOsOpen(const char* path, int flags, mode_t mode) {
  if (ThePackFileFaults().failCreate && (flags & O_ACCMODE) != O_RDONLY) {
    errno = EACCES;
    return -1;
  }
  return ::open(path, flags, mode);
}

int PackOsClose(int fd) {
  const int result = ::close(fd);
  return ThePackFileFaults().failClose ? -1 : result;
}
