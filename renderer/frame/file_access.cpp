#include <string>

#include "MorvaneFile.h"

bool MorvaneReadWholeFile(const char* path, void* out, size_t size) {
  std::FILE* f = MorvaneOsOpen(path, "rb");
  if (!f) return false;
  // One byte more than wanted tells a longer file from an exact one.
  std::string bytes(size + 1, '\0');
  const bool exact = MorvaneOsRead(bytes.data(), bytes.size(), f) == size;
  MorvaneOsClose(f);
  if (exact) bytes.copy(static_cast<char*>(out), size);
  return exact;
}

bool MorvaneReplaceFile(const char* path, const void* data, size_t size) {
  const std::string temporary = std::string(path) + ".new";
  std::FILE* f = MorvaneOsOpen(temporary.c_str(), "wb");
  if (!f) return false;
  bool ok = MorvaneOsWrite(data, size, f) == size;
  ok = MorvaneOsClose(f) == 0 && ok;
  ok = ok && MorvaneOsRename(temporary.c_str(), path) == 0;
  if (!ok) MorvaneOsRemove(temporary.c_str());
  return ok;
}

std::FILE* MorvaneOpenLogFile(const char* path) { return MorvaneOsOpen(path, "wt"); }
