// The log writers and compile diagnostics.
#include "RavLog.h"
#include "core_support.h"

using ravtest::CoreTest;

TEST_F(CoreTest, DiagnosticsCountOncePerLineEvenWithoutALog) {
  LineNumber = 12;
  CompileError("first");
  CompileError("second");
  CompileWarning("w");
  EXPECT_EQ(ErrorCount, 1);
  EXPECT_EQ(WarningCount, 1);
  LineNumber = 13;
  CompileError("third");
  EXPECT_EQ(ErrorCount, 2);
}

TEST_F(CoreTest, DiagnosticsWriteOneErrorAndOneWarningPerLine) {
  OpenLog();
  LineNumber = 12;
  CompileError("a");
  CompileError("b");
  CompileWarning("c");
  CompileWarning("d");
  LineNumber = 14;
  CompileWarning("e");
  EXPECT_EQ(Log(), "line 12: error: a\nline 12: warning: c\nline 14: warning: e\n");
  EXPECT_EQ(ErrorCount, 1);
  EXPECT_EQ(WarningCount, 2);
  EXPECT_EQ(LastErrorLine, 12);
  EXPECT_EQ(LastWarningLine, 14);
}

TEST_F(CoreTest, WriteLogWritesTextAsItIs) {
  // Writing before any log is open has no effect; the log later holds only what follows.
  WriteLog("nothing without a log");
  OpenLog();
  // WriteLog does no format expansion, so "%" and "%s" come out as written. RavLogFormat does
  // expand its arguments.
  WriteLog("100% %s\n");
  RavLogFormat("%d-%s", 5, "x");
  EXPECT_EQ(Log(), "100% %s\n5-x");
}

TEST_F(CoreTest, FormattedLinesAreCutNeverOverrun) {
  OpenLog();
  std::string huge(kLogLineSize + 500, 'a');
  RavLogFormat("%s", huge.c_str());
  // The formatted line is cut to kLogLineSize - 1 characters, which leaves room for the
  // terminator.
  EXPECT_EQ(Log().size(), kLogLineSize - 1);
  char small[8];
  // In 8 bytes RavFormat keeps 7 characters plus the terminator and returns 7, the count written,
  // not the full source length.
  EXPECT_EQ(RavFormat(small, sizeof small, "%s", "0123456789"), 7u);
  EXPECT_STREQ(small, "0123456");
}

TEST(SyntaxErrorText, QuotesAndCutsLongTokens) {
  // Tokens of up to 128 characters are quoted whole. Longer ones keep 128 characters, and "..."
  // goes before the closing quote.
  EXPECT_STREQ(SyntaxErrorText("THEN"), "syntax error: \"THEN\" ");
  std::string exact(128, 'x');
  EXPECT_EQ(std::string(SyntaxErrorText(exact.c_str())), "syntax error: \"" + exact + "\" ");
  std::string identifier(200, 'y');
  EXPECT_EQ(std::string(SyntaxErrorText(identifier.c_str())),
            "syntax error: \"" + std::string(128, 'y') + "...\" ");
}
