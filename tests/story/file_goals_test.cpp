// Goals: completion, waking of parents, INIT and EXIT sections with their
// log texts, status statements, and the goal record.
#include <tuple>

#include "RavActions.h"
#include "RavNetwork.h"
#include "RavSmartBuf.h"
#include "file_support.h"

using namespace filetest;

namespace {

// Debug tracing is switched on so the INIT and EXIT section texts reach the log that the tests
// search. Event 1 (Done) is what Fire(1, n) raises, and call 10 (Say) is what the host records.
const char* const kDecl =
    "option debug_trace\n"
    "version \"goals\"\n"
    "event Done((INTEGER)_X) (1,0,0,0)\n"
    "call Say((INTEGER)_X) (10,0,0,0)\n";

// This maps call id 10 to the name the host records, so Take() yields strings such as "Say(7)".
const std::map<std::uint32_t, std::string> kNames = {{10, "Say"}};

// Main (#1) has sub-goals 2 and 3; each completes on Done(its id).
std::string Tree(const char* combination) {
  // The combination text is spliced into SubGoals(...); for example, Tree("AND") gives
  // "Goal(1).SubGoals(AND);". Goal 1 has no KB, so its INIT can only run when a sub-goal wakes it.
  return std::string(kDecl) +
         "Goal(1).Title(\"Main\");\nGoal(2).SubGoal(1);\nGoal(3).SubGoal(1);\n"
         "Goal(1).SubGoals(" +
         combination +
         ");\n"
         "Goal(1) { INIT { Say(1); } }\n"
         "Goal(2) { KB { IF Done(_X) AND _X == 2 THEN GoalCompleted; } EXIT { Say(20); } }\n"
         "Goal(3) { KB { IF Done(_X) AND _X == 3 THEN GoalCompleted; } EXIT { Say(30); } }\n";
}

class GoalTest : public FileTest {};

// Start compiles the story and runs InitGame.
TEST_F(GoalTest, AndParentWakesAfterItsLastSubGoalInsideThatGoalsExitSection) {
  Start(Tree("AND"), kNames);
  ASSERT_NE(GoalTable.Find(1), nullptr);
  // A goal with sub-goals starts asleep: GoalRulesDisabled is its only flag.
  EXPECT_EQ(GoalTable.Find(1)->flags, GoalRulesDisabled);
  Fire(1, 2);
  EXPECT_EQ(Take(), (Calls{"Say(20)"}));
  EXPECT_EQ(GoalTable.Find(1)->flags, GoalRulesDisabled) << "one of two sub-goals is not enough";
  // Mark fixes a log position, so Since() returns only what is logged after it.
  Mark();
  Fire(1, 3);
  // The child's EXIT call comes before the parent's INIT call, because the parent is woken from
  // inside the child's EXIT.
  EXPECT_EQ(Take(), (Calls{"Say(30)", "Say(1)"}));
  EXPECT_EQ(GoalTable.Find(1)->flags, 0) << "the parent is active";
  // A completed goal carries all three flags: completed, rules disabled and EXIT started.
  EXPECT_EQ(GoalTable.Find(3)->flags, GoalCompletedFlag | GoalRulesDisabled | GoalExitStarted);

  // The parent's INIT block stands inside the completed child's EXIT block.
  const std::string block =
      "\nexec EXIT section of goal #3:\n"
      "1--> Say( 30 ) [TAV call]\n"
      "\nexec INIT section of goal Main (#1):\n"
      "1--> Say( 1 ) [TAV call]\n"
      "exec INIT section of goal Main (#1) END\n\n"
      "exec EXIT section of goal #3:END\n\n";
  EXPECT_NE(Since().find(block), std::string::npos) << Since();
}

// With OR, the first completed sub-goal wakes the parent. A later completion finds the parent
// already active, so its INIT does not run twice.
TEST_F(GoalTest, OrParentWakesOnceOnItsFirstSubGoal) {
  Start(Tree("OR"), kNames);
  Fire(1, 3);
  EXPECT_EQ(Take(), (Calls{"Say(30)", "Say(1)"}));
  Fire(1, 2);
  EXPECT_EQ(Take(), (Calls{"Say(20)"})) << "the parent's INIT runs only once";
}

TEST_F(GoalTest, CompletingACompletedGoalDoesNothingAndLogsNothing) {
  Start(std::string(kDecl) + "Goal(4) { KB { IF Done(_X) THEN GoalCompleted; } EXIT { Say(4); } }\n", kNames);
  CRavGoal* goal = GoalTable.Find(4);
  ASSERT_NE(goal, nullptr);
  // ExecExit is called directly here, outside any event. It completes the goal and runs its EXIT
  // list.
  goal->ExecExit();
  EXPECT_EQ(Take(), (Calls{"Say(4)"}));
  Mark();
  // A second ExecExit on a goal that is already completed produces neither host calls nor log
  // text.
  goal->ExecExit();
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Since(), "");
}

// Goal 1 sleeps because goal 2 is its sub-goal. InitGame therefore runs INIT only for goals 2 and
// 3.
TEST_F(GoalTest, InitGameRunsTheInitSectionsOfActiveGoalsOnly) {
  Start(std::string(kDecl) +
            "Goal(1) { INIT { Say(1); } }\nGoal(2) { INIT { Say(2); } }\nGoal(3) { INIT { Say(3); } }\n"
            "Goal(2).SubGoal(1);\n",
        kNames);
  // Start() ran InitGame and forgot the calls; run the goal sections again.
  Mark();
  Ravelo.InitGame();
  EXPECT_EQ(Take(), (Calls{"Say(2)", "Say(3)"}));
  const std::string log = Since();
  EXPECT_NE(log.find("\nexec INIT section of goal #2:\n"), std::string::npos) << log;
  // A sleeping goal leaves no INIT section text in the log at all.
  EXPECT_EQ(log.find("\nexec INIT section of goal #1:\n"), std::string::npos) << log;
  EXPECT_EQ(GoalTable.Find(1)->flags, GoalRulesDisabled);
}

// Goals built directly, for the statements and transitions.
class GoalUnitTest : public FileTest {
 protected:
  // The log is opened so that Mark and Since work. EngineFlags is replaced with ResolveObjects
  // alone, so tests that want section texts add OptionDebugTrace themselves.
  void SetUp() override {
    FileTest::SetUp();
    ASSERT_TRUE(Ravelo.OpenLogFile(Path("story.log").c_str(), "w"));
    EngineFlags = ResolveObjects;
  }
  // This builds a goal without compiling a story and registers it under id. A null title makes the
  // log name the goal as "#id" instead of "Title (#id)".
  static CRavGoal* Add(std::int32_t id, std::uint8_t flags, const char* title = nullptr) {
    auto* goal = new CRavGoal(id);
    goal->flags = flags;
    goal->SetTitle(title);
    GoalTable.Add(id, goal);
    return goal;
  }
};

// Per the expected log lines, condFlag 1 tests completed, 2 not completed, 3 RulesDisabled and 4
// not RulesDisabled. Any other value is an unknown flag. name becomes the instantiated test's
// suffix.
struct StatusCase {
  const char* name;
  std::int32_t completed, disabled, condGoal, condFlag;
  const char* line;
  std::uint8_t flagsAfter;  // of goal 5, which starts sleeping
};

class SetStatusTest : public GoalUnitTest, public ::testing::WithParamInterface<StatusCase> {};

// Goals 3 (completed), 4 (sleeping) and 6 (active) serve only as conditions; goal 5 is the one
// whose status is set. When a condition fails, goal 5 keeps GoalRulesDisabled.
TEST_P(SetStatusTest, LogsItsLineAndAppliesOnlyWhenTheConditionHolds) {
  const StatusCase& c = GetParam();
  Add(3, GoalCompletedFlag | GoalRulesDisabled | GoalExitStarted);  // completed
  Add(4, GoalRulesDisabled);                                          // sleeping
  Add(6, 0);                                                          // active
  CRavGoal* goal = Add(5, GoalRulesDisabled);
  Mark();
  goal->SetStatus(c.completed, c.disabled, c.condGoal, c.condFlag);
  EXPECT_EQ(Since(), c.line);
  EXPECT_EQ(goal->flags, c.flagsAfter);
}

// These are the flags a goal holds after ExecExit has completed it.
constexpr std::uint8_t kDone = GoalCompletedFlag | GoalRulesDisabled | GoalExitStarted;

// Worked case CompletedHolds: goal 3 is completed, so the condition holds and goal 5 becomes
// kDone. The "enabled" request is skipped because a completed goal stays disabled. In MissingGoal,
// id 77 is not in the table, so the statement is skipped as an invalid GoalID.
INSTANTIATE_TEST_SUITE_P(
    Statements, SetStatusTest,
    ::testing::Values(
        StatusCase{"CompletedHolds", 1, 0, 3, 1,
                   "-> Goal(5): SetStatus: completed, enabled (VALID: Goal(3).completed) "
                   "(completed/enabled conflict => enable rules skipped)\n",
                   kDone},
        StatusCase{"NotCompletedFails", 0, 0, 3, 2,
                   "-> Goal(5): SetStatus: not completed, enabled (INVALID: !Goal(3).completed => skipped\n)",
                   GoalRulesDisabled},
        StatusCase{"Unconditional", 0, 0, 0, 0, "-> Goal(5): SetStatus: not completed, enabled\n", 0},
        StatusCase{"CompletedFails", 1, 1, 6, 1,
                   "-> Goal(5): SetStatus: completed, disabled (INVALID: Goal(6).completed => skipped\n)",
                   GoalRulesDisabled},
        StatusCase{"NotCompletedHolds", 1, 1, 6, 2,
                   "-> Goal(5): SetStatus: completed, disabled (VALID: !Goal(6).completed)\n", kDone},
        StatusCase{"DisabledHolds", 0, 1, 4, 3,
                   "-> Goal(5): SetStatus: not completed, disabled (VALID: Goal(4).RulesDisabled)\n",
                   GoalRulesDisabled},
        StatusCase{"DisabledFails", 0, 0, 6, 3,
                   "-> Goal(5): SetStatus: not completed, enabled (INVALID: Goal(6).RulesDisabled => skipped\n)",
                   GoalRulesDisabled},
        StatusCase{"EnabledHolds", 0, 0, 6, 4,
                   "-> Goal(5): SetStatus: not completed, enabled (VALID: !Goal(6).RulesDisabled)\n", 0},
        StatusCase{"EnabledFails", 0, 0, 4, 4,
                   "-> Goal(5): SetStatus: not completed, enabled (INVALID: !Goal(4).RulesDisabled => skipped\n)",
                   GoalRulesDisabled},
        StatusCase{"UnknownFlag", 0, 0, 3, 9,
                   "-> Goal(5): SetStatus: not completed, enabled (unknown condition flag 9. => skipped\n",
                   GoalRulesDisabled},
        StatusCase{"FlagWithoutGoal", 0, 0, 0, 1,
                   "-> Goal(5): SetStatus: not completed, enabled (invalid GoalID => skipped)\n", GoalRulesDisabled},
        StatusCase{"MissingGoal", 1, 0, 77, 1,
                   "-> Goal(5): SetStatus: completed, enabled (invalid GoalID => skipped)\n", GoalRulesDisabled}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST_F(GoalUnitTest, SectionTextsWithAndWithoutTitleAndSuppressedSections) {
  // SuppressGoalSections keeps the section header and END lines but logs "(supressed)" in place of
  // running the actions.
  EngineFlags = ResolveObjects | OptionDebugTrace | SuppressGoalSections;
  CRavGoal* parent = Add(1, GoalRulesDisabled, "Parent");
  CRavGoal* child = Add(2, 0);
  parent->subGoals = {2};
  child->parents = {1, 99};  // 99 names no goal: skipped
  child->exitList->Append(new CRavAction(-7));  // would log if it ran
  Mark();
  child->ExecExit();
  // The untitled child is logged as "#2" and the titled parent as "Parent (#1)". The parent's
  // section still nests inside the child's.
  EXPECT_EQ(Since(),
            "\nexec EXIT section of goal #2:\n\t(supressed)\n"
            "\nexec INIT section of goal Parent (#1):\n\t(supressed)\n"
            "exec INIT section of goal Parent (#1) END\n\n"
            "exec EXIT section of goal #2:END\n\n");
  EXPECT_EQ(child->flags, kDone);
  EXPECT_EQ(parent->flags, 0);
}

// This starts from a goal that is already completed.
TEST_F(GoalUnitTest, StatusStatementReactivatesACompletedGoalWhichCanCompleteAgain) {
  EngineFlags = ResolveObjects | OptionDebugTrace;
  CRavGoal* goal = Add(5, kDone);
  goal->SetStatus(0, 0, 0, 0);
  // SetStatus(0,0,0,0) clears completed and disabled but leaves GoalExitStarted set. ExecExit
  // below still completes the goal again.
  EXPECT_EQ(goal->flags, GoalExitStarted) << "active again, EXIT started stays";
  Mark();
  goal->ExecExit();
  EXPECT_EQ(goal->flags, kDone);
  EXPECT_NE(Since().find("exec EXIT section of goal #5:END"), std::string::npos);
}

TEST_F(GoalUnitTest, AnAndParentWithAMissingSubGoalStaysAsleep) {
  CRavGoal* parent = Add(1, GoalRulesDisabled);
  // Combination 1 is the AND form, so every listed sub-goal must be completed.
  parent->combination = 1;
  // Sub-goal 42 is not in GoalTable, so the parent's all-completed check cannot succeed.
  parent->subGoals = {2, 42};
  CRavGoal* child = Add(2, 0);
  child->parents = {1};
  child->ExecExit();
  EXPECT_EQ(parent->flags, GoalRulesDisabled);
}

// The exit list re-enters ExecExit until the depth reaches 256. The limit message must appear
// exactly once, and NestingDepth must be back at 0 afterwards.
TEST_F(GoalUnitTest, AGoalWhoseExitListCompletesItselfStopsAtTheNestingLimit) {
  CRavGoal* goal = Add(3, 0);
  goal->exitList->Append(new CRavAction(3));
  Mark();
  goal->ExecExit();
  EXPECT_EQ(goal->flags, kDone);
  EXPECT_EQ(NestingDepth, 0u);
  const std::string log = Since();
  const std::string line = "*** nesting limit of 256 reached: ";
  ASSERT_NE(log.find(line), std::string::npos) << log.substr(0, 400);
  EXPECT_EQ(log.find(line), log.rfind(line));
}

// SetMergeStatus ORs in GoalMergeStatusSet, plus GoalWasCompleted and GoalWasSleeping for nonzero
// arguments. It leaves GoalRulesDisabled untouched.
TEST_F(GoalUnitTest, MergeStatusSetsOnlyMergeFlags) {
  CRavGoal* goal = Add(3, GoalRulesDisabled);
  goal->SetMergeStatus(0, 0);
  EXPECT_EQ(goal->flags, GoalRulesDisabled | GoalMergeStatusSet);
  goal->SetMergeStatus(1, 1);
  EXPECT_EQ(goal->flags, GoalRulesDisabled | GoalMergeStatusSet | GoalWasCompleted | GoalWasSleeping);
}

// Save writes only the low flag bits, so the merge flags set here do not reach the file.
TEST_F(GoalUnitTest, RecordKeepsFieldsAndDropsMergeFlags) {
  CRavGoal* goal = Add(9, GoalCompletedFlag | GoalRulesDisabled | GoalExitStarted | GoalMergeStatusSet |
                              GoalWasCompleted);
  goal->combination = 1;
  goal->subGoals = {10, 11};
  goal->parents = {2};
  goal->initList->Append(new CRavAction(-3));
  const auto file = Path("goal.bin");
  {
    CRavSmartBuf buf;
    ASSERT_TRUE(buf.OpenWrite(file.c_str()));
    ASSERT_TRUE(goal->Save(buf));
    ASSERT_TRUE(buf.Close());
  }
  const std::string bytes = ReadFile(file);
  // format byte, id, "" title, combination, 2 sub-goals, 1 parent, flags 7,
  // INIT list of one debug hook, empty EXIT list.
  const std::string expected = std::string("\0", 1) + std::string("\x09\0\0\0", 4) + std::string("\0", 1) + "\x01" +
                               std::string("\x02\0\0\0\x0a\0\0\0\x0b\0\0\0", 12) +
                               std::string("\x01\0\0\0\x02\0\0\0", 8) + "\x07" + std::string("\x01\0\0\0", 4) +
                               std::string("\0\xfd\xff\xff\xff", 5) + std::string("\0\0\0\0", 4);
  EXPECT_EQ(bytes, expected);

  // This global selects the record layout Load expects; minor 3 reads the INIT and EXIT action
  // lists.
  LoadedFileMinor = 3;
  CRavGoal back(0);
  CRavSmartBuf in;
  ASSERT_TRUE(in.OpenRead(file.c_str()));
  ASSERT_TRUE(back.Load(in));
  EXPECT_EQ(back.id, 9);
  // An empty saved title loads as "" rather than null.
  ASSERT_NE(back.title, nullptr) << "an empty title stays a text";
  EXPECT_STREQ(back.title, "");
  EXPECT_EQ(back.combination, 1u);
  EXPECT_EQ(back.subGoals, (std::vector<std::int32_t>{10, 11}));
  EXPECT_EQ(back.parents, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(back.flags, 7);
  ASSERT_EQ(back.initList->Count(), 1u);
  EXPECT_EQ(back.initList->At(0)->goalId, -3);
  EXPECT_EQ(back.exitList->Count(), 0u);
}

TEST_F(GoalUnitTest, RecordOfAVersionZeroFileHasNoActionLists) {
  const auto file = Path("goal0.bin");
  // format byte, id 2, title "T", OR, no sub-goals, no parents, flags 0xff.
  WriteBytes(file, std::string("\0\x02\0\0\0T\0\0", 8) + std::string(8, '\0') + "\xff");
  // Minor 0 makes Load skip the action lists entirely.
  LoadedFileMinor = 0;
  CRavGoal back(0);
  CRavSmartBuf in;
  ASSERT_TRUE(in.OpenRead(file.c_str()));
  EXPECT_TRUE(back.Load(in));
  EXPECT_STREQ(back.title, "T");
  EXPECT_EQ(back.flags, 31) << "flags are masked as the writer masks them";
  EXPECT_TRUE(back.initList->Empty());
  // The global is restored so that later tests read the current layout.
  LoadedFileMinor = 3;
}

TEST_F(GoalUnitTest, TruncatedRecordFails) {
  const auto file = Path("short.bin");
  // A sub-goal count far beyond the bytes that follow.
  WriteBytes(file, std::string("\0\x02\0\0\0\0\0\xff\xff\xff\xff\x01\0\0\0", 16));
  CRavGoal back(0);
  CRavSmartBuf in;
  ASSERT_TRUE(in.OpenRead(file.c_str()));
  // The global error flag is cleared first, so the check below proves that this Load set it.
  StoryFileError = false;
  EXPECT_FALSE(back.Load(in));
  EXPECT_TRUE(StoryFileError);
}

}  // namespace
