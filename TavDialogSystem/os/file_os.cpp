// The operating-system calls under the dialog engine's file access. Only the
// shipped library and programs that run it for real link this file; test
// binaries define these functions themselves.
#include <fcntl.h>
#include <unistd.h>

#include "FileAccess.h"

std::FILE* TavOsOpen(const char* path, const char* mode) { return std::fopen(path, mode); }

size_t TavOsRead(void* buffer, size_t n, std::FILE* file) { return std::fread(buffer, 1, n, file); }

int TavOsClose(std::FILE* file) { return std::fclose(file); }

int TavOsCreate(const char* path) { return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

ssize_t TavOsWrite(int fd, const void* data, size_t n) { return write(fd, data, n); }

int TavOsSync(int fd) { return fsync(fd); }

int TavOsCloseFd(int fd) { return close(fd); }

int TavOsRename(const char* from, const char* to) { return std::rename(from, to); }

int TavOsRemove(const char* path) { return unlink(path); }
