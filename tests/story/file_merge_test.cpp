// Merge and patch: the merge file's text, a running game carried into a new
// story version with the four goal reconciliations, failures that keep the
// game, and patch files.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "RavFunctions.h"
#include "RavNetwork.h"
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

TEST_F(MergeTest, FactsStoryTextCannotCarryAreSkippedAndRealsReadBackExactly) {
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
  const std::string log = Since();
  EXPECT_NE(log.find("PrepareMerge: fact Named("), std::string::npos) << log;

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
