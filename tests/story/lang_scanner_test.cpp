// The story-language scanner: token codes, longest match with keywords first,
// literal values, skipped text and the line counter.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "RavEngine.h"
#include "RavLangState.h"
#include "RavLanguage.h"
#include "RavScanner.hpp"
#include "RavTokens.h"
#include "lang_support.h"

namespace {

struct Tok {
  int code;
  std::string text;  // the value slot of the token's kind, or "" for others
  bool operator==(const Tok& o) const { return code == o.code && text == o.text; }
};

void PrintTo(const Tok& t, std::ostream* os) { *os << "{" << t.code << ", \"" << t.text << "\"}"; }

// Token codes the scanner must deliver.
enum {
  INT_LIT = 258, REAL_LIT, STRING_LIT, VARIABLE, IDENT, AND_NOT, AND, OR, NOT,
  VERSION, GOAL, SUBGOALS, SUBGOAL, SETSTATUS, MERGESTATUS, GOALCOMPLETED, TITLE,
  INIT, EXIT, KB, IFF, IF, THEN, INTEGER, REAL, STRING, LE, LT, GE, GT, NE, EQ,
  TYPE, EVENT, QUERY, CALL, OBJECT, PROC, OPTION, IN_DIR, OUT_DIR, UNKNOWN_LIT
};

std::string FloatText(float f) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
  return buf;
}

std::vector<Tok> Scan(const std::string& source, int* lineAtEnd = nullptr) {
  std::FILE* f = std::tmpfile();
  std::fwrite(source.data(), 1, source.size(), f);
  std::rewind(f);
  LineNumber = 1;
  ravlang::RestartScanner(f);
  std::vector<Tok> out;
  for (int guard = 0; guard < 1000; ++guard) {
    const int code = ravlang::NextToken();
    if (code == 0) break;
    std::string text;
    switch (code) {
      case INT_LIT: text = std::to_string(ravlang::Tokens.integer); break;
      case REAL_LIT: text = FloatText(ravlang::Tokens.real); break;
      case STRING_LIT: text = ravlang::Tokens.string; break;
      case VARIABLE: text = ravlang::Tokens.variable; break;
      case IDENT: text = ravlang::Tokens.ident; break;
      default: break;
    }
    out.push_back({code, text});
  }
  if (lineAtEnd) *lineAtEnd = LineNumber;
  std::fclose(f);
  return out;
}

struct ScanCase {
  const char* source;
  std::vector<Tok> tokens;
};

// Test names show the source with every byte outside plain ASCII escaped.
void PrintTo(const ScanCase& c, std::ostream* os) {
  for (const char* p = c.source; *p; ++p) {
    const unsigned char b = static_cast<unsigned char>(*p);
    if (b >= 0x21 && b < 0x7f && b != '"' && b != '\\') {
      *os << *p;
    } else {
      static const char hex[] = "0123456789abcdef";
      *os << "\\x" << hex[b >> 4] << hex[b & 15];
    }
  }
}

class ScannerCases : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScannerCases, Tokens) {
  EXPECT_EQ(Scan(GetParam().source), GetParam().tokens) << "source: " << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    LongestMatch, ScannerCases,
    ::testing::Values(
        ScanCase{"AND NOTE(_X)", {{AND_NOT, ""}, {IDENT, "E"}, {'(', ""}, {VARIABLE, "X"}, {')', ""}}},
        ScanCase{"ANDNOT", {{IDENT, "ANDNOT"}}},
        ScanCase{"AND/**/NOT", {{AND, ""}, {NOT, ""}}},
        ScanCase{"AND\t \tNOT", {{AND_NOT, ""}}},
        ScanCase{"IFF IFx Goal1 _Goal", {{IFF, ""}, {IDENT, "IFx"}, {IDENT, "Goal1"}, {VARIABLE, "Goal"}}},
        ScanCase{"goal Iff [IN]", {{IDENT, "goal"}, {IDENT, "Iff"}, {'[', ""}, {IDENT, "IN"}, {']', ""}}},
        ScanCase{"1.", {{INT_LIT, "1"}, {'.', ""}}},
        ScanCase{".5 -.5 +.5", {{REAL_LIT, "0.5"}, {REAL_LIT, "-0.5"}, {REAL_LIT, "0.5"}}},
        ScanCase{"1e5", {{INT_LIT, "1"}, {IDENT, "e5"}}},
        ScanCase{"1.5e3 2.5E-1", {{REAL_LIT, "1500"}, {REAL_LIT, "0.25"}}},
        ScanCase{"3.14.15", {{REAL_LIT, FloatText(3.14f)}, {REAL_LIT, FloatText(.15f)}}},
        ScanCase{"a.1", {{IDENT, "a"}, {REAL_LIT, FloatText(.1f)}}},
        ScanCase{"--1 +7", {{'-', ""}, {INT_LIT, "-1"}, {INT_LIT, "7"}}},
        ScanCase{"_1", {{VARIABLE, ""}, {INT_LIT, "1"}}},
        ScanCase{"__", {{VARIABLE, ""}, {VARIABLE, ""}}},
        ScanCase{"_a_1", {{VARIABLE, "a_1"}}},
        ScanCase{"\"a\\\"b\"", {{STRING_LIT, "a\\"}, {IDENT, "b"}, {'"', ""}}},
        ScanCase{"\"\" \"x y\"", {{STRING_LIT, ""}, {STRING_LIT, "x y"}}},
        ScanCase{"\"open\nx", {{'"', ""}, {IDENT, "open"}, {IDENT, "x"}}},
        ScanCase{"[ in ] [out ] [\tin\t]", {{IN_DIR, ""}, {OUT_DIR, ""}, {IN_DIR, ""}}},
        ScanCase{"[in", {{'[', ""}, {IDENT, "in"}}},
        ScanCase{"[\nin]", {{'[', ""}, {IDENT, "in"}, {']', ""}}},
        ScanCase{"<= < >= > != == = !", {{LE, ""}, {LT, ""}, {GE, ""}, {GT, ""}, {NE, ""}, {EQ, ""}, {'=', ""}, {'!', ""}}},
        ScanCase{"{ } ( ) , ; . :", {{'{', ""}, {'}', ""}, {'(', ""}, {')', ""}, {',', ""}, {';', ""}, {'.', ""}, {':', ""}}}));

INSTANTIATE_TEST_SUITE_P(
    Comments, ScannerCases,
    ::testing::Values(
        ScanCase{"/* a /* b */ c */ d", {{IDENT, "d"}}},
        ScanCase{"/* a */ */", {{'*', ""}, {'/', ""}}},
        // The character after a '/' is taken with it, so this star does not
        // open a level and the first "*/" closes the comment.
        ScanCase{"/* //* */ x", {{IDENT, "x"}}},
        ScanCase{"/* a **/ y", {{IDENT, "y"}}},
        ScanCase{"/* \xff \x80 */ z", {{IDENT, "z"}}},
        ScanCase{"x // rest ) ( \n y", {{IDENT, "x"}, {IDENT, "y"}}},
        // A line comment on the last line needs no line feed.
        ScanCase{"x // last", {{IDENT, "x"}}}));

const std::vector<std::pair<const char*, int>> kKeywords = {
    {"version", VERSION}, {"Goal", GOAL}, {"SubGoals", SUBGOALS}, {"SubGoal", SUBGOAL},
    {"SetStatus", SETSTATUS}, {"MergeStatus", MERGESTATUS}, {"GoalCompleted", GOALCOMPLETED},
    {"AND", AND}, {"OR", OR}, {"NOT", NOT}, {"Title", TITLE}, {"INIT", INIT}, {"EXIT", EXIT},
    {"KB", KB}, {"IFF", IFF}, {"IF", IF}, {"THEN", THEN}, {"INTEGER", INTEGER}, {"REAL", REAL},
    {"STRING", STRING}, {"type", TYPE}, {"event", EVENT}, {"query", QUERY}, {"call", CALL},
    {"PROC", PROC}, {"object", OBJECT}, {"option", OPTION}};

TEST(Scanner, KeywordsHaveTheirCodes) {
  for (const auto& [word, code] : kKeywords) {
    EXPECT_EQ(Scan(word), (std::vector<Tok>{{code, ""}})) << word;
    // Keywords are case-sensitive: any other spelling is an identifier.
    std::string upper = word;
    for (char& c : upper) c = static_cast<char>(c ^ 0x20);
    EXPECT_EQ(Scan(upper), (std::vector<Tok>{{IDENT, upper}})) << upper;
  }
  EXPECT_EQ(INT_LIT, 258);
  EXPECT_EQ(OPTION, 296);
  EXPECT_EQ(OUT_DIR, 298);
}

TEST(Scanner, LineCounter) {
  int line = 0;
  // AND NOT across a line break is one token and still counts the line.
  EXPECT_EQ(Scan("AND\nNOT", &line), (std::vector<Tok>{{AND_NOT, ""}}));
  EXPECT_EQ(line, 2);
  Scan("a\n/* x\ny\n*/\n// z\nb\n", &line);
  EXPECT_EQ(line, 7);
  Scan("/* a / \n * \n */", &line);
  EXPECT_EQ(line, 3);
}

// The merge writer's test of an object name, against the scanner itself: a
// name is written bare only when it scans back as that one identifier.
TEST(Scanner, WhatScansBackAsOneIdentifier) {
  std::vector<std::string> names = {"Bob", "goal", "Iff", "IFx", "Goal1", "ANDNOT", "a_1", "x",
                                    "_x", "1a", "a b", "a-b", "a\"", "\xe4", "", "AND NOT",
                                    std::string(1023, 'a'), std::string(1024, 'a')};
  for (const auto& keyword : kKeywords) names.push_back(keyword.first);
  for (const std::string& name : names) {
    const bool one = Scan(name) == std::vector<Tok>{{IDENT, name}};
    EXPECT_EQ(RavScansAsIdentifier(name), one) << name.substr(0, 20);
  }
  EXPECT_TRUE(RavScansAsIdentifier("Bob"));
  EXPECT_FALSE(RavScansAsIdentifier("IF"));
}

// Scanning as a merge replays its file; the forms are off again afterwards.
struct MergeForms {
  MergeForms() { RavScannerReadMergeForms(true); }
  ~MergeForms() { RavScannerReadMergeForms(false); }
};

// The merge file's own forms ('@', a tag, hexadecimal digits) are no tokens
// of the language: a source that holds one has a '@' the grammar refuses.
INSTANTIATE_TEST_SUITE_P(
    MergeFormsOutsideAMerge, ScannerCases,
    ::testing::Values(
        ScanCase{"@s6869", {{'@', ""}, {IDENT, "s6869"}}},
        ScanCase{"@r3fc00000", {{'@', ""}, {IDENT, "r3fc00000"}}},
        ScanCase{"@o426f62", {{'@', ""}, {IDENT, "o426f62"}}},
        ScanCase{"@u", {{'@', ""}, {IDENT, "u"}}}));

// While a merge replays its file, the scanner reads them back: a string's or
// an object name's bytes, a REAL's bits. Digits that do not fit the tag make
// the '@' token, as anywhere else.
TEST(Scanner, MergeFormsWhileMerging) {
  const MergeForms on;
  const std::vector<ScanCase> cases = {
      {"@s6869 @s @o426f62 @u", {{STRING_LIT, "hi"}, {STRING_LIT, ""}, {IDENT, "Bob"}, {UNKNOWN_LIT, ""}}},
      {"@s22610a3b", {{STRING_LIT, "\"a\n;"}}},
      {"@r3fc00000,@rbf800000", {{REAL_LIT, "1.5"}, {',', ""}, {REAL_LIT, "-1"}}},
      {"\"@s6869\"", {{STRING_LIT, "@s6869"}}},
      {"@s686", {{'@', ""}, {IDENT, "s686"}}},
      {"@r3fc0000", {{'@', ""}, {IDENT, "r3fc0000"}}},
      {"@r3fc000000", {{'@', ""}, {IDENT, "r3fc000000"}}},
      {"@o", {{'@', ""}, {IDENT, "o"}}},
      {"@u00", {{'@', ""}, {IDENT, "u00"}}},
      {"@s6A", {{'@', ""}, {IDENT, "s6A"}}},
      {"@S6869", {{'@', ""}, {IDENT, "S6869"}}},
  };
  for (const ScanCase& c : cases) EXPECT_EQ(Scan(c.source), c.tokens) << c.source;
}

// A merge-file literal reaches the parser whole; its slot holds it cut like
// any token's, and the next token written into that slot ends it.
TEST(Scanner, MergeFormsKeepTheirWholeText) {
  const MergeForms on;
  std::string hex;
  for (int i = 0; i < 2000; ++i) hex += "78";
  const std::string whole(2000, 'x');
  const std::vector<Tok> t = Scan("@s" + hex + " @o" + hex);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].text, whole.substr(0, 1023));
  EXPECT_EQ(t[1].text, whole.substr(0, 1023));
  EXPECT_EQ(ravlang::WholeText(ravlang::Tokens.ident), whole);
  EXPECT_STREQ(ravlang::WholeText(ravlang::Tokens.string), ravlang::Tokens.string);
  Scan("@s" + hex + " \"b\"");
  EXPECT_STREQ(ravlang::WholeText(ravlang::Tokens.string), "b");
}

// The text a syntax error would quote at each token of `source`.
std::vector<std::string> Quoted(const std::string& source) {
  std::FILE* f = std::tmpfile();
  std::fwrite(source.data(), 1, source.size(), f);
  std::rewind(f);
  ravlang::RestartScanner(f);
  std::vector<std::string> out;
  while (ravlang::NextToken() != 0) out.emplace_back(ravlang::CurrentTokenText());
  std::fclose(f);
  return out;
}

// A literal of more digits than one token holds (64) is read in runs and
// reaches the parser whole, whatever byte ends it; a syntax error at it
// quotes it as written.
TEST(Scanner, LongMergeFormsArriveWhole) {
  const MergeForms on;
  // Bytes and their digits, cycled: both nibbles of each digit range.
  const char* const digitPairs[] = {"01", "ff", "7e", "0a", "22", "b3"};
  const char bytePairs[] = {'\x01', '\xff', '\x7e', '\n', '"', '\xb3'};
  for (std::size_t n : {31u, 32u, 33u, 63u, 64u, 65u, 1000u, 5000u}) {
    std::string digits, bytes;
    for (std::size_t i = 0; i < n; ++i) {
      digits += digitPairs[i % 6];
      bytes += bytePairs[i % 6];
    }
    for (const char tag : {'s', 'o'}) {
      const std::string literal = std::string("@") + tag + digits;
      const int code = tag == 's' ? STRING_LIT : IDENT;
      for (const std::string& end : {std::string(" _v"), std::string(")"), std::string("\n_v"), std::string()}) {
        SCOPED_TRACE(literal.substr(0, 2) + " of " + std::to_string(n) + " bytes, then \"" + end + "\"");
        int line = 0;
        std::vector<Tok> tokens = {{code, bytes.substr(0, 1023)}};
        if (end == ")") tokens.push_back({')', ""});
        if (!end.empty() && end != ")") tokens.push_back({VARIABLE, "v"});
        EXPECT_EQ(Scan(literal + end, &line), tokens);
        EXPECT_EQ(line, end[0] == '\n' ? 2 : 1);
        EXPECT_EQ(ravlang::WholeText(tag == 's' ? ravlang::Tokens.string : ravlang::Tokens.ident), bytes);
      }
      EXPECT_EQ(Quoted(literal + ";"), (std::vector<std::string>{literal, ";"}));
    }
  }
}

// Long forms whose digits do not fit their tag make the '@' token, as short
// ones do, and so does every long form outside a merge; the scan goes on.
TEST(Scanner, LongMergeFormsThatDoNotFit) {
  const std::string digits(200, 'a');
  EXPECT_EQ(Scan("@s" + digits), (std::vector<Tok>{{'@', ""}, {IDENT, "s" + digits}}));
  EXPECT_EQ(Scan("@o" + digits), (std::vector<Tok>{{'@', ""}, {IDENT, "o" + digits}}));
  const MergeForms on;
  EXPECT_EQ(Scan("@r" + digits + ")"), (std::vector<Tok>{{'@', ""}, {IDENT, "r" + digits}, {')', ""}}));
  EXPECT_EQ(Scan("@u" + digits + ")"), (std::vector<Tok>{{'@', ""}, {IDENT, "u" + digits}, {')', ""}}));
  for (std::size_t odd : {65u, 66u + 63u, 4001u}) {
    const std::string oddDigits(odd, '7');
    for (const char* tag : {"@s", "@o"}) {
      SCOPED_TRACE(std::string(tag) + " with " + std::to_string(odd) + " digits");
      EXPECT_EQ(Scan(tag + oddDigits + "); x"), (std::vector<Tok>{{'@', ""}, {')', ""}, {';', ""}, {IDENT, "x"}}));
      EXPECT_EQ(Scan(tag + oddDigits), (std::vector<Tok>{{'@', ""}}));
      EXPECT_EQ(Quoted(tag + oddDigits + ")"), (std::vector<std::string>{"@", ")"}));
      // The file may end inside the literal: still the '@', no NUL.
      EXPECT_EQ(Quoted(tag + oddDigits), (std::vector<std::string>{"@"}));
    }
  }
}

// A literal far longer than the generated scanner's buffer is read within
// that buffer at its first size, and arrives whole. (Read as one token, it
// would grow the buffer to its own length and be scanned again from its
// start after every read.)
TEST(Scanner, LongMergeFormsLeaveTheBufferAtItsFirstSize) {
  const MergeForms on;
  // 1 MiB of every byte value but NUL (WholeText is a C string).
  std::string bytes(1u << 20, '\0'), digits;
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(1 + i * 7 % 255);
  static const char kDigits[] = "0123456789abcdef";
  for (unsigned char c : bytes) digits += {kDigits[c >> 4], kDigits[c & 15]};
  for (const char tag : {'s', 'o'}) {
    SCOPED_TRACE(std::string("@") + tag);
    std::FILE* f = std::tmpfile();
    const std::string source = std::string("@") + tag + digits + ")";
    ASSERT_EQ(std::fwrite(source.data(), 1, source.size(), f), source.size());
    std::rewind(f);
    ravlang::RestartScanner(f);
    void* const scanner = RavScannerState().generated;
    ASSERT_NE(scanner, nullptr);
    // A buffer of the scanner's own first size whose growth the test can see.
    const YY_BUFFER_STATE buffer = ravyy_create_buffer(f, YY_BUF_SIZE, scanner);
    ravyypush_buffer_state(buffer, scanner);
    EXPECT_EQ(ravlang::NextToken(), tag == 's' ? STRING_LIT : IDENT);
    EXPECT_TRUE(ravlang::WholeText(tag == 's' ? ravlang::Tokens.string : ravlang::Tokens.ident) == bytes);
    EXPECT_EQ(ravlang::NextToken(), ')');
    EXPECT_EQ(ravlang::NextToken(), 0);
    EXPECT_EQ(buffer->yy_buf_size, YY_BUF_SIZE);
    ravyypop_buffer_state(scanner);
    std::fclose(f);
  }
}

TEST(Scanner, ThenRecordsTheRuleLine) {
  Scan("IF\n\nTHEN x");
  EXPECT_EQ(RavScannerState().ruleLine, 3);
}

TEST(Scanner, CarriageReturnIsAOneCharacterToken) {
  // Also before a line feed: the scanner sees the bytes the source stream
  // gives (text mode has already dropped such carriage returns).
  int line = 0;
  EXPECT_EQ(Scan("a\r\nb\r\n", &line),
            (std::vector<Tok>{{IDENT, "a"}, {'\r', ""}, {IDENT, "b"}, {'\r', ""}}));
  EXPECT_EQ(line, 3);
  EXPECT_EQ(Scan("a\rb"), (std::vector<Tok>{{IDENT, "a"}, {'\r', ""}, {IDENT, "b"}}));
  EXPECT_EQ(Scan("a\r"), (std::vector<Tok>{{IDENT, "a"}, {'\r', ""}}));
}

TEST(Scanner, NulAndHighBytesAreTokensNotTheEnd) {
  const std::vector<Tok> nul = Scan(std::string("a\0b", 3));
  ASSERT_EQ(nul.size(), 3u);
  EXPECT_EQ(nul[0], (Tok{IDENT, "a"}));
  EXPECT_NE(nul[1].code, 0);
  EXPECT_EQ(nul[2], (Tok{IDENT, "b"}));
  EXPECT_EQ(Scan("\xc8 x"), (std::vector<Tok>{{200, ""}, {IDENT, "x"}}));
}

TEST(Scanner, LiteralValues) {
  EXPECT_EQ(Scan("-2147483648 +15 007"),
            (std::vector<Tok>{{INT_LIT, "-2147483648"}, {INT_LIT, "15"}, {INT_LIT, "7"}}));
  // No range check: the value wraps like the platform's atoi.
  EXPECT_EQ(Scan("4294967297"), (std::vector<Tok>{{INT_LIT, "1"}}));
  // Beyond a float: infinity, as a double converted to float.
  EXPECT_EQ(Scan("1.0e50"), (std::vector<Tok>{{REAL_LIT, "inf"}}));
  EXPECT_EQ(Scan("-1.0e999"), (std::vector<Tok>{{REAL_LIT, "-inf"}}));
  EXPECT_EQ(Scan("1.0e-999"), (std::vector<Tok>{{REAL_LIT, "0"}}));
}

TEST(Scanner, LongTextsAreCutTo1023Characters) {
  const std::string name(2000, 'q');
  const std::vector<Tok> t = Scan(name + " _" + name + " \"" + name + "\"");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text, name.substr(0, 1023));
  EXPECT_EQ(t[1].text, name.substr(0, 1023));
  EXPECT_EQ(t[2].text, name.substr(0, 1023));
}

TEST(Scanner, RestartDropsWhatWasBuffered) {
  std::FILE* a = std::tmpfile();
  std::fputs("first second third", a);
  std::rewind(a);
  ravlang::RestartScanner(a);
  ASSERT_EQ(ravlang::NextToken(), IDENT);
  EXPECT_STREQ(ravlang::Tokens.ident, "first");
  std::rewind(a);
  ravlang::RestartScanner(a);
  ASSERT_EQ(ravlang::NextToken(), IDENT);
  EXPECT_STREQ(ravlang::Tokens.ident, "first");
  std::fclose(a);
}

TEST(Scanner, AFailedReadIsTheEndOfTheInput) {
  // A folder opens for reading but every read of it fails.
  std::FILE* folder = std::fopen(std::filesystem::temp_directory_path().c_str(), "rb");
  if (!folder) GTEST_SKIP() << "folders cannot be opened as streams here";
  ravlang::RestartScanner(folder);
  EXPECT_EQ(ravlang::NextToken(), 0);
  std::fclose(folder);
}

using ScannerDiagnostics = langtest::LangTest;

TEST_F(ScannerDiagnostics, UnclosedCommentIsAnErrorOnTheLastLine) {
  EXPECT_FALSE(Compile("version \"1\"\n/* never\nclosed\n"));
  ASSERT_FALSE(Diagnostics().empty());
  EXPECT_EQ(Diagnostics()[0], "line 4: error: EOF in comment");
}

}  // namespace
