#pragma once
// A user namespace as a container makes one, for tests of what a library
// does inside it: a child process unshares its user namespace, this process
// (root) writes the child's id maps, and the child runs the test's body and
// ends with its result; where asked, the body stops at each step it tells
// of while this process looks. And what a user may do with a file, asked of
// the kernel by a process of that user. Both fork; a body runs in the child,
// so it reports through what it returns, never through the test framework.
// A child never outlives the test that made it, nor waits on it for ever.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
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
// kBodyThrew when an exception left it, kNoAnswer when this process stopped
// answering its steps, -1 when a signal ended it). `cutShort` where the
// one looking while it ran threw, or returned while the body still ran (its
// child then killed), with `why` telling which: a failure of the test, never
// a reason to skip.
constexpr int kBodyThrew = 126;
constexpr int kNoAnswer = 124;
struct Outcome {
  bool ran = false;
  int result = -1;
  std::string why;
  bool cutShort = false;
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

// Waits for a child to end and reaps it: its wait status, nothing when it
// cannot be waited for.
inline std::optional<int> Reap(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return std::nullopt;
  return status;
}

// The exit code of a wait status, -1 when the child did not exit.
inline int ExitCode(std::optional<int> status) { return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1; }

// The exit code of a child, -1 when it did not exit.
inline int ExitOf(pid_t child) { return ExitCode(Reap(child)); }

// What is in an exception that reached here, for a message.
inline std::string Described(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "not a std::exception";
  }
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
// body has been let go, and returns once the child has ended (it sees the
// child's end of a pipe close, say). However it ends, a child still running
// is then killed and reaped, as it may be waiting on this side for ever, and
// the run counts as cut short, as it does where the looker threw. The child
// also ends when this process does: before its body, or in it by a signal
// (unless the body has changed its ids, which clears that signal).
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
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    // A parent that died before this line would send no signal.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(125);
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
  const bool looked = outcome.why.empty() && whileItRuns;
  std::exception_ptr thrown;
  if (looked) {
    try {
      whileItRuns();
    } catch (...) {
      thrown = std::current_exception();
    }
    // One that has ended already (a zombie until reaped) keeps its status.
    ::kill(child, SIGKILL);
  }
  if (child > 0) {
    // A body that ran but ended by a signal is a result (-1) the test sees.
    const std::optional<int> status = detail::Reap(child);
    const bool killed = looked && status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
    outcome.ran = outcome.why.empty();
    outcome.result = detail::ExitCode(status);
    if (thrown) {
      outcome.cutShort = true;
      outcome.why =
          "the looker threw (" + detail::Described(thrown) + ")" + (killed ? ", so its child was killed" : "");
    } else if (killed) {
      outcome.cutShort = true;
      outcome.why = "the looker returned before the body ended, so its child was killed";
    }
  }
  return outcome;
}

namespace detail {

// A descriptor closed with its holder, or before.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// In a child running a body step by step, its end of the link to the test's
// process; -1 anywhere else.
inline int g_stepLink = -1;

// One byte each way on the link, through interruptions; false when the
// other side has gone. No SIGPIPE: a side that has gone is an answer.
inline bool SendByte(int fd, char byte) {
  for (;;) {
    const ssize_t n = ::send(fd, &byte, 1, MSG_NOSIGNAL);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}
inline bool ReceiveByte(int fd, char& byte) {
  for (;;) {
    const ssize_t n = ::recv(fd, &byte, 1, 0);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace detail

// In a body that InUserNamespaceStepByStep runs: tells the test's process
// of a step and waits until it has looked, then true. Anywhere else false,
// and nothing is told. Where the test's process no longer answers (it
// died, or stopped looking), the child ends here (kNoAnswer): the rest of
// the body would run unwatched, or wait for ever.
inline bool TellStep() {
  if (detail::g_stepLink < 0) return false;
  char step = 's';
  if (!detail::SendByte(detail::g_stepLink, step) || !detail::ReceiveByte(detail::g_stepLink, step)) ::_exit(kNoAnswer);
  return true;
}

// Runs `body` in a user namespace as InUserNamespace does, step by step: at
// each TellStep() it makes it waits while `lookAtStep` runs here, once a
// step, so that what it made can be looked at from outside, where ids are
// the real ones (inside, an id the namespace does not map and the overflow
// id it maps read the same). Each side holds only its own end of the link,
// so either sees the other go: a `lookAtStep` that throws cuts the run
// short, its child ending at its next step or killed.
inline Outcome InUserNamespaceStepByStep(const std::vector<IdRange>& uids, const std::vector<IdRange>& gids,
                                         const std::function<int()>& body, const std::function<void()>& lookAtStep) {
  detail::Descriptor here, there;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return {false, -1, "no socket pair"};
  here.fd = ends[0];
  there.fd = ends[1];
  return InUserNamespace(
      uids, gids,
      [&] {
        here.Close();
        detail::g_stepLink = there.fd;
        return body();
      },
      [&] {
        there.Close();
        // However the looking ends, the child's next step finds no one.
        struct CloseOnExit {
          detail::Descriptor& end;
          ~CloseOnExit() { end.Close(); }
        } closing{here};
        for (char step = 0; detail::ReceiveByte(here.fd, step);) {
          lookAtStep();
          if (!detail::SendByte(here.fd, step)) break;
        }
      });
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
