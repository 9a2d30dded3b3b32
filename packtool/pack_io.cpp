#include "pack_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stream over a descriptor that PackOsOpen gave; closes it on failure.
FILE* StreamOver(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, mode);
  if (!stream) ::close(fd);
  return stream;
}

}  // namespace

std::string PackPathToHost(const char* path) { return rtfile::HostPath(path ? path : ""); }

FILE* OpenPackSourceFile(const char* path) {
  const std::string hostPath = PackPathToHost(path);
  // Non-blocking open so that a named pipe is refused, not waited on.
  const int fd = PackOsOpen(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  struct stat st;
  const int fl = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fcntl(fd, F_GETFL) : -1;
  if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  return StreamOver(fd, "rb");
}

FILE* OpenPackListFile(const char* path) {
  return StreamOver(PackOsOpen(PackPathToHost(path).c_str(), O_RDONLY | O_CLOEXEC, 0), "r");
}

const rtfile::FileOps& PackReplacementOps() {
  static const rtfile::FileOps ops{&PackOsOpen, &PackOsChown, &PackOsSetAttribute, &PackOsRemoveAttribute,
                                   &PackOsWriteAt, &PackOsSync, &PackOsClose, &PackOsRename, &PackOsRemove};
  return ops;
}
