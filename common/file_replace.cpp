#include "file_replace.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace rtfile {
namespace {

// Tries to make names beside a target that other processes (or other
// replacements in this one) may be using at the same moment.
constexpr int kNameAttempts = 100;
// Symbolic links followed from a target before it counts as a loop (the
// kernel's own limit for a path).
constexpr int kMaxLinks = 40;

// The folder part of a path, with its last '/'; "" for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows the symbolic links the path names until it names something else
// or nothing (a dangling link's file, created by the replacement); a
// relative link text counts from the link's own folder. False on a loop or
// a path that cannot be looked at.
bool FollowLinks(std::string& path) {
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    char text[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
    if (n <= 0 || static_cast<size_t>(n) == sizeof text) return false;
    const std::string link(text, static_cast<size_t>(n));
    path = link[0] == '/' ? link : FolderOf(path) + link;
  }
  errno = ELOOP;
  return false;
}

// What the new file takes from the file it replaces.
struct OldFile {
  uid_t owner;
  gid_t group;
  // Only 0777: a set-id bit on new bytes grants what nobody granted (and a
  // write into the old file clears it).
  mode_t bits;
};

// Whether the target (no link) may be replaced: missing, or a regular file
// this process may write (one it may not is left alone, as opening it for
// writing would refuse). An existing file's owner, group and bits go to
// `old`.
bool ReplaceableTarget(const std::string& target, std::optional<OldFile>& old) {
  struct stat st {};
  old.reset();
  if (::stat(target.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
  old = OldFile{st.st_uid, st.st_gid, st.st_mode & 0777};
  return true;
}

// Before a byte is written, gives the new file the old file's owner and
// group where this process may: root any; an owner who may not give a file
// away may still give it a group it belongs to, so the group alone is tried
// next; a refusal leaves the writer's. Then its bits: created no wider than
// the old file's (the umask only takes bits away), now exactly those, set
// after the owner since a change of owner may clear bits. Where the file
// system keeps no modes this fails and the narrower bits stay.
void TakeOwnerAndBits(const FileOps& ops, int fd, const OldFile& old) {
  if (ops.chown(fd, old.owner, old.group) != 0) ops.chown(fd, static_cast<uid_t>(-1), old.group);
  ::fchmod(fd, old.bits);
}

// The longest name the folder takes (the usual limit when it cannot say).
size_t NameLimit(const std::string& folder) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

// A new name beside the target: the target's name, then the process and a
// serial number. The part of the target's name is cut (never inside a UTF-8
// character) so that the whole stays within the folder's name limit.
std::string TemporaryName(const std::string& target, size_t nameLimit, unsigned serial) {
  const std::string folder = FolderOf(target);
  const std::string suffix = "." + std::to_string(getpid()) + "." + std::to_string(serial) + ".tmp";
  std::string name = target.substr(folder.size());
  if (name.size() + suffix.size() > nameLimit) {
    size_t keep = nameLimit > suffix.size() ? nameLimit - suffix.size() : 0;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
  }
  return folder + name + suffix;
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
  std::optional<OldFile> old;
  if (target_.empty() || !FollowLinks(target_) || !ReplaceableTarget(target_, old)) return false;
  const size_t nameLimit = NameLimit(FolderOf(target_));
  static unsigned serial = 0;  // one thread per process
  for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
    temporary_ = TemporaryName(target_, nameLimit, serial++);
    fd_ = ops_.open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? old->bits : 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    temporary_.clear();
    return false;
  }
  if (old) TakeOwnerAndBits(ops_, fd_, *old);
  return true;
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
