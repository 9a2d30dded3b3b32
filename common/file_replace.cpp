#include "file_replace.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <sstream>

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

// The extended attribute that holds a file's access control list.
constexpr char kAccessAcl[] = "system.posix_acl_access";
// Its binary form: a 4-byte version, then 8-byte entries of a 2-byte tag, a
// 2-byte permission and a 4-byte id, little-endian.
constexpr uint32_t kAclVersion = 2;
constexpr size_t kAclHeader = 4, kAclEntry = 8;
constexpr uint16_t kAclOwner = 0x01, kAclUser = 0x02, kAclOwningGroup = 0x04, kAclGroup = 0x08, kAclMask = 0x10,
                   kAclOther = 0x20;

// What a list grants beyond the owner and others, each within the mask (rwx
// as 0 to 7): the owning group's own entry, and the least any named user,
// and any named group, was given (7 when it names none).
struct ListGrants {
  unsigned group;
  unsigned namedUsers = 7;
  unsigned namedGroups = 7;
};

// The list's grants; nothing when the value is damaged (another version, a
// length that is not whole entries, an unknown tag, not one owning group).
std::optional<ListGrants> ParseList(std::string_view acl) {
  const auto read = [&acl](size_t at, auto& value) { std::memcpy(&value, acl.data() + at, sizeof value); };
  uint32_t version = 0;
  if (acl.size() < kAclHeader || (acl.size() - kAclHeader) % kAclEntry != 0) return std::nullopt;
  read(0, version);
  if (version != kAclVersion) return std::nullopt;
  std::optional<unsigned> group;
  unsigned mask = 7, users = 7, groups = 7;
  for (size_t at = kAclHeader; at < acl.size(); at += kAclEntry) {
    uint16_t tag = 0, permission = 0;
    read(at, tag);
    read(at + 2, permission);
    permission &= 7u;
    if (tag == kAclOwningGroup) {
      if (group) return std::nullopt;
      group = permission;
    } else if (tag == kAclMask) {
      mask = permission;
    } else if (tag == kAclUser) {
      users &= permission;
    } else if (tag == kAclGroup) {
      groups &= permission;
    } else if (tag != kAclOwner && tag != kAclOther) {
      return std::nullopt;
    }
  }
  if (!group) return std::nullopt;
  return ListGrants{*group & mask, users & mask, groups & mask};
}

// A flag for each of the old file's owner and group: which name someone
// this process may give the new file to, or which the new file was given.
struct OwnerAndGroup {
  bool owner;
  bool group;
};

// The longest /proc file read here: an id map of the first namespace is one
// line of about 33 characters; anything longer is not that map.
constexpr size_t kProcTextLimit = 128;

// The text of a small /proc file, at most kProcTextLimit bytes; nothing when
// it cannot be read or is longer.
std::optional<std::string> ProcText(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[kProcTextLimit + 1];  // one byte more tells a longer file
  size_t size = 0;
  bool failed = false;
  while (size < sizeof text) {
    const ssize_t n = ::read(fd, text + size, sizeof text - size);
    if (n < 0 && errno == EINTR) continue;
    failed = n < 0;
    if (n <= 0) break;
    size += static_cast<size_t>(n);
  }
  ::close(fd);
  if (failed || size > kProcTextLimit) return std::nullopt;
  return std::string(text, size);
}

// The id an owner or group outside this user namespace's maps reads as
// ("overflowuid" or "overflowgid"): the kernel's own, not the one of the
// same name under fs/, which is what file systems with 16-bit ids store.
// The kernel's default when it cannot be read.
uint32_t OverflowId(const char* name) {
  constexpr uint32_t kDefault = 65534;
  const std::optional<std::string> text = ProcText((std::string("/proc/sys/kernel/") + name).c_str());
  if (!text) return kDefault;
  uint32_t id = 0;
  const char* end = text->data() + text->size();
  const auto [rest, error] = std::from_chars(text->data(), end, id);
  return error == std::errc() && (rest == end || *rest == '\n') ? id : kDefault;
}

// Whether an id map ("uid_map" or "gid_map") of this process maps every id
// to itself, as the first user namespace's does: the one line
// "0 0 4294967295". Not when it cannot be read.
bool MapsEveryId(const char* name) {
  const std::optional<std::string> text = ProcText((std::string("/proc/self/") + name).c_str());
  if (!text) return false;
  std::istringstream fields(*text);
  std::string inside, outside, count, more;
  return fields >> inside >> outside >> count && inside == "0" && outside == "0" && count == "4294967295" &&
         !(fields >> more);
}

// Which of a file's owner and group (as stat gave them) name their holders
// here. In a user namespace other than the first, an id the namespace does
// not map reads as the overflow id, and giving that id would give the file
// to whoever the namespace maps the overflow id to, if anyone: such an id
// names no one. A real overflow id there cannot be told from it and is
// taken as no one's too, which costs the file its list and leaves it the
// narrow bits. Where both maps are the one line mapping every id, none is
// unmapped. They are read each time: a process may enter another namespace.
OwnerAndGroup NamedIds(uid_t owner, gid_t group) {
  const bool ownerOverflows = owner == OverflowId("overflowuid");
  const bool groupOverflows = group == OverflowId("overflowgid");
  if (!ownerOverflows && !groupOverflows) return {true, true};
  const bool first = MapsEveryId("uid_map") && MapsEveryId("gid_map");
  return {first || !ownerOverflows, first || !groupOverflows};
}

// What the new file takes from the file it replaces.
struct OldFile {
  uid_t owner;
  gid_t group;
  // Which of them name someone this process may give the new file to.
  OwnerAndGroup named;
  // Only 0777: a set-id bit on new bytes grants what nobody granted (and a
  // write into the old file clears it).
  mode_t bits;
  // What this process itself may do with it (rwx as 0 to 7): the new
  // file's owner bits where the old owner cannot be given.
  unsigned writer;
  // Its access control list as the extended attribute holds it, to carry;
  // empty when it has none, or none that can be carried (one that could not
  // be read whole, or is damaged).
  std::string acl;
  // What it granted the group and named entries: its list's grants, the
  // group bits where it has no list, nothing where its list cannot be
  // carried (any of them may have been refused).
  ListGrants list;
};

// Whether a failed call on the access list's attribute means the file has
// none (or its file system keeps none).
bool NoList(int error) { return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP; }

// Reads the target's access control list into `old`: its size, then that
// many bytes. A list that grew in between (ERANGE) cannot be told.
void ReadAccessList(const std::string& target, OldFile& old) {
  old.acl.clear();
  ssize_t n = ::getxattr(target.c_str(), kAccessAcl, nullptr, 0);
  if (n > 0) {
    old.acl.resize(static_cast<size_t>(n));
    n = ::getxattr(target.c_str(), kAccessAcl, old.acl.data(), old.acl.size());
  }
  const bool none = n == 0 || (n < 0 && NoList(errno));
  old.acl.resize(n > 0 ? static_cast<size_t>(n) : 0);
  const std::optional<ListGrants> list = none ? ListGrants{(old.bits >> 3) & 7u} : ParseList(old.acl);
  if (!list) old.acl.clear();
  old.list = list.value_or(ListGrants{0, 0, 0});
}

// What this process may do with the target (rwx as 0 to 7), writing known.
unsigned WriterAccess(const std::string& target) {
  const auto may = [&target](int what) { return ::faccessat(AT_FDCWD, target.c_str(), what, AT_EACCESS) == 0; };
  return 2u | (may(R_OK) ? 4u : 0u) | (may(X_OK) ? 1u : 0u);
}

// Whether the target (no link) may be replaced: missing, or a regular file
// this process may write (one it may not is left alone, as opening it for
// writing would refuse). An existing file's owner, group, bits, what this
// process may do with it and its access list go to `old`.
bool ReplaceableTarget(const std::string& target, std::optional<OldFile>& old) {
  struct stat st {};
  old.reset();
  if (::stat(target.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
  old = OldFile{st.st_uid, st.st_gid, NamedIds(st.st_uid, st.st_gid), st.st_mode & 0777, WriterAccess(target), {},
                {0, 0, 0}};
  ReadAccessList(target, *old);
  return true;
}

// Gives the new file the old file's owner and group where this process may:
// root any; an owner who may not give a file away may still give it a group
// it belongs to, so the group alone is tried next; a refusal leaves the
// writer's. An id that names no one (NamedIds) is never asked for. The file
// is still its writer's alone, so no moment shows it to the writer's group.
// Which the new file was given is looked at, not taken from the calls: an
// owner that was already the writer's is kept by any refusal.
OwnerAndGroup TakeOwner(const FileOps& ops, int fd, const OldFile& old) {
  constexpr uid_t kNoOwner = static_cast<uid_t>(-1);
  constexpr gid_t kNoGroup = static_cast<gid_t>(-1);
  const uid_t owner = old.named.owner ? old.owner : kNoOwner;
  const gid_t group = old.named.group ? old.group : kNoGroup;
  if (owner != kNoOwner || group != kNoGroup) {
    const bool pair = owner != kNoOwner && group != kNoGroup;
    if (ops.chown(fd, owner, group) != 0 && pair) ops.chown(fd, kNoOwner, group);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {false, false};
  return {old.named.owner && st.st_uid == old.owner, old.named.group && st.st_gid == old.group};
}

// Bits, with no list, that grant each class of the new file no more than
// the least that anyone who may now fall in it had: the owner the old
// owner's grant where given, else the writer's own; the group its own entry
// within the mask (every named user may be a member) where given, else
// everyone's least; others their own, every named entry's (a named user is
// matched before others), and the old owner's and owning group's where
// those were not given (either may now be in the group or among others).
mode_t NarrowBits(const OldFile& old, OwnerAndGroup given) {
  const ListGrants& list = old.list;
  const unsigned oldOwnerBits = (old.bits >> 6) & 7, otherBits = old.bits & 7;
  const unsigned oldOwner = given.owner ? 7 : oldOwnerBits;
  const unsigned oldGroup = given.group ? 7 : list.group;
  const unsigned everyone = list.group & list.namedUsers & list.namedGroups & otherBits;
  const unsigned owner = given.owner ? oldOwnerBits : old.writer;
  const unsigned group = (given.group ? list.group & list.namedUsers : everyone) & oldOwner;
  const unsigned other = otherBits & list.namedUsers & list.namedGroups & oldGroup & oldOwner;
  return static_cast<mode_t>(owner << 6 | group << 3 | other);
}

// Then, once the owner and group are given (so what the old file granted
// its group never reaches the writer's), who may do what, before a byte is
// written: the old file's access list where both were given (its owner and
// owning group entries then name the same people; setting it sets the
// mode's bits too); else the narrow bits, once the new file has no list of
// its own (one inherited from a folder's default list, whose named users
// and groups the group bits, its mask, would open it to; where it cannot be
// removed the group bits are none). Where the file system keeps no modes
// the fchmod fails and the bits of the create stay.
void TakeAccess(const FileOps& ops, int fd, const OldFile& old, OwnerAndGroup given) {
  if (given.owner && given.group && !old.acl.empty() &&
      ops.setAttribute(fd, kAccessAcl, old.acl.data(), old.acl.size()) == 0)
    return;
  mode_t bits = NarrowBits(old, given);
  if (ops.removeAttribute(fd, kAccessAcl) != 0 && !NoList(errno)) bits &= ~mode_t{070};
  ::fchmod(fd, bits);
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
  // A replacement is its writer's alone (never more than the old owner had,
  // nor than the writer itself had, as another of its processes may open
  // it) until TakeOwner and TakeAccess give it more.
  const mode_t createBits = old ? old->bits & 0600 & (old->writer << 6) : 0666;
  for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
    temporary_ = TemporaryName(target_, nameLimit, serial++);
    fd_ = ops_.open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createBits);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    temporary_.clear();
    return false;
  }
  if (old) {
    const OwnerAndGroup given = TakeOwner(ops_, fd_, *old);
    TakeAccess(ops_, fd_, *old, given);
  }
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

std::optional<unsigned> OwningGroupAccess(std::string_view acl) {
  const std::optional<ListGrants> list = ParseList(acl);
  return list ? std::optional<unsigned>(list->group) : std::nullopt;
}

bool ReplaceFile(const FileOps& ops, std::string_view target, const void* data, size_t n) {
  FileReplacement replacement(ops);
  return replacement.Open(target) && replacement.WriteAt(data, n, 0) && replacement.Commit();
}

}  // namespace rtfile
