#pragma once
// A user namespace as a container makes one, for tests of what a library
// does inside it: a child process unshares its user namespace, this process
// (root) writes the child's id maps, and the child runs the test's body and
// ends with its result. And what a user may do with a file, asked of the
// kernel by a process of that user. Both fork; a body runs in the child, so
// it reports through what it returns, never through the test framework.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testns {

// One line of an id map: `count` ids from `inside` stand for those from
// `outside`.
struct IdRange {
  uint32_t inside, outside, count;
};

// Whether this process's id map ("uid_map" or "gid_map") maps the id: only
// such ids may stand in a new namespace's map.
inline bool Mapped(uint32_t id, const char* map) {
  std::ifstream in(std::string("/proc/self/") + map);
  for (uint32_t inside, outside, count; in >> inside >> outside >> count;)
    if (id >= inside && id - inside < count) return true;
  return false;
}

// An id that no user and no group of this machine has, and that this
// process's namespace maps (a container's range may end at 65536).
inline uint32_t UnusedId() {
  for (const uint32_t from : {200000u, 40000u})
    for (uint32_t id = from; id < from + 1000; ++id)
      if (!::getpwuid(id) && !::getgrgid(id) && Mapped(id, "uid_map") && Mapped(id, "gid_map")) return id;
  return 200000;
}

// What running a body in a namespace came to: whether it ran (else why
// not, for the test to skip with), and the body's result (0 to 255,
// kBodyThrew when an exception left it, -1 when a signal ended it).
constexpr int kBodyThrew = 126;
struct Outcome {
  bool ran = false;
  int result = -1;
  std::string why;
};

namespace detail {

// Writes a map of the child's in one write (the kernel takes a map once,
// whole).
inline bool WriteMap(pid_t child, const char* name, const std::vector<IdRange>& map) {
  std::string text;
  for (const IdRange& r : map)
    text += std::to_string(r.inside) + " " + std::to_string(r.outside) + " " + std::to_string(r.count) + "\n";
  const std::string path = "/proc/" + std::to_string(child) + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && whole;
}

// The exit code of a child, -1 when it did not exit.
inline int ExitOf(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A number in a /proc file; the kernel's default overflow id when it
// cannot be read.
inline uint32_t ProcNumber(const char* path) {
  std::ifstream in(path);
  uint32_t id = 65534;
  in >> id;
  return id;
}

}  // namespace detail

// The ids an owner and a group that a user namespace does not map read as
// there: the kernel's overflow ids (/proc/sys/kernel/overflowuid and
// overflowgid; the fs/ pair of the same names is what file systems with
// 16-bit ids store, another setting).
struct OverflowIds {
  uint32_t uid, gid;
};

// Taken from what stat shows, inside a fresh namespace that maps no id
// (its maps are never written), for the owner and group of "/": so a test's
// maps follow the kernel, whatever it reads them from. From
// /proc/sys/kernel where no namespace can be made (the tests that need one
// skip there).
inline OverflowIds Overflow() {
  int seen[2];
  pid_t child = -1;
  uint32_t both[2];
  bool shown = false;
  if (::pipe2(seen, O_CLOEXEC) == 0) {
    child = ::fork();
    if (child == 0) {
      ::close(seen[0]);
      struct stat st {};
      if (::unshare(CLONE_NEWUSER) == 0 && ::stat("/", &st) == 0) {
        const uint32_t ids[2] = {st.st_uid, st.st_gid};
        if (::write(seen[1], ids, sizeof ids) != sizeof ids) ::_exit(1);
      }
      ::_exit(0);
    }
    ::close(seen[1]);
    shown = child > 0 && ::read(seen[0], both, sizeof both) == sizeof both;
    ::close(seen[0]);
    if (child > 0) detail::ExitOf(child);
  }
  if (shown) return {both[0], both[1]};
  return {detail::ProcNumber("/proc/sys/kernel/overflowuid"), detail::ProcNumber("/proc/sys/kernel/overflowgid")};
}

// Runs `body` in a child process in a new user namespace with these maps,
// its result the child's exit code (-1 when a signal ended it). Root only:
// the maps name ids outside. `whileItRuns`, where given, runs here once the
// body has been let go, before the child is waited for (to answer it).
inline Outcome InUserNamespace(const std::vector<IdRange>& uids, const std::vector<IdRange>& gids,
                               const std::function<int()>& body, const std::function<void()>& whileItRuns = {}) {
  Outcome outcome;
  int ready[2], go[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return {false, -1, "no pipe"};
  if (::pipe2(go, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return {false, -1, "no pipe"};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    const int error = ::unshare(CLONE_NEWUSER) == 0 ? 0 : errno;
    const bool told = ::write(ready[1], &error, sizeof error) == sizeof error;
    char mapped = 0;
    if (error != 0 || !told || ::read(go[0], &mapped, 1) != 1 || !mapped) ::_exit(125);
    // Nothing may leave the child but its exit: an exception unwinding into
    // the test runner's copy would run every later test in here.
    int result = kBodyThrew;
    try {
      result = body();
    } catch (...) {
    }
    ::_exit(result);
  }
  ::close(ready[1]);
  ::close(go[0]);
  int error = -1;
  if (child < 0) {
    outcome.why = "cannot fork";
  } else if (::read(ready[0], &error, sizeof error) != sizeof error || error != 0) {
    outcome.why = std::string("cannot make a user namespace: ") + (error > 0 ? std::strerror(error) : "no word");
  } else if (!detail::WriteMap(child, "uid_map", uids) || !detail::WriteMap(child, "gid_map", gids)) {
    outcome.why = "cannot write the user namespace's maps";
  }
  // The go-ahead only to a child that waits for it (one that could not
  // unshare has ended, and a write to it would raise SIGPIPE here); the
  // close tells any other to end.
  const bool mapped = outcome.why.empty();
  if (mapped) {
    const char yes = 1;
    if (::write(go[1], &yes, 1) != 1) outcome.why = "cannot tell the child to go on";
  }
  ::close(go[1]);
  ::close(ready[0]);
  if (outcome.why.empty() && whileItRuns) whileItRuns();
  if (child > 0) {
    // A body that ran but ended by a signal is a result (-1) the test sees.
    const int result = detail::ExitOf(child);
    outcome.ran = outcome.why.empty();
    outcome.result = result;
  }
  return outcome;
}

// What user `uid` of group `gid` (and no other) may do with the file at
// `path` (rwx as 0 to 7), as its own process asks: nothing when that user
// cannot search the file's folder, which would refuse it everything for
// another reason.
inline std::optional<unsigned> MayDo(uid_t uid, gid_t gid, const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
        ::access(folder.empty() ? "." : folder.c_str(), X_OK) != 0)
      ::_exit(8);
    unsigned may = 0;
    if (::access(path.c_str(), R_OK) == 0) may |= 4;
    if (::access(path.c_str(), W_OK) == 0) may |= 2;
    if (::access(path.c_str(), X_OK) == 0) may |= 1;
    ::_exit(static_cast<int>(may));
  }
  const int result = child > 0 ? detail::ExitOf(child) : -1;
  return result >= 0 && result < 8 ? std::optional<unsigned>(static_cast<unsigned>(result)) : std::nullopt;
}

// A file a container's root rewrites: user 12345's, whom the namespace
// does not map, shared read-write with group 0, which it maps.
constexpr uid_t kUnmappedOwner = 12345;

// Makes the file at `path` (existing) kUnmappedOwner's, group 0's, 0660,
// lets anyone search its folder, and has `save` rewrite it in a user
// namespace whose root is this root and whose overflow id stands for an
// unused id (both maps `0 0 1` and `<overflow> <unused> 1`). Then checks
// that the file was rewritten and never given to that id: it is neither
// the file's owner nor its group and may neither read nor write it; the
// file is its writer's (root's), with what the old file granted group 0.
// Not run (the test skips with `why`) where no namespace can be made.
inline Outcome ExpectAnUnmappedOwnerNotGivenAway(const std::string& path, const std::function<bool()>& save) {
  namespace fs = std::filesystem;
  EXPECT_EQ(::chown(path.c_str(), kUnmappedOwner, 0), 0) << path;
  EXPECT_EQ(::chmod(path.c_str(), 0660), 0) << path;
  fs::permissions(fs::absolute(path).parent_path(), fs::perms::others_exec, fs::perm_options::add);
  const uint32_t unused = UnusedId();
  const OverflowIds overflow = Overflow();
  const std::vector<IdRange> uids{{0, 0, 1}, {overflow.uid, unused, 1}};
  const std::vector<IdRange> gids{{0, 0, 1}, {overflow.gid, unused, 1}};
  const Outcome outcome = InUserNamespace(uids, gids, [&] { return save() ? 0 : 1; });
  if (!outcome.ran) return outcome;
  EXPECT_EQ(outcome.result, 0) << path << ": the save in the namespace failed";
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  EXPECT_NE(st.st_uid, unused) << path << ": given to whom the overflow id stands for";
  EXPECT_NE(st.st_gid, unused) << path << ": given to whom the overflow id stands for";
  EXPECT_EQ(st.st_uid, 0u) << path;
  EXPECT_EQ(st.st_gid, 0u) << path;
  EXPECT_EQ(st.st_mode & 07777, 0660u) << path;
  EXPECT_EQ(MayDo(unused, unused, path), std::optional<unsigned>(0)) << path << ": user " << unused;
  return outcome;
}

}  // namespace testns
