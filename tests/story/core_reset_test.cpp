// One reset leaves no trace of the story before it: a story run after
// RavState.Reset() calls the host, logs and saves exactly as it does in a
// process that never ran anything else.
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "file_support.h"

using namespace filetest;

namespace {

// A story that leaves something in every part of the engine: its own
// declarations (some under the names the second story uses, with other
// keys and types), goals, facts, nested firings, a log and a syntax error
// left in a comment that never ends.
const char* const kFirstStory =
    "version \"First\"\n"
    "option debug_trace\n"
    "option compile_trace\n"
    "type { Beast, 5 }\n"
    "object { Wolf, 5, (30,0,0,0) }\n"
    "object { Bob, 5, (31,0,0,0) }\n"
    "event Died((STRING)_S, (INTEGER)_N) (3,0,0,0)\n"
    "event Howl((Beast)_B) (4,0,0,0)\n"
    "call Say((STRING)_S) (20,0,0,0)\n"
    "INIT { Pack(1, 2); Pack(2, 3); Pack(3, 1); }\n"
    "Goal(5).Title(\"Hunt\");\n"
    "Goal(5) { KB { IF Howl(_B) THEN GoalCompleted; } EXIT { Say(\"done\"); } }\n"
    "KB { IF Died(_S, _N) AND Pack(_N, (INTEGER)_M) THEN Say(_S); Pack(_M, _N);\n"
    "     IF Pack((INTEGER)_A, (INTEGER)_B) AND Pack(_B, _A) THEN NOT Pack(_A, _B);\n"
    "     IF Howl(Wolf) THEN Say(\"wolf\"); }\n";

const char* const kBrokenStory =
    "event E((INTEGER)_X) (1,0,0,0)\n"
    "KB { IF E(_X) THEN Nothing(_X); }\n"
    "/* a comment that never ends\n";

// The story run in both processes: every trace on, so that the log shows
// element ids, variable indexes, goal states and the nesting of firings.
const char* const kSecondStory =
    "version \"Second\"\n"
    "option debug_trace\n"
    "option compile_trace\n"
    "option node_list\n"
    "option function_list\n"
    "type { Guest, 6 }\n"
    "object { Ann, 6, (9,0,0,0) }\n"
    "event Left((INTEGER)_X) (1,0,0,0)\n"
    "event Arrived((Guest)_G) (2,0,0,0)\n"
    "call Say((INTEGER)_X) (10,0,0,0)\n"
    "call Greet((Guest)_G) (11,0,0,0)\n"
    "INIT { Hates(1, 2); Hates(1, 3); Hates(2, 1); Name(7, 2.5); }\n"
    "Goal(1).Title(\"Party\");\n"
    "Goal(2).SubGoal(1);\n"
    "Goal(1) { INIT { Say(100); } }\n"
    "Goal(2) { KB { IF Left(_X) AND _X == 9 THEN GoalCompleted; } EXIT { Say(200); } }\n"
    "KB { IF Left(_X) AND Hates(_X, (INTEGER)_Y) AND NOT Hates(_Y, _X) THEN Say(_Y); Hates(_Y, _X);\n"
    "     IF Arrived(_G) THEN Greet(_G); Seen(_G);\n"
    "     IF Seen(Ann) AND Hates((INTEGER)_A, (INTEGER)_B) THEN Say(_A); }\n";

const std::map<std::uint32_t, std::string> kNames = {{10, "Say"}, {11, "Greet"}, {20, "Say"}};

constexpr const char* kFreshOutput = "RAV_RESET_TEST_FRESH_OUTPUT";

class ResetTest : public FileTest {
 protected:
  void Register() {
    TheHost() = retetest::Host();
    TheHost().names = kNames;
    TRaveloInitFunction host{&retetest::Handle, &retetest::Call, &retetest::Query, &retetest::Error};
    Ravelo.RegisterTAVFunctions(&host);
  }

  // Runs the second story in the working folder. Before it is compiled the
  // host asks for the story, toggles the traces, sends events and saves
  // (all of which see what is left of an earlier story); then compile,
  // start, events, save, load the saved game back and go on. The results
  // are the log, the saved games and the host's record, as files under
  // `prefix`.
  void RunSecondStory(const std::string& prefix) {
    Register();
    std::string record;
    const char* version = nullptr;
    record += Ravelo.NoStoryLoaded() ? "no story\n" : "a story\n";
    record += Ravelo.GetStoryVersion(&version) ? std::string(version) + "\n" : "no version\n";
    ASSERT_TRUE(Ravelo.OpenLogFile("second.log", "w"));
    Ravelo.SetOption(1);
    for (std::uint32_t handle : {1u, 2u, 3u, 4u}) Fire(handle, 1);
    std::string empty = "empty.sav";
    record += Ravelo.Save(empty.data()) ? "saved\n" : "not saved\n";
    WriteText("second.txt", kSecondStory);
    ASSERT_TRUE(Ravelo.Compile("second.txt", "r"));
    ASSERT_TRUE(Ravelo.InitGame());
    for (int x : {1, 2, 9, 1}) Fire(1, x);
    auto* ann = new CRavArgumentDesc{6, 9, nullptr};
    Ravelo.Event(2, ann);
    std::string saved = "second.sav";
    ASSERT_TRUE(Ravelo.Save(saved.data()));
    ASSERT_TRUE(Ravelo.Load(saved.data()));
    Ravelo.Event(2, ann);
    delete ann;
    Fire(1, 2);
    Ravelo.CloseLogFile();
    for (const auto& c : TheHost().calls) record += "call " + c + "\n";
    for (const auto& e : TheHost().errors) record += "error " + e + "\n";
    WriteText(prefix + ".log", Bytes("second.log"));
    WriteText(prefix + ".sav", Bytes("empty.sav") + Bytes("second.sav"));
    WriteText(prefix + ".host", record);
  }

  // Runs the first story and leaves the engine in the middle of things.
  void RunFirstStory() {
    Register();
    WriteText("first.txt", kFirstStory);
    WriteText("broken.txt", kBrokenStory);
    ASSERT_TRUE(Ravelo.OpenLogFile("first.log", "w"));
    ASSERT_TRUE(Ravelo.Compile("first.txt", "r"));
    ASSERT_TRUE(Ravelo.InitGame());
    retetest::Args died;
    died.Str("Rex").Int(1);
    Fire(3, died);
    auto* wolf = new CRavArgumentDesc{5, 30, nullptr};
    Ravelo.Event(4, wolf);
    delete wolf;
    std::string saved = "first.sav";
    ASSERT_TRUE(Ravelo.Save(saved.data()));
    Ravelo.SetOption(1);
    EXPECT_FALSE(Ravelo.Compile("broken.txt", "r"));
    ASSERT_TRUE(Ravelo.Load(saved.data()));
    ASSERT_FALSE(TheHost().calls.empty());
  }
};

TEST_F(ResetTest, AStoryAfterResetRunsAsInAFreshProcess) {
  // The fresh run: this test again in a new process, up to here only.
  const std::string outputs = dir_.string();
  setenv(kFreshOutput, outputs.c_str(), 0);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RunSecondStory(std::string(std::getenv(kFreshOutput)) + "/fresh");
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  unsetenv(kFreshOutput);

  RunFirstStory();
  ASSERT_TRUE(RavState.Reset());
  RunSecondStory((dir_ / "after").string());

  const std::string log = Bytes("after.log");
  EXPECT_NE(log.find("### Compile(\"second.txt\",\"r\")"), std::string::npos);
  EXPECT_NE(Bytes("after.host").find("call Say(200)"), std::string::npos);
  EXPECT_EQ(log, Bytes("fresh.log"));
  EXPECT_EQ(Bytes("after.sav"), Bytes("fresh.sav"));
  EXPECT_EQ(Bytes("after.host"), Bytes("fresh.host"));
}

}  // namespace
