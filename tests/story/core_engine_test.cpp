// The exported engine operations, driven inside the core library.
#include <cstring>

#include "RavLog.h"
#include "RavSource.h"
#include "core_support.h"

using ravtest::Arg;
using ravtest::ArgChain;
using ravtest::CoreTest;

// OpenLog comes first so the Compile header can be checked. A missing file makes Compile fail and
// sends one message to the host, and the call is still logged with its path and mode quoted.
TEST_F(CoreTest, CompileOfMissingSourceReportsToTheHost) {
  OpenLog();
  std::string missing = Path("missing.txt").string();
  EXPECT_FALSE(Ravelo.Compile(missing.c_str(), "r"));
  EXPECT_EQ(host_.errors, std::vector<std::string>{"Input file could not be opened.\n"});
  EXPECT_EQ(Log(), "\n\n### Compile(\"" + missing + "\",\"r\")\n");
}

// Each write-capable mode makes Compile return false and adds one host error, three in all. The
// source text is read back byte for byte to show that no mode wrote to it.
TEST_F(CoreTest, CompileRefusesModesThatWouldWriteTheSource) {
  auto source = Path("story.txt");
  ravtest::WriteFile(source, "version \"1\"\n");
  for (const char* mode : {"w", "a", "w+"}) {
    EXPECT_FALSE(Ravelo.Compile(source.c_str(), mode)) << mode;
  }
  EXPECT_EQ(ravtest::ReadFile(source), "version \"1\"\n");
  EXPECT_EQ(host_.errors.size(), 3u);
}

// An empty name gives the folder itself. Both read modes fail with the same message as a missing
// file. The errors are cleared each round, so each mode must produce exactly one message of its
// own.
TEST_F(CoreTest, CompileOfAFolderIsASourceThatCannotBeOpened) {
  for (const char* mode : {"r", "rb"}) {
    host_.errors.clear();
    EXPECT_FALSE(Ravelo.Compile(Path("").c_str(), mode)) << mode;
    EXPECT_EQ(host_.errors, std::vector<std::string>{"Input file could not be opened.\n"}) << mode;
  }
}

// An empty source compiles. The object and the option set beforehand are both gone afterwards, and
// the source file pointer is left null.
TEST_F(CoreTest, CompileClearsOptionsAndTheStory) {
  auto source = Path("story.txt");
  ravtest::WriteFile(source, "");
  AddObject("Old", 4);
  Ravelo.SetOption(1);
  ASSERT_TRUE(FlagSet(OptionMask));
  EXPECT_TRUE(Ravelo.Compile(source.c_str(), "r"));
  EXPECT_EQ(EngineFlags & OptionMask, 0u);
  // The pass-4 word stays after Compile.
  EXPECT_EQ(EngineFlags, 0x10a0u);
  EXPECT_EQ(ObjectTable.Count(), 0u);
  EXPECT_EQ(SourceFile, nullptr);
}

// Handle 42 is not in the function table. The message prints it as eight hex digits, 0x0000002a,
// and with tracing on the log holds the call line followed by that same message, without a
// trailing newline.
TEST_F(CoreTest, EventWithUnknownHandleReports) {
  OpenLog();
  EngineFlags = ResolveObjects | OptionDebugTrace;
  EXPECT_FALSE(Ravelo.Event(42, nullptr));
  EXPECT_EQ(host_.errors, std::vector<std::string>{"Function handle 0x0000002a undefined."});
  EXPECT_EQ(Log(), ">>> call CRavelo::Event\nFunction handle 0x0000002a undefined.");
}

// Before the flags are set, the accepted event writes nothing to the log. With tracing on, the
// same call adds an "ignored" note naming Died/1. Neither call reports an error to the host.
TEST_F(CoreTest, EventOfAFunctionWithoutRulesIsAcceptedAndIgnored) {
  OpenLog();
  CRavFunctionDef* died = AddFunction("Died", FunctionEvent, {1});
  ASSERT_TRUE(FunctionTable.SetHandle(5, died));
  // The last field links to the next argument, and null ends the chain after this single argument.
  CRavArgumentDesc arg{1, 3, nullptr};
  EXPECT_TRUE(Ravelo.Event(5, &arg));
  EXPECT_EQ(Log(), "");
  EngineFlags = ResolveObjects | OptionDebugTrace;
  EXPECT_TRUE(Ravelo.Event(5, &arg));
  EXPECT_EQ(Log(), ">>> call CRavelo::Event\nevent Died/1 ignored (no rules defined using it)\n");
  EXPECT_TRUE(host_.errors.empty());
}

TEST_F(CoreTest, EventWithUnknownObjectIsIgnored) {
  OpenLog();
  EngineFlags = ResolveObjects | OptionDebugTrace;
  CRavFunctionDef* met = AddFunction("Met", FunctionEvent, {7, 1});
  ASSERT_TRUE(FunctionTable.SetHandle(5, met));
  // Met takes a type-7 argument first. Its value 0x77 matches no object, so the event is refused.
  // The trace prints that argument in hex and the type-1 argument as decimal 9.
  ArgChain first(Arg(7, 0x77, Arg(1, 9)));
  EXPECT_FALSE(Ravelo.Event(5, first.get()));
  EXPECT_EQ(Log(),
            ">>> call CRavelo::Event\n"
            ">>> event Met(0x00000077, 9)\n"
            "<<< event ignored: type of parameter 1 unknown (the \"this\" object)\n");
  EXPECT_TRUE(host_.errors.empty());
}

TEST_F(CoreTest, EventWithWrongArgumentCountIsIgnored) {
  OpenLog();
  EngineFlags = ResolveObjects | OptionDebugTrace;
  CRavFunctionDef* met = AddFunction("Met", FunctionEvent, {1, 1});
  ASSERT_TRUE(FunctionTable.SetHandle(5, met));
  // One argument against a two-parameter definition gives the arity mismatch.
  CRavArgumentDesc only{1, 9, nullptr};
  EXPECT_FALSE(Ravelo.Event(5, &only));
  EXPECT_EQ(Log(),
            ">>> call CRavelo::Event\n"
            ">>> event Met(9)\n"
            "<<< event ignored: parameter lists do not match: different arity\n");
  // A chain linked to itself has no end, yet Event still returns false for it, so this test
  // finishes.
  CRavArgumentDesc loop{1, 1, nullptr};
  loop.next = &loop;
  EXPECT_FALSE(Ravelo.Event(5, &loop));
  loop.next = nullptr;  // ends the chain before the element goes
}

TEST_F(CoreTest, InitGameAsksForHandlesInTableOrder) {
  // Functions of kinds 1-3 first (Ravelo queries and procedures need none),
  // then objects, each in the tables' iteration order.
  AddFunction("b", FunctionTavCall, {}, 2);      // bucket 98 + 0
  AddFunction("a", FunctionEvent, {}, 1);        // bucket 97 + 0
  AddFunction("q", FunctionRavQuery, {}, 9);
  AddFunction("a", FunctionTavQuery, {1}, 3);    // bucket 98 (hash + arity)
  AddObject("z", 4, 20);
  AddObject("y", 4, 10);
  // Handles are given out in request order. The first request, a/0 with id 1, gets 100, and the
  // last, object z with id 20, gets 104, as the lookups below confirm.
  host_.handles = {100, 101, 102, 103, 104};
  ASSERT_TRUE(Ravelo.InitGame());
  std::vector<std::uint32_t> order;
  for (const auto& r : host_.handleRequests) order.push_back(r[0]);
  // "a/0" (97), then bucket 98 holds "a/1" and "b/0" in name order.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 3, 2, 10, 20}));
  EXPECT_EQ(FunctionTable.FindByHandle(100), FunctionTable.Find("a", 0));
  EXPECT_EQ(ObjectTable.FindByHandle(104)->name, "z");
  EXPECT_EQ(EngineFlags, 0x80u);
}

// The host answers 7 twice. The second function to ask, Talk/0 as the message shows, finds the
// handle taken. Two errors follow: the clash and the InitGame summary. Both reach the log after
// the run-time header, and only the summary ends in a newline.
TEST_F(CoreTest, InitGameFailsOnADuplicateHandle) {
  OpenLog();
  EngineFlags = OptionDebugTrace;
  AddFunction("Talk", FunctionTavCall, {}, 1);
  AddFunction("Walk", FunctionTavCall, {1}, 2);
  host_.handles = {7, 7};
  EXPECT_FALSE(Ravelo.InitGame());
  ASSERT_EQ(host_.errors.size(), 2u);
  EXPECT_EQ(host_.errors[0], "Ravelo: Talk/0: function handle 0x00000007 already in use by Walk/1.");
  EXPECT_EQ(host_.errors[1], "Ravelo::InitGame(): error in get TAV handles.\n");
  EXPECT_EQ(Log(),
            "\n\n### Run time log:\n-----------------\n"
            "Ravelo: Talk/0: function handle 0x00000007 already in use by Walk/1."
            "Ravelo::InitGame(): error in get TAV handles.\n");
  // A failed InitGame still sets ResolveObjects beside the tracing bit it started with.
  EXPECT_EQ(EngineFlags, OptionDebugTrace | ResolveObjects);
}

// With the suppress option the log holds only the header and the start and end markers. The 0x20
// bit set going in is gone afterwards, and ResolveObjects is added.
TEST_F(CoreTest, InitGameWithSupressedLog) {
  OpenLog();
  EngineFlags = OptionSupressInitLog | OptionDebugTrace | 0x20;
  ASSERT_TRUE(Ravelo.InitGame());
  EXPECT_EQ(Log(),
            "\n\n### Run time log:\n-----------------\n"
            "---+++*** Start supressed logging ***+++---\n"
            "---+++*** End of supressed logging ***+++---\n");
  EXPECT_EQ(EngineFlags, OptionSupressInitLog | OptionDebugTrace | ResolveObjects);
}

// Each SetOption(1) toggles tracing and writes one log line. The second toggle does not restore
// 0x80 but leaves 0x80080, and option 2 changes nothing and logs nothing.
TEST_F(CoreTest, SetOptionTogglesByDebugFacts) {
  OpenLog();
  EngineFlags = 0x80;
  Ravelo.SetOption(1);
  EXPECT_EQ(EngineFlags, 0x3ff0080u);
  Ravelo.SetOption(1);
  EXPECT_EQ(EngineFlags, 0x80080u);
  Ravelo.SetOption(2);
  EXPECT_EQ(EngineFlags, 0x80080u);
  EXPECT_EQ(Log(), "---+++*** Debug tracing toggled on\n---+++*** Debug tracing toggled off\n");
}

// A version text alone is not a story. NoStoryLoaded stays true, and GetStoryVersion fails without
// writing to the out pointer.
TEST_F(CoreTest, StoryVersionNeedsAStory) {
  std::strcpy(StoryVersion, "1.0");
  const char* version = nullptr;
  EXPECT_TRUE(Ravelo.NoStoryLoaded());
  EXPECT_FALSE(Ravelo.GetStoryVersion(&version));
  EXPECT_EQ(version, nullptr);
  // DeleteAllData keeps the version text.
  Ravelo.DeleteAllData();
  EXPECT_STREQ(StoryVersion, "1.0");
}

// A log in a folder that does not exist fails with one host error. Opening a second log closes the
// first, so each file holds only what was written while it was open. The write after CloseLogFile
// lands in neither.
TEST_F(CoreTest, LogFileOpenFailureAndReopen) {
  EXPECT_FALSE(Ravelo.OpenLogFile(Path("no/such/dir/log.txt").c_str(), "w"));
  EXPECT_EQ(host_.errors, std::vector<std::string>{"Log file could not be opened.\n"});
  OpenLog();
  WriteLog("first");
  ASSERT_TRUE(Ravelo.OpenLogFile(Path("second.txt").c_str(), "w"));
  WriteLog("second");
  Ravelo.CloseLogFile();
  EXPECT_EQ(Log(), "first");
  EXPECT_EQ(ravtest::ReadFile(Path("second.txt")), "second");
  WriteLog("nowhere");
}

namespace {
// These start true so a callback that never ran cannot pass the test. Each one is overwritten by
// the call made inside the callback.
bool g_compileInsideCallback = true;
bool g_initInsideCallback = true;
bool g_patchInsideCallback = true;
}  // namespace

// The lambda captures nothing, so the source name it reads is kept in a static. The unknown handle
// 1234 makes Event report an error, which runs the callback. Inside it, the three rebuilding calls
// fail and DeleteAllData leaves Keep in place. HostCallDepth returns to 0 once the callback is
// done.
TEST_F(CoreTest, StateDestroyingCallsFromInsideACallbackAreRefused) {
  auto source = Path("story.txt");
  ravtest::WriteFile(source, "");
  static std::string sourceName;
  sourceName = source.string();
  AddObject("Keep", 4);
  host_.onError = [] {
    g_compileInsideCallback = Ravelo.Compile(sourceName.c_str(), "r");
    g_initInsideCallback = Ravelo.InitGame();
    g_patchInsideCallback = Ravelo.ApplyPatchFile(sourceName.c_str(), "r");
    Ravelo.DeleteAllData();
  };
  std::strcpy(StoryVersion, "v");
  EXPECT_FALSE(Ravelo.Event(1234, nullptr));
  EXPECT_FALSE(g_compileInsideCallback);
  EXPECT_FALSE(g_initInsideCallback);
  EXPECT_FALSE(g_patchInsideCallback);
  EXPECT_NE(ObjectTable.Find("Keep"), nullptr);
  EXPECT_EQ(HostCallDepth, 0u);
}

TEST_F(CoreTest, CopiesShareOneInitListAndFreeItOnce) {
  // Run under the sanitizers: a double free or a leak fails the test.
  auto* a = new CRavelo;
  auto* b = new CRavelo(*a);
  CRavelo c;
  c = *a;
  // Self-assignment must keep c's share of the list.
  c = c;
  delete a;
  // The object a is already gone, so the list c held with it must still be alive through b.
  c = *b;
  delete b;
  CRavelo d;
  d = Ravelo;
  EXPECT_TRUE(d.NoStoryLoaded());
}

// Text modes drop a carriage return only when a line feed follows it. In "b\rc" and at the end of
// the file the lone carriage return stays, while "rb" returns the bytes unchanged. A write mode or
// a null name yields no file.
TEST_F(CoreTest, TextModeSourceDropsCarriageReturnsBeforeLineFeeds) {
  auto source = Path("crlf.txt");
  ravtest::WriteFile(source, "a\r\nb\rc\r\n\r");
  auto readAll = [](std::FILE* f) {
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
    std::fclose(f);
    return s;
  };
  std::FILE* f = RavOpenSource(source.c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(readAll(f), "a\nb\rc\n\r");
  f = RavOpenSource(source.c_str(), "rt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(readAll(f), "a\nb\rc\n\r");
  f = RavOpenSource(source.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(readAll(f), "a\r\nb\rc\r\n\r");
  EXPECT_EQ(RavOpenSource(source.c_str(), "w"), nullptr);
  EXPECT_EQ(RavOpenSource(nullptr, "r"), nullptr);
}

// Without a version, ApplyPatchFile returns true for a missing file, opens nothing and logs
// nothing. With a version, an empty patch succeeds and logs its header and "File processed". A
// missing patch file fails, and the same fopen message goes to the host and to the log.
TEST_F(CoreTest, PatchFileFrame) {
  auto source = Path("patch.txt");
  ravtest::WriteFile(source, "");
  OpenLog();
  // Without a story version nothing is opened or logged.
  EXPECT_TRUE(Ravelo.ApplyPatchFile(Path("missing").c_str(), "r"));
  EXPECT_EQ(Log(), "");
  std::strcpy(StoryVersion, "v");
  EngineFlags = OptionDebugTrace | 0x20;
  EXPECT_TRUE(Ravelo.ApplyPatchFile(source.c_str(), "r"));
  EXPECT_EQ(EngineFlags, 0x80080080u);
  EXPECT_FALSE(Ravelo.ApplyPatchFile(Path("missing").c_str(), "r"));
  std::string failure = "fopen(\"" + Path("missing").string() + "\", \"r\") failed.\n";
  EXPECT_EQ(host_.errors, std::vector<std::string>{failure});
  EXPECT_EQ(Log(), "\n\n### Applying patch file " + source.string() + ".\n\n\nFile processed.\n\n" +
                       "\n\n### Applying patch file " + Path("missing").string() + ".\n" + failure);
}
