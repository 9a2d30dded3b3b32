// Reports: goal overview and list, debug hooks, load-time log, function
// list and orphan check, with their exact layouts.
#include "RavFunctions.h"
#include "RavReports.h"
#include "file_support.h"

using namespace filetest;

namespace {

// The reports are protected members; they work on the engine's global state.
struct Reports : CRavelo {
  using CRavelo::CheckOrphanFunctions;
  using CRavelo::GenerateFunctionList;
};

class ReportTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    // The story log must be open before any report runs, since every report writes into it; a
    // failed open stops the test at set-up.
    ASSERT_TRUE(Ravelo.OpenLogFile(Path("story.log").c_str(), "w"));
    // OptionDebugTrace is what lets the debug hooks and the load-time log write at all: DebugHooks
    // clears it and then expects no output.
    EngineFlags = ResolveObjects | OptionDebugTrace;
  }
  // The goal table receives the new goal; a null title is allowed, and the status list then prints
  // it as "(null)".
  static void AddGoal(std::int32_t id, std::uint8_t flags, const char* title = nullptr) {
    auto* goal = new CRavGoal(id);
    goal->flags = flags;
    goal->SetTitle(title);
    GoalTable.Add(id, goal);
  }
  // Builds a definition with one signature argument per entry in types, in order, and one bit per
  // argument in outBits. It is filed under a key made from the name and the argument count, so one
  // name with two different arities makes two entries.
  static CRavFunctionDef* AddFunction(const char* name, std::uint8_t kind, std::vector<std::uint32_t> types,
                                      std::uint32_t conditions = 0, std::uint32_t actions = 0) {
    auto* def = new CRavFunctionDef;
    def->signature = new CRavFunctionSignature(name, nullptr);
    for (auto t : types) def->signature->types->Append(t);
    def->signature->outBits = CRavBitVector(static_cast<std::uint32_t>(types.size()));
    def->kind = kind;
    def->conditionCount = conditions;
    def->actionCount = actions;
    FunctionTable.Insert(CRavFunctionTable::MakeKey(name, static_cast<std::uint8_t>(types.size())), def);
    return def;
  }
};

// Thirty goals with no flags are all active. The first line is a 5-space lead followed by 24 ids,
// each right-aligned in 5 characters: 5 + 24 × 5 = 125. Ids 25 to 30 go on a second line as three
// spaces plus two digits. A section with no goals prints only the 5-space lead.
TEST_F(ReportTest, OverviewWritesTwentyFourIdsPerLineAndEmptySections) {
  for (int id = 1; id <= 30; ++id) AddGoal(id, 0);
  Mark();
  WriteGoalStatusOverview();
  std::string first = "     ", second = "     ";
  for (int id = 1; id <= 24; ++id) first += std::string(5 - std::to_string(id).size(), ' ') + std::to_string(id);
  for (int id = 25; id <= 30; ++id) second += "   " + std::to_string(id);
  // This checks the width of the expected line itself before it is compared with the log.
  ASSERT_EQ(first.size(), 125u);
  EXPECT_EQ(Since(),
            "GOAL STATUS: overview table\n"
            "\nSleeping goals: (not yet active, but not completed either)\n"
            "     \n"
            "\nActive goals: (active, and not completed)\n" +
                first + "\n" + second + "\n" +
                "\nCompleted goals: (not active, completed. Will never become active anymore.)\n"
                "     \n"
                "\nErroneus goals: (active, but completed.)\n"
                "     \n\n");
}

// Each goal's flags pick its section. GoalRulesDisabled alone puts goal 3 under sleeping. No flags
// puts goal 4 under active. Completed with rules disabled puts goal 5 under completed, and
// GoalExitStarted does not move it. GoalCompletedFlag alone counts as both completed and
// erroneous, so goal 6 appears twice.
TEST_F(ReportTest, OverviewSortsGoalsByState) {
  AddGoal(3, GoalRulesDisabled);
  AddGoal(4, 0);
  AddGoal(5, GoalCompletedFlag | GoalRulesDisabled | GoalExitStarted);
  AddGoal(6, GoalCompletedFlag);
  Mark();
  WriteGoalStatusOverview();
  EXPECT_EQ(Since(),
            "GOAL STATUS: overview table\n"
            "\nSleeping goals: (not yet active, but not completed either)\n"
            "         3\n"
            "\nActive goals: (active, and not completed)\n"
            "         4\n"
            "\nCompleted goals: (not active, completed. Will never become active anymore.)\n"
            "         5    6\n"
            "\nErroneus goals: (active, but completed.)\n"
            "         6\n\n");
}

// Each row is a 5-space indent, then the title padded to 40 characters, then four columns of 10
// characters. A "." marks each state the goal is not in. The fourth column says ERROR only for a
// goal that is completed but still active.
TEST_F(ReportTest, StatusListPadsEachField) {
  AddGoal(1, GoalRulesDisabled, "Find the sword");
  AddGoal(2, 0);
  AddGoal(3, GoalCompletedFlag | GoalRulesDisabled, "Done");
  AddGoal(4, GoalCompletedFlag, "Odd");
  Mark();
  WriteGoalStatusList();
  // Pads with spaces but never cuts a longer string.
  auto pad = [](const std::string& s, std::size_t n) { return s + std::string(n > s.size() ? n - s.size() : 0, ' '); };
  auto line = [&](const char* title, const char* a, const char* b, const char* c, const char* d) {
    return "     " + pad(title, 40) + " " + pad(a, 10) + " " + pad(b, 10) + " " + pad(c, 10) + " " + pad(d, 10) + "\n";
  };
  EXPECT_EQ(Since(), std::string("GOAL STATUS: list\n\n") +
                         "  Sleeping:  not yet active, but not completed either\n"
                         "  Active:    active, and not completed\n"
                         "  Completed: not active, completed. Will never become active anymore.\n\n" +
                         line("Find the sword", "Sleeping", ".", ".", "") + line("(null)", ".", "Active", ".", "") +
                         line("Done", ".", ".", "Completed", "") + line("Odd", ".", ".", "Completed", "ERROR") + "\n");
}

// An unknown hook number writes a single "not implemented" line. Hook 1 puts the overview and then
// the list between its start and end markers. Hook 4 writes only the markers. Once
// OptionDebugTrace is cleared, neither the hooks nor LogLoadTimeLog writes anything.
TEST_F(ReportTest, DebugHooks) {
  AddGoal(1, 0, "One");
  Mark();
  RunDebugHook(7);
  EXPECT_EQ(Since(), ">>> DEBUG_HOOK #7 is not implemented\n");
  Mark();
  RunDebugHook(1);
  const std::string one = Since();
  EXPECT_EQ(one.rfind("=== DEBUG HOOK 1 Logging ===\n\nGOAL STATUS: overview table\n", 0), 0u) << one;
  EXPECT_NE(one.find("\n\nGOAL STATUS: list\n\n"), std::string::npos) << one;
  EXPECT_TRUE(one.ends_with("\n\n=== DEBUG HOOK 1 Logging End ===\n\n")) << one;
  Mark();
  RunDebugHook(4);
  EXPECT_EQ(Since(), "=== DEBUG HOOK 4 Logging ===\n\n=== DEBUG HOOK 4 Logging End ===\n\n");
  EngineFlags = ResolveObjects;
  Mark();
  RunDebugHook(1);
  RunDebugHook(9);
  LogLoadTimeLog();
  EXPECT_EQ(Since(), "") << "hooks write only with debug_trace";
}

TEST_F(ReportTest, DebugHookDumpsTheWatchedDataBasesOfItsGroup) {
  Ravelo.CloseLogFile();
  // Goal 1's EXIT list runs hooks 2 and 5. The expected order of the log shows hook 2 dumping sees
  // and Dead before its end marker, and hook 5 dumping QuestFailed.
  Start(
      "option debug_trace\nversion \"x\"\n"
      "INIT { sees(1, 2); Dead(5); QuestFailed(\"q\"); }\n"
      "Goal(1) { EXIT { !2; !5; } }\n");
  Mark();
  GoalTable.Find(1)->ExecExit();
  const std::string log = Since();
  const std::size_t hook2 = log.find("=== DEBUG HOOK 2 Logging ===\n\n");
  const std::size_t sees = log.find("DBase contents of sees(");
  const std::size_t dead = log.find("DBase contents of Dead(");
  const std::size_t end2 = log.find("=== DEBUG HOOK 2 Logging End ===\n\n");
  const std::size_t failed = log.find("DBase contents of QuestFailed(");
  const std::size_t end5 = log.find("=== DEBUG HOOK 5 Logging End ===\n\n");
  ASSERT_NE(end5, std::string::npos) << log;
  EXPECT_LT(hook2, sees) << "names are found without regard to case";
  EXPECT_LT(sees, dead);
  EXPECT_LT(dead, end2);
  EXPECT_LT(end2, failed);
  EXPECT_LT(failed, end5);
}

// The save's log opens with its start line and its success line. After them comes the load-time
// log between its own markers, and that is the last thing written.
TEST_F(ReportTest, SaveEndsWithTheLoadTimeLog) {
  AddGoal(1, 0, "One");
  StoryVersion[0] = 'v';
  StoryVersion[1] = '\0';
  Mark();
  ASSERT_TRUE(Save("a.sav"));
  const std::string log = Since();
  const std::string path = Path("a.sav").string();
  EXPECT_EQ(log.rfind("\n\n### Save(\"" + path + "\")\n", 0), 0u) << log;
  const std::size_t done = log.find("\n\n### Save(\"" + path + "\") successfully completed.\n");
  const std::size_t start = log.find("=== DEBUG HOOK LogLoadTimeLog Start ===\n\nGOAL STATUS: list\n\n");
  ASSERT_NE(done, std::string::npos) << log;
  EXPECT_LT(done, start);
  EXPECT_TRUE(log.ends_with("\n\n=== DEBUG HOOK LogLoadTimeLog End ===\n\n")) << log;
}

// Entries sort by name without regard to case, giving Apple, apple, Zed. The kind name fills 10
// characters, and an empty argument list prints as "(  )". Dots carry each line to column 120, and
// the counts follow, each right-aligned in 4 characters.
TEST_F(ReportTest, FunctionListIsOrderedWithoutCaseAndPaddedToColumn120) {
  AddFunction("Zed", FunctionTavCall, {TypeInteger}, 0, 3);
  AddFunction("apple", FunctionEvent, {TypeInteger, TypeString}, 12, 0);
  AddFunction("Apple", FunctionRavQuery, {}, 1, 1);
  Mark();
  Reports().GenerateFunctionList();
  // For "Rav_query Apple(  )", which is 19 characters, this adds 101 dots.
  auto line = [](const std::string& head, const char* counts) {
    return head + std::string(120 - head.size(), '.') + counts + "\n";
  };
  EXPECT_EQ(Since(), "\nFunction list:\n--------------\n\n" +
                         line("Rav_query Apple(  )", " [Cond#:   1, Actions#:   1]") +
                         line("event     apple( (INTEGER)_, (STRING)_ )", " [Cond#:  12, Actions#:   0]") +
                         line("call      Zed( (INTEGER)_ )", " [Cond#:   0, Actions#:   3]"));
}

TEST_F(ReportTest, FunctionListNamesTheNodesOfACompiledStory) {
  Ravelo.CloseLogFile();
  // With option function_list, the compile writes the function list itself. The expected lines
  // show one entry naming a rete node alone and another naming a rete node together with its data
  // base node.
  Start(
      "option function_list\n"
      "event Died((INTEGER)_X) (1,0,0,0)\n"
      "KB { IF Died(_X) AND Hates(_X, (INTEGER)_Y) THEN Hates(_Y, _X); }\n");
  const std::string log = Log();
  EXPECT_NE(log.find("] Rete node: 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] Rete node: 2, DBase node: 1\n"), std::string::npos) << log;
}

// Seen has no conditions or actions, so it counts as an unreferenced event. Once has a single
// action reference, so it lands in both query checks. Used has two action references and appears
// nowhere. No section is written for calls.
TEST_F(ReportTest, OrphanCheckWritesOnlyTheChecksWithEntries) {
  AddFunction("Seen", FunctionEvent, {TypeInteger});
  AddFunction("Once", FunctionRavQuery, {TypeInteger}, 0, 1);
  AddFunction("Used", FunctionTavCall, {}, 0, 2);
  Mark();
  Reports().CheckOrphanFunctions();
  EXPECT_EQ(Since(),
            "\nTAV events not referenced:\n--------------------------\n"
            "Seen( (INTEGER)_ )\n"
            "\nRavelo queries referenced only once:\n------------------------------------\n"
            "Once( (INTEGER)_ )\n"
            "\nRavelo queries not referenced in rule conditions:\n"
            "-------------------------------------------------\n"
            "Once( (INTEGER)_ )\n");
}

}  // namespace
