#include "file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace rtfile {
namespace {

// Tries to make names beside a target that other processes (or other
// replacements in this one) may be using at the same moment.
constexpr int kNameAttempts = 100;

// Whether the target may be replaced: missing, or a regular file.
bool ReplaceableTarget(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

}  // namespace

std::string HostPath(std::string_view path) {
  std::string mapped(path);
  std::replace(mapped.begin(), mapped.end(), '\\', '/');
  return mapped;
}

bool FileReplacement::Open(std::string_view target) {
  Abandon();
  target_ = HostPath(target);
  if (target_.empty() || !ReplaceableTarget(target_)) return false;
  static unsigned serial = 0;  // one thread per process
  for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
    temporary_ = target_ + "." + std::to_string(getpid()) + "." + std::to_string(serial++) + ".tmp";
    fd_ = ops_.open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) temporary_.clear();
  return fd_ >= 0;
}

bool FileReplacement::WriteAt(const void* data, size_t n, uint64_t offset) {
  if (fd_ < 0 || !ops_.writeAt) return false;
  const auto* p = static_cast<const unsigned char*>(data);
  while (n) {
    const ssize_t w = ops_.writeAt(fd_, p, n, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
    offset += static_cast<uint64_t>(w);
  }
  return true;
}

bool FileReplacement::Commit() {
  if (fd_ < 0) return false;
  bool ok = ops_.sync(fd_) == 0;
  ok = ops_.close(fd_) == 0 && ok;
  fd_ = -1;
  if (!ok || ops_.rename(temporary_.c_str(), target_.c_str()) != 0) {
    Abandon();
    return false;
  }
  temporary_.clear();
  return true;
}

void FileReplacement::Abandon() {
  if (fd_ >= 0) ops_.close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ops_.remove(temporary_.c_str());
  temporary_.clear();
}

bool ReplaceFile(const FileOps& ops, std::string_view target, const void* data, size_t n) {
  FileReplacement replacement(ops);
  return replacement.Open(target) && replacement.WriteAt(data, n, 0) && replacement.Commit();
}

}  // namespace rtfile
