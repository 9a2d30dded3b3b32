/*
 * Gives exact-size reads, whole-file replacement and log opening, all through the MorvaneOs*
 * calls. Replacement hands those calls to rtfile::ReplaceFile as its operation table.
 */
#include <string>

#include "MorvaneFile.h"
#include "file_replace.h"

bool MorvaneReadWholeFile(const char* path, void* out, size_t size) {
  std::FILE* f = MorvaneOsOpen(path, "rb");
  if (!f) return false;
  // One byte more than wanted tells a longer file from an exact one.
  std::string bytes(size + 1, '\0');
  // Reading size + 1 bytes tells the cases apart. With size 52, a 53-byte file reads 53 and a
  // 40-byte file reads 40; both are rejected. `out` is written only on an exact match.
  const bool exact = MorvaneOsRead(bytes.data(), bytes.size(), f) == size;
  MorvaneOsClose(f);
  if (exact) bytes.copy(static_cast<char*>(out), size);
  return exact;
}

bool MorvaneReplaceFile(const char* path, const void* data, size_t size) {
  // The table is built on the first call and reused on every later one.
  static const rtfile::FileOps ops{&MorvaneOsCreate, &MorvaneOsChown, &MorvaneOsSetAttribute,
                                   &MorvaneOsRemoveAttribute, &MorvaneOsWriteAt, &MorvaneOsSync,
                                   &MorvaneOsCloseFd, &MorvaneOsRename, &MorvaneOsRemove};
  return rtfile::ReplaceFile(ops, path, data, size);
}

std::FILE* MorvaneOpenLogFile(const char* path) { return MorvaneOsOpen(path, "wt"); }
