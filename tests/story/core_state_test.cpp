// The engine's state record: one reset brings back a freshly loaded engine,
// and refuses while a host callback runs.
#include <gtest/gtest.h>

#include "RavLangState.h"
#include "RavNetwork.h"
#include "RavPool.h"
#include "core_support.h"

namespace {

using StateTest = ravtest::CoreTest;

// Gives each piece of engine state the next test checks a value other than its starting one. This
// includes the network, scanner and compile sub-states.
void DirtyEverything() {
  EngineFlags = OptionDebugTrace | PatchMode;
  StoryVersion[0] = 'v';
  ConflictText[0] = 'c';
  ErrorCount = 3;
  WarningCount = 4;
  LastErrorLine = LastWarningLine = 7;
  LineNumber = 9;
  ActionDepth = 2;
  JoinTraceDepth = 5;
  NestingDepth = 6;
  StoryFileError = true;
  LoadedFileMajor = LoadedFileMinor = 1;
  RavState.network.nestingUnwinds = true;
  RavScannerState().ruleLine = 11;
  RavScannerState().commentDepth = 2;
  RavCompileState().goalForRules = 5;
  RavCompileState().mode = 1;
  // Allocating and then releasing 40 bytes leaves a block on one of the pool's free lists, which
  // Reset must empty.
  void* block = RavPoolAllocate(40);
  RavPoolRelease(block, 40);
}

// One RavState.Reset() must undo an open log, dirty globals and directly declared functions and
// objects. Afterwards flags and counters are 0, both last lines are -1, LineNumber and
// JoinTraceDepth are 1, tables are empty, and no file or host callback is left.
TEST_F(StateTest, ResetGivesTheStateOfAFreshEngine) {
  OpenLog();
  DirtyEverything();
  AddFunction("Said", 3, {1});
  AddObject("Bob", 4);
  ASSERT_TRUE(RavState.Reset());
  EXPECT_EQ(EngineFlags, 0u);
  EXPECT_STREQ(StoryVersion, "");
  EXPECT_STREQ(ConflictText, "");
  EXPECT_EQ(LogFile, nullptr);
  EXPECT_EQ(SourceFile, nullptr);
  EXPECT_EQ(ErrorCount, 0);
  EXPECT_EQ(WarningCount, 0);
  EXPECT_EQ(LastErrorLine, -1);
  EXPECT_EQ(LastWarningLine, -1);
  EXPECT_EQ(LineNumber, 1);
  EXPECT_EQ(ActionDepth, 0u);
  EXPECT_EQ(JoinTraceDepth, 1u);
  EXPECT_EQ(NestingDepth, 0u);
  EXPECT_FALSE(StoryFileError);
  EXPECT_EQ(LoadedFileMajor, 0);
  EXPECT_EQ(LoadedFileMinor, 0);
  EXPECT_EQ(HostFunctions.TAVCall, nullptr);
  EXPECT_EQ(HostFunctions.ErrorMessage, nullptr);
  EXPECT_EQ(FunctionTable.Count(), 0u);
  EXPECT_EQ(ObjectTable.Count(), 0u);
  EXPECT_EQ(NodeTable.LastId(), 0u);
  EXPECT_FALSE(RavState.network.nestingUnwinds);
  EXPECT_EQ(RavState.scanner->generated, nullptr);
  EXPECT_EQ(RavScannerState().ruleLine, 0);
  EXPECT_EQ(RavScannerState().commentDepth, 0);
  EXPECT_EQ(RavCompileState().goalForRules, 0);
  EXPECT_EQ(RavCompileState().mode, 0);
  // Every free list must be null, including the one that received the 40-byte block.
  for (auto* list : RavState.pool.freeLists) EXPECT_EQ(list, nullptr);
  // The host's callbacks are gone: an error reaches nobody.
  ErrorMessage("nobody hears this");
  // Reset cleared HostFunctions.ErrorMessage, so the call above never reached HostError and
  // nothing was recorded.
  EXPECT_TRUE(host_.errors.empty());
}

// A Reset called from inside a host callback returns false and changes nothing. The flag set
// inside the callback and the registered error callback both survive.
TEST_F(StateTest, ResetIsRefusedWhileTheHostRuns) {
  // refused is static because onError is a plain function pointer, so the lambda cannot capture
  // locals. It is set false again in case the test runs more than once in one process.
  static bool refused = false;
  refused = false;
  host_.onError = [] {
    EngineFlags = PatchMode;
    refused = !RavState.Reset();
  };
  ErrorMessage("reset from inside");
  EXPECT_TRUE(refused);
  EXPECT_EQ(EngineFlags, static_cast<std::uint32_t>(PatchMode));
  EXPECT_NE(HostFunctions.ErrorMessage, nullptr);
}

}  // namespace
