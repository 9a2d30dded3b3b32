// The exported class, used as a host uses it: through the public header and
// libTavDialogSystem.so, with the engine of the process behind it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "TavDialogSystem.h"
#include "dialog_files.h"
#include "plat/debug_output.h"
#include "plat/message_box.h"

namespace dialogtest {
namespace {

using Calls = std::vector<std::pair<int, bool>>;

// The exported members take char*, as the host interface declares them.
char* W(const std::string& text) {
  // W keeps one static buffer, so each call overwrites the text of the previous one, and a
  // returned pointer is good only until the next call to W.
  static std::string buffer;
  buffer = text;
  return buffer.data();
}

// Every callback the engine makes lands here in order; SetUp empties it, and tests also clear it
// by hand to check just the calls of one step.
Calls g_calls;
// This is a plain function pointer, so only captureless lambdas fit, which is why the re-entrant
// tests reach the instance and directory through globals.
void (*g_hook)(int, bool) = nullptr;
void Record(int event, bool value) {
  g_calls.emplace_back(event, value);
  // The hook runs after the event is recorded, so g_calls still lists an event whose hook then
  // changes or destroys the engine.
  if (g_hook) g_hook(event, value);
}

class DialogApi : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_hook = nullptr;
  }
  // Clearing the hook keeps a lambda from an earlier test from firing during a later test's calls.
  void TearDown() override { g_hook = nullptr; }

  // Greeting (node 1, dialog 5) offers two questions; each has its answer.
  void WriteSample(int32_t formatFlag = 1) {
    // The sound of node 1 is padded with zero bytes to eight; the test expects GetAnswerSoundName
    // to return "greet", so the name ends at the first zero. Each textIndex picks from the string
    // list below, so node 1 (index 3) speaks "Well met, stranger."
    dir.WriteDialogs(
        {{5,
          {{.id = 1, .textIndex = 3, .active = 1, .sound = std::string("greet\0\0\0", 8), .setTrue = {20},
            .setFalse = {21}, .actions = {{2, 3}, {2, 2}}},
           {.id = 2, .textIndex = 1, .setTrue = {22}, .order = 1, .actions = {{3, 4}}},
           {.id = 3, .textIndex = 0, .requireFalse = {22}, .order = 2, .actions = {{3, 5}, {3, 6}}},
           {.id = 4, .textIndex = 2, .sound = "bye", .setFalse = {20}, .actions = {{6, 2}}},
           {.id = 5, .textIndex = 4, .requireTrue = {20}, .priority = 4, .actions = {{2, 2}}},
           {.id = 6, .textIndex = 5, .setTrue = {30}, .setFalse = {30}, .once = 1, .priority = 4}}}},
        {u"Who are you?", u"Farewell.", u"Safe travels.", u"Well met, stranger.", u"A friend.",
         u"Nobody \u00e9trange."},
        formatFlag);
  }

  // Each call hands the engine the directory and Record as its event callback, and a later call
  // replaces the engine loaded earlier.
  void Load() { dialogs.LoadDialogSystem(W(dir.path()), &Record); }

  TempDir dir;
  CTavDialogSystem dialogs;
};

TEST_F(DialogApi, BeforeLoadingEveryMemberGivesItsEmptyResult) {
  EXPECT_EQ(dialogs.GetAnswerText(), nullptr);
  EXPECT_EQ(dialogs.GetAnswerSoundName(), nullptr);
  EXPECT_EQ(dialogs.GetAnswerNodeID(), -1);
  EXPECT_EQ(dialogs.GetNumQuestions(), 0);
  EXPECT_EQ(dialogs.GetQuestion(0), nullptr);
  EXPECT_EQ(dialogs.GetQuestionNodeID(0), -1);
  EXPECT_FALSE(dialogs.StartDialog(5));
  dialogs.SelectQuestion(0);
  dialogs.EventChanged(1, true);
  PlatClearMessageBoxCalls();
  dialogs.ResetDialogState();
  EXPECT_TRUE(PlatMessageBoxCalls().empty());
  EXPECT_FALSE(dialogs.Save(W((dir / "state.sav"))));
  EXPECT_FALSE(std::filesystem::exists(dir / "state.sav"));
  // Even with dialog files present, Load of a state fails while no engine is loaded.
  dir.WriteDialogs({}, {});
  EXPECT_FALSE(dialogs.Load(W((dir / "dialogs.tav"))));
  CTavDialogSystem other;
  // Assigning from an instance without an engine still leaves the copy answering -1.
  other = dialogs;
  EXPECT_EQ(other.GetAnswerNodeID(), -1);
}

TEST_F(DialogApi, ScriptedConversation) {
  WriteSample();
  Load();
  ASSERT_TRUE(dialogs.StartDialog(5));
  // Node 1 clears 21 before it sets 20, so false events are reported before true ones.
  EXPECT_EQ(g_calls, (Calls{{21, false}, {20, true}}));
  EXPECT_EQ(dialogs.GetAnswerNodeID(), 1);
  EXPECT_STREQ(dialogs.GetAnswerSoundName(), "greet");
  EXPECT_EQ(Units(dialogs.GetAnswerText()), u"Well met, stranger.");
  ASSERT_EQ(dialogs.GetNumQuestions(), 2);
  // Questions come out by their order field (node 2 has order 1, node 3 has order 2), not in the
  // order of node 1's actions, which list node 3 first.
  EXPECT_EQ(dialogs.GetQuestionNodeID(0), 2);
  EXPECT_EQ(Units(dialogs.GetQuestion(0)), u"Farewell.");
  EXPECT_EQ(dialogs.GetQuestionNodeID(1), 3);
  EXPECT_EQ(Units(dialogs.GetQuestion(1)), u"Who are you?");
  EXPECT_EQ(dialogs.GetQuestion(2), nullptr);

  // "Who are you?": answers 5 (needs 20, now true) and 6 (once) tie on
  // priority; the once node wins. Its event 30 is cleared, then set.
  g_calls.clear();
  dialogs.SelectQuestion(1);
  // Node 6 both clears and sets event 30; the clear comes first, so 30 ends up true.
  EXPECT_EQ(g_calls, (Calls{{30, false}, {30, true}}));
  EXPECT_EQ(dialogs.GetAnswerNodeID(), 6);
  // A node without a sound yields an empty string, not nullptr.
  EXPECT_STREQ(dialogs.GetAnswerSoundName(), "");
  EXPECT_EQ(Units(dialogs.GetAnswerText()), u"Nobody \u00e9trange.");
  // Question 3 was used up; question 2 is still there.
  ASSERT_EQ(dialogs.GetNumQuestions(), 1);
  EXPECT_EQ(dialogs.GetQuestionNodeID(0), 2);

  g_calls.clear();
  dialogs.SelectQuestion(0);  // "Farewell."
  // Question node 2 reports its event 22 before answer node 4 reports clearing 20.
  EXPECT_EQ(g_calls, (Calls{{22, true}, {20, false}}));
  EXPECT_EQ(dialogs.GetAnswerNodeID(), 4);
  EXPECT_STREQ(dialogs.GetAnswerSoundName(), "bye");
  EXPECT_EQ(Units(dialogs.GetAnswerText()), u"Safe travels.");
  EXPECT_EQ(dialogs.GetNumQuestions(), 0);  // node 4 disabled node 2

  // The next conversation greets again; question 2 stays disabled and
  // question 3 needs event 22 false.
  ASSERT_TRUE(dialogs.StartDialog(5));
  EXPECT_EQ(dialogs.GetAnswerNodeID(), 1);
  EXPECT_EQ(dialogs.GetNumQuestions(), 0);
  ASSERT_TRUE(dialogs.Save(W((dir / "state.sav"))));
  const Bytes state = ReadFile(dir / "state.sav");
  // version, 4 events (20, 21, 22, 30), 6 nodes
  ASSERT_EQ(state.size(), 4u + 4 + 4 * 5 + 4 + 6 * 7);
  // Events are stored in ascending id order. Event 20 is true again because the second StartDialog
  // re-ran node 1.
  const Bytes events = {20, 0, 0, 0, 1, 21, 0, 0, 0, 0, 22, 0, 0, 0, 1, 30, 0, 0, 0, 1};
  EXPECT_EQ(Bytes(state.begin() + 8, state.begin() + 28), events);
  const Bytes node2 = {2, 0, 0, 0, 0, 1, 0};  // not active, said, disabled
  // Node records begin at offset 32; the second record, node 2, starts 7 bytes in.
  EXPECT_EQ(Bytes(state.begin() + 32 + 7, state.begin() + 32 + 14), node2);
}

TEST_F(DialogApi, StateRoundTripsThroughANewEngine) {
  WriteSample();
  Load();
  ASSERT_TRUE(dialogs.StartDialog(5));
  dialogs.GetQuestion(1);
  dialogs.SelectQuestion(1);
  ASSERT_TRUE(dialogs.Save(W((dir / "a.sav"))));

  // Reloading gives a fresh engine, so identical bytes from a.sav and b.sav show that Load
  // restores everything that Save writes.
  Load();  // a fresh engine from the same files
  ASSERT_TRUE(dialogs.Load(W((dir / "a.sav"))));
  ASSERT_TRUE(dialogs.Save(W((dir / "b.sav"))));
  EXPECT_EQ(ReadFile(dir / "a.sav"), ReadFile(dir / "b.sav"));
}

TEST_F(DialogApi, TextFileWithoutUnicodeFlagIsReportedAndConversesTheSame) {
  WriteSample(0);
  std::string debug;
  // The sink appends each piece of debug text to the local string. It is reset right after loading
  // so later output never writes into a string that has gone out of scope.
  PlatSetDebugOutputSink([](const char* t, void* c) { *static_cast<std::string*>(c) += t; }, &debug);
  Load();
  PlatSetDebugOutputSink(nullptr, nullptr);
  EXPECT_EQ(debug, "No unicode dialog file found");
  ASSERT_TRUE(dialogs.StartDialog(5));
  EXPECT_EQ(Units(dialogs.GetAnswerText()), u"Well met, stranger.");
}

TEST_F(DialogApi, DirectoryMayUseBackslashes) {
  std::filesystem::create_directories(dir / "data" / "dlg");
  WriteFile(dir / "data" / "dlg" / "dialogs.tav", DialogsFile({{1, {{.id = 1, .active = 1}}}}));
  WriteFile(dir / "data" / "dlg" / "dialogtxt.dat", TextFile({u"ok"}));
  // The subdirectories are joined with backslashes, and loading through this path must still find
  // both files.
  const std::string windowsStyle = dir.path().string() + "\\data\\dlg";
  dialogs.LoadDialogSystem(W(windowsStyle), &Record);
  ASSERT_TRUE(dialogs.StartDialog(1));
  EXPECT_EQ(Units(dialogs.GetAnswerText()), u"ok");
}

TEST_F(DialogApi, ReloadingReplacesTheEngine) {
  WriteSample();
  Load();
  ASSERT_TRUE(dialogs.StartDialog(5));
  dialogs.EventChanged(99, true);
  Load();
  // Reloading drops the running conversation.
  EXPECT_EQ(dialogs.GetAnswerNodeID(), -1);
  // Null arguments still leave an engine: Save succeeds and writes only a version of 1 and zero
  // counts of events and nodes (12 bytes). Before any load, by contrast, Save fails.
  dialogs.LoadDialogSystem(nullptr, nullptr);
  EXPECT_FALSE(dialogs.StartDialog(5));
  ASSERT_TRUE(dialogs.Save(W((dir / "empty.sav"))));
  EXPECT_EQ(ReadFile(dir / "empty.sav"), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(DialogApi, NewInstanceStartsWithoutEngine) {
  WriteSample();
  Load();
  ASSERT_TRUE(dialogs.StartDialog(5));
  {
    CTavDialogSystem second;
    EXPECT_EQ(second.GetAnswerNodeID(), -1);
  }
  // Destroying any instance, even one that never loaded, ends the shared engine for every
  // instance.
  EXPECT_EQ(dialogs.GetAnswerNodeID(), -1);
  EXPECT_FALSE(dialogs.StartDialog(5));
}

TEST_F(DialogApi, ResetDialogStateShowsNoGo) {
  WriteSample();
  Load();
  ASSERT_TRUE(dialogs.StartDialog(5));
  PlatClearMessageBoxCalls();
  dialogs.ResetDialogState();
  // With an engine loaded, ResetDialogState shows exactly one message box; without one it shows
  // none, as the first test checks.
  ASSERT_EQ(PlatMessageBoxCalls().size(), 1u);
  EXPECT_EQ(PlatMessageBoxCalls()[0].text, "No go");
  PlatClearMessageBoxCalls();
  EXPECT_EQ(dialogs.GetAnswerText(), nullptr);
  EXPECT_EQ(dialogs.GetNumQuestions(), 0);
}

// ---------------------------------------------------------------- re-entrant calls

CTavDialogSystem* g_host = nullptr;
std::string g_dir;

TEST_F(DialogApi, CallbackMayQueryAndChangeTheEngine) {
  WriteSample();
  Load();
  g_host = &dialogs;
  static std::vector<std::u16string> seen;
  seen.clear();
  g_hook = [](int event, bool) {
    // seen[0] being the greeting shows the answer is already in place when the first event of
    // StartDialog is reported.
    seen.push_back(Units(g_host->GetAnswerText()));
    for (int i = 0; i < g_host->GetNumQuestions(); ++i) seen.push_back(Units(g_host->GetQuestion(i)));
    g_host->GetAnswerSoundName();
    g_host->EventChanged(event + 1000, true);
    ASSERT_TRUE(g_host->Save(W((std::filesystem::path(g_dir) / "inner.sav"))));
    g_host->Load(W((std::filesystem::path(g_dir) / "inner.sav")));
  };
  g_dir = dir.path();
  ASSERT_TRUE(dialogs.StartDialog(5));
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], u"Well met, stranger.");
  PlatClearMessageBoxCalls();
  g_hook = [](int, bool) {
    // Nested conversation steps from inside the callback.
    g_hook = nullptr;
    g_host->SelectQuestion(0);
    g_host->StartDialog(5);
    g_host->ResetDialogState();
  };
  dialogs.SelectQuestion(1);
  // The single box comes from the nested ResetDialogState.
  EXPECT_EQ(PlatMessageBoxCalls().size(), 1u);
  PlatClearMessageBoxCalls();
  g_host = nullptr;
  // Still a working engine afterwards.
  ASSERT_TRUE(dialogs.StartDialog(5));
  EXPECT_EQ(Units(dialogs.GetAnswerText()), u"Well met, stranger.");
}

TEST_F(DialogApi, CallbackMayReplaceOrDeleteTheEngine) {
  WriteSample();
  Load();
  g_host = &dialogs;
  g_dir = dir.path();
  // Replaced from inside the callback: the running operation completes on the
  // old engine, which is freed afterwards; the new one takes over.
  g_hook = [](int, bool) {
    g_hook = nullptr;
    g_host->LoadDialogSystem(W(g_dir), &Record);
  };
  ASSERT_TRUE(dialogs.StartDialog(5));
  EXPECT_EQ(g_calls, (Calls{{21, false}, {20, true}}));
  // StartDialog still succeeds and reports both events from the old engine, but the replacement
  // has no conversation yet.
  EXPECT_EQ(dialogs.GetAnswerNodeID(), -1);  // the new engine has no conversation yet
  ASSERT_TRUE(dialogs.StartDialog(5));

  // Deleted from inside the callback (the host's destructor call).
  g_hook = [](int, bool) {
    g_hook = nullptr;
    // The destructor runs while SelectQuestion is still inside the engine. Afterwards the
    // destroyed object must still answer GetAnswerText with nullptr.
    g_host->~CTavDialogSystem();
    EXPECT_EQ(g_host->GetAnswerText(), nullptr);
  };
  dialogs.SelectQuestion(1);
  EXPECT_EQ(dialogs.GetAnswerNodeID(), -1);
  EXPECT_FALSE(dialogs.StartDialog(5));
  // Rebuilding the object in place gives the fixture's own destructor a live instance to destroy.
  new (&dialogs) CTavDialogSystem();
  g_host = nullptr;
}

TEST(DialogLibrary, ExportsOnlyTheClass) {
  // These are Itanium-mangled C++ names looked up in the process's global scope. The class's
  // member must resolve, while the two members in namespace tav must not.
  EXPECT_NE(dlsym(RTLD_DEFAULT, "_ZN16CTavDialogSystem11StartDialogEi"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN3tav13CDialogEngine11StartDialogEi"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN3tav17CBinaryFileReader7ReadIntERi"), nullptr);
}

}  // namespace
}  // namespace dialogtest
