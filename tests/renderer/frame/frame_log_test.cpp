// "debug.lst" and the fatal message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "MorvaneLog.h"
#include "frame_unit_env.h"
#include "plat/message_box.h"
#include "plat/testing.h"
#include "scratch_dir_support.h"

namespace fs = std::filesystem;

namespace {

ScratchDirectoryEnvironment* const g_directory = ScratchDirectoryEnvironment::Add("frame_unit");

}  // namespace

fs::path FrameTestDir() { return g_directory->Path(); }

TEST(FrameLog, StartsWithTheBannerAndWritesOneFlushedLinePerMessage) {
  LogMessage("first %d", 1);
  LogMessage("%s : %s", "second", "line");
  const std::vector<std::string> lines = FrameLogLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "-------------- Morvane Log New Run entry ----------------------------------");
  EXPECT_EQ(lines[lines.size() - 2], "first 1");
  EXPECT_EQ(lines.back(), "second : line");
}

TEST(FrameLog, CutsAMessageAt4095Characters) {
  const std::string longText(5000, 'x');
  LogMessage("%s", longText.c_str());
  LogMessage("after");
  const std::vector<std::string> lines = FrameLogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], std::string(4095, 'x'));
  EXPECT_EQ(lines.back(), "after");
}

namespace {

// Runs in the child process of the fatal-message test when it exits: tells
// the parent what the stand-in recorded.
void ReportFatal() {
  const auto& boxes = PlatMessageBoxCalls();
  if (!boxes.empty())
    std::fprintf(stderr, "box=[%s] caption=%d type=%u beeps=%llu\n", boxes.back().text.c_str(),
                 boxes.back().hasCaption ? 1 : 0, boxes.back().type,
                 static_cast<unsigned long long>(PlatGetCounters().beeps));
}

void LogIntoAnUncreatableFile() {
  // A folder in the way: "debug.lst" can't be created.
  fs::create_directory("blocked");
  fs::create_directory("blocked/debug.lst");
  fs::current_path("blocked");
  std::atexit(ReportFatal);
  LogMessage("never written");
}

void FatalWithLongText() {
  std::atexit(ReportFatal);
  const std::string text(2000, 'y');
  FatalMessage("%s", text.c_str());
}

}  // namespace

TEST(FrameLogDeathTest, UncreatableLogEndsTheProcessWithTheFatalMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LogIntoAnUncreatableFile(), ::testing::ExitedWithCode(kFatalExitStatus),
              "box=\\[Can't open debug file\\] caption=0 type=0 beeps=1");
}

TEST(FrameLogDeathTest, FatalMessageIsCutAt1027Characters) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FatalWithLongText(), ::testing::ExitedWithCode(kFatalExitStatus),
              "box=\\[y{1027}\\] caption=0");
}

// Nothing is displayed, so a fatal fault's reason must reach standard error
// before the process ends: the stand-in's own report of the box, no more.
TEST(FrameLogDeathTest, FatalMessageIsToldOnStandardErrorBeforeTheProcessEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FatalMessage("Can't create the %s\nerror %d", "texture", 15),
              ::testing::ExitedWithCode(kFatalExitStatus),
              "^message box \"Error\" answered OK:\n  Can't create the texture\n  error 15\n$");
}
