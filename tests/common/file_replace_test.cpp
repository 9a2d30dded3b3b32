// The one way every library replaces a file: the old file stays whole until
// the new one is complete on disk, nothing is left beside it on failure, the
// new file keeps the old one's permission bits (a new one gets the usual
// permissions) and, where the writer may give them, its owner and group, a
// linked target keeps its link, a name up to the folder's limit can be
// written, and host paths map '\' to '/'. The new file carries the old one's
// access control list, and at no step is it open to anyone the old file
// refused.
#include "file_replace.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "access_list.h"
#include "scratch_folder.h"
#include "user_namespace.h"

namespace {

namespace fs = std::filesystem;

using testacl::kOtherGroup, testacl::kOtherUser;

// A file's owner, group and permission bits (set-id ones too).
struct Ownership {
  uid_t owner;
  gid_t group;
  mode_t bits;
  static Ownership Of(const struct stat& st) { return {st.st_uid, st.st_gid, st.st_mode & 07777}; }
  bool operator==(const Ownership&) const = default;
  // -1 (no change) as such.
  friend std::ostream& operator<<(std::ostream& out, const Ownership& o) {
    return out << static_cast<int32_t>(o.owner) << ":" << static_cast<int32_t>(o.group) << " " << std::oct
               << o.bits << std::dec;
  }
};

// Faults of the test's own operating-system calls.
struct Faults {
  int takenNames = 0;      // creates that still find the name taken
  bool failOpen = false;
  int writesBeforeFailure = -1;  // -1: never fails
  bool stallWrite = false;       // a write that writes nothing
  bool chopWrites = false;       // at most 3 bytes a write, every other one interrupted
  bool failSync = false;
  bool failClose = false;
  bool failRename = false;
  int syncs = 0;
  int refusedChowns = 0;  // chowns refused (EPERM) before the real call is made
  // Each chown asked for, with the new file's bits when it was asked.
  std::vector<Ownership> chowns = {};
  bool refuseList = false;     // setting an access list fails (ENOTSUP)
  bool refuseRemoval = false;  // removing one fails (EPERM)
  // The new file after each call on it through the door: its creation, each
  // chown, each list set or removed.
  std::vector<testacl::Access> steps = {};
};
Faults g_faults;

// In a user namespace's child run step by step, the step is told and looked
// at from outside instead, where its ids are the real ones.
void RecordStep(int fd) {
  if (testns::TellStep()) return;
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0)
    g_faults.steps.push_back(testacl::Access::Of(st, testacl::Read(nullptr, testacl::kAccess, fd)));
}

int Open(const char* path, int flags, mode_t mode) {
  if (g_faults.takenNames > 0) {
    --g_faults.takenNames;
    errno = EEXIST;
    return -1;
  }
  if (g_faults.failOpen) {
    errno = EACCES;
    return -1;
  }
  const int fd = ::open(path, flags, mode);
  RecordStep(fd);
  return fd;
}

int Chown(int fd, uid_t owner, gid_t group) {
  struct stat st {};
  ::fstat(fd, &st);
  g_faults.chowns.push_back({owner, group, Ownership::Of(st).bits});
  if (g_faults.refusedChowns > 0) {
    --g_faults.refusedChowns;
    errno = EPERM;
    return -1;
  }
  const int result = ::fchown(fd, owner, group);
  RecordStep(fd);
  return result;
}

int SetAttribute(int fd, const char* name, const void* value, size_t size) {
  if (g_faults.refuseList) {
    errno = ENOTSUP;
    return -1;
  }
  const int result = ::fsetxattr(fd, name, value, size, 0);
  RecordStep(fd);
  return result;
}

int RemoveAttribute(int fd, const char* name) {
  if (g_faults.refuseRemoval) {
    errno = EPERM;
    return -1;
  }
  const int result = ::fremovexattr(fd, name);
  RecordStep(fd);
  return result;
}

ssize_t WriteAt(int fd, const void* data, size_t n, off_t offset) {
  if (g_faults.writesBeforeFailure == 0) {
    errno = ENOSPC;
    return -1;
  }
  if (g_faults.writesBeforeFailure > 0) --g_faults.writesBeforeFailure;
  if (g_faults.stallWrite) return 0;
  if (g_faults.chopWrites) {
    static bool interrupt = false;
    interrupt = !interrupt;
    if (interrupt) {
      errno = EINTR;
      return -1;
    }
    n = std::min<size_t>(n, 3);
  }
  return ::pwrite(fd, data, n, offset);
}

int Sync(int fd) {
  ++g_faults.syncs;
  return g_faults.failSync ? -1 : ::fsync(fd);
}

int Close(int fd) {
  const int result = ::close(fd);
  return g_faults.failClose ? -1 : result;
}

int Rename(const char* from, const char* to) { return g_faults.failRename ? -1 : std::rename(from, to); }

int Remove(const char* path) { return ::unlink(path); }

const rtfile::FileOps kOps{&Open, &Chown, &SetAttribute, &RemoveAttribute, &WriteAt, &Sync, &Close, &Rename, &Remove};

class FileReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_faults = Faults{};
    folder_.emplace("replacetest");
    dir_ = folder_->Path();
  }
  void TearDown() override {
    g_faults = Faults{};
    folder_.reset();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool Replace(const std::string& name, const std::string& bytes) const {
    return rtfile::ReplaceFile(kOps, Path(name), bytes.data(), bytes.size());
  }
  // The permission bits (set-id ones too) of the file a name reaches.
  mode_t Mode(const std::string& name) const {
    struct stat st {};
    return ::stat(Path(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  Ownership OwnershipOf(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::stat(Path(name).c_str(), &st), 0) << name;
    return Ownership::Of(st);
  }
  // A file of these bytes, owner, group and bits.
  void PutOwned(const std::string& name, const std::string& bytes, const Ownership& o) const {
    Put(name, bytes);
    ASSERT_EQ(::chown(Path(name).c_str(), o.owner, o.group), 0);
    ASSERT_EQ(::chmod(Path(name).c_str(), o.bits), 0);  // after the owner, whose change clears set-id bits
  }
  // Every name in the folder and below, links not followed.
  std::vector<std::string> Tree() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      names.push_back(entry.path().lexically_relative(dir_).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void Clear() const {
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
  }
  // The other name in the folder while a replacement of `name` is open.
  std::string NewFileBeside(const std::string& name) const {
    for (const std::string& other : Names())
      if (other != name) return other;
    return {};
  }

  std::optional<ScratchFolder> folder_;
  fs::path dir_;
};

TEST(HostPathTest, BackslashesBecomeSlashesAndNothingElseChanges) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""}, {"a.sav", "a.sav"}, {"saves\\slot 1\\a.sav", "saves/slot 1/a.sav"},
      {"\\\\x", "//x"}, {"mixed/and\\back", "mixed/and/back"}, {"C:\\a", "C:/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(rtfile::HostPath(c.in), c.out) << c.in;
}

TEST_F(FileReplaceTest, ReplacesKeepingTheOldModeAndCreatesWithTheUsualPermissionsAfterASync) {
  Put("old", "old bytes");
  ASSERT_EQ(::chmod(Path("old").c_str(), 0600), 0);
  const mode_t mask = ::umask(027);
  const bool replaced = Replace("old", "new");
  const bool created = Replace("fresh", "");
  ::umask(mask);
  ASSERT_TRUE(replaced);
  ASSERT_TRUE(created);
  EXPECT_EQ(g_faults.syncs, 2);
  EXPECT_EQ(Get("old"), "new");
  EXPECT_EQ(Get("fresh"), "");
  EXPECT_EQ(Mode("old"), 0600u);
  EXPECT_EQ(Mode("fresh"), 0640u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"fresh", "old"}));
}

TEST_F(FileReplaceTest, AFailureAnywhereKeepsTheOldFileAndLeavesNothingBeside) {
  const std::string bytes(10000, 'n');
  const struct {
    const char* what;
    Faults faults;
  } cases[] = {
      {"create fails", {.failOpen = true}},
      {"every name taken", {.takenNames = 1000}},
      {"first write fails", {.writesBeforeFailure = 0}},
      {"a write makes no progress", {.stallWrite = true}},
      {"sync fails", {.failSync = true}},
      {"close fails", {.failClose = true}},
      {"rename fails", {.failRename = true}},
  };
  for (const auto& c : cases) {
    Put("target", "old bytes");
    g_faults = c.faults;
    EXPECT_FALSE(Replace("target", bytes)) << c.what;
    g_faults = Faults{};
    EXPECT_EQ(Get("target"), "old bytes") << c.what;
    EXPECT_EQ(Names(), std::vector<std::string>{"target"}) << c.what;
  }
}

TEST_F(FileReplaceTest, ShortAndInterruptedWritesAndTakenNamesStillGiveTheWholeFile) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7);
  g_faults.chopWrites = true;
  g_faults.takenNames = 5;
  ASSERT_TRUE(Replace("target", bytes));
  EXPECT_EQ(Get("target"), bytes);
  EXPECT_EQ(Names(), std::vector<std::string>{"target"});
}

TEST_F(FileReplaceTest, OnlyAMissingOrRegularFileIsReplaced) {
  fs::create_directory(Path("folder"));
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  for (const std::string& target : {Path("folder"), Path("pipe"), std::string("/dev/null"), std::string()}) {
    EXPECT_FALSE(rtfile::ReplaceFile(kOps, target, "x", 1)) << target;
  }
  EXPECT_FALSE(Replace("no such folder/target", "x"));
  EXPECT_TRUE(fs::is_directory(Path("folder")));
  EXPECT_TRUE(fs::is_fifo(Path("pipe")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "pipe"}));
}

TEST_F(FileReplaceTest, AnAbandonedReplacementLeavesTheOldFile) {
  Put("target", "old bytes");
  {
    rtfile::FileReplacement replacement(kOps);
    ASSERT_TRUE(replacement.Open(Path("target")));
    ASSERT_TRUE(replacement.WriteAt("new", 3, 0));
    EXPECT_EQ(Names().size(), 2u);
  }
  EXPECT_EQ(Get("target"), "old bytes");
  EXPECT_EQ(Names(), std::vector<std::string>{"target"});
  // A replacement without a writeAt (a library that writes through its own
  // stream over the descriptor) refuses WriteAt instead of calling nothing.
  const rtfile::FileOps noWrite{&Open, &Chown, &SetAttribute, &RemoveAttribute, nullptr, &Sync, &Close, &Rename, &Remove};
  rtfile::FileReplacement replacement(noWrite);
  ASSERT_TRUE(replacement.Open(Path("target")));
  EXPECT_FALSE(replacement.WriteAt("new", 3, 0));
  ASSERT_EQ(::pwrite(replacement.Descriptor(), "new", 3, 0), 3);
  EXPECT_TRUE(replacement.Commit());
  EXPECT_EQ(Get("target"), "new");
}

// A symbolic link from `name` (in the folder) with this link text.
struct Link {
  std::string name;
  std::string text;
};

// A chain of n links, "l0" to "l<n-1>", the last one to "file".
std::vector<Link> Chain(int n) {
  std::vector<Link> links;
  for (int i = 0; i < n; ++i) {
    links.push_back({"l" + std::to_string(i), i + 1 < n ? "l" + std::to_string(i + 1) : "file"});
  }
  return links;
}

TEST_F(FileReplaceTest, ALinkedTargetReplacesTheFileItNamesAndTheLinkStays) {
  const std::string up = "../" + dir_.filename().string() + "/";
  const struct {
    const char* what;
    std::vector<Link> links;
    const char* file;  // what the first link leads to
    bool exists;
  } cases[] = {
      {"relative", {{"link", "file"}}, "file", true},
      {"absolute", {{"link", Path("file")}}, "file", true},
      {"relative to the link's own folder", {{"sub/link", "../file"}}, "file", true},
      {"into a folder", {{"link", "sub/file"}}, "sub/file", true},
      {"a chain", {{"a", "sub/b"}, {"sub/b", Path("c")}, {"c", up + "file"}}, "file", true},
      {"forty links, the most a path may follow", Chain(40), "file", true},
      {"dangling", {{"link", "file"}}, "file", false},
      {"dangling into a folder", {{"link", "sub/file"}}, "sub/file", false},
  };
  for (const auto& c : cases) {
    Clear();
    fs::create_directory(Path("sub"));
    if (c.exists) {
      Put(c.file, "old bytes");
      ASSERT_EQ(::chmod(Path(c.file).c_str(), 0600), 0);
    }
    for (const Link& link : c.links) fs::create_symlink(link.text, Path(link.name));
    const std::vector<std::string> before = Tree();
    const mode_t mask = ::umask(022);
    const bool replaced = Replace(c.links.front().name, "new bytes");
    ::umask(mask);
    EXPECT_TRUE(replaced) << c.what;
    EXPECT_EQ(Get(c.file), "new bytes") << c.what;
    EXPECT_EQ(Mode(c.file), c.exists ? 0600u : 0644u) << c.what;
    for (const Link& link : c.links) {
      ASSERT_TRUE(fs::is_symlink(Path(link.name))) << c.what << ": " << link.name;
      EXPECT_EQ(fs::read_symlink(Path(link.name)).string(), link.text) << c.what;
    }
    std::vector<std::string> after = before;
    if (!c.exists) after.push_back(c.file);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(Tree(), after) << c.what << ": nothing else is left beside";
  }
}

TEST_F(FileReplaceTest, ALinkLoopOrALinkToWhatIsNotAFileIsRefusedAndNothingIsWritten) {
  const struct {
    const char* what;
    std::vector<Link> links;
  } cases[] = {
      {"a loop", {{"a", "b"}, {"b", "sub/../a"}}},
      {"a link to itself", {{"self", "self"}}},
      {"forty-one links", Chain(41)},
      {"a link to a folder", {{"link", "sub"}}},
      {"a link to a pipe", {{"link", "pipe"}}},
      {"a link to a device", {{"link", "/dev/null"}}},
  };
  for (const auto& c : cases) {
    Clear();
    fs::create_directory(Path("sub"));
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    Put("file", "old bytes");
    for (const Link& link : c.links) fs::create_symlink(link.text, Path(link.name));
    const std::vector<std::string> before = Tree();
    EXPECT_FALSE(Replace(c.links.front().name, "new bytes")) << c.what;
    EXPECT_EQ(Tree(), before) << c.what;
    EXPECT_EQ(Get("file"), "old bytes") << c.what;
    for (const Link& link : c.links) EXPECT_TRUE(fs::is_symlink(Path(link.name))) << c.what;
  }
}

TEST_F(FileReplaceTest, TheNewFileHasTheOldFilesPermissionBitsBeforeAnyByteIsWritten) {
  const struct {
    int old;  // -1: no old file
    mode_t umask;
    mode_t want;
  } cases[] = {
      {0600, 022, 0600}, {0640, 022, 0640}, {0604, 077, 0604},
      // Wider than a create under this umask gives.
      {0666, 022, 0666}, {0775, 077, 0775},
      // Set-id and sticky bits do not pass to new bytes.
      {06755, 022, 0755}, {01644, 022, 0644},
      // A new target: 0666 less the umask.
      {-1, 022, 0644}, {-1, 027, 0640}, {-1, 0, 0666},
  };
  for (const auto& c : cases) {
    Clear();
    if (c.old >= 0) {
      Put("target", "old bytes");
      ASSERT_EQ(::chmod(Path("target").c_str(), static_cast<mode_t>(c.old)), 0);
    }
    const mode_t mask = ::umask(c.umask);
    rtfile::FileReplacement replacement(kOps);
    const bool opened = replacement.Open(Path("target"));
    ::umask(mask);
    ASSERT_TRUE(opened) << std::oct << c.old;
    struct stat st {};
    ASSERT_EQ(::fstat(replacement.Descriptor(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.want) << "before a byte is written, old " << std::oct << c.old;
    ASSERT_TRUE(replacement.WriteAt("new", 3, 0));
    ASSERT_TRUE(replacement.Commit());
    EXPECT_EQ(Get("target"), "new");
    EXPECT_EQ(Mode("target"), c.want) << "old " << std::oct << c.old;
  }
}

// Runs `body`, under root, as another user for the while: effective ids
// only, and, unless `groups` is null, these supplementary groups alone.
// False, with nothing run, when the ids cannot be changed or that user
// cannot make files in the folder.
bool AsUser(uid_t uid, gid_t gid, const std::vector<gid_t>* groups, const fs::path& folder,
            const std::function<void()>& body) {
  std::vector<gid_t> saved(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
  if (groups && (::getgroups(static_cast<int>(saved.size()), saved.data()) < 0 ||
                 ::setgroups(groups->size(), groups->data()) != 0))
    return false;
  bool usable = false;
  if (::setegid(gid) == 0) {
    const bool switched = ::seteuid(uid) == 0;
    usable = switched && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    if (usable) body();
    if ((switched && ::seteuid(0) != 0) || ::setegid(0) != 0) std::abort();
  }
  if (groups && ::setgroups(saved.size(), saved.data()) != 0) std::abort();
  return usable;
}

// Runs `body` as a user who may not write others' files: this one, or, under
// root, kOtherUser for the while (AsUser). False, with nothing run,
// when that cannot be.
bool AsAnOrdinaryUser(const fs::path& folder, const std::function<void()>& body) {
  if (::geteuid() != 0) {
    body();
    return true;
  }
  return AsUser(kOtherUser, kOtherGroup, nullptr, folder, body);
}

TEST_F(FileReplaceTest, AReadOnlyFileIsReplacedOnlyByWhoMayWriteItAndStaysReadOnly) {
  // Whoever may not write the file is refused, as an open for writing would
  // refuse them; a file they may write is replaced and keeps its bits.
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  for (const mode_t mode : {0444u, 0666u}) {
    Clear();
    Put("target", "old bytes");
    ASSERT_EQ(::chmod(Path("target").c_str(), mode), 0);
    bool replaced = false;
    if (!AsAnOrdinaryUser(dir_, [&] { replaced = Replace("target", "new bytes"); })) GTEST_SKIP() << "no other user";
    EXPECT_EQ(replaced, mode == 0666u) << std::oct << mode;
    EXPECT_EQ(Get("target"), replaced ? "new bytes" : "old bytes") << std::oct << mode;
    EXPECT_EQ(Mode("target"), mode);
    EXPECT_EQ(Names(), std::vector<std::string>{"target"});
  }
  // One who may write any file (root) replaces it, and it stays read-only.
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chmod(Path("target").c_str(), 0444), 0);
  ASSERT_TRUE(Replace("target", "root's bytes"));
  EXPECT_EQ(Get("target"), "root's bytes");
  EXPECT_EQ(Mode("target"), 0444u);
}

TEST_F(FileReplaceTest, TheOldOwnerAndGroupAreAskedForThenTheGroupAloneAndARefusalStillReplaces) {
  // Through the door, as any user: the pair first; refused, the group alone
  // (which an owner may give when it belongs to the group); refused too, the
  // writer's stay. Each is asked for before a byte is written, and before
  // the bits are widened to the old file's: the new file is made under
  // umask 077, so it is 0600 until then.
  Put("target", "old bytes");
  const Ownership old = OwnershipOf("target");
  const Ownership pair{old.owner, old.group, 0600}, groupAlone{static_cast<uid_t>(-1), old.group, 0600};
  const struct {
    int refused;
    std::vector<Ownership> want;
  } cases[] = {{0, {pair}}, {1, {pair, groupAlone}}, {2, {pair, groupAlone}}};
  for (const auto& c : cases) {
    Put("target", "old bytes");
    ASSERT_EQ(::chmod(Path("target").c_str(), 0640), 0);
    g_faults = Faults{.refusedChowns = c.refused};
    const mode_t mask = ::umask(077);
    rtfile::FileReplacement replacement(kOps);
    const bool opened = replacement.Open(Path("target"));
    ::umask(mask);
    ASSERT_TRUE(opened) << c.refused;
    EXPECT_EQ(g_faults.chowns, c.want) << c.refused << " refused";
    ASSERT_TRUE(replacement.WriteAt("new", 3, 0));
    ASSERT_TRUE(replacement.Commit()) << c.refused << " refused";
    EXPECT_EQ(Get("target"), "new");
    EXPECT_EQ(OwnershipOf("target"), (Ownership{old.owner, old.group, 0640})) << c.refused << " refused";
    EXPECT_EQ(Names(), std::vector<std::string>{"target"});
  }
  // A new target has no owner to keep.
  g_faults = Faults{};
  ASSERT_TRUE(Replace("fresh", "new"));
  EXPECT_EQ(g_faults.chowns, std::vector<Ownership>{});
}

TEST_F(FileReplaceTest, UnderRootTheNewFileHasTheOldOwnerGroupAndBitsBeforeAnyByteIsWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const struct {
    Ownership old;
    mode_t want;
  } cases[] = {
      // Another user's private file: its owner may still read it.
      {{kOtherUser, kOtherGroup, 0600}, 0600},
      {{12345, 12345, 0600}, 0600},
      // Shared with a group other than the writer's.
      {{0, 12345, 0640}, 0640},
      {{12345, 54321, 0604}, 0604},
      // Set-id bits do not pass to new bytes, whoever owns them.
      {{12345, 54321, 06755}, 0755},
      {{kOtherUser, 12345, 02770}, 0770},
  };
  for (const auto& c : cases) {
    Clear();
    PutOwned("target", "old bytes", c.old);
    const Ownership want{c.old.owner, c.old.group, c.want};
    const mode_t mask = ::umask(077);
    rtfile::FileReplacement replacement(kOps);
    const bool opened = replacement.Open(Path("target"));
    ::umask(mask);
    ASSERT_TRUE(opened) << c.old;
    struct stat st {};
    ASSERT_EQ(::fstat(replacement.Descriptor(), &st), 0);
    EXPECT_EQ(Ownership::Of(st), want) << "before a byte is written, old " << c.old;
    ASSERT_TRUE(replacement.WriteAt("new", 3, 0));
    ASSERT_TRUE(replacement.Commit());
    EXPECT_EQ(Get("target"), "new");
    EXPECT_EQ(OwnershipOf("target"), want) << "old " << c.old;
  }
}

TEST_F(FileReplaceTest, AWriterWhoMayNotGiveTheOwnerKeepsAGroupItBelongsToAndStillReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may make files of other users to write as one of them";
  // The writer is kOtherUser, in the group kShared besides its own.
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  constexpr uid_t kSomeone = 12345;
  constexpr gid_t kShared = 12345, kOther = 54321;
  const std::vector<gid_t> groups{kShared};
  const struct {
    Ownership old;
    bool keepsGroup;  // else whatever group the kernel allows
    mode_t want;
  } cases[] = {
      // Another user's file shared through the writer's group: the pair is
      // refused, the group alone is given.
      {{kSomeone, kShared, 0660}, true, 0660},
      // The writer's own, with a group it belongs to.
      {{kOtherUser, kShared, 0640}, true, 0640},
      // A group the writer is not in cannot be given: the writer's group,
      // refused before, may not read it now.
      {{kOtherUser, kOther, 0640}, false, 0600},
      {{kSomeone, kOther, 0666}, false, 0666},
  };
  for (const auto& c : cases) {
    Clear();
    PutOwned("target", "old bytes", c.old);
    bool replaced = false;
    if (!AsUser(kOtherUser, kOtherGroup, &groups, dir_, [&] { replaced = Replace("target", "new bytes"); }))
      GTEST_SKIP() << "cannot act as user " << kOtherUser;
    EXPECT_TRUE(replaced) << c.old;
    EXPECT_EQ(Get("target"), "new bytes") << c.old;
    const Ownership now = OwnershipOf("target");
    EXPECT_EQ(now.owner, kOtherUser) << "the writer's, who may not give it away; old " << c.old;
    if (c.keepsGroup) {
      EXPECT_EQ(now.group, c.old.group) << "old " << c.old;
    }
    EXPECT_EQ(now.bits, c.want) << "old " << c.old;
    EXPECT_EQ(Names(), std::vector<std::string>{"target"}) << c.old;
  }
}

TEST_F(FileReplaceTest, ANameUpToTheFoldersLimitIsWrittenAndItsNewFileStaysWithinIt) {
  const long limit = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GE(limit, 30);
  const size_t max = static_cast<size_t>(limit);
  std::string accented;
  while (accented.size() + 2 <= max) accented += "\xc3\xa9";  // é, two bytes
  const std::string pid = "." + std::to_string(::getpid()) + ".";
  for (const std::string& name : {std::string("t"), std::string(max - 12, 'a'), std::string(max - 5, 'b'),
                                  std::string(max, 'c'), accented, "x" + accented}) {
    for (const bool exists : {false, true}) {
      Clear();
      if (exists) Put(name, "old bytes");
      rtfile::FileReplacement replacement(kOps);
      ASSERT_TRUE(replacement.Open(Path(name))) << name.size() << (exists ? " replaced" : " created");
      // Beside it: its name, or as much of it as fits, cut between characters,
      // then the process id and a serial number.
      const std::string beside = NewFileBeside(name);
      EXPECT_LE(beside.size(), max);
      EXPECT_EQ(beside.substr(beside.size() - 4), ".tmp");
      const std::string prefix = beside.substr(0, beside.find(pid));
      const size_t suffix = beside.size() - prefix.size();
      EXPECT_FALSE(prefix.empty());
      EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0) << beside;
      if (name.size() + suffix <= max) {
        EXPECT_EQ(prefix, name);
      } else {
        EXPECT_GE(prefix.size() + suffix + 3, max) << "cut more than a character too much: " << beside;
        EXPECT_NE(static_cast<unsigned char>(name[prefix.size()]) & 0xC0, 0x80) << beside;
      }
      ASSERT_TRUE(replacement.WriteAt("new bytes", 9, 0));
      ASSERT_TRUE(replacement.Commit());
      EXPECT_EQ(Get(name), "new bytes") << name.size();
      EXPECT_EQ(Names(), std::vector<std::string>{name});
    }
  }
}

TEST_F(FileReplaceTest, AFailureThroughALinkOrForALongNameKeepsTheOldFileAndLeavesNothingBeside) {
  const std::string longName(250, 'n');
  const struct {
    const char* what;
    Faults faults;
  } faults[] = {
      {"first write fails", {.writesBeforeFailure = 0}},
      {"rename fails", {.failRename = true}},
  };
  for (const auto& f : faults) {
    for (const bool throughLink : {true, false}) {
      Clear();
      const std::string file = throughLink ? "file" : longName;
      Put(file, "old bytes");
      ASSERT_EQ(::chmod(Path(file).c_str(), 0600), 0);
      if (throughLink) fs::create_symlink("file", Path("link"));
      const std::vector<std::string> before = Tree();
      g_faults = f.faults;
      EXPECT_FALSE(Replace(throughLink ? "link" : file, std::string(10000, 'n'))) << f.what;
      g_faults = Faults{};
      EXPECT_EQ(Get(file), "old bytes") << f.what;
      EXPECT_EQ(Mode(file), 0600u) << f.what;
      EXPECT_EQ(Tree(), before) << f.what;
      EXPECT_EQ(fs::is_symlink(Path("link")), throughLink) << f.what;
    }
  }
}

// The users whose access the tests compare, one group each: the old owner,
// the user a list names, a member of the old file's group, a member of the
// writer's group, a stranger.
std::vector<std::pair<uid_t, gid_t>> Users(const testacl::Access& old) {
  constexpr uid_t kMember = 54321;
  return {{old.owner, kMember}, {testacl::kNamedWriter, kMember}, {kMember, old.group}, {kMember, ::getegid()},
          {kMember, kMember}};
}

// That no step of the new file (g_faults.steps) granted any of Users(),
// or of `more`, what the old file did not.
void ExpectNeverMoreOpen(const testacl::Access& old, const std::string& what,
                         const std::vector<std::pair<uid_t, gid_t>>& more = {}) {
  ASSERT_FALSE(g_faults.steps.empty()) << what;
  std::vector<std::pair<uid_t, gid_t>> users = Users(old);
  users.insert(users.end(), more.begin(), more.end());
  for (size_t i = 0; i < g_faults.steps.size(); ++i) {
    for (const auto& [uid, gid] : users) {
      const unsigned more = testacl::Granted(g_faults.steps[i], uid, gid) & ~testacl::Granted(old, uid, gid);
      EXPECT_EQ(more, 0u) << what << ": step " << i + 1 << " of " << g_faults.steps.size() << " grants user " << uid
                          << " of group " << gid << " what the old file refused";
    }
  }
}

// Whether files in the folder keep access lists.
bool KeepsLists(const fs::path& folder) {
  const fs::path probe = folder / "probe";
  std::ofstream(probe).put('x');
  const bool keeps = testacl::Give(probe.c_str(), testacl::OneNamedWriter());
  fs::remove(probe);
  return keeps;
}

// A file as the tests set it up: owner, group, bits, and a list ("": none).
struct OldFile {
  testacl::Access access;
  std::string what;
};

struct NamespaceIds;
struct NamespaceRow;

class ReplacementAccessTest : public FileReplaceTest {
 protected:
  // Each row's file replaced in a user namespace (below).
  void ExpectReplacedInAUserNamespace(const NamespaceIds& ids, const std::vector<NamespaceRow>& rows);

  // The old file at `name` as `old` says (owner and group left alone where
  // they are the writer's).
  void PutAccess(const std::string& name, const testacl::Access& old) const {
    Put(name, "old bytes");
    if (old.owner != ::geteuid() || old.group != ::getegid()) {
      ASSERT_EQ(::chown(Path(name).c_str(), old.owner, old.group), 0);
    }
    ASSERT_EQ(::chmod(Path(name).c_str(), old.bits), 0);
    if (!old.acl.empty()) {
      ASSERT_TRUE(testacl::Give(Path(name).c_str(), old.acl));
    }
  }
  testacl::Access AccessOf(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::stat(Path(name).c_str(), &st), 0) << name;
    return testacl::Access::Of(st, testacl::Read(Path(name).c_str()));
  }
  // Replaces `name` with the door's faults; the steps of the new file end
  // with it as Open leaves it.
  bool ReplaceRecorded(const std::string& name, const Faults& faults) const {
    g_faults = faults;
    rtfile::FileReplacement replacement(kOps);
    if (!replacement.Open(Path(name))) return false;
    RecordStep(replacement.Descriptor());
    return replacement.WriteAt("new", 3, 0) && replacement.Commit();
  }
};

// The mode an access list gives a file: the owner's, the mask's (or the
// owning group's when there is no mask) and others' entries.
mode_t ModeOf(const std::string& acl) {
  unsigned owner = 0, group = 0, mask = 8, other = 0;
  for (const testacl::Entry& e : testacl::Decode(acl)) {
    if (e.tag == testacl::kOwner) owner = e.permission;
    if (e.tag == testacl::kOwningGroup) group = e.permission;
    if (e.tag == testacl::kMask) mask = e.permission;
    if (e.tag == testacl::kOther) other = e.permission;
  }
  return static_cast<mode_t>(owner << 6 | (mask == 8 ? group : mask) << 3 | other);
}

using testacl::kGroup, testacl::kMask, testacl::kOther, testacl::kOwner, testacl::kOwningGroup, testacl::kUser;

// The owning group may read, user 12345 read, write and run it, others
// read; the mask lets named entries and the group read and write.
const std::string kGroupReadsNamedWrites =
    testacl::Encode({{kOwner, 6}, {kUser, 7, 12345}, {kOwningGroup, 4}, {kMask, 6}, {kOther, 4}});
// The owning group may read and write, group 12345 read, the mask only read.
const std::string kMaskNarrowsTheGroup =
    testacl::Encode({{kOwner, 6}, {kOwningGroup, 6}, {kGroup, 4, 12345}, {kMask, 4}, {kOther, 0}});

TEST_F(ReplacementAccessTest, UnderRootNoStepOfTheNewFileGrantsAnyoneWhatTheOldOneRefused) {
  // The new file is its writer's alone until it has the old owner and group,
  // then gets the old list or bits: a reader of the writer's group (root's)
  // who opened it at any moment would read every byte written afterwards.
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const bool lists = KeepsLists(dir_);
  const std::string named = testacl::OneNamedWriter();
  // Two hundred named readers: a list read whole whatever its length.
  std::vector<testacl::Entry> entries{{kOwner, 6}};
  for (uint32_t id = 20000; id < 20200; ++id) entries.push_back({kUser, 4, id});
  entries.insert(entries.end(), {{kOwningGroup, 4}, {kMask, 6}, {kOther, 0}});
  const std::string longList = testacl::Encode(entries);
  const OldFile cases[] = {
      {{kOtherUser, kOtherGroup, 0640, ""}, "another user's, its group reads"},
      {{12345, 54321, 0660, ""}, "another user's, its group writes"},
      {{kOtherUser, 12345, 0604, ""}, "others read, the group not"},
      {{kOtherUser, kOtherGroup, ModeOf(named), named}, "a list naming a writer"},
      {{12345, 54321, ModeOf(kGroupReadsNamedWrites), kGroupReadsNamedWrites}, "a list, the group reads"},
      {{kOtherUser, 54321, ModeOf(kMaskNarrowsTheGroup), kMaskNarrowsTheGroup}, "a list, the mask narrows"},
      {{kOtherUser, 54321, ModeOf(longList), longList}, "a long list"},
  };
  for (const OldFile& c : cases) {
    if (!c.access.acl.empty() && !lists) continue;
    Clear();
    PutAccess("target", c.access);
    ASSERT_EQ(AccessOf("target").acl, c.access.acl) << c.what;
    const mode_t mask = ::umask(022);
    const bool replaced = ReplaceRecorded("target", Faults{});
    ::umask(mask);
    ASSERT_TRUE(replaced) << c.what;
    ExpectNeverMoreOpen(c.access, c.what);
    const testacl::Access now = AccessOf("target");
    EXPECT_EQ(now.owner, c.access.owner) << c.what;
    EXPECT_EQ(now.group, c.access.group) << c.what;
    EXPECT_EQ(now.bits, c.access.bits) << c.what;
    EXPECT_EQ(now.acl, c.access.acl) << c.what << ": the list as it was";
    EXPECT_EQ(Get("target"), "new") << c.what;
  }
  if (!lists) GTEST_SKIP() << testacl::kNoLists << ": the bits alone were tried";
}

TEST_F(ReplacementAccessTest, UnderRootAListNamingAWriterStillLetsItWriteAndStillRefusesTheOwningGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  if (!KeepsLists(dir_)) GTEST_SKIP() << testacl::kNoLists;
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  Put("target", "old bytes");
  ASSERT_TRUE(testacl::ShareWithOneNamedWriter(Path("target")));
  // What real processes may do, before and after: user 12345 writes; a
  // member of the owning group, kOtherGroup, may not read.
  const auto mayDo = [&](uid_t uid, gid_t gid, int what) {
    const std::vector<gid_t> groups{gid};
    int result = -2;
    if (!AsUser(uid, gid, &groups, dir_, [&] { result = ::faccessat(AT_FDCWD, Path("target").c_str(), what, AT_EACCESS); }))
      return std::string("cannot act as that user");
    return std::string(result == 0 ? "may" : "may not");
  };
  const auto named = [&] { return mayDo(testacl::kNamedWriter, testacl::kNamedWriter, W_OK); };
  const auto groupMember = [&] { return mayDo(54321, kOtherGroup, R_OK); };
  ASSERT_EQ(named(), "may");
  ASSERT_EQ(groupMember(), "may not");
  ASSERT_TRUE(Replace("target", "new bytes"));
  EXPECT_EQ(Get("target"), "new bytes");
  testacl::ExpectSharedWithOneNamedWriter(Path("target"));
  EXPECT_EQ(named(), "may") << "user 12345 writes the new file as it wrote the old one";
  EXPECT_EQ(groupMember(), "may not") << "the owning group reads the new file no more than the old one";
}

TEST_F(ReplacementAccessTest, AListTheNewFileRefusesLeavesEachClassNoMoreThanTheOldOneGranted) {
  // Each class keeps what it had without the list: the owner's and others'
  // bits, the owning group's own entry within the mask, named users and
  // groups nothing. A list inherited that cannot be removed either leaves
  // the group bits (its mask) none.
  if (!KeepsLists(dir_)) GTEST_SKIP() << testacl::kNoLists;
  const struct {
    std::string acl;
    Faults faults;
    mode_t want;
    const char* what;
  } cases[] = {
      {testacl::OneNamedWriter(), {.refuseList = true}, 0600, "the group's own entry is none"},
      {kGroupReadsNamedWrites, {.refuseList = true}, 0644, "the group reads, the mask would let it write"},
      {kMaskNarrowsTheGroup, {.refuseList = true}, 0640, "the mask narrows the group's own entry"},
      {kGroupReadsNamedWrites, {.refuseList = true, .refuseRemoval = true}, 0604, "no list may be removed"},
  };
  for (const auto& c : cases) {
    Clear();
    const testacl::Access old{::geteuid(), ::getegid(), ModeOf(c.acl), c.acl};
    PutAccess("target", old);
    const mode_t mask = ::umask(0);
    const bool replaced = ReplaceRecorded("target", c.faults);
    ::umask(mask);
    ASSERT_TRUE(replaced) << c.what;
    ExpectNeverMoreOpen(old, c.what);
    EXPECT_EQ(Mode("target"), c.want) << c.what;
    EXPECT_EQ(AccessOf("target").acl, "") << c.what;
    EXPECT_EQ(Get("target"), "new") << c.what;
  }
}

TEST_F(ReplacementAccessTest, InAFolderWithADefaultListTheNewFileHasTheListTheOldOneHadOrNone) {
  // A file made in the folder inherits its default list; widening its group
  // bits to the old file's would widen that list's mask, opening it to the
  // users the default names, whom the old file (without a list) refused.
  if (!KeepsLists(dir_)) GTEST_SKIP() << testacl::kNoLists;
  const fs::path folder = dir_ / "shared";
  fs::create_directory(folder);
  const std::string inherited =
      testacl::Encode({{kOwner, 7}, {kUser, 7, 12345}, {kOwningGroup, 5}, {kMask, 7}, {kOther, 5}});
  ASSERT_TRUE(testacl::Give(folder.c_str(), inherited, testacl::kDefault));
  const struct {
    mode_t bits;
    std::string acl;
    Faults faults;
    bool keepsBits;  // else no more than the old file granted each class
    const char* what;
  } cases[] = {
      {0660, "", {}, true, "no list, the group writes"},
      {0644, "", {}, true, "no list, all read"},
      {ModeOf(testacl::OneNamedWriter()), testacl::OneNamedWriter(), {}, true, "its own list"},
      {0664, "", {.refuseRemoval = true}, false, "the inherited list may not be removed"},
      {ModeOf(kGroupReadsNamedWrites), kGroupReadsNamedWrites, {.refuseList = true}, false,
       "its own list is refused"},
  };
  for (const auto& c : cases) {
    Clear();
    fs::create_directory(folder);
    ASSERT_TRUE(testacl::Give(folder.c_str(), inherited, testacl::kDefault));
    const std::string name = "shared/target";
    Put(name, "old bytes");
    ASSERT_EQ(::removexattr(Path(name).c_str(), testacl::kAccess), 0) << "it had inherited the list";
    const testacl::Access old{::geteuid(), ::getegid(), c.bits, c.acl};
    PutAccess(name, old);
    ASSERT_EQ(AccessOf(name).acl, c.acl) << c.what;
    const bool replaced = ReplaceRecorded(name, c.faults);
    ASSERT_TRUE(replaced) << c.what;
    ExpectNeverMoreOpen(old, c.what);
    if (c.keepsBits) {
      EXPECT_EQ(Mode(name), c.bits) << c.what;
      EXPECT_EQ(AccessOf(name).acl, c.acl) << c.what << ": the list the old file had, or none";
    }
    EXPECT_EQ(Get(name), "new") << c.what;
  }
}

// Which of the old file's owner and group the writer (root) is let give: the
// door refuses the pair, then the group alone, as for a writer that may not.
enum class Kept { kBoth, kGroup, kOwner, kNeither };
const char* const kKeptNames[] = {"both kept", "the group kept", "the owner kept", "neither kept"};

TEST_F(ReplacementAccessTest, UnderRootEachClassGetsNoMoreThanTheLeastAnyoneNowInItHadWhereOwnerGroupOrListIsLost) {
  // A list is carried only with both the owner and the group (its owner and
  // owning group entries then name the same people). Else, or where it is
  // refused, the bits alone, each class no more than the least that anyone
  // who may now fall in it had: a user the list names is matched before the
  // group and others, an owner not given may now be in the group or among
  // others, a group not given falls to others while the writer's group (of
  // whom anyone may have been refused) becomes the owning group. The writer
  // is root, who may read and write any file, and run one with an x bit.
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const bool lists = KeepsLists(dir_);
  const std::string named = testacl::OneNamedWriter();
  // A user the list names refused, others read.
  const std::string userRefused =
      testacl::Encode({{kOwner, 6}, {kUser, 0, 12345}, {kOwningGroup, 4}, {kMask, 4}, {kOther, 4}});
  // A group the list names refused, others read.
  const std::string groupRefused =
      testacl::Encode({{kOwner, 6}, {kOwningGroup, 6}, {kGroup, 0, 12345}, {kMask, 6}, {kOther, 4}});
  // A user the list names reads, the owning group writes.
  const std::string userReads =
      testacl::Encode({{kOwner, 6}, {kUser, 4, 12345}, {kOwningGroup, 6}, {kMask, 6}, {kOther, 0}});
  const struct {
    mode_t bits;
    std::string acl;
    Kept kept;
    bool refuseList;
    mode_t want;
  } cases[] = {
      // No list: with both kept the bits as they were.
      {0640, "", Kept::kBoth, false, 0640},
      {0640, "", Kept::kGroup, false, 0640},
      {0640, "", Kept::kOwner, false, 0600},
      {0640, "", Kept::kNeither, false, 0600},
      {0606, "", Kept::kBoth, false, 0606},
      {0606, "", Kept::kGroup, false, 0606},
      {0606, "", Kept::kOwner, false, 0600},
      {0606, "", Kept::kNeither, false, 0600},
      {0464, "", Kept::kBoth, false, 0464},
      {0464, "", Kept::kGroup, false, 0644},
      {0464, "", Kept::kOwner, false, 0444},
      {0464, "", Kept::kNeither, false, 0644},
      {0246, "", Kept::kGroup, false, 0602},
      {0246, "", Kept::kNeither, false, 0600},
      {0751, "", Kept::kBoth, false, 0751},
      {0751, "", Kept::kGroup, false, 0751},
      {0751, "", Kept::kOwner, false, 0711},
      {0751, "", Kept::kNeither, false, 0711},
      // Lists: carried with both kept, else bits alone.
      {ModeOf(named), named, Kept::kBoth, false, 0660},
      {ModeOf(named), named, Kept::kGroup, false, 0600},
      {ModeOf(named), named, Kept::kOwner, false, 0600},
      {ModeOf(named), named, Kept::kNeither, false, 0600},
      {ModeOf(userRefused), userRefused, Kept::kBoth, false, 0644},
      {ModeOf(userRefused), userRefused, Kept::kBoth, true, 0600},
      {ModeOf(userRefused), userRefused, Kept::kGroup, false, 0600},
      {ModeOf(userRefused), userRefused, Kept::kOwner, false, 0600},
      {ModeOf(groupRefused), groupRefused, Kept::kBoth, false, 0664},
      {ModeOf(groupRefused), groupRefused, Kept::kBoth, true, 0660},
      {ModeOf(groupRefused), groupRefused, Kept::kGroup, false, 0660},
      {ModeOf(groupRefused), groupRefused, Kept::kOwner, false, 0600},
      {ModeOf(userReads), userReads, Kept::kBoth, true, 0640},
      {ModeOf(userReads), userReads, Kept::kGroup, false, 0640},
  };
  constexpr gid_t kOldGroup = 54321;
  for (const auto& c : cases) {
    if (!c.acl.empty() && !lists) continue;
    const testacl::Access old{c.kept == Kept::kOwner ? 0 : kOtherUser, kOldGroup, c.bits, c.acl};
    std::ostringstream what;
    what << "old " << std::oct << c.bits << std::dec << (c.acl.empty() ? "" : " with a list")
         << (c.refuseList ? " refused" : "") << ", " << kKeptNames[static_cast<int>(c.kept)];
    Clear();
    PutAccess("target", old);
    const int refused = c.kept == Kept::kBoth ? 0 : c.kept == Kept::kGroup ? 1 : 2;
    const mode_t mask = ::umask(0);
    const bool replaced = ReplaceRecorded("target", Faults{.refusedChowns = refused, .refuseList = c.refuseList});
    ::umask(mask);
    ASSERT_TRUE(replaced) << what.str();
    const bool carried = !c.acl.empty() && c.kept == Kept::kBoth && !c.refuseList;
    const bool ownerKept = c.kept == Kept::kBoth || c.kept == Kept::kOwner;
    const bool groupKept = c.kept == Kept::kBoth || c.kept == Kept::kGroup;
    const testacl::Access now = AccessOf("target");
    EXPECT_EQ(now.owner, ownerKept ? old.owner : ::geteuid()) << what.str();
    EXPECT_EQ(now.group, groupKept ? old.group : ::getegid()) << what.str();
    EXPECT_EQ(now.bits, c.want) << what.str() << ": " << std::oct << now.bits;
    EXPECT_EQ(now.acl, carried ? c.acl : "") << what.str();
    ExpectNeverMoreOpen(old, what.str());
  }
  if (!lists) GTEST_SKIP() << testacl::kNoLists << ": the bits alone were tried";
}

TEST_F(FileReplaceTest, AWriterWhoMayNotGiveTheOwnerIsNeverGrantedMoreThanItHadNorAnyoneElse) {
  // The writer becomes the owner with what it could do with the old file,
  // from the moment it is made (another of its processes may open it then);
  // the old owner, now perhaps in the group or among others, bounds them;
  // a group not given falls to others. Real processes of each user look.
  if (::geteuid() != 0) GTEST_SKIP() << "only root may make files of other users to write as one of them";
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  constexpr uid_t kOldOwner = 12345, kMember = 54321, kStranger = 54322;
  constexpr gid_t kOldGroup = 54321;
  const struct {
    Ownership old;
    std::vector<gid_t> writerGroups;
    mode_t want;
    const char* what;
  } cases[] = {
      {{kOldOwner, kOldGroup, 0602}, {}, 0200, "others may only write: the writer may still not read"},
      {{kOldOwner, kOldGroup, 0606}, {}, 0600, "the old group, refused, is among others now"},
      {{kOldOwner, kOldGroup, 0460}, {kOldGroup}, 0640, "the old owner, who only read, may be in the group"},
  };
  struct Probe {
    uid_t uid;
    gid_t gid;
  };
  for (const auto& c : cases) {
    Clear();
    PutOwned("target", "old bytes", c.old);
    const std::vector<Probe> probes{{kOldOwner, kOldOwner}, {kOldOwner, kOldGroup}, {kMember, kOldGroup},
                                    {kStranger, kOtherGroup},  {kStranger, kStranger}};
    // Each user's R, W and X on the file now (as rwx), the writer first.
    const auto grants = [&] {
      std::vector<unsigned> result;
      const auto look = [&](uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
        unsigned may = 0;
        const bool ran = AsUser(uid, gid, &groups, dir_, [&] {
          for (const auto& [bit, what] : {std::pair{4u, R_OK}, {2u, W_OK}, {1u, X_OK}})
            if (::faccessat(AT_FDCWD, Path("target").c_str(), what, AT_EACCESS) == 0) may |= bit;
        });
        EXPECT_TRUE(ran) << "cannot act as user " << uid;
        result.push_back(may);
      };
      look(kOtherUser, kOtherGroup, c.writerGroups);
      for (const Probe& p : probes) look(p.uid, p.gid, {p.gid});
      return result;
    };
    const std::vector<unsigned> before = grants();
    g_faults = Faults{};
    bool replaced = false;
    ASSERT_TRUE(AsUser(kOtherUser, kOtherGroup, &c.writerGroups, dir_, [&] { replaced = Replace("target", "new bytes"); }));
    ASSERT_TRUE(replaced) << c.what;
    EXPECT_EQ(Get("target"), "new bytes") << c.what;
    EXPECT_EQ(OwnershipOf("target").owner, kOtherUser) << c.what;
    EXPECT_EQ(Mode("target"), c.want) << c.what;
    const std::vector<unsigned> after = grants();
    for (size_t i = 0; i < after.size(); ++i)
      EXPECT_EQ(after[i] & ~before[i], 0u) << c.what << ": user " << (i == 0 ? kOtherUser : probes[i - 1].uid)
                                           << (i == 0 ? " (the writer)" : "") << " may do more";
    // At every step the file is the writer's: its owner bits never gave it
    // more than it had.
    ASSERT_FALSE(g_faults.steps.empty());
    for (const testacl::Access& step : g_faults.steps)
      EXPECT_EQ(((step.bits >> 6) & 7) & ~before[0], 0u) << c.what << ": a step at " << std::oct << step.bits;
  }
}

// The ids the user namespace cases name: the kernel's overflow ids, and an
// unused id a namespace maps the overflow id to (whom it stands for there).
struct NamespaceIds {
  uint32_t unused = testns::UnusedId();
  testns::OverflowIds overflow = testns::Overflow();
};

// Who writes in the namespace: its root (this root, but it may not override
// the permissions of a file whose owner or group it does not map), or its
// own overflow id, whom it stands for outside (the unused id), in the
// overflow group, and in group 0 too.
enum class Writer { kRoot, kOverflow, kOverflowAlsoInGroupZero };

// The folder the file is in: its group and bits.
struct Folder {
  gid_t group;
  mode_t bits;
};
// Others search them; in the second they write too, in the third group 0.
constexpr Folder kPlainFolder{0, 0711}, kOthersWrite{0, 0713}, kGroupZeroWrites{0, 0731};

// A row of the user namespace cases: the old file, the namespace's maps,
// where and by whom it is replaced, and the file it should leave.
struct NamespaceRow {
  testacl::Access old;
  std::vector<testns::IdRange> uids, gids;
  Folder folder;
  Writer writer;
  testacl::Access want;
  const char* what;
};

// Who looks, before and after: whom the overflow id stands for first (in
// group 0 where, as the writer, it is in that group too: the old file is
// open to it through that group), then the old owner (alone and in group
// 0), members of each group the cases name (that one's too), the real
// overflow id.
std::vector<std::pair<uid_t, gid_t>> NamespaceLookers(const NamespaceIds& ids, Writer writer) {
  const uint32_t unused = ids.unused;
  return {{unused, writer == Writer::kOverflowAlsoInGroupZero ? 0 : unused},
          {12345, 12345},
          {12345, 0},
          {54321, 54321},
          {54322, 0},
          {54322, 12345},
          {54322, unused},
          {54322, 17777},
          {ids.overflow.uid, ids.overflow.gid}};
}

// Takes on the writer's ids, in the namespace: false when it cannot.
bool BecomeWriter(Writer writer, const testns::OverflowIds& overflow) {
  if (writer == Writer::kRoot) return true;
  std::vector<gid_t> groups{overflow.gid};
  if (writer == Writer::kOverflowAlsoInGroupZero) groups.push_back(0);
  return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(overflow.gid) == 0 && ::setuid(overflow.uid) == 0;
}

void ReplacementAccessTest::ExpectReplacedInAUserNamespace(const NamespaceIds& ids,
                                                           const std::vector<NamespaceRow>& rows) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may write a user namespace's maps";
  const bool lists = KeepsLists(dir_);
  const uint32_t unused = ids.unused;
  std::string notRun;  // rows whose namespace could not be made, and why
  for (const NamespaceRow& c : rows) {
    if (!c.old.acl.empty() && !lists) continue;
    Clear();
    ASSERT_EQ(::chown(dir_.c_str(), 0, c.folder.group), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), c.folder.bits), 0);
    PutAccess("target", c.old);
    const std::vector<std::pair<uid_t, gid_t>> users = NamespaceLookers(ids, c.writer);
    const auto grants = [&] {
      std::vector<std::optional<unsigned>> may;
      for (const auto& [uid, gid] : users) may.push_back(testns::MayDo(uid, gid, Path("target")));
      return may;
    };
    const std::vector<std::optional<unsigned>> before = grants();
    g_faults.steps.clear();
    const testns::Outcome run = testns::InUserNamespaceStepByStep(
        c.uids, c.gids,
        [&] {
          if (!BecomeWriter(c.writer, ids.overflow)) return 3;
          return ReplaceRecorded("target", Faults{}) ? 0 : 1;
        },
        [&] {
          const std::string beside = NewFileBeside("target");
          EXPECT_FALSE(beside.empty()) << c.what << ": no new file at a step";
          if (!beside.empty()) g_faults.steps.push_back(AccessOf(beside));
        });
    if (!run.ran) {
      notRun += std::string(notRun.empty() ? "" : "; ") + c.what + ": " + run.why;
      continue;
    }
    if (run.cutShort) {
      ADD_FAILURE() << c.what << ": " << run.why;
      continue;
    }
    EXPECT_EQ(run.result, 0) << c.what << ": the replacement failed";
    EXPECT_EQ(Get("target"), "new") << c.what;
    ExpectNeverMoreOpen(c.old, c.what, users);
    const testacl::Access now = AccessOf("target");
    if (c.writer == Writer::kRoot) {
      EXPECT_NE(now.owner, unused) << c.what;
      EXPECT_NE(now.group, unused) << c.what;
    }
    EXPECT_EQ(now.owner, c.want.owner) << c.what;
    EXPECT_EQ(now.group, c.want.group) << c.what;
    EXPECT_EQ(now.bits, c.want.bits) << c.what << ": " << std::oct << now.bits;
    EXPECT_EQ(now.acl, c.want.acl) << c.what;
    const std::vector<std::optional<unsigned>> after = grants();
    if (c.writer == Writer::kRoot) {
      EXPECT_EQ(after[0], std::optional<unsigned>(0)) << c.what << ": user " << unused << " may use the file";
    }
    for (size_t i = 0; i < after.size(); ++i) {
      ASSERT_TRUE(before[i] && after[i]) << c.what << ": a user cannot reach the file";
      EXPECT_EQ(*after[i] & ~*before[i], 0u)
          << c.what << ": user " << users[i].first << " of group " << users[i].second << " may do more";
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"target"}) << c.what;
  }
  if (!notRun.empty()) GTEST_SKIP() << "not run: " << notRun;
  if (!lists) GTEST_SKIP() << testacl::kNoLists << ": the bits alone were tried";
}

TEST_F(ReplacementAccessTest, UnderRootInAUserNamespaceAnIdItDoesNotMapIsNeverGivenToWhomTheOverflowIdStandsFor) {
  // Where a container's id range holds the overflow id, the namespace maps
  // it to a real id: an owner or group it does not map reads as the
  // overflow id, and giving the new file that id would give it to the real
  // one. Such an id counts as not kept, even where the new file shows it
  // anyway: the writer is that real id itself, or a set-gid folder's group
  // the namespace does not map. The writer is the namespace's root, or in
  // some rows the namespace's own overflow id.
  const NamespaceIds ids;
  const uint32_t unused = ids.unused;
  const testns::OverflowIds overflow = ids.overflow;
  using Map = std::vector<testns::IdRange>;
  const Map root{{0, 0, 1}};
  const Map uidsToUnused{{0, 0, 1}, {overflow.uid, unused, 1}}, gidsToUnused{{0, 0, 1}, {overflow.gid, unused, 1}};
  Map uidsToUnusedWithTheOwner = uidsToUnused;
  uidsToUnusedWithTheOwner.push_back({12345, 12345, 1});
  // Group 0 (the writer's) may read and write through its own entry, the
  // owning group read.
  const std::string groupZeroWrites =
      testacl::Encode({{kOwner, 6}, {kOwningGroup, 4}, {kGroup, 6, 0}, {kMask, 6}, {kOther, 0}});
  // Whom the overflow id stands for may read and write, and the owning group.
  const std::string unusedWrites =
      testacl::Encode({{kOwner, 6}, {kUser, 6, unused}, {kOwningGroup, 6}, {kMask, 6}, {kOther, 0}});
  // The owning group and group 0 (the writer's) may read and write.
  const std::string groupAndZeroWrite =
      testacl::Encode({{kOwner, 6}, {kOwningGroup, 6}, {kGroup, 6, 0}, {kMask, 6}, {kOther, 0}});
  const Folder setGidUnmapped{54321, 02711};
  ExpectReplacedInAUserNamespace(
      ids,
      {
          {{12345, 0, 0660, ""}, uidsToUnused, gidsToUnused, kPlainFolder, Writer::kRoot, {0, 0, 0660, ""},
           "the owner unmapped"},
          {{0, 12345, 0660, ""}, uidsToUnused, gidsToUnused, kPlainFolder, Writer::kRoot, {0, 0, 0600, ""},
           "the group unmapped"},
          {{12345, 54321, 0602, ""}, uidsToUnused, gidsToUnused, kPlainFolder, Writer::kRoot, {0, 0, 0200, ""},
           "both unmapped, others write"},
          {{12345, 54321, ModeOf(groupZeroWrites), groupZeroWrites},
           uidsToUnusedWithTheOwner,
           gidsToUnused,
           kPlainFolder,
           Writer::kRoot,
           {12345, 0, 0600, ""},
           "the group unmapped, with a list the owner would have kept"},
          // The new file is the writer's, whom the unmapped owner and group
          // read as: the list, carried, would open it to the writer's group.
          {{12345, 54321, ModeOf(unusedWrites), unusedWrites},
           uidsToUnused,
           gidsToUnused,
           kOthersWrite,
           Writer::kOverflow,
           {unused, unused, 0600, ""},
           "both unmapped, written by the namespace's own overflow id"},
          // The new file is the writer's, whom the unmapped owner reads as,
          // and keeps the group; the old owner may be in it, or among
          // others, and bounds both.
          {{12345, 0, 0460, ""},
           uidsToUnused,
           gidsToUnused,
           kGroupZeroWrites,
           Writer::kOverflowAlsoInGroupZero,
           {unused, 0, 0640, ""},
           "the owner unmapped, written by the overflow id in group 0: the old owner only read"},
          {{12345, 0, 0064, ""},
           uidsToUnused,
           gidsToUnused,
           kGroupZeroWrites,
           Writer::kOverflowAlsoInGroupZero,
           {unused, 0, 0600, ""},
           "the owner unmapped, written by the overflow id in group 0: the old owner was refused"},
          // The new file takes the folder's group, which reads as the old one's.
          {{12345, 17777, ModeOf(groupAndZeroWrite), groupAndZeroWrite},
           uidsToUnused,
           gidsToUnused,
           setGidUnmapped,
           Writer::kRoot,
           {0, 54321, 0600, ""},
           "both unmapped, in a set-gid folder of an unmapped group"},
          // A real overflow id loses its claim where not every id is mapped
          // (it cannot be told from an unmapped one).
          {{overflow.uid, 0, 0660, ""},
           {{0, 0, 1}, {overflow.uid, overflow.uid, 1}},
           root,
           kPlainFolder,
           Writer::kRoot,
           {0, 0, 0660, ""},
           "a real overflow id, mapped to itself"},
      });
}

TEST_F(ReplacementAccessTest, UnderRootInAUserNamespaceThatMapsEveryIdARealOverflowIdIsKept) {
  // There the overflow id is an id like any other. A container whose own
  // range is not the whole may not write such a map: only this case skips.
  const NamespaceIds ids;
  const testns::OverflowIds overflow = ids.overflow;
  const std::vector<testns::IdRange> everyId{{0, 0, 4294967295u}};
  ExpectReplacedInAUserNamespace(ids, {{{overflow.uid, overflow.gid, 0640, ""},
                                        everyId,
                                        everyId,
                                        kPlainFolder,
                                        Writer::kRoot,
                                        {overflow.uid, overflow.gid, 0640, ""},
                                        "every id mapped"}});
}

TEST(UserNamespaceTest, ABodyThatThrowsEndsItsChildWithAFailureAndNothingElseRunsThere) {
  // Unwinding out of the body would reach the child's copy of the test
  // runner, which would report it and run every later test in there.
  if (::geteuid() != 0) GTEST_SKIP() << "only root may write a user namespace's maps";
  const std::vector<testns::IdRange> root{{0, 0, 1}};
  const testns::Outcome run = testns::InUserNamespace(root, root, []() -> int { throw std::runtime_error("body"); });
  if (!run.ran) GTEST_SKIP() << run.why;
  EXPECT_EQ(run.result, testns::kBodyThrew);
}

// Both ends of a pipe, closed with it.
struct PipeEnds {
  int ends[2] = {-1, -1};
  PipeEnds() {
    if (::pipe2(ends, O_CLOEXEC) != 0) ends[0] = ends[1] = -1;
  }
  ~PipeEnds() {
    for (const int fd : ends)
      if (fd >= 0) ::close(fd);
  }
  PipeEnds(const PipeEnds&) = delete;
  PipeEnds& operator=(const PipeEnds&) = delete;
};

// Whether this process has no child left, ended or not.
bool NoChildLeft() {
  errno = 0;
  return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

TEST(UserNamespaceTest, ABodyRunStepByStepWaitsAtEachStepWhileItIsLookedAt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may write a user namespace's maps";
  EXPECT_FALSE(testns::TellStep()) << "a step told outside a body run step by step";
  const ScratchFolder folder("steptest");
  const std::string path = (folder.Path() / "step").string();
  const std::vector<testns::IdRange> root{{0, 0, 1}};
  std::vector<std::string> seen;
  const testns::Outcome run = testns::InUserNamespaceStepByStep(
      root, root,
      [&] {
        for (const char* step : {"1", "2", "3"}) {
          std::ofstream(path) << step;
          testns::TellStep();
        }
        return 0;
      },
      [&] {
        std::ifstream in(path);
        std::string step;
        in >> step;
        seen.push_back(step);
      });
  if (!run.ran) GTEST_SKIP() << run.why;
  EXPECT_FALSE(run.cutShort) << run.why;
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(NoChildLeft());
}

TEST(UserNamespaceTest, ALookerThatEndsBeforeTheBodyCutsTheRunShortAndLeavesNoChild) {
  // A body waiting on the test's side (for the answer to a step) would wait
  // for ever once the looker has gone, with its test's own process ended or
  // not: the run fails at once, its child killed and reaped (a body that
  // gave up waiting would end with 1 instead). A body run step by step may
  // end first by itself, at the step nobody answers.
  if (::geteuid() != 0) GTEST_SKIP() << "only root may write a user namespace's maps";
  const std::vector<testns::IdRange> root{{0, 0, 1}};
  // Three steps told on a pipe, each answer awaited on another, the child
  // holding every end, as a body of its own plumbing may. It gives up after
  // 10 s, so that a child left waiting shows as a failure, not a hang.
  PipeEnds tell, answer;
  ASSERT_TRUE(tell.ends[0] >= 0 && answer.ends[0] >= 0);
  const auto toldSteps = [&] {
    for (int i = 0; i < 3; ++i) {
      char step = 0;
      pollfd answered{answer.ends[0], POLLIN, 0};
      if (::write(tell.ends[1], &step, 1) != 1 || ::poll(&answered, 1, 10000) != 1 ||
          ::read(answer.ends[0], &step, 1) != 1)
        return 1;
    }
    return 0;
  };
  const auto threeSteps = [] {
    for (int i = 0; i < 3; ++i) testns::TellStep();
    return 0;
  };
  const auto lookThrows = [] { throw std::runtime_error("a look failed"); };
  const struct {
    const char* what;
    std::function<testns::Outcome()> run;
    const char* why;
    std::vector<int> results;  // -1: killed
  } cases[] = {
      {"returns at the first of three steps, unanswered",
       [&] {
         return testns::InUserNamespace(root, root, toldSteps, [&] {
           char step = 0;
           (void)!::read(tell.ends[0], &step, 1);
         });
       },
       "returned before the body ended, so its child was killed",
       {-1}},
      {"throws at the first of three steps",
       [&] {
         return testns::InUserNamespace(root, root, toldSteps, [&] {
           char step = 0;
           (void)!::read(tell.ends[0], &step, 1);
           lookThrows();
         });
       },
       "threw (a look failed), so its child was killed",
       {-1}},
      {"throws at the first of three steps, step by step",
       [&] { return testns::InUserNamespaceStepByStep(root, root, threeSteps, lookThrows); },
       "threw (a look failed)",
       {-1, testns::kNoAnswer}},
  };
  for (const auto& c : cases) {
    const testns::Outcome run = c.run();
    if (!run.ran) GTEST_SKIP() << run.why;
    EXPECT_TRUE(run.cutShort) << c.what;
    EXPECT_NE(run.why.find(c.why), std::string::npos) << c.what << ": " << run.why;
    EXPECT_NE(std::find(c.results.begin(), c.results.end(), run.result), c.results.end())
        << c.what << ": the body ended with " << run.result;
    EXPECT_TRUE(NoChildLeft()) << c.what;
  }
}

// What became of a namespace's child whose test's process died as it ran
// (in `lookAtStep`, at once or later): that process is a child of this one,
// which takes in the namespace's child it leaves behind and waits 5 s at
// most for it to end (then kills it).
struct LeftBehind {
  bool made = false;     // the body started: a namespace could be made
  bool testDied = false;
  std::optional<int> status;  // the child's wait status; nothing when it went on
};
LeftBehind ChildLeftBehind(const std::vector<testns::IdRange>& uids, const std::vector<testns::IdRange>& gids,
                           const std::function<int()>& body, const std::function<void()>& lookAtStep) {
  struct TakeIn {
    bool on = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    ~TakeIn() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } takeIn;
  PipeEnds bodyPid;
  LeftBehind left;
  if (!takeIn.on || bodyPid.ends[0] < 0) return left;
  const pid_t test = ::fork();
  if (test < 0) return left;
  if (test == 0) {
    const auto tellPid = [&] {
      const pid_t self = ::getpid();
      return ::write(bodyPid.ends[1], &self, sizeof self) == sizeof self ? body() : 1;
    };
    testns::InUserNamespaceStepByStep(uids, gids, tellPid, lookAtStep);
    ::_exit(0);
  }
  ::close(bodyPid.ends[1]);
  bodyPid.ends[1] = -1;
  pid_t child = 0;
  left.made = ::read(bodyPid.ends[0], &child, sizeof child) == sizeof child;
  int status = 0;
  left.testDied = ::waitpid(test, &status, 0) == test && WIFSIGNALED(status);
  if (!left.made) return left;
  for (int tries = 0; tries < 500 && !left.status; ++tries) {
    if (::waitpid(child, &status, WNOHANG) == child) {
      left.status = status;
    } else {
      ::usleep(10000);
    }
  }
  if (!left.status) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  return left;
}

TEST(UserNamespaceTest, AChildEndsWhenItsTestsProcessDies) {
  // By a signal; where the body changed its ids, which clears that signal,
  // at its next step, which finds no one to answer.
  if (::geteuid() != 0) GTEST_SKIP() << "only root may write a user namespace's maps";
  const std::vector<testns::IdRange> root{{0, 0, 1}}, rootAndOne{{0, 0, 1}, {1, testns::UnusedId(), 1}};
  const auto threeStepsAsOne = [] {
    if (::setuid(1) != 0) return 2;
    for (int i = 0; i < 3; ++i) testns::TellStep();
    return 0;
  };
  // After its first step the body waits (10 s at most) for what never
  // comes, on a pipe of its own; the test's process dies a second later,
  // waiting for the next step.
  const auto waitsBetweenSteps = [] {
    testns::TellStep();
    PipeEnds never;
    pollfd written{never.ends[0], POLLIN, 0};
    ::poll(&written, 1, 10000);
    testns::TellStep();
    return 0;
  };
  const struct {
    const char* what;
    std::vector<testns::IdRange> uids;
    std::function<int()> body;
    std::function<void()> lookAtStep;
    bool signalled;  // else it exits with kNoAnswer
  } cases[] = {
      {"between steps", root, waitsBetweenSteps, [] { ::alarm(1); }, true},
      {"at a step, its ids changed", rootAndOne, threeStepsAsOne, [] { ::raise(SIGKILL); }, false},
  };
  for (const auto& c : cases) {
    const LeftBehind left = ChildLeftBehind(c.uids, root, c.body, c.lookAtStep);
    if (!left.made) GTEST_SKIP() << c.what << ": no namespace could be made";
    EXPECT_TRUE(left.testDied) << c.what << ": the test's process did not die";
    ASSERT_TRUE(left.status) << c.what << ": the child went on for 5 s";
    const int status = *left.status;
    if (c.signalled) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.what << ": status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == testns::kNoAnswer) << c.what << ": status " << status;
    }
    EXPECT_TRUE(NoChildLeft()) << c.what;
  }
}

TEST(OwningGroupAccessTest, IsTheGroupsOwnEntryWithinTheMaskAndNothingForADamagedList) {
  std::string twoGroups = testacl::Encode({{kOwner, 6}, {kOwningGroup, 6}, {kOwningGroup, 4}, {kOther, 0}});
  std::string otherVersion = testacl::OneNamedWriter();
  otherVersion[0] = 1;
  const struct {
    std::string acl;
    std::optional<unsigned> want;
    const char* what;
  } cases[] = {
      {testacl::OneNamedWriter(), 0, "the group none, the mask rw"},
      {kGroupReadsNamedWrites, 4, "the group r, the mask rw"},
      {kMaskNarrowsTheGroup, 4, "the group rw, the mask r"},
      {testacl::Encode({{kOwner, 6}, {kOwningGroup, 6}, {kOther, 4}}), 6, "no mask"},
      {testacl::Encode({{kOwner, 7}, {kOwningGroup, 7}, {kMask, 0}, {kOther, 7}}), 0, "the mask none"},
      {"", std::nullopt, "empty"},
      {std::string("\x02\0\0", 3), std::nullopt, "a version cut short"},
      {otherVersion, std::nullopt, "version 1"},
      {testacl::OneNamedWriter().substr(0, 4), std::nullopt, "no entries"},
      {testacl::OneNamedWriter().substr(0, 23), std::nullopt, "an entry cut short"},
      {testacl::OneNamedWriter() + "x", std::nullopt, "a byte past the last entry"},
      {twoGroups, std::nullopt, "two owning group entries"},
      {testacl::Encode({{kOwner, 6}, {kUser, 6, 1}, {kMask, 6}, {kOther, 0}}), std::nullopt, "no owning group"},
      {testacl::Encode({{kOwner, 6}, {kOwningGroup, 6}, {0x40, 6}, {kOther, 0}}), std::nullopt, "an unknown tag"},
  };
  for (const auto& c : cases) {
    // A buffer of exactly the value's size, so a read past it is seen.
    const std::vector<char> exact(c.acl.begin(), c.acl.end());
    EXPECT_EQ(rtfile::OwningGroupAccess(std::string_view(exact.data(), exact.size())), c.want) << c.what;
  }
}

}  // namespace
