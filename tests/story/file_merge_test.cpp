// Merge and patch: the merge file's text, a running game carried into a new
// story version with the four goal reconciliations, failures that keep the
// game, and patch files.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "RavFunctions.h"
#include "RavLangState.h"
#include "RavNetwork.h"
#include "RavTokens.h"
#include "file_support.h"

using namespace filetest;

namespace {

const std::map<std::uint32_t, std::string> kNames = {{10, "Say"}};

const char* const kOld =
    "version \"v1\"\n"
    "event Done((INTEGER)_X) (1,0,0,0)\n"
    "call Say((INTEGER)_X) (10,0,0,0)\n"
    "KB { IF Done(_X) AND _X == 100 THEN Owns(1, 2); Owns(3, 4); }\n"
    "Goal(1) { INIT { Say(1); } }\n"
    "Goal(2) { KB { IF Done(_X) AND _X == 2 THEN GoalCompleted; } EXIT { Say(2); } }\n"
    "Goal(3) { INIT { Say(3); } }\n"
    "Goal(5) { INIT { Say(5); } }\n"
    "Goal(8) { EXIT { Say(8); } }\n"
    "Goal(2).SubGoal(1);\n"
    "Goal(3).SubGoal(5);\n";

// Goal 1 waits for 2 again; 5 lost its sub-goal; 7 is new; 8 completes in
// the new story's own file.
const char* const kNew =
    "version \"v2\"\n"
    "event Done((INTEGER)_X) (1,0,0,0)\n"
    "call Say((INTEGER)_X) (10,0,0,0)\n"
    "KB { IF Done(_X) AND Owns(_X, (INTEGER)_Y) THEN Say(_Y); }\n"
    "Goal(1) { INIT { Say(1); } }\n"
    "Goal(2) { EXIT { Say(2); } }\n"
    "Goal(3) { INIT { Say(3); } }\n"
    "Goal(5) { INIT { Say(5); } }\n"
    "Goal(7) { INIT { Say(7); } }\n"
    "Goal(8) { KB { IF Done(_X) AND _X == 8 THEN GoalCompleted; } EXIT { Say(8); } }\n"
    "Goal(2).SubGoal(1);\n";

// Whether `text` has the form of a REAL literal of the story language:
// [+-]? digits* '.' digits+ ([eE] [+-]? digits+)?
bool IsRealLiteral(const std::string& text) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  digits();
  if (i >= text.size() || text[i] != '.') return false;
  ++i;
  if (digits() == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

// Two lower-case hexadecimal digits a byte: the digits of the merge file's
// "@s" form.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

class MergeTest : public FileTest {};

TEST_F(MergeTest, PrepareMergeWritesFactsAndGoalStatesAndDeletesTheGame) {
  Start(kOld, kNames);
  Fire(1, 100);
  Fire(1, 2);
  EXPECT_EQ(Take(), (Calls{"Say(2)", "Say(1)"}));
  ASSERT_TRUE(Ravelo.PrepareMerge());
  EXPECT_EQ(Bytes("story_merge.dat"),
            "INIT\n{\nOwns(1, 2);\nOwns(3, 4);\n}\n\n"
            "Goal(1).MergeStatus(0,0,0,0);\n"
            "Goal(2).MergeStatus(1,0,0,0);\n"
            "Goal(3).MergeStatus(0,0,0,0);\n"
            "Goal(5).MergeStatus(0,1,0,0);\n"
            "Goal(8).MergeStatus(0,0,0,0);\n");
  EXPECT_TRUE(Ravelo.NoStoryLoaded());
  EXPECT_NE(Log().find("\n\n### PrepareMerge() successfully completed.\n"), std::string::npos);
}

TEST_F(MergeTest, MergeCarriesFactsAndReconcilesGoals) {
  // The new story's file, saved after goal 8 completed in it.
  Start(kNew, kNames);
  Fire(1, 8);
  ASSERT_TRUE(Save("new.sav"));
  const std::uint32_t newFlags = EngineFlags;

  Start(kOld, kNames);
  Fire(1, 100);
  Fire(1, 2);
  Take();
  ASSERT_TRUE(Ravelo.PrepareMerge());
  ASSERT_TRUE(Load("new.sav")) << Log();
  Mark();
  ASSERT_TRUE(Ravelo.Merge());
  // Replaying the facts calls nobody; then, by ascending goal id: 2 was
  // completed (its EXIT runs and wakes 1), 5 was sleeping and is active (its
  // INIT runs), 7 is new and active, 8 is completed only in the new story.
  EXPECT_EQ(Take(), (Calls{"Say(2)", "Say(1)", "Say(5)", "Say(7)", "Say(8)"}));
  EXPECT_EQ(EngineFlags, (newFlags & OptionMask) | OptionDebugTrace | ResolveObjects);
  EXPECT_TRUE(GoalTable.Find(2)->IsCompleted());
  EXPECT_TRUE(GoalTable.Find(1)->IsActive());
  const std::string log = Since();
  EXPECT_NE(log.find("\nMerge: checking goal states:\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n\n### The merging is completed.\n"), std::string::npos) << log;

  // The old facts are the new story's now.
  Fire(1, 3);
  EXPECT_EQ(Take(), (Calls{"Say(4)"}));
}

TEST_F(MergeTest, FactsStoryTextCannotCarryAreWrittenInTheMergeFormAndRealsReadBackExactly) {
  Start(
      "version \"v1\"\n"
      "event Name((STRING)_S) (2,0,0,0)\n"
      "KB { IF Name(_S) THEN Named(_S); }\n"
      "INIT { Weight(0.1); Weight(16777216.0); Weight(0.0000001); Weight(-3.25); }\n"
      "Goal(1).Title(\"a goal keeps the story loaded after InitGame\");\n",
      kNames);
  for (const char* s : {"ok", "say \"hi\"", "two\nlines", "Tab\there"}) {
    retetest::Args a;
    a.Str(s);
    Fire(2, a);
  }
  Mark();
  ASSERT_TRUE(Ravelo.PrepareMerge());
  const std::string text = Bytes("story_merge.dat");
  EXPECT_NE(text.find("Named(\"ok\");\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Named(\"Tab\there\");\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("hi"), std::string::npos) << text;
  EXPECT_EQ(text.find("lines"), std::string::npos) << text;
  EXPECT_NE(text.find("\nNamed(@s" + Hex("say \"hi\"") + ");\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nNamed(@s" + Hex("two\nlines") + ");\n"), std::string::npos) << text;
  const std::string log = Since();
  EXPECT_NE(log.find("PrepareMerge: fact Named("), std::string::npos) << log;
  // The log names each fact written in the merge form, and only those.
  EXPECT_NE(log.find("PrepareMerge: fact Named(\"say \"hi\"\") is written in the merge file's own form\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find("PrepareMerge: fact Named(\"two lines\") is written in the merge file's own form\n"),
            std::string::npos) << log;
  EXPECT_EQ(log.find("PrepareMerge: fact Named(\"ok\")"), std::string::npos) << log;

  // Every REAL line reads back to the float that was stored.
  std::vector<float> back;
  const std::string head = "Weight(";
  for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    const std::size_t start = at + head.size();
    const std::string literal = text.substr(start, text.find(");", start) - start);
    EXPECT_TRUE(IsRealLiteral(literal)) << literal;
    back.push_back(static_cast<float>(std::strtod(literal.c_str(), nullptr)));
  }
  EXPECT_EQ(back, (std::vector<float>{0.1f, 16777216.0f, 0.0000001f, -3.25f}));
}

TEST(MergeLiteral, RealsAreStoryLiteralsThatReadBackToTheSameFloat) {
  std::mt19937 random(7);
  std::vector<float> values = {0.0f, -0.0f, 1.0f, 0.1f, 1e-45f, 1.17549435e-38f, 3.40282347e38f, 123456789.0f,
                               -2.5e-12f, 16777217.0f, 7.0e22f};
  for (int i = 0; i < 2000; ++i) {
    std::uint32_t bits = static_cast<std::uint32_t>(random());
    float f;
    std::memcpy(&f, &bits, 4);
    if (!std::isnan(f)) values.push_back(f);
  }
  std::string text;
  for (float v : values) {
    ASSERT_TRUE(RavMergeLiteral(CRavTypedValue::Real(v), text)) << v;
    ASSERT_TRUE(IsRealLiteral(text)) << text;
    double d = std::strtod(text.c_str(), nullptr);
    float back = d > 3.4028234663852886e38 ? INFINITY : d < -3.4028234663852886e38 ? -INFINITY : static_cast<float>(d);
    EXPECT_EQ(std::memcmp(&back, &v, 4), 0) << text;
  }
  EXPECT_FALSE(RavMergeLiteral(CRavTypedValue::Real(NAN), text));
  EXPECT_FALSE(RavMergeLiteral(CRavTypedValue::String("a\"b"), text));
  ASSERT_TRUE(RavMergeLiteral(CRavTypedValue::Integer(-17), text));
  EXPECT_EQ(text, "-17");
}

// Every string the host says is heard once, and a fact heard for the first
// time is echoed; REAL weights the same way.
const char* const kEcho =
    "event Said((STRING)_T) (1,0,0,0)\n"
    "call Echo((STRING)_T) (2,0,0,0)\n"
    "event Weighed((REAL)_W) (3,0,0,0)\n"
    "call Show((REAL)_W) (4,0,0,0)\n"
    "KB { IF Said(_T) THEN Heard(_T); IF Heard(_T) THEN Echo(_T); }\n"
    "KB { IF Weighed(_W) THEN Weight(_W); IF Weight(_W) THEN Show(_W); }\n"
    "Goal(1) { INIT { } }\n";
const std::map<std::uint32_t, std::string> kEchoNames = {{2, "Echo"}, {4, "Show"}};

// The facts of the one-column Ravelo query `name` in the loaded story.
std::vector<CRavTypedValue> Facts(const char* name) {
  std::vector<CRavTypedValue> out;
  const CRavFunctionDef* def = FunctionTable.Find(name, 1);
  if (!def) return out;
  std::vector<std::vector<CRavTypedValue>> rows;
  RavFunctionFacts(*def, rows);
  for (auto& row : rows) out.push_back(row.at(0));
  return out;
}

std::string StringFact(const CRavTypedValue& v) {
  return v.GetType() == TypeString && v.AsString() ? v.AsString() : "(not a string)";
}

// A story saved with every "Bob\0" in it (the object's record and the facts
// naming it) replaced by `name`: story files are the only way to an object
// whose name the language cannot write.
void RenameBob(const std::string& bytesIn, const std::filesystem::path& out, const std::string& name) {
  std::string bytes = bytesIn;
  const std::string bob("Bob\0", 4);
  for (std::size_t at = bytes.find(bob); at != std::string::npos; at = bytes.find(bob, at + name.size() + 1))
    bytes.replace(at, bob.size(), name + std::string(1, '\0'));
  WriteBytes(out, bytes);
}

// A fact whose value story text cannot carry (too long, a quote, a line
// feed, a REAL that is no number) arrives whole in the new story: in its data
// base, in the game saved after the merge, and as a held fact, so the same
// event fires no rule.
TEST_F(MergeTest, HostValuesStoryTextCannotCarryArriveWhole) {
  struct Case {
    const char* what;
    std::string text;     // a STRING said, or
    std::uint32_t bits;   // the bits of a REAL weighed (text empty)
  };
  const std::vector<Case> cases = {
      {"2000 characters", std::string(2000, 'x'), 0},
      {"1024 characters", std::string(1024, 'y'), 0},
      {"a double quote", "say \"x\" now", 0},
      {"a line feed", "two\nlines", 0},
      {"all three", "\"" + std::string(1500, 'z') + "\"\n;", 0},
      {"a quiet NaN", "", 0x7fc00000u},
      {"a negative NaN with a payload", "", 0xffc12345u},
      {"a signalling NaN", "", 0x7f800001u},
  };
  Start("version \"v2\"\n" + std::string(kEcho), kEchoNames);
  ASSERT_TRUE(Save("new.sav"));
  auto carry = [&](const Case& c) {
    Start("version \"v1\"\n" + std::string(kEcho), kEchoNames);
    retetest::Args said;
    said.Str(c.text.c_str());
    CRavArgumentDesc weighed(2, c.bits, nullptr);
    auto fire = [&] { return c.text.empty() ? Ravelo.Event(3, &weighed) : Fire(1, said); };
    ASSERT_TRUE(fire());
    ASSERT_EQ(Take().size(), 1u);
    TheHost().errors.clear();
    ASSERT_TRUE(Ravelo.PrepareMerge());
    ASSERT_TRUE(Load("new.sav"));
    ASSERT_TRUE(Ravelo.Merge());
    EXPECT_TRUE(TheHost().errors.empty());
    EXPECT_TRUE(Take().empty()) << "the replay calls nobody";
    // The saved game holds the fact, and its own Load takes it back whole.
    ASSERT_TRUE(Save("merged.sav"));
    ASSERT_TRUE(Load("merged.sav"));
    const std::vector<CRavTypedValue> facts = Facts(c.text.empty() ? "Weight" : "Heard");
    ASSERT_EQ(facts.size(), 1u);
    if (c.text.empty()) {
      EXPECT_EQ(facts[0].GetType(), TypeReal);
      EXPECT_EQ(static_cast<std::uint32_t>(facts[0].Word()), c.bits);
    } else {
      EXPECT_EQ(StringFact(facts[0]), c.text);
      ASSERT_TRUE(fire());
      EXPECT_TRUE(Take().empty()) << "a held fact is not heard again";
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    carry(c);
  }
}

// A host string of 4 MB (every byte value but NUL) is one line of the merge
// file, two digits a byte, and arrives whole through Merge and through a
// Save and Load of the merged game.
TEST_F(MergeTest, AHostStringOf4MBArrivesWhole) {
  std::string text(4u << 20, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(1 + i % 255);
  Start("version \"v2\"\n" + std::string(kEcho), kEchoNames);
  ASSERT_TRUE(Save("new.sav"));
  Start("version \"v1\"\n" + std::string(kEcho), kEchoNames);
  retetest::Args said;
  said.Str(text.c_str());
  ASSERT_TRUE(Fire(1, said));
  ASSERT_EQ(Take().size(), 1u);
  ASSERT_TRUE(Ravelo.PrepareMerge());
  const std::string file = Bytes("story_merge.dat");
  const std::string expected = "INIT\n{\nHeard(@s" + Hex(text) + ");\n}\n\nGoal(1).MergeStatus(0,0,0,0);\n";
  EXPECT_TRUE(file == expected) << file.size() << " bytes, not " << expected.size();
  // Compared without printing 4 MB.
  const auto arrived = [&] {
    const std::vector<CRavTypedValue> facts = Facts("Heard");
    ASSERT_EQ(facts.size(), 1u);
    const std::string back = StringFact(facts[0]);
    EXPECT_TRUE(back == text) << back.size() << " bytes, differing from byte "
                              << std::mismatch(back.begin(), back.end(), text.begin(), text.end()).first - back.begin();
  };
  ASSERT_TRUE(Load("new.sav"));
  ASSERT_TRUE(Ravelo.Merge());
  arrived();
  ASSERT_TRUE(Save("merged.sav"));
  ASSERT_TRUE(Load("merged.sav"));
  arrived();
}

// The replay holds a long literal's bytes only while it runs: however the
// replay ends, neither they nor their digits stay allocated. A file that
// ends inside a literal whose last digit has no pair has a syntax error at
// the '@'.
TEST_F(MergeTest, AReplayHoldsNoLongLiteralOnceItEnds) {
  struct Case {
    const char* what;
    std::string tail;   // what follows the literal's digits
    const char* error;  // the log's syntax error; none: the fact arrives
  };
  const std::vector<Case> cases = {
      {"the literal arrives", ");\n}\n", nullptr},
      {"a syntax error after it", ") );\n}\n", "syntax error: \")\"  unexpected."},
      {"the file ends inside it", "7", "syntax error: \"@\"  unexpected."},
  };
  const std::string bytes(1u << 20, 'x');
  Start("version \"v2\"\n" + std::string(kEcho), kEchoNames);
  ASSERT_TRUE(Save("new.sav"));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Load("new.sav"));
    // On a line of its own each time: one error a line is logged.
    WriteText("story_merge.dat", std::string(i, '\n') + "INIT\n{\nHeard(@s" + Hex(bytes) + c.tail);
    Mark();
    ASSERT_TRUE(Ravelo.Merge());
    const std::string log = Since();
    if (c.error) {
      EXPECT_NE(log.find(c.error), std::string::npos) << log.substr(0, 2000);
    } else {
      const std::vector<CRavTypedValue> heard = Facts("Heard");
      ASSERT_EQ(heard.size(), 1u);
      EXPECT_TRUE(StringFact(heard[0]) == bytes);
    }
    // No more than an empty string's own room.
    const std::size_t empty = std::string().capacity();
    EXPECT_LE(ravlang::Tokens.mergeText.capacity(), empty);
    EXPECT_LE(RavScannerState().runText.capacity(), empty);
    EXPECT_LE(RavScannerState().runBytes.capacity(), empty);
  }
}

// Objects whose names story text cannot write exist only in story files; a
// fact naming one arrives whole when the new story has the object too. A
// named object of type 255 is written as any other.
TEST_F(MergeTest, ObjectsStoryTextCannotNameArriveWhole) {
  const std::string story =
      "type { Person, 4 }\n"
      "type { Thing, 255 }\n"
      "object { Bob, 4, (20,0,0,0) }\n"
      "object { Box, 255, (21,0,0,0) }\n"
      "event Met((Person)_P) (5,0,0,0)\n"
      "event Stored((INTEGER)_X) (6,0,0,0)\n"
      "KB { IF Met(_P) THEN Known(_P); IF Stored(_X) THEN Kept(Box); }\n"
      "Goal(1) { INIT { } }\n";
  Start("version \"v2\"\n" + story);
  ASSERT_TRUE(Save("new.sav"));
  const std::string newBytes = Bytes("new.sav");
  Start("version \"v1\"\n" + story);
  ASSERT_TRUE(Save("old.sav"));
  const std::string oldBytes = Bytes("old.sav");
  auto carry = [&](const std::string& name) {
    RenameBob(oldBytes, Path("old_renamed.sav"), name);
    RenameBob(newBytes, Path("new_renamed.sav"), name);
    Ravelo.DeleteAllData();
    ASSERT_TRUE(Load("old_renamed.sav"));
    CRavArgumentDesc met(4, 20, nullptr);
    ASSERT_TRUE(Ravelo.Event(5, &met));
    ASSERT_TRUE(Fire(6, 1));
    ASSERT_TRUE(Ravelo.PrepareMerge());
    ASSERT_TRUE(Load("new_renamed.sav"));
    ASSERT_TRUE(Ravelo.Merge());
    const std::vector<CRavTypedValue> known = Facts("Known");
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known[0].GetType(), 4u);
    EXPECT_EQ(known[0].Name(), name);
    const std::vector<CRavTypedValue> kept = Facts("Kept");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].GetType(), 255u);
    EXPECT_EQ(kept[0].Name(), "Box");
  };
  for (const std::string& name : {std::string("Bob"), std::string("IF"), std::string("Goal"),
                                   std::string("two words"), std::string("say \"hi\"\nnow"), std::string("_x"),
                                   std::string(1500, 'B')}) {
    SCOPED_TRACE(name.substr(0, 20));
    carry(name);
  }
}

// A merge into a story that lacks an object leaves the fact that named it
// with a value of no type; the next merge carries that fact as it is.
TEST_F(MergeTest, AValueOfNoTypeIsCarriedByTheNextMerge) {
  const std::string people =
      "type { Person, 4 }\n"
      "event Met((Person)_P) (5,0,0,0)\n"
      "KB { IF Met(_P) THEN Known(_P); }\n"
      "Goal(1) { INIT { } }\n"
      "object { Ann, 4, (21,0,0,0) }\n";
  Start("version \"v2\"\n" + people);
  ASSERT_TRUE(Save("new.sav"));
  Start("version \"v1\"\n" + people + "object { Bob, 4, (20,0,0,0) }\n");
  for (std::uintptr_t who : {20u, 21u}) {
    CRavArgumentDesc met(4, who, nullptr);
    ASSERT_TRUE(Ravelo.Event(5, &met));
  }
  const auto types = [] {
    std::vector<std::uint32_t> out;
    for (const CRavTypedValue& v : Facts("Known")) out.push_back(v.GetType());
    return out;
  };
  for (int merge = 1; merge <= 2; ++merge) {
    SCOPED_TRACE(merge);
    TheHost().errors.clear();
    ASSERT_TRUE(Ravelo.PrepareMerge());
    EXPECT_TRUE(TheHost().errors.empty());
    ASSERT_TRUE(Load("new.sav"));
    ASSERT_TRUE(Ravelo.Merge());
    EXPECT_EQ(types(), (std::vector<std::uint32_t>{TypeUnknown, 4u}));
  }
}

// An object value without a name (only a damaged story file holds one) is
// carried by nothing: PrepareMerge stops before anything changes, the host is
// told which fact, the game stays loaded and playable, and an earlier merge
// file stays as it was.
TEST_F(MergeTest, AnObjectWithoutANameStopsPrepareMergeAndKeepsTheGame) {
  Start("version \"v1\"\n"
        "type { Person, 4 }\n"
        "object { Bob, 4, (20,0,0,0) }\n"
        "event Met((Person)_P) (5,0,0,0)\n"
        "call Greet((Person)_P) (7,0,0,0)\n"
        "KB { IF Met(_P) THEN Known(_P); IF Known(_P) THEN Greet(_P); }\n"
        "Goal(1) { INIT { } }\n",
        {{7, "Greet"}});
  CRavArgumentDesc met(4, 20, nullptr);
  ASSERT_TRUE(Ravelo.Event(5, &met));
  ASSERT_TRUE(Save("game.sav"));
  // The fact's value records (marker '0', type 4, the name) lose the name.
  std::string bytes = Bytes("game.sav");
  const std::string named = std::string("0\x04\0\0\0Bob\0", 9), unnamed = std::string("0\x04\0\0\0\0", 6);
  ASSERT_NE(bytes.find(named), std::string::npos);
  for (std::size_t at = bytes.find(named); at != std::string::npos; at = bytes.find(named, at))
    bytes.replace(at, named.size(), unnamed);
  WriteBytes(Path("damaged.sav"), bytes);
  ASSERT_TRUE(Load("damaged.sav"));
  WriteText("story_merge.dat", "earlier");
  TheHost().errors.clear();
  Mark();
  EXPECT_FALSE(Ravelo.PrepareMerge());
  const std::string message = "Could not write fact Known((undef key)) to temporary dat file \"story_merge.dat\".";
  EXPECT_EQ(TheHost().errors, std::vector<std::string>{message});
  EXPECT_NE(Since().find(message + "\n"), std::string::npos) << Since();
  EXPECT_EQ(Since().find("successfully completed"), std::string::npos) << Since();
  EXPECT_EQ(Bytes("story_merge.dat"), "earlier");
  // The game goes on: Bob is met for the first time in it.
  EXPECT_FALSE(Ravelo.NoStoryLoaded());
  Take();
  ASSERT_TRUE(Ravelo.Event(5, &met));
  EXPECT_EQ(Take(), Calls{"Greet(#20)"});
}

// Values that story text carries keep their bytes in the merge file; a
// string of 1023 characters is still a plain literal, one more is not.
TEST_F(MergeTest, ValuesStoryTextCarriesKeepTheirBytes) {
  Start("version \"v1\"\n" + std::string(kEcho), kEchoNames);
  const std::string longest(1023, 'q');
  for (const std::string& s : {longest, std::string("a\\b"), std::string("a\rb"), std::string("\xe4\xf6;)"),
                               std::string("@s6869"), std::string()}) {
    retetest::Args said;
    said.Str(s.c_str());
    ASSERT_TRUE(Fire(1, said));
  }
  retetest::Args longer;
  longer.Str((longest + "q").c_str());
  ASSERT_TRUE(Fire(1, longer));
  ASSERT_TRUE(Ravelo.PrepareMerge());
  std::string hex;  // 'q' is 0x71
  for (int i = 0; i < 1024; ++i) hex += "71";
  EXPECT_EQ(Bytes("story_merge.dat"),
            "INIT\n{\n"
            "Heard(\"" + longest + "\");\n"
            "Heard(\"a\\b\");\n"
            "Heard(\"a\rb\");\n"
            "Heard(\"\xe4\xf6;)\");\n"
            "Heard(\"@s6869\");\n"
            "Heard(\"\");\n"
            "Heard(@s" + hex + ");\n"
            "}\n\n"
            "Goal(1).MergeStatus(0,0,0,0);\n");
}

// The merge file's own forms belong to its replay alone: a story source or
// a patch file that holds them has a syntax error at the '@', before and
// after a merge.
TEST_F(MergeTest, SourcesAndPatchFilesDoNotReadTheMergeForms) {
  const std::string forms = "INIT { Heard(@s6869); Weight(@r7fc00000); Heard(@o426f62); Heard(@u); }\n";
  WriteText("story.txt", "version \"v1\"\n" + std::string(kEcho) + forms);
  ASSERT_TRUE(Ravelo.OpenLogFile(Path("compile.log").c_str(), "w"));
  EXPECT_FALSE(Ravelo.Compile(Path("story.txt").c_str(), "r"));
  EXPECT_NE(ReadFile(Path("compile.log")).find("error: syntax error: \"@\" "), std::string::npos);
  Ravelo.CloseLogFile();

  Start("version \"v1\"\n" + std::string(kEcho), kEchoNames);
  retetest::Args said;
  said.Str("say \"x\"");
  ASSERT_TRUE(Fire(1, said));
  ASSERT_TRUE(Save("game.sav"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "before a merge" : "after a merge");
    // On a line of its own each round: one error a line is logged.
    WriteText("patch.txt", std::string(round, '\n') + forms);
    Mark();
    ASSERT_TRUE(Ravelo.ApplyPatchFile(Path("patch.txt").c_str(), "r"));
    EXPECT_NE(Since().find("error: syntax error: \"@\" "), std::string::npos) << Since();
    EXPECT_EQ(Facts("Heard").size(), 1u);
    EXPECT_TRUE(Facts("Weight").empty());
    ASSERT_TRUE(Ravelo.PrepareMerge());
    ASSERT_TRUE(Load("game.sav"));
    ASSERT_TRUE(Ravelo.Merge());
  }
}

TEST_F(MergeTest, AFailedMergeRestoresTheFlags) {
  Start(kNew, kNames);
  ASSERT_TRUE(Save("new.sav"));
  Ravelo.DeleteAllData();
  ASSERT_TRUE(Load("new.sav"));
  const std::uint32_t before = EngineFlags;
  TheHost().errors.clear();
  EXPECT_FALSE(Ravelo.Merge());  // no "story_merge.dat"
  EXPECT_EQ(EngineFlags, before);
  EXPECT_EQ(TheHost().errors, std::vector<std::string>{"fopen(\"story_merge.dat\", \"r\") failed.\n"});
}

TEST_F(MergeTest, PrepareMergeFailuresKeepTheGame) {
  TheHost().errors.clear();
  EXPECT_FALSE(Ravelo.PrepareMerge());
  EXPECT_EQ(TheHost().errors, std::vector<std::string>{"Currently no story loaded."});

  Start(kOld, kNames);
  std::filesystem::create_directory(Path("story_merge.dat"));
  TheHost().errors.clear();
  EXPECT_FALSE(Ravelo.PrepareMerge());
  EXPECT_EQ(TheHost().errors,
            std::vector<std::string>{"Could not open temporary dat file \"story_merge.dat\" for writing."});
  EXPECT_FALSE(Ravelo.NoStoryLoaded());
  std::filesystem::remove(Path("story_merge.dat"));

  // A write or the close that fails: the game is not deleted.
  StoryFileFaults noRoom, notClosed;
  noRoom.writeBudget = 0;
  notClosed.failClose = true;
  for (const StoryFileFaults& fault : {noRoom, notClosed}) {
    TheStoryFileFaults() = fault;
    TheHost().errors.clear();
    const bool prepared = Ravelo.PrepareMerge();
    TheStoryFileFaults() = StoryFileFaults{};
    EXPECT_FALSE(prepared);
    EXPECT_EQ(TheHost().errors,
              std::vector<std::string>{"Could not write temporary dat file \"story_merge.dat\"."});
    EXPECT_FALSE(Ravelo.NoStoryLoaded());
  }
}

TEST_F(MergeTest, PatchFileStatementsApply) {
  Start(std::string(kOld) + "Goal(9) { EXIT { Say(9); } }\n", kNames);
  WriteText("patch.txt",
            "INIT { Say(42); Owns(5, 6); }\n"
            "Goal(9).SetStatus(1,0,0,0);\n"
            "Goal(5).SetStatus(0,0,2,1);\n");
  Mark();
  ASSERT_TRUE(Ravelo.ApplyPatchFile(Path("patch.txt").c_str(), "r"));
  EXPECT_EQ(Take(), (Calls{"Say(42)", "Say(9)"}));
  EXPECT_TRUE(GoalTable.Find(9)->IsCompleted());
  EXPECT_TRUE(GoalTable.Find(5)->IsSleeping());
  const std::string log = Since();
  EXPECT_NE(log.find("-> Goal(5): SetStatus: not completed, enabled (INVALID: Goal(2).completed => skipped\n)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\n\nFile processed.\n\n"), std::string::npos);
  EXPECT_TRUE(FlagSet(PatchMode | ResolveObjects)) << "the engine stays in patch mode";

  TheHost().errors.clear();
  EXPECT_FALSE(Ravelo.ApplyPatchFile(Path("missing.txt").c_str(), "r"));
  ASSERT_EQ(TheHost().errors.size(), 1u);
  EXPECT_EQ(TheHost().errors[0], "fopen(\"" + Path("missing.txt").string() + "\", \"r\") failed.\n");

  StoryVersion[0] = '\0';
  EXPECT_TRUE(Ravelo.ApplyPatchFile(Path("missing.txt").c_str(), "r"));
}

}  // namespace
