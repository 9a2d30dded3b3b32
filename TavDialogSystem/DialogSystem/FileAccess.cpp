/*
 * Maps the engine's file needs onto the TavOs calls. Reading goes through stdio handles sized by
 * fstat, and replacing hands the descriptor-level calls to rtfile::ReplaceFile.
 */
#include "FileAccess.h"

#include <sys/stat.h>

#include "file_replace.h"

namespace tav {
namespace {

const rtfile::FileOps kReplacementOps{&TavOsCreate, &TavOsChown, &TavOsSetAttribute, &TavOsRemoveAttribute,
                                      &TavOsWriteAt, &TavOsSync, &TavOsCloseFd, &TavOsRename, &TavOsRemove};

}  // namespace

std::string HostPath(const std::string& path) { return rtfile::HostPath(path); }

std::FILE* OpenHostFileForReading(const std::string& path, uint64_t& size) {
  std::FILE* file = TavOsOpen(HostPath(path).c_str(), "rb");
  if (!file) return nullptr;
  struct stat st {};
  // Anything but a regular file is closed and refused, so the size used for bounds checks comes
  // from a real file.
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    CloseFile(file);
    return nullptr;
  }
  size = static_cast<uint64_t>(st.st_size);
  return file;
}

bool ReadFileBytes(std::FILE* file, void* buffer, size_t n) {
  // Zero bytes count as read even when there is no file.
  return n == 0 || (file && TavOsRead(buffer, n, file) == n);
}

void CloseFile(std::FILE* file) {
  if (file) TavOsClose(file);
}

bool ReplaceFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  return rtfile::ReplaceFile(kReplacementOps, path, bytes.data(), bytes.size());
}

}  // namespace tav
