#include "FileAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tav {
namespace {

bool WriteAll(int fd, const std::vector<unsigned char>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = TavOsWrite(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string HostPath(const std::string& path) {
  std::string mapped = path;
  std::replace(mapped.begin(), mapped.end(), '\\', '/');
  return mapped;
}

std::FILE* OpenHostFileForReading(const std::string& path, uint64_t& size) {
  std::FILE* file = TavOsOpen(HostPath(path).c_str(), "rb");
  if (!file) return nullptr;
  struct stat st {};
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    CloseFile(file);
    return nullptr;
  }
  size = static_cast<uint64_t>(st.st_size);
  return file;
}

bool ReadFileBytes(std::FILE* file, void* buffer, size_t n) {
  return n == 0 || (file && TavOsRead(buffer, n, file) == n);
}

void CloseFile(std::FILE* file) {
  if (file) TavOsClose(file);
}

bool ReplaceFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  const std::string target = HostPath(path);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
    fd = TavOsCreate(temp.c_str());
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes) && TavOsSync(fd) == 0;
  ok = TavOsCloseFd(fd) == 0 && ok;
  ok = ok && TavOsRename(temp.c_str(), target.c_str()) == 0;
  if (!ok) TavOsRemove(temp.c_str());
  return ok;
}

}  // namespace tav
