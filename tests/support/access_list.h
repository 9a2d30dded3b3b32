#pragma once
// Access control lists as the file system keeps them, in the binary form of
// their extended attribute (a version, 2, then entries of a 2-byte tag, a
// 2-byte permission and a 4-byte id), written and read here by hand; and
// what a list grants a user, by the file system's rules. For tests that give
// a file a list and see what a replacement of it grants.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testacl {

constexpr char kAccess[] = "system.posix_acl_access";
constexpr char kDefault[] = "system.posix_acl_default";
constexpr uint16_t kOwner = 0x01, kUser = 0x02, kOwningGroup = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20;
constexpr uint32_t kNoId = 0xFFFFFFFF;  // the id of an entry that names no one
// Another user, and a group, that the tests make files of and act as. Not
// the overflow id (65534, "nobody"): inside a container's user namespace
// every id it does not map reads as that one, so a replacement there never
// gives it, and a test of an ordinary owner would fail for that reason.
constexpr uid_t kOtherUser = 23456;
constexpr gid_t kOtherGroup = 23456;
constexpr uid_t kNamedWriter = 12345;

struct Entry {
  uint16_t tag;
  uint16_t permission;  // rwx as 0 to 7
  uint32_t id = kNoId;
};

// The attribute's value, entries in the order given (the file system keeps
// them by tag, then id, and refuses another order).
inline std::string Encode(const std::vector<Entry>& entries) {
  std::string bytes(4 + 8 * entries.size(), '\0');
  const uint32_t version = 2;
  std::memcpy(bytes.data(), &version, 4);
  for (size_t i = 0; i < entries.size(); ++i) {
    std::memcpy(bytes.data() + 4 + 8 * i, &entries[i].tag, 2);
    std::memcpy(bytes.data() + 6 + 8 * i, &entries[i].permission, 2);
    std::memcpy(bytes.data() + 8 + 8 * i, &entries[i].id, 4);
  }
  return bytes;
}

inline std::vector<Entry> Decode(std::string_view bytes) {
  std::vector<Entry> entries;
  for (size_t at = 4; at + 8 <= bytes.size(); at += 8) {
    Entry e;
    std::memcpy(&e.tag, bytes.data() + at, 2);
    std::memcpy(&e.permission, bytes.data() + at + 2, 2);
    std::memcpy(&e.id, bytes.data() + at + 4, 4);
    entries.push_back(e);
  }
  return entries;
}

// The owner may read and write, user kNamedWriter too, the owning group and
// others nothing: the mode's group bits (the mask) say rw-.
inline std::string OneNamedWriter() {
  return Encode({{kOwner, 6}, {kUser, 6, kNamedWriter}, {kOwningGroup, 0}, {kMask, 6}, {kOther, 0}});
}

// The list of this name a file (or a descriptor, when path is null) has; ""
// when it has none.
inline std::string Read(const char* path, const char* name = kAccess, int fd = -1) {
  std::string bytes(65536, '\0');
  const ssize_t n = path ? ::getxattr(path, name, bytes.data(), bytes.size())
                         : ::fgetxattr(fd, name, bytes.data(), bytes.size());
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

// Gives a file (or folder) this list; false when its file system keeps none.
// Any other refusal fails the test.
inline bool Give(const char* path, const std::string& bytes, const char* name = kAccess) {
  if (::setxattr(path, name, bytes.data(), bytes.size(), 0) == 0) return true;
  EXPECT_TRUE(errno == ENOTSUP || errno == EOPNOTSUPP) << path << ": " << std::strerror(errno);
  return false;
}

constexpr char kNoLists[] = "the file system keeps no access control lists";

// A file as a user sees it: owner, group, permission bits, access list.
struct Access {
  uid_t owner;
  gid_t group;
  mode_t bits;
  std::string acl;
  static Access Of(const struct stat& st, std::string acl) {
    return {st.st_uid, st.st_gid, st.st_mode & 0777, std::move(acl)};
  }
};

// What a user of one group may do with the file (rwx as 0 to 7), by the
// file system's rules: the owner by the owner's bits; else a named user by
// its entry within the mask; else every group entry that matches (the
// owning group's included) within the mask, nothing when one matches but
// none grants; else others.
inline unsigned Granted(const Access& file, uid_t uid, gid_t gid) {
  if (file.acl.empty()) {
    if (uid == file.owner) return (file.bits >> 6) & 7;
    return gid == file.group ? (file.bits >> 3) & 7 : file.bits & 7;
  }
  const std::vector<Entry> entries = Decode(file.acl);
  unsigned mask = 7, other = 0, groups = 0;
  bool inGroup = false;
  for (const Entry& e : entries) {
    if (e.tag == kMask) mask = e.permission;
    if (e.tag == kOther) other = e.permission;
  }
  for (const Entry& e : entries) {
    if (e.tag == kOwner && uid == file.owner) return e.permission;
    if (e.tag == kUser && uid == e.id && uid != file.owner) return e.permission & mask;
    if ((e.tag == kOwningGroup && gid == file.group) || (e.tag == kGroup && gid == e.id)) {
      inGroup = true;
      groups |= e.permission;
    }
  }
  return inGroup ? groups & mask : other;
}

// The file at `path` made kOtherUser's and kOtherGroup's, with
// OneNamedWriter() (only root may): false when its file system keeps no
// lists.
inline bool ShareWithOneNamedWriter(const std::string& path) {
  EXPECT_EQ(::chown(path.c_str(), kOtherUser, kOtherGroup), 0) << path;
  return Give(path.c_str(), OneNamedWriter());
}

// That the file at `path` is still as ShareWithOneNamedWriter left it: its
// owner, group, list and mode (the mask as the group bits).
inline void ExpectSharedWithOneNamedWriter(const std::string& path) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
  EXPECT_EQ(st.st_uid, kOtherUser) << path;
  EXPECT_EQ(st.st_gid, kOtherGroup) << path;
  EXPECT_EQ(st.st_mode & 07777, 0660u) << path;
  EXPECT_EQ(Read(path.c_str()), OneNamedWriter()) << path << ": the list as it was";
}

}  // namespace testacl
