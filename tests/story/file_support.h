#pragma once
// Helpers of the story-file, merge, goal and report tests: the network
// tests' recording host and story compiler, plus a fixed clock for the
// story-file header, saving and loading by path, and a working directory of
// the test's own (the merge file lives in the working directory).
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "RavGoals.h"
#include "RavStoryFile.h"
#include "file_seam.h"
#include "rete_support.h"

namespace filetest {

using retetest::Calls;
using retetest::ReadFile;
using retetest::TheHost;

// 2026-03-04 05:06:07 local time.
inline std::time_t FixedClock() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 2;
  t.tm_mday = 4;
  t.tm_hour = 5;
  t.tm_min = 6;
  t.tm_sec = 7;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

class FileTest : public retetest::ReteTest {
 protected:
  void SetUp() override {
    ReteTest::SetUp();
    TheStoryFileFaults() = StoryFileFaults{};
    TheStoryFileFaults().clock = &FixedClock;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldDir_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    TheStoryFileFaults() = StoryFileFaults{};
    ASSERT_EQ(chdir(oldDir_.c_str()), 0);
    StoryVersion[0] = '\0';
    StoryFileError = false;
    ReteTest::TearDown();
  }

  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
  bool Save(const std::string& name) {
    std::string p = Path(name).string();
    return Ravelo.Save(p.data());
  }
  bool Load(const std::string& name) {
    std::string p = Path(name).string();
    return Ravelo.Load(p.data());
  }
  std::string Bytes(const std::string& name) const { return ReadFile(Path(name)); }
  void WriteText(const std::string& name, const std::string& text) const { WriteBytes(Path(name), text); }

  std::string oldDir_;
};

}  // namespace filetest
