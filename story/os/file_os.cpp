// The operating-system calls under the story engine's file access. Only the
// shipped library and programs that run it for real link this file; test
// binaries define these functions themselves.
#include <sys/stat.h>
#include <unistd.h>

#include "RavFile.h"

std::FILE* RavOsOpen(const char* path, const char* mode) { return std::fopen(path, mode); }

std::size_t RavOsRead(void* data, std::size_t n, std::FILE* file) { return std::fread(data, 1, n, file); }

std::size_t RavOsWrite(const void* data, std::size_t n, std::FILE* file) { return std::fwrite(data, 1, n, file); }

int RavOsClose(std::FILE* file) { return std::fclose(file); }

std::FILE* RavOsCreateTemporary(std::string& pattern) {
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  // mkstemp makes the file private; a story file gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(pattern.c_str());
  }
  return file;
}

int RavOsRename(const char* from, const char* to) { return std::rename(from, to); }

int RavOsRemove(const char* path) { return std::remove(path); }

std::time_t RavOsTime() { return std::time(nullptr); }
