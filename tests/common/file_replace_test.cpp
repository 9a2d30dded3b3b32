// The one way every library replaces a file: the old file stays whole until
// the new one is complete on disk, nothing is left beside it on failure, the
// new file gets the usual permissions, and host paths map '\' to '/'.
#include "file_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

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
};
Faults g_faults;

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
  return ::open(path, flags, mode);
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

const rtfile::FileOps kOps{&Open, &WriteAt, &Sync, &Close, &Rename, &Remove};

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

TEST_F(FileReplaceTest, ReplacesAndCreatesWithTheUsualPermissionsAfterASync) {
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
  for (const char* name : {"old", "fresh"}) {
    struct stat st {};
    ASSERT_EQ(::stat(Path(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
  }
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
  const rtfile::FileOps noWrite{&Open, nullptr, &Sync, &Close, &Rename, &Remove};
  rtfile::FileReplacement replacement(noWrite);
  ASSERT_TRUE(replacement.Open(Path("target")));
  EXPECT_FALSE(replacement.WriteAt("new", 3, 0));
  ASSERT_EQ(::pwrite(replacement.Descriptor(), "new", 3, 0), 3);
  EXPECT_TRUE(replacement.Commit());
  EXPECT_EQ(Get("target"), "new");
}

}  // namespace
