// The frame tests' definitions of the operating-system calls (see
// file_seam.h): the real calls, unless a fault is set.
#include "file_seam.h"

#include "MorvaneFile.h"

MorvaneFileFaults& TheMorvaneFileFaults() {
  static MorvaneFileFaults faults;
  return faults;
}

std::FILE* MorvaneOsOpen(const char* path, const char* mode) { return std::fopen(path, mode); }

size_t MorvaneOsRead(void* data, size_t n, std::FILE* file) { return std::fread(data, 1, n, file); }

size_t MorvaneOsWrite(const void* data, size_t n, std::FILE* file) {
  long long& budget = TheMorvaneFileFaults().writeBudget;
  if (budget >= 0) {
    if (static_cast<long long>(n) > budget) return 0;
    budget -= static_cast<long long>(n);
  }
  return std::fwrite(data, 1, n, file);
}

int MorvaneOsClose(std::FILE* file) {
  const int result = std::fclose(file);
  return TheMorvaneFileFaults().failClose ? EOF : result;
}

int MorvaneOsRename(const char* from, const char* to) {
  return TheMorvaneFileFaults().failRename ? -1 : std::rename(from, to);
}

int MorvaneOsRemove(const char* path) { return std::remove(path); }
