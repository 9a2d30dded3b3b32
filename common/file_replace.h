#pragma once
// One way to replace a file, shared by every library that writes one (story
// files, dialog state files, configuration files, packs): the new bytes go to
// a new file of a unique name beside the target, every write and the close
// are checked, the file is synced to the disk, and only then is it renamed
// over the target. On any failure the new file is removed and the target
// stays as it was. Also the one mapping of host paths ('\' between folders).
//
// What a caller saw of a file written in place stays where a rename can keep
// it. A target that is a symbolic link (or a chain of them; a relative link
// counts from its own folder) is followed: the file it names is replaced, or
// created when the link dangles, and the link stays; a loop is refused. The
// new file lives beside that file, so the rename stays on one file system.
// At no step is the new file open to more people than the old one (but for
// one case, where /proc cannot be read: below). It is
// made its writer's alone (within what both the old owner and the writer
// could do with the old file), then given the old file's owner and group
// where this process may give them (root always; an owner a group it
// belongs to: the group alone is tried when the pair is refused, and a
// refusal leaves the writer's). In a user namespace other than the first
// (its uid or gid map is anything but the one line "0 0 4294967295": the
// whole range written in several lines counts as another namespace, and so
// does the first one where /proc cannot be read), an owner or group that
// reads as the kernel's overflow id (/proc/sys/kernel/overflowuid,
// overflowgid) is one the namespace does not map, and giving that id would
// give the file to whoever the namespace maps it to: it is never given, and
// counts as not kept. A real overflow id there cannot be told from an
// unmapped one and is not kept either: the new file keeps the owner or
// group it was made with (the writer's, or a set-gid folder's group) and
// takes the narrow bits below and no list, so the users and groups the old
// list named, the owning group and others may lose rights too. With both
// given the new file takes
// the old one's access control list where it has one, else its permission
// bits (0777, no set-id bits) with no list of its own (one a folder's
// default gave it is removed); all before its first byte. Where the owner,
// the group or the list cannot be kept exactly, it gets bits alone, each
// class no more than the least that anyone who may now fall in it had:
// - the owner: the old owner's grant, or the writer's own where the writer
//   stays the owner;
// - the group: its own entry within the list's mask and every named user's
//   (one may be a member), and the old owner's where not given; where the
//   group was not given, everyone's least;
// - others: their own, every named user's and named group's, and the old
//   owning group's and old owner's where those were not given.
// A list that cannot be read or is damaged leaves nothing beyond the owner.
// A new target gets 0666 less the umask (or what the folder's default list
// gives) and the writer's owner and group. A file this process may not
// write is not replaced. The new file's name (the target's, cut short where
// needed, the process id and a serial number) stays within the folder's
// name limit. What a rename cannot keep: a second hard link to the old file
// keeps the old bytes, extended attributes other than the access control
// list are not copied, and an owner or group this process may not give is
// the writer's, or a set-gid folder's group, which the new file takes from
// its folder.
//
// This is a static library compiled into each library that uses it, so no
// deliverable links another. It makes no operating-system call that a test
// would want to fail on its own: those come from the library's own door
// (its os/ file, or a test binary's stand-in) through FileOps. Looking at
// the target (stat, lstat, readlink, faccessat, pathconf, getxattr) is done
// here: a look that fails refuses before anything is made, which real files
// show, except the list's, whose failure takes the narrow bits above. So is
// looking at this process's user namespace (its maps and the kernel's
// overflow ids in /proc): a map that cannot be read counts as not the whole
// range, an overflow id as the kernel's default, 65534. Where an
// administrator set other overflow ids and /proc/sys/kernel cannot be read,
// an owner or group the namespace does not map reads as one of those, is
// taken for a mapped id and given: the new file is then open to whom the
// namespace maps that id. The default stays, as any other guess would cost
// owners their files wherever /proc is missing (a chroot). So are
// looking at the new file's owner and group once given (fstat) and setting
// its bits (fchmod), whose failure only leaves the narrower bits the file
// was created with.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rtfile {

// A path as a host, a list file or a pack gives it, with '\' turned into '/'.
std::string HostPath(std::string_view path);

// The operating-system calls a replacement makes, with the meaning of
// open, fchown, fsetxattr (no flags), fremovexattr, pwrite, fsync, close,
// rename and unlink. A library that writes the new file only through a
// stream of its own over the descriptor may leave writeAt null.
struct FileOps {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*chown)(int fd, uid_t owner, gid_t group);
  int (*setAttribute)(int fd, const char* name, const void* value, size_t size);
  int (*removeAttribute)(int fd, const char* name);
  ssize_t (*writeAt)(int fd, const void* data, size_t n, off_t offset);
  int (*sync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*remove)(const char* path);
};

// A file being replaced. Abandoned (the new file removed) unless Commit
// succeeds.
class FileReplacement {
 public:
  explicit FileReplacement(const FileOps& ops) : ops_(ops) {}
  ~FileReplacement() { Abandon(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the new file beside the target (a host path, mapped here, its
  // links followed) with the old file's owner and group where this process
  // may give them and its access control list or permission bits, or 0666
  // less the umask for a new target. False when it cannot, on a link loop,
  // or when the target exists and is not a regular file this process may
  // write (a device, a pipe or a folder is never replaced).
  bool Open(std::string_view target);
  // The new file's descriptor, -1 when none.
  int Descriptor() const { return fd_; }
  // Writes all n bytes at the offset; false on an error, a write that makes
  // no progress, or no writeAt.
  bool WriteAt(const void* data, size_t n, uint64_t offset);
  // Syncs and closes the new file (each checked) and renames it over the
  // target; false, with the new file removed, when any step fails.
  bool Commit();
  // Closes and removes the new file, if any.
  void Abandon();

 private:
  FileOps ops_;
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
};

// What an access control list, in the binary form of its extended attribute
// (a version, 2, then entries of a tag, a permission and an id), grants the
// file's owning group through its own entry: that entry within the mask
// (rwx as 0 to 7). Nothing when the value is damaged (another version, a
// length that is not whole entries, an unknown tag, not one owning group
// entry).
std::optional<unsigned> OwningGroupAccess(std::string_view acl);

// The whole file at once: Open, WriteAt 0, Commit.
bool ReplaceFile(const FileOps& ops, std::string_view target, const void* data, size_t n);

}  // namespace rtfile
