// The story-language grammar: the accepted language, the syntax-error report,
// error recovery with its messages and traces, and the parser's limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RavEngine.h"
#include "RavGoals.h"
#include "RavLanguage.h"
#include "RavSymbols.h"
#include "lang_support.h"

namespace {

using langtest::LangTest;
using Lines = std::vector<std::string>;

// Declarations that make the calls of the examples type-check.
const char* const kPreamble =
    "event A((INTEGER)_X) (1,0,0,0)\n"
    "query Q((INTEGER)_X, [out](INTEGER)_Y) (2,0,0,0)\n"
    "call D() (3,0,0,0)\n";

// Adds a parse-only entry point to LangTest that skips the full compile, and a diagnostics filter
// that keeps only the parser's syntax-error reports.
class Grammar : public LangTest {
 protected:
  // Diagnostics that are syntax errors.
  Lines SyntaxErrors() const {
    // Recovery messages such as "type declaration incorrect" and any non-syntax diagnostics are
    // left out, so the accept cases fail only on real syntax errors.
    Lines out;
    for (const std::string& l : Diagnostics())
      if (l.find("syntax error") != std::string::npos) out.push_back(l);
    return out;
  }

  // One parse in pass-1 mode with the log open; returns the parser's result.
  int ParseOnce(const std::string& source) {
    // Both files use fixed names in dir_, so each call overwrites the previous parse's source and
    // log, and log_ afterwards describes only the latest parse.
    const auto src = dir_ / "parse.txt";
    const auto logPath = dir_ / "parse.log";
    langtest::WriteFile(src, source);
    // EXPECT rather than ASSERT, so the parse still runs if the log cannot be opened; the messages
    // then simply never reach log_.
    EXPECT_TRUE(Ravelo.OpenLogFile(logPath.c_str(), "w"));
    // Opened in text mode "r", unlike the explicit "rb" compile further down, so what the scanner
    // sees of a carriage return depends on the platform's text-mode translation.
    std::FILE* f = std::fopen(src.c_str(), "r");
    EngineFlags = 0x11;
    // The scanner and the error reporter keep global state; resetting it here makes each ParseOnce
    // independent of earlier parses or compiles in the same test, so reported line numbers start
    // at 1.
    LineNumber = 1;
    ErrorCount = WarningCount = 0;
    LastErrorLine = LastWarningLine = -1;
    // The scanner is pointed at the new stream before the compile state is reset and the parse
    // starts; RavParse reads tokens from whatever stream the scanner was last given.
    RavScannerRestart(f);
    RavResetCompileState();
    // The tests below rely on three results: 0 for a finished parse, including one that recovered
    // from errors; 1 when recovery gives up; and 2 when nesting exhausts the parser's stack.
    const int result = RavParse();
    std::fclose(f);
    Ravelo.CloseLogFile();
    // The log is read only after CloseLogFile, so everything written during the parse is in the
    // file by then.
    log_ = langtest::ReadFile(logPath);
    return result;
  }
};

// One accepted source; what names the generated test and is what PrintTo shows, so it must be a
// unique valid identifier.
struct Accepted {
  const char* what;
  const char* source;
};

// gtest finds this overload by argument-dependent lookup, so a failing case prints its short name
// instead of the raw bytes of the struct.
void PrintTo(const Accepted& c, std::ostream* os) { *os << c.what; }

class GrammarAccepts : public Grammar, public ::testing::WithParamInterface<Accepted> {};

// kPreamble is prepended so calls to A, Q and D are declared. Other names the sources use, such as
// B, F or Bob, may produce diagnostics that SyntaxErrors filters out, but the parse must still
// return 0.
TEST_P(GrammarAccepts, NoSyntaxError) {
  EXPECT_EQ(ParseOnce(std::string(kPreamble) + GetParam().source), 0) << log_;
  EXPECT_EQ(SyntaxErrors(), Lines{}) << GetParam().source;
}

// The lambda turns each case's what into its test name, so a failure reports GrammarAccepts with a
// name such as Language/GrammarAccepts.NoSyntaxError/ProcRule.
INSTANTIATE_TEST_SUITE_P(
    Language, GrammarAccepts,
    ::testing::Values(
        Accepted{"BracketedGroups", "KB { IF (A(_X)) AND (Q(_X, _Y) AND Q(_Y, _Z)) THEN D(); }"},
        Accepted{"AndNotGroup", "KB { IF (A(_X) AND Q(_X, _Y)) AND NOT (Q(_Y, _Z)) THEN D(); }"},
        Accepted{"AndNotSpelledApart", "KB { IF A(_X) AND\n NOT Q(_X, _Y) AND NOT _X > 2 THEN D(); }"},
        Accepted{"ChainOfConditions",
                 "KB { IFF A(_X) AND Q(_X, _Y) AND _Y != 3 AND NOT Q(_Y, _Z) THEN D(); NOT F(_X); }"},
        Accepted{"ProcRule", "KB { PROC P((INTEGER)_N) THEN D(); !4; GoalCompleted; }"},
        Accepted{"AllOperators",
                 "KB { IF A(_X) AND _X < 1 AND _X <= 2 AND _X > 3 AND _X >= 4 AND _X == 5 AND _X != 6 "
                 "AND _X == 1.5 AND _X != \"s\" AND _X == Bob THEN D(); }"},
        Accepted{"MethodCalls", "INIT { Bob.Talk(1); } KB { IF A(_X) THEN _X.Greet(\"hi\", 2.5); }"},
        Accepted{"TypedAndDirected",
                 "query R((REAL)_A, [in](STRING)_B, [out](Character)_C) (1,2,3,4)\n"
                 "call Bob.C(_A) (1,2,3,4)\nquery Q2(_A, [out]_B) (1,2,3,4)"},
        Accepted{"GoalStatements",
                 "Goal(17).Title(\"Orc raid\"); Goal(17).SubGoal(12); Goal(17).SubGoals(AND);\n"
                 "Goal(17).SubGoals(OR); Goal(17).SetStatus(1,1,0,0); Goal(17).MergeStatus(1,0,0,0);"},
        Accepted{"SectionsInAnyOrder",
                 "Goal(1) { EXIT { A(); } INIT { B(); } KB { } EXIT { } INIT { } }"},
        Accepted{"TopLevelSections", "INIT { } KB { } INIT { F(1); }"},
        Accepted{"ObjectAndType",
                 "version \"v\" option debug_trace type { Door, 5 } object { Gate, 5, (1, -2, 3, 4) }"},
        Accepted{"Empty", ""}),
    [](const ::testing::TestParamInfo<Accepted>& info) { return std::string(info.param.what); });

// A rejected source with the complete, ordered list of diagnostics it must produce: one line
// missing or one line extra fails the case.
struct Rejected {
  const char* what;
  const char* source;
  Lines diagnostics;
};

void PrintTo(const Rejected& c, std::ostream* os) { *os << c.what; }

class GrammarRejects : public Grammar, public ::testing::WithParamInterface<Rejected> {};

// The parse result is ignored and every diagnostic is compared, so recovery messages must match as
// well as the syntax errors.
TEST_P(GrammarRejects, ExactDiagnostics) {
  ParseOnce(GetParam().source);
  EXPECT_EQ(Diagnostics(), GetParam().diagnostics) << GetParam().source;
}

// EndOfInput quotes an empty token, and CarriageReturnAlone shows that a lone \r is still a token
// when the file is opened in text mode.
INSTANTIATE_TEST_SUITE_P(
    SyntaxErrors, GrammarRejects,
    ::testing::Values(
        Rejected{"GroupAfterPlainCondition", "KB { IF A(_X) AND (B(_X) AND C(_X)) THEN D(); }",
                 {"line 1: error: syntax error: \"(\"  unexpected."}},
        Rejected{"PlainConditionAfterGroup", "KB { IF (A(_X) AND B(_X)) AND C(_X) THEN D(); }",
                 {"line 1: error: syntax error: \"C\"  unexpected."}},
        Rejected{"OrIsNoConditionOperator", "KB { IF A(_X) OR B(_X) THEN D(); }",
                 {"line 1: error: syntax error: \"OR\"  unexpected."}},
        Rejected{"RuleNeedsAnAction", "KB { IF A(_X) THEN ; }",
                 {"line 1: error: syntax error: \";\"  unexpected."}},
        Rejected{"EmptyGoalBlock", "Goal(1) { }", {"line 1: error: syntax error: \"}\"  unexpected."}},
        Rejected{"TitleWithoutSemicolon", "Goal(1).Title(\"x\")\nGoal(2).Title(\"y\");",
                 {"line 2: error: syntax error: \"Goal\"  unexpected."}},
        Rejected{"MissingSemicolonInRule", "KB { IF A() THEN B() C(); IF D() THEN E(); }",
                 {"line 1: error: syntax error: \"C\"  unexpected."}},
        Rejected{"TopLevelGarbage", "foo;\nfoo;",
                 {"line 1: error: syntax error: \"foo\"  unexpected.",
                  "line 2: error: syntax error: \"foo\"  unexpected."}},
        Rejected{"EndOfInput", "Goal(1)", {"line 1: error: syntax error: \"\"  unexpected."}},
        Rejected{"CarriageReturnAlone", "version \"1\"\r", {"line 1: error: syntax error: \"\r\"  unexpected."}},
        Rejected{"HighByte", "\xe9;", {"line 1: error: syntax error: \"\xe9\"  unexpected."}}),
    [](const ::testing::TestParamInfo<Rejected>& info) { return std::string(info.param.what); });

// Each error production's own message shows when its last token lies on a
// later line than the syntax error.
INSTANTIATE_TEST_SUITE_P(
    Recovery, GrammarRejects,
    ::testing::Values(
        Rejected{"Type", "type { 5\n}",
                 {"line 1: error: syntax error: \"5\"  unexpected.",
                  "line 2: error: type declaration incorrect. Syntax: type { <type_name>, <type_ID> }"}},
        Rejected{"Object", "object { 5\n}",
                 {"line 1: error: syntax error: \"5\"  unexpected.",
                  "line 2: error: object declaration incorrect. Syntax: object { <identifier>, <type_ID>, "
                  "(<key1>, <key2>, <key3>, <key4>) }"}},
        Rejected{"ObjectMissingBrace", "object { Bob, 4, (1, 2, 3, 7)\ntype { Door, 5 }",
                 {"line 2: error: object declaration syntax: missing '}'."}},
        Rejected{"GoalId", "Goal(x\n).Title(\"a\");",
                 {"line 1: error: syntax error: \"x\"  unexpected.",
                  "line 2: error: goal ID should be an integer literal."}},
        Rejected{"Title", "Goal(1).Title x\n;",
                 {"line 1: error: syntax error: \"x\"  unexpected.",
                  "line 2: error: goal title specification incorrect. Correct example: "
                  "Goal(17).Title(\"Subplot orc raid\");"}},
        Rejected{"SubGoal", "Goal(1).SubGoal x\n;",
                 {"line 1: error: syntax error: \"x\"  unexpected.",
                  "line 2: error: sub goal specification incorrect. Correct example: Goal(17).SubGoal(12);"}},
        Rejected{"SubGoals", "Goal(1).SubGoals x\n;",
                 {"line 1: error: syntax error: \"x\"  unexpected.",
                  "line 2: error: sub goal combination specification incorrect. Correct example: "
                  "Goal(17).SubGoals(AND);"}},
        Rejected{"SetStatus", "Goal(1).SetStatus x\n;",
                 {"line 1: error: syntax error: \"x\"  unexpected.",
                  "line 2: error: goal set status specification incorrect. Correct example: "
                  "Goal(17).Status(1,1,0,0);"}},
        Rejected{"MergeStatus", "Goal(1).MergeStatus x\n;",
                 {"line 1: error: syntax error: \"x\"  unexpected.",
                  "line 2: error: goal merge status specification incorrect. Correct example: "
                  "Goal(17).Status(1,1,0,0);"}},
        Rejected{"GoalBlock", "Goal(1) { x\n}",
                 {"line 1: error: syntax error: \"x\"  unexpected.",
                  "line 2: error: goal block incorrect. Valid syntax: Goal(<integer>) { INIT { <TAV call list> } "
                  "KB { <rule list> } EXIT { <TAV call list> } }"}},
        Rejected{"Init", "INIT { ,\n}",
                 {"line 1: error: syntax error: \",\"  unexpected.",
                  "line 2: error: goal INIT section incorrect: Valid syntax: Goal(<integer>) { INIT { <TAV call list> }"}},
        Rejected{"Exit", "Goal(1) { EXIT { ,\n} }",
                 {"line 1: error: syntax error: \",\"  unexpected.",
                  "line 2: error: goal EXIT section incorrect: Valid syntax: Goal(<integer>) { EXIT { <TAV call list> }"}},
        Rejected{"Kb", "KB { x\n}",
                 {"line 1: error: syntax error: \"x\"  unexpected.",
                  "line 2: error: goal KB section incorrect: Valid syntax: Goal(<integer>) { KB { <rule list> }"}},
        Rejected{"RuleCondition", "KB { IF ;\nTHEN D(); }",
                 {"line 1: error: syntax error: \";\"  unexpected.", "line 2: error: rule condition syntax"}},
        Rejected{"RuleActions", "KB { IF A() THEN ,\n; }",
                 {"line 1: error: syntax error: \",\"  unexpected.", "line 2: error: rule action part syntax"}},
        Rejected{"ActionSemicolon", "KB { IF A() THEN B() x\n; }",
                 {"line 1: error: syntax error: \"x\"  unexpected.",
                  "line 2: error: rule action part syntax: missing ';'"}},
        Rejected{"HookSemicolon", "INIT { !3 x\n; }",
                 {"line 1: error: syntax error: \"x\"  unexpected.",
                  "line 2: error: rule action part syntax: missing ';'"}},
        Rejected{"ParameterList", "INIT { B( ,\n) ; }",
                 {"line 1: error: syntax error: \",\"  unexpected.",
                  "line 2: error: function parameter list incorrect."}}),
    [](const ::testing::TestParamInfo<Rejected>& info) { return std::string(info.param.what); });

// The report keeps the first 128 characters of the token and appends "..."; for the 200-character
// name that is 128 'n's, then "...".
TEST_F(Grammar, LongTokenIsCutInTheReport) {
  // 200 characters, and more than the scanner's 16384-byte read block.
  for (std::size_t length : {200u, 40000u}) {
    const std::string name(length, 'n');
    ParseOnce(name + ";");
    EXPECT_EQ(Diagnostics(),
              Lines{"line 1: error: syntax error: \"" + name.substr(0, 128) + "...\"  unexpected."});
  }
}

// The explicit length 36 is needed because a C literal would stop at the NUL: 17 characters for
// the first line, 3 for "\0;\n" and 16 for the last declaration.
TEST_F(Grammar, NulByteIsReportedNotTakenAsTheEnd) {
  // Recovery skips to the next ';' or '}', then the parse goes on.
  ParseOnce(std::string("type { Door, 5 }\n\0;\ntype { Gate, 6 }", 36));
  EXPECT_EQ(Diagnostics(), Lines{"line 2: error: syntax error: \"\\0\"  unexpected."});
  // The parse went on past the NUL.
  EXPECT_EQ(TypeTable.FindId("Gate"), 6);
}

// "foo;" is discarded as one erroneous chunk ending at its ';', and the type declaration after it
// is still registered.
TEST_F(Grammar, RecoveryResumesAfterTheBadChunk) {
  ParseOnce("foo;\ntype { Door, 5 }\n");
  EXPECT_EQ(TypeTable.FindId("Door"), 5);
}

TEST_F(Grammar, BadGoalIdLeavesTheCurrentGoalSelected) {
  ParseOnce("Goal(1).Title(\"one\");\nGoal(x).Title(\"a\");\n");
  EXPECT_EQ(Diagnostics(), Lines{"line 2: error: syntax error: \"x\"  unexpected."});
  const CRavGoal* goal = GoalTable.Find(1);
  ASSERT_NE(goal, nullptr);
  ASSERT_NE(goal->title, nullptr);
  EXPECT_STREQ(goal->title, "a");
}

// Without a ';' anywhere after the error, recovery has nothing to resynchronise on and the parse
// returns 1.
TEST_F(Grammar, MissingSemicolonAtTheEndOfASectionGivesUp) {
  EXPECT_EQ(ParseOnce("INIT { A(); B() }"), 1);
  EXPECT_EQ(Diagnostics(), Lines{"line 1: error: syntax error: \"}\"  unexpected."});
  // With a ';' further on, the tokens up to it are dropped and the parse goes on.
  EXPECT_EQ(ParseOnce("INIT { A(); B() }\ntype { Door, 5 };\ntype { Gate, 6 }"), 0);
  EXPECT_EQ(TypeTable.FindId("Gate"), 6);
  // Door is lost because its tokens lie before the first ';' after the error and are dropped with
  // the bad chunk; FindId gives 0 for an unknown name.
  EXPECT_EQ(TypeTable.FindId("Door"), 0);
}

// 12000 open brackets exhaust the parser's stack before any closing bracket is needed, so the
// source stays unterminated and RavParse returns 2 with a single report at '('.
TEST_F(Grammar, DeepNestingOverflowsCleanly) {
  const std::string deep = "KB { IF " + std::string(12000, '(') + "A(1)";
  EXPECT_EQ(ParseOnce(deep), 2);
  EXPECT_EQ(Diagnostics(), Lines{"line 1: error: syntax error: \"(\"  unexpected."});
  // Nesting within the limit parses.
  const std::string fine =
      std::string(kPreamble) + "KB { IF " + std::string(2000, '(') + "A(1)" + std::string(2000, ')') + " THEN D(); }";
  // 2000 nested levels, closed and followed by a declared action, stay within the limit and parse
  // with result 0.
  EXPECT_EQ(ParseOnce(fine), 0);
}

// compile_trace writes one line per recovery: one for "foo;", one for the goal block, and one for
// "bar }". The traces must match the parser's output character for character.
TEST_F(Grammar, RecoveryIsTracedWithCompileTrace) {
  ParseOnce("option compile_trace\nfoo;\nGoal(1) { x\n}\nbar }\n");
  EXPECT_TRUE(LogHas("*** recovering erroneus_input_chunck ';'\n")) << log_;
  EXPECT_TRUE(LogHas("*** recovering goal_block 2\n")) << log_;
  EXPECT_TRUE(LogHas("*** recovering erroneus_input_chunck '}'\n")) << log_;
  // Without the option nothing is traced.
  ParseOnce("foo;\n");
  EXPECT_FALSE(LogHas("recovering")) << log_;
}

// The syntax error shows up on the host side only as one summary line with the error and warning
// counts.
TEST_F(Grammar, SyntaxErrorFailsTheCompileOnlyWithALog) {
  EXPECT_FALSE(Compile("foo;\n"));
  ASSERT_EQ(langtest::HostErrors().size(), 1u);
  EXPECT_EQ(langtest::HostErrors()[0], "1 error(s), 0 warning(s) in compilation.");
}

}  // namespace

namespace {

// Every line ends in \r\n, including the comment line, and the object declaration must still reach
// ObjectTable.
TEST_F(Grammar, WindowsLineEndsCompile) {
  EXPECT_TRUE(Compile("type { Door, 5 }\r\nobject { Gate, 5, (1,2,3,4) }\r\n// note\r\nGoal(1).Title(\"a\");\r\n"))
      << log_;
  EXPECT_NE(ObjectTable.Find("Gate"), nullptr);
}

// Calls Ravelo.Compile directly so the mode string can be "rb", which keeps each carriage return
// in the stream.
TEST_F(Grammar, WindowsLineEndsReadInBinaryModeFailAtTheCarriageReturn) {
  const auto src = dir_ / "binary.txt";
  const auto logPath = dir_ / "binary.log";
  langtest::WriteFile(src, "type { Door, 5 }\r\nGoal(1).Title(\"a\");\r\n");
  ASSERT_TRUE(Ravelo.OpenLogFile(logPath.c_str(), "w"));
  EXPECT_FALSE(Ravelo.Compile(src.c_str(), "rb"));
  Ravelo.CloseLogFile();
  log_ = langtest::ReadFile(logPath);
  // Each \r is reported as an unexpected token on its own line, and the parse recovers between the
  // two errors, so there are exactly two reports.
  EXPECT_EQ(Diagnostics(), (Lines{"line 1: error: syntax error: \"\r\"  unexpected.",
                                  "line 2: error: syntax error: \"\r\"  unexpected."}));
}

// A final line comment ended by end of input, with no line feed, must still end the compile
// without an error.
TEST_F(Grammar, LastLineCommentWithoutLineFeed) {
  EXPECT_TRUE(Compile("type { Door, 5 }\n// the end")) << log_;
}

}  // namespace
