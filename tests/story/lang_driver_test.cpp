// The compile driver: what the four passes put into the tables, and the
// diagnostics of declarations, calls, conditions and actions.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "RavActions.h"
#include "RavCompileDriver.h"
#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavGoals.h"
#include "RavSymbols.h"
#include "lang_support.h"

namespace {

using Lines = std::vector<std::string>;

// Each test here compiles story text through the LangTest fixture's Compile and then reads back
// what that compile leaves: the tables, the diagnostic lines or log_. Run is the shorthand for
// when only the diagnostic lines matter.
class Driver : public langtest::LangTest {
 protected:
  // Compiles and returns the diagnostics.
  Lines Run(const std::string& source) {
    // Compile's success flag is dropped here. A case checked through Run is judged by its
    // diagnostic lines alone, so a warning-only compile and a failing one differ only in their
    // text.
    Compile(source);
    return Diagnostics();
  }
};

// ---------------------------------------------------------------------------
// Types and objects.

struct DiagCase {
  // Doubles as the gtest name of the case through CaseName. It must therefore hold only letters,
  // digits or underscores, and it must be unique within one instantiation.
  const char* what;
  // Compiled as it stands. Each "\n" starts a new source line, and those line numbers are the ones
  // the expected messages carry.
  const char* source;
  // The whole list is compared in order, so an extra, missing or reordered line fails the case.
  Lines diagnostics;
};

// gtest finds this overload by argument-dependent lookup and prints only the case name on failure,
// rather than a byte dump of the struct.
void PrintTo(const DiagCase& c, std::ostream* os) { *os << c.what; }

// Both instantiations, Declarations and Rules, run the single Exact test over their own case
// lists.
class DriverDiagnostics : public Driver, public ::testing::WithParamInterface<DiagCase> {};

TEST_P(DriverDiagnostics, Exact) {
  // The full compile log is printed on failure to show what the passes did.
  EXPECT_EQ(Run(GetParam().source), GetParam().diagnostics) << log_;
}

// Names from the two suites may repeat, since gtest prefixes each name with its instantiation
// name.
std::string CaseName(const ::testing::TestParamInfo<DiagCase>& info) { return info.param.what; }

// Some messages appear more than once. UnknownOption expects four identical warnings because the
// option statement is read once per pass. OutParameterOfCall expects the same text both as an
// error and as a warning. Type ids 256 and -1 give the same range message.
INSTANTIATE_TEST_SUITE_P(
    Declarations, DriverDiagnostics,
    ::testing::Values(
        DiagCase{"TypeId0", "type { Door, 0 }",
                 {"line 1: error: type_id = 0 is the predefined id for unknown value types. typedef Door skipped."}},
        DiagCase{"TypeId1", "type { Door, 1 }",
                 {"line 1: error: type_id = 1 is the predefined id for integer values. typedef Door skipped."}},
        DiagCase{"TypeId2", "type { Door, 2 }",
                 {"line 1: error: type_id = 2 is the predefined id for real values. typedef Door skipped."}},
        DiagCase{"TypeId3", "type { Door, 3 }",
                 {"line 1: error: type_id = 3 is the predefined id for string values. typedef Door skipped."}},
        DiagCase{"TypeId256", "type { Door, 256 }",
                 {"line 1: error: type_id must be in range 4..255. typedef Door skipped."}},
        DiagCase{"TypeIdNegative", "type { Door, -1 }",
                 {"line 1: error: type_id must be in range 4..255. typedef Door skipped."}},
        DiagCase{"TypeIdTwice", "type { Door, 5 }\ntype { Gate, 5 }", {"line 2: error: type 5 already defined"}},
        DiagCase{"TypeNameTwice", "type { Door, 5 }\ntype { Door, 6 }",
                 {"line 2: error: type object 'Door' is already defined. (type = 5)"}},
        DiagCase{"ObjectTypeZero", "object { Bob, 0, (1,2,3,4) }",
                 {"line 1: error: 'Bob': object type '0' (type_unknown) is not a valid object type. Current "
                  "definition skipped."}},
        DiagCase{"ObjectTypeUnknown", "object { Bob, -1, (1,2,3,4) }",
                 {"line 1: error: 'Bob': object type '-1' is not defined. Current definition skipped."}},
        DiagCase{"ObjectTwice", "object { Bob, 2, (1,2,3,4) }\nobject { BOB, 2, (5,6,7,8) }",
                 {"line 2: warning: object 'Bob' is already defined (key(1, 2, 3, 4)). Current definition "
                  "skipped."}},
        DiagCase{"KindConflict", "call Hit((INTEGER)_X) (5,6,7,8)\nevent Hit((INTEGER)_X) (1,2,3,4)",
                 {"line 2: warning: 'Hit': type already defined as 'call'. ''event'' declaration skipped."}},
        DiagCase{"OutParameterOfCall", "call Give([out](INTEGER)_N) (1,2,3,4)",
                 {"line 1: error: 'Give'('call'): parameter 1: out parameters not allowed in non TAV queries.",
                  "line 1: warning: 'Give'('call'): parameter 1: out parameters not allowed in non TAV queries."}},
        // A warning does not stop the passes: pass 3 tries the refused
        // declaration's call as a Ravelo query, and pass 4 reports that.
        DiagCase{"UntypedDeclaration", "call Hit(_X) (5,6,7,8)",
                 {"line 1: warning: 'Hit': type of parameter 1 unknown. 'call' declaration skipped.",
                  "line 1: error: Auto-define Ravelo query \"Hit\"(): failed: type of parameter 1 unknown"}},
        DiagCase{"TypeMismatchWithEarlierDeclaration",
                 "event Hit((INTEGER)_X) (1,2,3,4)\nevent Hit((STRING)_X) (1,2,3,4)",
                 {"line 2: warning: 'Hit': 'Hit': conflict with function definition: parameter 1: type mismatch. "
                  "(Parameter 1 is the \"this\" object). 'event' declaration skipped.",
                  "line 2: error: 'Hit': conflict with function definition: parameter 1: type mismatch. "
                  "(Parameter 1 is the \"this\" object)"}},
        DiagCase{"UnknownObjectType", "event Saw((Character)_Who) (1,2,3,4)",
                 {"line 1: error: type_id of 'Character' is undefined",
                  "line 1: warning: 'Saw': type of parameter 1 unknown. 'event' declaration skipped."}},
        // Options are read in every pass, and warnings do not stop the passes.
        DiagCase{"UnknownOption", "option fast", Lines(4, "line 1: warning: compiler option 'fast' not recognised")},
        DiagCase{"GoalZero", "Goal(0).Title(\"x\");", {"line 1: error: goal ID must be a positive integer"}},
        DiagCase{"TitleWithoutGoal", "Goal(0).Title(\"x\");\n.Title(\"y\");",
                 {"line 1: error: goal ID must be a positive integer",
                  "line 2: error: syntax error: \".\"  unexpected."}},
        DiagCase{"SubGoalOfLaterGoal", "Goal(3).SubGoal(2);\nGoal(2).Title(\"two\");",
                 {"line 1: error: parent goal is undefined => set sub goal skipped"}},
        DiagCase{"ExitWithoutGoal", "call D() (1,2,3,4)\nEXIT { D(); }",
                 {"line 2: error: syntax error: \"EXIT\"  unexpected."}}),
    CaseName);

// TypeTable lookups tell "Door" (4) from "DOOR" (5). ObjectTable.Find("GATE") finds "Gate" and
// keeps the spelling it was declared with; the ObjectTwice case likewise treats BOB as a repeat of
// Bob.
TEST_F(Driver, TypesAndObjectsFillTheirTables) {
  EXPECT_TRUE(Compile("type { Door, 4 }\ntype { DOOR, 5 }\nobject { Gate, 4, (1, 2, 3, -4) }\n"
                      "object { Count, 1, (0,0,0,0) }\n"));
  EXPECT_EQ(TypeTable.FindId("Door"), 4);
  EXPECT_EQ(TypeTable.FindId("DOOR"), 5);
  const CRavObjectDef* gate = ObjectTable.Find("GATE");
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->name, "Gate");
  EXPECT_EQ(gate->type, 4);
  EXPECT_EQ(gate->key1, 1u);
  // The key -4 is kept as an unsigned 32-bit value, so it reads back as 4294967292.
  EXPECT_EQ(gate->key4, static_cast<std::uint32_t>(-4));
  // Compiling alone leaves the handle at 0.
  EXPECT_EQ(gate->handle, 0u);
  ASSERT_NE(ObjectTable.Find("Count"), nullptr);  // types 1 to 3 need no declaration
}

// Functions are found by name and parameter count, whatever the case of the name ("ask", "TALK").
// Each declaration word maps to its own kind: query, event and call.
TEST_F(Driver, DeclarationsStoreKindKeysAndSignature) {
  EXPECT_TRUE(Compile("query Ask((INTEGER)_A, [out](INTEGER)_B, [out](STRING)_C) (1,2,3,4)\n"
                      "type { Character, 7 }\n"
                      "event Died((Character)_X) (5,6,7,8)\ncall Talk((Character)_X, (REAL)_R) (9,10,11,12)\n"));
  const CRavFunctionDef* ask = FunctionTable.Find("ask", 3);
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->kind, FunctionTavQuery);
  EXPECT_EQ((std::vector<std::uint32_t>{ask->key1, ask->key2, ask->key3, ask->key4}),
            (std::vector<std::uint32_t>{1, 2, 3, 4}));
  ASSERT_NE(ask->signature, nullptr);
  // Ids 1 and 3 are the predefined integer and string types named in the TypeId cases. The [out]
  // mark leaves the type unchanged.
  EXPECT_EQ(ask->signature->types->Types(), (std::vector<std::uint32_t>{1, 1, 3}));
  // Only the second and third parameters are out, and the expected first byte, 0x60, has exactly
  // two bits set: 0x40 and 0x20.
  EXPECT_EQ(ask->signature->outBits.Byte(0), 0x60);
  EXPECT_EQ(ask->line, 1);
  const CRavFunctionDef* died = FunctionTable.Find("Died", 1);
  ASSERT_NE(died, nullptr);
  EXPECT_EQ(died->kind, FunctionEvent);
  EXPECT_EQ(died->signature->types->Types(), (std::vector<std::uint32_t>{7}));
  EXPECT_EQ(died->line, 3);
  const CRavFunctionDef* talk = FunctionTable.Find("TALK", 2);
  ASSERT_NE(talk, nullptr);
  EXPECT_EQ(talk->kind, FunctionTavCall);
  EXPECT_EQ(talk->key4, 12u);
  // Character takes its declared id 7, and REAL takes the predefined id 2.
  EXPECT_EQ(talk->signature->types->Types(), (std::vector<std::uint32_t>{7, 2}));
}

// The same source gives only a warning in the KindConflict case, yet Compile reports failure. The
// table keeps the first, call declaration with its keys 5 to 8.
TEST_F(Driver, KindConflictKeepsTheFirstDeclaration) {
  EXPECT_FALSE(Compile("call Hit((INTEGER)_X) (5,6,7,8)\nevent Hit((INTEGER)_X) (1,2,3,4)\n"));
  const CRavFunctionDef* hit = FunctionTable.Find("Hit", 1);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->kind, FunctionTavCall);
  EXPECT_EQ(hit->key1, 5u);
}

// The version text goes into StoryVersion without its quotes. The two options turn on bits 0x80000
// and 0x20000 of EngineFlags, while 0x40000 stays clear.
TEST_F(Driver, VersionAndOptions) {
  EXPECT_TRUE(Compile("version \"Chapter 2\"\noption Debug_Trace\noption NODE_LIST\n"));
  EXPECT_STREQ(StoryVersion, "Chapter 2");
  EXPECT_NE(EngineFlags & 0x80000u, 0u);
  EXPECT_NE(EngineFlags & 0x20000u, 0u);
  EXPECT_EQ(EngineFlags & 0x40000u, 0u);
}

// A 200-character version is cut to 127 characters. The notice is logged in each of the four
// passes because the version statement is reduced in every pass.
TEST_F(Driver, LongVersionIsCutAndLoggedInEveryPass) {
  EXPECT_TRUE(Compile("version \"" + std::string(200, 'v') + "\"\n"));
  EXPECT_EQ(std::string(StoryVersion), std::string(127, 'v'));
  std::size_t count = 0;
  // Each search restarts one past the previous hit, so every occurrence is counted once.
  for (std::size_t at = log_.find("Version string truncated to 127 chars.\n"); at != std::string::npos;
       at = log_.find("Version string truncated to 127 chars.\n", at + 1))
    ++count;
  EXPECT_EQ(count, 4u);
}

// ---------------------------------------------------------------------------
// Goals and sections.

TEST_F(Driver, GoalsTitlesSubGoalsAndCombination) {
  // The second Title for goal 1 replaces the first. Each SubGoal(1) appends the child to goal 1's
  // subGoals in statement order and records 1 among the child's parents.
  EXPECT_TRUE(Compile("Goal(1).Title(\"Main\");\nGoal(2).SubGoal(1);\nGoal(3).SubGoal(1);\n"
                      "Goal(1).SubGoals(AND);\nGoal(1).Title(\"Main quest\");\n"));
  const CRavGoal* main = GoalTable.Find(1);
  ASSERT_NE(main, nullptr);
  EXPECT_STREQ(main->title, "Main quest");
  EXPECT_EQ(main->subGoals, (std::vector<std::int32_t>{2, 3}));
  // SubGoals(AND) is expected to store combination 1.
  EXPECT_EQ(main->combination, 1u);
  // Goal 1, which has sub goals, is expected to carry GoalRulesDisabled. Goal 2, a leaf, carries
  // no flags.
  EXPECT_EQ(main->flags, GoalRulesDisabled);
  const CRavGoal* two = GoalTable.Find(2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->parents, (std::vector<std::int32_t>{1}));
  EXPECT_EQ(two->title, nullptr);
  EXPECT_EQ(two->flags, 0);
  // Only goals 1, 2 and 3 exist. SubGoal creates no goal beyond the ones named in Goal(n).
  EXPECT_EQ(GoalTable.Count(), 3u);
}

// An INIT before any goal goes to the global list. Afterwards, sections go to the most recent
// goal, even when they stand outside its block.
TEST_F(Driver, SectionsFillTheGlobalListOrTheCurrentGoal) {
  const char* story =
      "type { Character, 4 }\nobject { Bob, 4, (1,2,3,4) }\ncall Talk((Character)_X) (1,0,0,0)\n"
      "INIT { Known(Bob); Talk(Bob); }\n"
      "Goal(5) { INIT { Talk(Bob); } EXIT { Talk(Bob); !2; } }\n"
      "INIT { Known(Bob); Talk(_Z); }\n"
      "Goal(6).Title(\"six\");\nINIT { Talk(Bob); }\n";
  Compile(story);
  ASSERT_NE(RavGlobalInitList(), nullptr);
  EXPECT_EQ(RavGlobalInitList()->Count(), 2u);
  const CRavGoal* five = GoalTable.Find(5);
  ASSERT_NE(five, nullptr);
  // The section after the goal block still belongs to goal 5; the call with
  // an unbound variable is refused.
  EXPECT_EQ(five->initList->Count(), 2u);
  ASSERT_EQ(five->exitList->Count(), 2u);
  // The debug hook !2 is kept in the action list as the negative goal id -2.
  EXPECT_EQ(five->exitList->At(1)->goalId, -2);
  EXPECT_EQ(GoalTable.Find(6)->initList->Count(), 1u);
  EXPECT_EQ(Diagnostics(), Lines{"line 6: error: parameter 1 is an unbound variable"});
  const CRavFunctionDef* talk = FunctionTable.Find("Talk", 1);
  ASSERT_NE(talk, nullptr);
  EXPECT_EQ(talk->actionCount, 4u);
  const CRavFunctionDef* known = FunctionTable.Find("Known", 1);
  ASSERT_NE(known, nullptr);
  // Known is never declared. Its use in a section defines it as a Ravelo query.
  EXPECT_EQ(known->kind, FunctionRavQuery);
}

// Outside a goal, GoalCompleted is refused, and so is a debug hook with a number that is not
// positive.
TEST_F(Driver, GoalCompletedAndDebugHookActions) {
  EXPECT_EQ(Run("INIT { GoalCompleted; }"),
            Lines{"line 1: error: GoalCompleted cannot occur outside the KB section of a goal block."});
  EXPECT_EQ(Run("INIT { !0; }"), Lines{"line 1: error: DebugHook #n must specify a positive integer."});
  EXPECT_TRUE(Compile("Goal(4) { EXIT { GoalCompleted; !7; } }"));
  const CRavGoal* goal = GoalTable.Find(4);
  ASSERT_NE(goal, nullptr);
  ASSERT_EQ(goal->exitList->Count(), 2u);
  // GoalCompleted stores the id of its own goal, 4.
  EXPECT_EQ(goal->exitList->At(0)->goalId, 4);
  // The hook stores its number negated, so the two actions share the goalId field and are told
  // apart by its sign.
  EXPECT_EQ(goal->exitList->At(1)->goalId, -7);
}

// ---------------------------------------------------------------------------
// Automatic definitions in passes 2 and 3, checks of pass 4.

const char* const kRulePreamble =
    "type { Character, 4 }\n"
    "object { Bob, 4, (1,2,3,4) }\n"
    "event Died((Character)_X) (1,0,0,0)\n"
    "query Says((Character)_X, [out](STRING)_T) (2,0,0,0)\n"
    "call Talk((Character)_X) (3,0,0,0)\n"
    "call Greet((Character)_X) (4,0,0,0)\n";

// Names that are used in rules but never declared are defined by the passes. Hates2 and Attack
// become Ravelo queries, and Open, given by PROC, becomes a Ravelo procedure.
TEST_F(Driver, PassesDefineProceduresAndQueries) {
  EXPECT_TRUE(Compile(std::string(kRulePreamble) +
                      "KB {\n"
                      "IF Died(_X) AND Hates2(_X, (INTEGER)_N) THEN Attack(_N);\n"
                      "PROC Open((INTEGER)_Id) THEN Opened(_Id);\n"
                      "IF Died(_X) AND Hates2(_X, _N) THEN Open(_N); Likes(_X, _X);\n"
                      "}\n"))
      << log_;
  const CRavFunctionDef* hates = FunctionTable.Find("Hates2", 2);
  ASSERT_NE(hates, nullptr);
  EXPECT_EQ(hates->kind, FunctionRavQuery);
  // The first type, Character (4), comes from _X bound by Died. The second, INTEGER (1), comes
  // from the cast in the first rule, and it lets the third rule's untyped _N pass.
  EXPECT_EQ(hates->signature->types->Types(), (std::vector<std::uint32_t>{4, 1}));
  const CRavFunctionDef* attack = FunctionTable.Find("Attack", 1);
  ASSERT_NE(attack, nullptr);
  // Attack appears only as an action, yet it is defined with the Ravelo query kind.
  EXPECT_EQ(attack->kind, FunctionRavQuery);
  const CRavFunctionDef* open = FunctionTable.Find("Open", 1);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->kind, FunctionRavProc);
  // Open's parameter is typed by its (INTEGER) cast in the PROC line.
  EXPECT_EQ(open->signature->types->Types(), (std::vector<std::uint32_t>{1}));
  // Untyped variables take the signature's types: Likes is typed from Died.
  const CRavFunctionDef* likes = FunctionTable.Find("Likes", 2);
  ASSERT_NE(likes, nullptr);
  EXPECT_EQ(likes->signature->types->Types(), (std::vector<std::uint32_t>{4, 4}));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DriverDiagnostics,
    ::testing::Values(
        DiagCase{"UntypedAutoDefinition",
                 "event Died((INTEGER)_X) (1,0,0,0)\nKB { IF Died(_X) AND Hates2(_X, _N)\nTHEN Attack(_N); }",
                 // The failed condition puts the rule in error: Attack is not tried.
                 {"line 2: error: Auto-define Ravelo query \"Hates2\"(): failed: type of parameter 2 unknown"}},
        DiagCase{"UntypedProcedure", "KB {\nPROC Open(_Id) THEN Opened(1);\n}",
                 {"line 2: error: Could not find any complete/correct definition of Ravelo procedure \"Open\"(): "
                  "auto-define failed: type of parameter 1 unknown."}},
        DiagCase{"SecondEvent", "event Died((INTEGER)_X) (1,0,0,0)\nKB { IF Died(_X) AND Died(_Y) THEN F(_X); }",
                 {"line 2: error: 'Died': TAV event allowed only as the first condition of a rule"}},
        DiagCase{"QueryWithoutEvent",
                 "type { C, 4 }\nobject { Bob, 4, (1,2,3,4) }\nquery Says((C)_X) (2,0,0,0)\n"
                 "KB { IF Says(Bob) THEN F(1); }",
                 {"line 4: error: TAV queries allowed only in rule conditions containing TAV events or Ravelo "
                  "queries"}},
        DiagCase{"QueryWithUnboundInput",
                 "type { C, 4 }\nquery Says((C)_X) (2,0,0,0)\nKB { IF Says(_X) THEN F(1); }",
                 {"line 3: warning: 'Says': parameter 1 is an unbound variable. Rule skipped.",
                  "line 3: error: TAV queries allowed only in rule conditions containing TAV events or Ravelo "
                  "queries"}},
        DiagCase{"EventReusedAsProcedure", "event Died((INTEGER)_X) (1,0,0,0)\nKB { PROC Died(_X) THEN F(_X); }",
                 {"line 2: error: 'Died': TAV event cannot be reused as a Ravelo procedure name"}},
        DiagCase{"CallAsCondition", "call Talk((INTEGER)_X) (1,0,0,0)\nKB { IF Talk(_X) THEN F(_X); }",
                 {"line 2: error: TAV call 'Talk/1' cannot be used as a rule condition"}},
        DiagCase{"AndNotUnground",
                 "event A((INTEGER)_X) (1,0,0,0)\nKB { IF A(_X) AND NOT B(_X, (INTEGER)_Y) THEN F(_X); }",
                 {"line 2: warning: variable _Y unground. Rule skipped."}},
        DiagCase{"RelationalUngrounded", "event A((INTEGER)_X) (1,0,0,0)\nKB { IF A(_X) AND _Y > 3 THEN F(_X); }",
                 {"line 2: warning: illegal relational condition: not all operands are grounded. Rule skipped."}},
        DiagCase{"NotOnCall", "call Talk((INTEGER)_X) (1,0,0,0)\nevent A((INTEGER)_X) (1,0,0,0)\n"
                              "KB { IF A(_X) THEN NOT Talk(_X); }",
                 {"line 3: error: 'Talk': cannot state 'NOT' for a TAV procedure call"}},
        DiagCase{"EventAsAction", "event A((INTEGER)_X) (1,0,0,0)\nKB { IF A(_X) THEN A(_X); }",
                 {"line 2: error: 'A': TAV event cannot be used in a rule action part"}},
        DiagCase{"UnboundInSection", "type { C, 4 }\ncall Greet((C)_X) (1,0,0,0)\nINIT { Greet(_X); }",
                 {"line 3: error: parameter 1 is an unbound variable"}},
        DiagCase{"RelationalFirst", "KB { IF 1 > 0 THEN F(1); }",
                 {"line 1: error: a rule cannot start with a relational condition"}}),
    CaseName);

// Values are created before the call that takes them: first Bob's typed value, then the integer 1,
// and only then CreateFunction.
TEST_F(Driver, CompileTraceShowsTheOrderOfCalls) {
  Compile("option compile_trace\ntype { C, 4 }\nobject { Bob, 4, (1,2,3,4) }\n"
          "call Talk((C)_A, (INTEGER)_B) (1,0,0,0)\nINIT { Bob.Talk(1); }\n");
  // The "this" value is made at its '.', before the call's name is read.
  const std::string expected =
      ">>> call CreateTypedValue(Type = 4, Value = 0)\n"
      ">>> call CreateTypedValue(Type = 1, Value = 1)\n"
      ">>> call CreateFunction(\"Talk\")\n"
      ">>> call AppendToRuleActionList()\n"
      ">>> call PrepareForCompilationOfNewRule()\n"
      ">>> call SetInitSection(pList)\n";
  // LogHas matches a substring. Other lines may come before or after these six, but the six must
  // be consecutive.
  EXPECT_TRUE(LogHas(expected)) << log_;
  // Shows that the declaration is logged with its keys as written.
  EXPECT_TRUE(LogHas(">>> call DeclareFunction(\"Talk\",3,(1,0,0,0))\n"));
  // Shows that the compile reached the fourth pass.
  EXPECT_TRUE(LogHas(">>> PARSE STEP 4\n\n"));
}

// Real literals are traced with a '.' and printed in the "1.5e-07" form, with a two-digit
// exponent.
TEST_F(Driver, RealLiteralTraceIgnoresTheHostLocale) {
  const std::string source = "option compile_trace\nINIT { F(2.5, 1.5e-7); }\n";
  Compile(source);
  EXPECT_TRUE(LogHas(">>> call CreateTypedValue(Type = 2, Value = 2.5)\n")) << log_;
  EXPECT_TRUE(LogHas(">>> call CreateTypedValue(Type = 2, Value = 1.5e-07)\n")) << log_;
  // The name is copied because the string returned by setlocale may be overwritten by the next
  // setlocale call.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // The first two checks have already run. If neither decimal-comma locale is installed, only the
  // locale half is skipped.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  Compile(source);
  // The old locale is restored before checking, so a failing check does not leave the changed
  // locale for later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_TRUE(LogHas(">>> call CreateTypedValue(Type = 2, Value = 2.5)\n")) << log_;
}

TEST_F(Driver, CompileWithoutLogStillFailsOnErrors) {
  // With the second argument false, as the test name has it, there is no log to read. The one
  // type-id error is still counted in ErrorCount and still fails the compile.
  EXPECT_FALSE(Compile("type { Door, 1 }\n", false));
  EXPECT_EQ(ErrorCount, 1);
}

TEST_F(Driver, MissingSourceIsReportedToTheHost) {
  // The source file does not exist. The failure reaches the host's error list, not the
  // diagnostics.
  EXPECT_FALSE(Ravelo.Compile((dir_ / "none.txt").c_str(), "r"));
  EXPECT_EQ(langtest::HostErrors(), Lines{"Input file could not be opened.\n"});
}

// The second compile must see no state from the first, neither variables nor tables.
TEST_F(Driver, CompilingTwiceStartsFromScratch) {
  EXPECT_TRUE(Compile("type { C, 4 }\ncall Greet((C)_X) (1,0,0,0)\nobject { Bob, 4, (1,2,3,4) }\n"
                      "KB { IF Seen(Bob, (C)_X) THEN Greet(_X); }\n"));
  // A variable bound in the last rule of one compile is not bound in the next.
  EXPECT_FALSE(Compile("type { C, 4 }\ncall Greet((C)_X) (1,0,0,0)\nINIT { Greet(_X); }\n"));
  // Type 4 and Greet are declared again without an "already defined" message, so the tables were
  // cleared as well.
  EXPECT_EQ(Diagnostics(), Lines{"line 3: error: parameter 1 is an unbound variable"});
}

}  // namespace

namespace {

// 256 parameters exceed the limit of 255. So do three conditions of 100 variables each, which add
// up to 300.
TEST_F(Driver, TooManyParametersOrVariablesAreRefused) {
  std::string ones;
  // Builds "1,1,…,1" with a comma before every element but the first: 256 ones.
  for (int i = 0; i < 256; ++i) ones += i ? ",1" : "1";
  EXPECT_EQ(Run("INIT { F(" + ones + "); }"), Lines{"line 1: error: too many parameters (at most 255)"});
  std::string rule = "KB { IF ";
  for (int c = 0; c < 3; ++c) {
    rule += c ? " AND A" : "A";
    rule += std::to_string(c) + "(";
    // Each name is numbered c*100+v, from _V0 to _V299, so all 300 variables differ and none is
    // shared between conditions.
    for (int v = 0; v < 100; ++v) rule += (v ? ", (INTEGER)_V" : "(INTEGER)_V") + std::to_string(c * 100 + v);
    rule += ")";
  }
  rule += " THEN F(1); }";
  EXPECT_EQ(Run(rule), Lines{"line 1: error: too many variables in one rule (at most 255)"});
}

TEST_F(Driver, PendingThisDoesNotOutliveItsVariable) {
  // "_X." leaves a "this" value that a syntax error keeps from its call; the
  // declaration that follows clears the variables, and the next call must
  // not pick up the freed one.
  Run("INIT { _X. ; }\ncall D() (1,0,0,0)\nINIT { D(); }\n");
  EXPECT_EQ(Diagnostics(), Lines{"line 1: error: syntax error: \";\"  unexpected."});
  const CRavFunctionDef* d = FunctionTable.Find("D", 0);
  ASSERT_NE(d, nullptr);
  // D keeps the kind from its declaration.
  EXPECT_EQ(d->kind, FunctionTavCall);
}

}  // namespace

namespace {

// The whole compile trace of a story with every kind of statement, built
// from the reduction order of the grammar and the pass rules.
TEST_F(Driver, FullTraceOfAllFourPasses) {
  // Cleared so that this compile starts from an empty ConflictText, whatever earlier tests left in
  // it.
  ConflictText[0] = '\0';
  const char* story =
      "option compile_trace\n"
      "version \"v1\"\n"
      "type { Person, 4 }\n"
      "object { Ann, 4, (1,2,3,4) }\n"
      "event Met((Person)_P) (5,6,7,8)\n"
      "Goal(1).Title(\"Meet\");\n"
      "Goal(1) { INIT { Seen(Ann); } KB { IF Met(_P) AND Seen(_P) THEN GoalCompleted; } EXIT { !2; } }\n";
  ASSERT_TRUE(Compile(story)) << log_;

  // The same statements are traced in every pass. The differences are the SetOption line from pass
  // 2, the Seen auto-define in pass 3 only, and SetInitSection and SetExitSection in pass 4 only.
  auto pass = [](int n) {
    std::string s;
    if (n > 1) s += ">>> call SetOption(\"compile_trace\")\n";  // the option is on from pass 2
    s += ">>> call SetStoryVersion(\"v1\")\n"
         ">>> call DefineType(\"Person\", 4)\n"
         ">>> call DefineObject(\"Ann\",4,(1,2,3,4))\n"
         ">>> call SetVariableType(\"P, 0, Person\")\n"
         ">>> call CreateVariable(\"P\")\n"
         ">>> call CreateFunction(\"Met\")\n"
         ">>> call DeclareFunction(\"Met\",1,(5,6,7,8))\n"
         ">>> call GetGoal(ID = 1)\n"
         ">>> call SetGoalTitle(\"Meet\")\n"
         ">>> call GetGoal(ID = 1)\n"
         ">>> call CreateTypedValue(Type = 4, Value = 0)\n"
         ">>> call CreateFunction(\"Seen\")\n";
    // Seen is logged as auto-defined only in pass 3.
    if (n == 3) s += ">>> Auto-define Ravelo query \"Seen\"(): success: \n";
    s += ">>> call AppendToRuleActionList()\n"
         ">>> call PrepareForCompilationOfNewRule()\n";
    // Sections are attached only in the last pass.
    if (n == 4) s += ">>> call SetInitSection(pList)\n";
    // The KB block switches rule creation to normal rules, and the EXIT block that follows
    // switches it to always-active rules. Each section and rule ends with
    // PrepareForCompilationOfNewRule.
    s += ">>> call SetRuleCreationToNormalRules()\n"
         ">>> call PrepareForCompilationOfNewRule()\n"
         ">>> call CreateVariable(\"P\")\n"
         ">>> call CreateFunction(\"Met\")\n"
         ">>> call CreateConditionNode()\n"
         ">>> call CreateVariable(\"P\")\n"
         ">>> call CreateFunction(\"Seen\")\n"
         ">>> call CreateConditionNode()\n"
         ">>> call CreateAndNode()\n"
         ">>> call GoalCompleted()\n"
         ">>> call AppendToRuleActionList()\n"
         ">>> call CreateRule()\n"
         ">>> call PrepareForCompilationOfNewRule()\n"
         ">>> call SetRuleCreationToAlwaysActiveRules()\n"
         ">>> call PrepareForCompilationOfNewRule()\n"
         ">>> call DebugHook()\n"
         ">>> call AppendToRuleActionList()\n"
         ">>> call PrepareForCompilationOfNewRule()\n";
    if (n == 4) s += ">>> call SetExitSection(pList)\n";
    return s;
  };
  // The log is expected to open with two blank lines and the Compile call, naming story.txt in the
  // test's directory and the mode "r".
  const std::string head = std::string("\n\n### Compile(\"") + (dir_ / "story.txt").string() + "\",\"r\")\n";
  const std::string expected = head + pass(1) + ">>> PARSE STEP 2\n\n" + pass(2) + ">>> PARSE STEP 3\n\n" +
                               pass(3) + ">>> PARSE STEP 4\n\n" + pass(4);
  // Only the prefix is compared. The summary that follows pass 4 is checked on its own line.
  EXPECT_EQ(log_.substr(0, expected.size()), expected);
  EXPECT_TRUE(LogHas("\n0 error(s), 0 warning(s). Compilation ended.\n"));

  const CRavGoal* goal = GoalTable.Find(1);
  ASSERT_NE(goal, nullptr);
  EXPECT_STREQ(goal->title, "Meet");
  ASSERT_EQ(goal->initList->Count(), 1u);
  EXPECT_STREQ(goal->initList->At(0)->name, "Seen");
  ASSERT_EQ(goal->exitList->Count(), 1u);
  // The EXIT's !2 is stored as -2.
  EXPECT_EQ(goal->exitList->At(0)->goalId, -2);
  const CRavFunctionDef* seen = FunctionTable.Find("Seen", 1);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->kind, FunctionRavQuery);
  // Seen appears once as a KB condition and once as a goal INIT action. Each count is 1, not four,
  // even though all four passes read the story.
  EXPECT_EQ(seen->conditionCount, 1u);
  EXPECT_EQ(seen->actionCount, 1u);
  EXPECT_EQ(FunctionTable.Find("Met", 1)->conditionCount, 1u);
}

}  // namespace
