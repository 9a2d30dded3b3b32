// "debug.lst" and the fatal message.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "MorvaneLog.h"
#include "frame_unit_env.h"
#include "plat/debug_output.h"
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

namespace {

// What the host had made of SIGPIPE before a library wrote to its
// standard error; kDefault with standard error fully buffered too, so that
// the write fails at the flush.
enum class HostPipeSignal { kDefault, kBlocked, kBlockedAndPending, kHandled, kDefaultBuffered };

volatile sig_atomic_t g_hostHandlerRan = 0;

// Exit codes of the child below once the write is done; 0 when the host's
// state came back as it was.
enum : int { kHostStateKept = 0, kMaskChanged = 2, kPendingChanged = 3, kHostHandlerRan = 4, kErrnoChanged = 5 };

bool PipeSignalIn(const sigset_t& set) { return sigismember(&set, SIGPIPE) == 1; }

// The host's standard error is a pipe whose reader has gone; `write` is a
// library's write to it. Ends the process with what became of the host's
// mask, pending signals, handler and errno, unless the write ended it first.
[[noreturn]] void WriteWithNoReader(HostPipeSignal host, void (*write)()) {
  int ends[2];
  if (::pipe(ends) != 0 || ::dup2(ends[1], STDERR_FILENO) < 0) std::_Exit(100);
  ::close(ends[0]);
  ::close(ends[1]);
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  if (host == HostPipeSignal::kBlocked || host == HostPipeSignal::kBlockedAndPending)
    ::sigprocmask(SIG_BLOCK, &pipeSignal, nullptr);
  if (host == HostPipeSignal::kBlockedAndPending) ::raise(SIGPIPE);
  if (host == HostPipeSignal::kDefaultBuffered) std::setvbuf(stderr, nullptr, _IOFBF, BUFSIZ);
  if (host == HostPipeSignal::kHandled) {
    struct sigaction action {};
    action.sa_handler = [](int) { g_hostHandlerRan = 1; };
    ::sigaction(SIGPIPE, &action, nullptr);
  }
  sigset_t maskBefore, pending;
  ::sigprocmask(SIG_BLOCK, nullptr, &maskBefore);
  errno = ENOTTY;
  write();
  const int errnoAfter = errno;
  sigset_t maskAfter;
  ::sigprocmask(SIG_BLOCK, nullptr, &maskAfter);
  ::sigpending(&pending);
  if (PipeSignalIn(maskAfter) != PipeSignalIn(maskBefore)) std::_Exit(kMaskChanged);
  if (PipeSignalIn(pending) != (host == HostPipeSignal::kBlockedAndPending)) std::_Exit(kPendingChanged);
  if (g_hostHandlerRan) std::_Exit(kHostHandlerRan);
  if (errnoAfter != ENOTTY) std::_Exit(kErrnoChanged);
  std::_Exit(kHostStateKept);
}

}  // namespace

// The reader of the host's standard error may be gone (a pipe to a program
// that has exited): what a library tells there is lost, but the write's
// SIGPIPE never ends the host, nor reaches its handler, and a SIGPIPE of
// the host's own stays pending.
TEST(StandardErrorDeathTest, AWriteWithNoReaderNeitherEndsTheHostNorTouchesItsSigpipe) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto box = [] { MessageBoxA(nullptr, "No go", nullptr, MB_OK); };
  const struct {
    const char* what;
    HostPipeSignal host;
    void (*write)();
    int status;
  } cases[] = {
      {"a box answered OK", HostPipeSignal::kDefault, box, kHostStateKept},
      {"a box, SIGPIPE blocked", HostPipeSignal::kBlocked, box, kHostStateKept},
      {"a box, a SIGPIPE of the host's pending", HostPipeSignal::kBlockedAndPending, box, kHostStateKept},
      {"a box, the host handles SIGPIPE", HostPipeSignal::kHandled, box, kHostStateKept},
      {"a box, standard error buffered", HostPipeSignal::kDefaultBuffered, box, kHostStateKept},
      {"debugger output", HostPipeSignal::kDefault, [] { OutputDebugStringA("No unicode dialog file found\n"); },
       kHostStateKept},
      {"a fatal message", HostPipeSignal::kDefault, [] { FatalMessage("Can't open debug file"); }, kFatalExitStatus},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(WriteWithNoReader(c.host, c.write), ::testing::ExitedWithCode(c.status), "") << c.what;
  }
}
