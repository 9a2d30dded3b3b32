// The conversation engine: availability, start and answer choice, questions,
// node actions, event effects and their callbacks.
#include <gtest/gtest.h>

#include "dialog_test_support.h"
#include "plat/message_box.h"

namespace dialogtest {
namespace {

using Calls = std::vector<std::pair<int, bool>>;

// Collects node ids through GetNumQuestions and GetQuestionNodeID, which count only the offered
// (available) entries. The result can therefore be shorter than Questions(), which also holds
// entries that are listed but unavailable.
std::vector<int32_t> QuestionIds(CDialogEngine& engine) {
  std::vector<int32_t> ids;
  for (int i = 0; i < engine.GetNumQuestions(); ++i) ids.push_back(engine.GetQuestionNodeID(i));
  return ids;
}

// Two start nodes; the answer the engine must pick among them.
struct ChoiceCase {
  // Printed with every failing assertion, so the message names the case.
  const char* name;
  NodeRecord a;
  NodeRecord b;
  // The id of the node that GetAnswerNodeID must report after StartDialog(1).
  int32_t expected;
};

// The cases put the rules in this order. The lower priority wins, and a stored 0 counts as
// 1000000. Among equal priorities a once node wins. Then the node with more conditions wins,
// counting requireTrue and requireFalse together. A full tie keeps the node that comes first in
// the file.
TEST(ChooseAnswer, PriorityThenOnceThenConditionsThenFileOrder) {
  // Events 50 and 51 are never set, so requireFalse conditions hold.
  const std::vector<ChoiceCase> cases = {
      {"lower priority wins", {.id = 1, .active = 1, .priority = 10}, {.id = 2, .active = 1, .priority = 5}, 2},
      {"priority 0 means 1000000", {.id = 1, .active = 1, .priority = 0}, {.id = 2, .active = 1, .priority = 999999}, 2},
      {"negative priority wins", {.id = 1, .active = 1, .priority = 1}, {.id = 2, .active = 1, .priority = -1}, 2},
      {"once among equals", {.id = 1, .active = 1, .priority = 3}, {.id = 2, .active = 1, .once = 1, .priority = 3}, 2},
      {"more conditions among equals",
       {.id = 1, .active = 1, .priority = 3},
       {.id = 2, .active = 1, .requireFalse = {50}, .priority = 3},
       2},
      {"once before conditions",
       {.id = 1, .active = 1, .once = 1, .priority = 3},
       {.id = 2, .active = 1, .requireFalse = {50, 51}, .priority = 3},
       1},
      {"conditions count both lists",
       {.id = 1, .active = 1, .requireTrue = {60}, .requireFalse = {50}, .priority = 3},
       {.id = 2, .active = 1, .requireFalse = {51}, .priority = 3},
       1},
      {"full tie keeps file order", {.id = 1, .active = 1, .priority = 3}, {.id = 2, .active = 1, .priority = 3}, 1},
      {"inactive node is no candidate", {.id = 1, .active = 0, .priority = 1}, {.id = 2, .active = 1, .priority = 9}, 2},
      {"disabled node is no candidate", {.id = 1, .active = 1, .priority = 1, .enabled = 0},
       {.id = 2, .active = 1, .priority = 9}, 2},
  };
  // Each case gets its own folder and engine, so no said flag or event from an earlier case can
  // sway the choice.
  for (const ChoiceCase& c : cases) {
    TempDir dir;
    auto engine = LoadEngine(dir, {{1, {c.a, c.b}}});
    // Makes requireTrue {60} hold, so in "conditions count both lists" node 1 is available with
    // two conditions against node 2's one.
    engine->EventChanged(60, true);
    ASSERT_TRUE(engine->StartDialog(1)) << c.name;
    EXPECT_EQ(engine->GetAnswerNodeID(), c.expected) << c.name;
  }
}

TEST(StartDialog, FetchedOnceNodeIsNoLongerAvailable) {
  TempDir dir;
  auto engine = LoadEngine(dir, {{1, {{.id = 1, .textIndex = 0, .active = 1, .sound = "a", .once = 1, .priority = 1},
                                      {.id = 2, .textIndex = 1, .active = 1, .priority = 2}}}},
                           {u"first", u"second"});
  // Starting picks node 1: it has the lower priority, and it has not yet been said.
  ASSERT_TRUE(engine->StartDialog(1));
  // The id and the sound name don't mark the node said.
  EXPECT_EQ(engine->GetAnswerNodeID(), 1);
  EXPECT_STREQ(engine->GetAnswerSoundName(), "a");
  // Node 1 is picked again because reading only its id and sound name left it unsaid.
  ASSERT_TRUE(engine->StartDialog(1));
  EXPECT_EQ(engine->GetAnswerNodeID(), 1);
  // Fetching the answer text is what marks node 1 said, as the next line checks.
  EXPECT_EQ(Units(engine->GetAnswerText()), u"first");
  EXPECT_TRUE(engine->FindNode(1)->said);
  // Node 1 is once and said, so it is no longer available and node 2 is the only candidate.
  ASSERT_TRUE(engine->StartDialog(1));
  EXPECT_EQ(engine->GetAnswerNodeID(), 2);
  EXPECT_EQ(Units(engine->GetAnswerText()), u"second");
}

// Only start nodes are tested for availability: the conditions of the others
// are not read, so their events stay out of the table (and the state file).
TEST(StartDialog, TestsActiveBeforeAvailable) {
  TempDir dir;
  auto engine = LoadEngine(dir, {{1, {{.id = 1, .active = 0, .requireTrue = {40}, .requireFalse = {41}},
                                      {.id = 2, .active = 1, .requireFalse = {42}}}}});
  // Node 1 is inactive, so it is skipped before its conditions are read and events 40 and 41 are
  // never entered.
  ASSERT_TRUE(engine->StartDialog(1));
  EXPECT_EQ(engine->GetAnswerNodeID(), 2);
  // Event 42 was unset when node 2 was checked, so it was entered as false and the requireFalse
  // condition held.
  EXPECT_EQ(engine->Events(), (std::map<int32_t, bool>{{42, false}}));
}

TEST(StartDialog, UnknownDialogOrNoCandidateFailsAndEmptiesQuestions) {
  TempDir dir;
  // Dialog 1's start node offers node 2 through a type 2 action. Dialog 2 has only an inactive
  // node, so it has no candidate.
  auto engine = LoadEngine(dir, {{1, {{.id = 1, .active = 1, .actions = {{2, 2}}}, {.id = 2}}},
                                 {2, {{.id = 3, .active = 0}}}});
  ASSERT_TRUE(engine->StartDialog(1));
  EXPECT_EQ(engine->GetNumQuestions(), 1);
  // An unknown dialog id fails but still empties the question list.
  EXPECT_FALSE(engine->StartDialog(99));
  EXPECT_TRUE(engine->Questions().empty());
  EXPECT_EQ(engine->GetAnswerNodeID(), 1);  // the candidates are kept

  // Starts dialog 1 again so the question list is full before dialog 2 is tried.
  ASSERT_TRUE(engine->StartDialog(1));
  EXPECT_FALSE(engine->StartDialog(2));  // nothing active
  EXPECT_TRUE(engine->Questions().empty());
  // With no candidate the answer id is -1, and the text and sound getters below return null.
  EXPECT_EQ(engine->GetAnswerNodeID(), -1);
  EXPECT_EQ(engine->GetAnswerText(), nullptr);
  EXPECT_EQ(engine->GetAnswerSoundName(), nullptr);
}

TEST(IsNodeAvailable, ChecksInOrderAndEntersTheEventsItReads) {
  TempDir dir;
  // Node 1 needs events 1 and 2 true and event 3 false. Node 2 needs events 4 and 5 false and is
  // once. Nodes 3 and 5 are disabled. Node 4 is once, with conditions that can hold.
  auto engine = LoadEngine(dir, {{1, {{.id = 1, .requireTrue = {1, 2}, .requireFalse = {3}},
                                      {.id = 2, .requireFalse = {4, 5}, .once = 1},
                                      {.id = 3, .enabled = 0},
                                      {.id = 4, .requireTrue = {30}, .requireFalse = {31}, .once = 1},
                                      {.id = 5, .requireFalse = {32}, .enabled = 0}}}});
  EXPECT_FALSE(engine->IsNodeAvailable(1));
  EXPECT_EQ(engine->Events(), (std::map<int32_t, bool>{{1, false}}));  // stops at event 1
  engine->EventChanged(1, true);
  engine->EventChanged(2, true);
  // Both requireTrue events now hold, so the check goes on to requireFalse and reads event 3.
  EXPECT_TRUE(engine->IsNodeAvailable(1));
  EXPECT_EQ(engine->Events().count(3), 1u);
  engine->EventChanged(3, true);
  // Event 3 is now true, so the requireFalse condition fails.
  EXPECT_FALSE(engine->IsNodeAvailable(1));

  // Events 4 and 5 are not set yet and are entered as false, so node 2's conditions hold.
  EXPECT_TRUE(engine->IsNodeAvailable(2));
  engine->EventChanged(4, true);
  // Event 4 true breaks requireFalse. The next line sets it back so that only the once test can
  // fail.
  EXPECT_FALSE(engine->IsNodeAvailable(2));
  engine->EventChanged(4, false);
  engine->FindNode(2)->said = true;  // once and said
  EXPECT_FALSE(engine->IsNodeAvailable(2));

  EXPECT_FALSE(engine->IsNodeAvailable(3));   // not enabled
  EXPECT_FALSE(engine->IsNodeAvailable(42));  // unknown

  // The event conditions come before the said and enabled tests, so a node
  // that fails on those still enters the events it reads.
  engine->EventChanged(30, true);
  engine->FindNode(4)->said = true;
  // The conditions of node 4 hold, because event 30 is true and 31 is unset, but node 4 is once
  // and said.
  EXPECT_FALSE(engine->IsNodeAvailable(4));
  EXPECT_EQ(engine->Events().count(31), 1u);
  // Node 5 fails only because it is disabled.
  EXPECT_FALSE(engine->IsNodeAvailable(5));
  EXPECT_EQ(engine->Events().count(32), 1u);
}

TEST(ActivateNode, EventsClearedThenSetEachCalledBackBeforeStored) {
  TempDir dir;
  // Event 7 is in both lists, so the order of the two steps decides its final value.
  auto engine = LoadEngine(dir, {{1, {{.id = 1, .active = 1, .setTrue = {7, 8}, .setFalse = {9, 7}}}}});
  // These are static so the captureless hook lambda can reach them.
  static CDialogEngine* seen;
  static std::vector<std::string> storedAtCall;
  seen = engine.get();
  storedAtCall.clear();
  // Records the engine's stored value of each event at the moment its callback runs. This shows
  // whether the callback comes before or after the store.
  Callbacks().hook = [](int event, bool) {
    auto it = seen->Events().find(event);
    storedAtCall.push_back(it == seen->Events().end() ? "unset" : it->second ? "true" : "false");
  };
  engine->EventChanged(8, true);
  ASSERT_TRUE(engine->StartDialog(1));
  // The setFalse list runs first, in its own order (9 then 7), and then the setTrue list (7 then
  // 8).
  EXPECT_EQ(Callbacks().calls, (Calls{{9, false}, {7, false}, {7, true}, {8, true}}));
  // Traced: 9 and 7 are unset when cleared. Event 7 reads "false" when it is set, because the
  // clearing step stored it just before. Event 8 reads "true" from the host's earlier change.
  EXPECT_EQ(storedAtCall, (std::vector<std::string>{"unset", "unset", "false", "true"}));
  EXPECT_EQ(engine->Events(), (std::map<int32_t, bool>{{7, true}, {8, true}, {9, false}}));

  // The host's own changes are stored without a callback.
  Callbacks().calls.clear();
  // A change that comes from the host stores the value and makes no callback.
  engine->EventChanged(7, false);
  EXPECT_TRUE(Callbacks().calls.empty());
  EXPECT_FALSE(engine->Events().at(7));
}

TEST(ActivateNode, NullCallbackIsNotCalled) {
  TempDir dir;
  // The text list is empty; only the event effects are checked.
  dir.WriteDialogs({{1, {{.id = 1, .active = 1, .setTrue = {7}, .setFalse = {8}}}}}, {});
  CDialogEngine engine;
  // With a null callback, activating node 1 still stores both events.
  engine.LoadDialogSystem(dir.path().string(), nullptr);
  ASSERT_TRUE(engine.StartDialog(1));
  EXPECT_TRUE(engine.Events().at(7));
  EXPECT_FALSE(engine.Events().at(8));
}

TEST(Questions, OfferedInOrderOfTheirKeyStableAmongEquals) {
  TempDir dir;
  auto engine = LoadEngine(dir, {{1,
                                  {{.id = 1, .active = 1, .actions = {{2, 13}, {2, 11}, {2, 12}, {2, 21}, {2, 22}}},
                                   {.id = 13, .order = 3},
                                   {.id = 11, .order = 1},
                                   {.id = 12, .order = 2},
                                   {.id = 21, .order = 1},
                                   {.id = 22, .order = -1}}}});
  ASSERT_TRUE(engine->StartDialog(1));
  // Sorted by order: 22 (order -1) first. Then the two order-1 nodes in the order their actions
  // added them, 11 before 21. Then 12 and 13.
  EXPECT_EQ(QuestionIds(*engine), (std::vector<int32_t>{22, 11, 21, 12, 13}));
}

// Enough entries that an unstable sort would show: 60 questions over three keys.
TEST(Questions, EqualKeysKeepTheirOrderInALongList) {
  TempDir dir;
  DialogRecord dialog{1, {{.id = 1, .active = 1}}};
  for (int32_t k = 0; k < 60; ++k) {
    dialog.nodes[0].actions.emplace_back(2, 100 + k);
    // The keys cycle 0, 1, 2 as k goes 0, 1, 2, 3, ..., so the equal keys are spread through the
    // list. For example, key 0 holds 100, 103, 106, ....
    dialog.nodes.push_back({.id = 100 + k, .order = (k * 7) % 3});
  }
  auto engine = LoadEngine(dir, {dialog});
  ASSERT_TRUE(engine->StartDialog(1));
  // Builds the expected list key by key, keeping the order of the actions within each key.
  std::vector<int32_t> expected;
  for (int32_t key = 0; key < 3; ++key) {
    for (int32_t k = 0; k < 60; ++k) {
      if ((k * 7) % 3 == key) expected.push_back(100 + k);
    }
  }
  EXPECT_EQ(QuestionIds(*engine), expected);
}

TEST(Questions, NothingOnOfferGivesEmptyResults) {
  TempDir dir;
  // Node 2 needs event 5 true, and event 5 is never set.
  auto engine = LoadEngine(dir, {{1, {{.id = 1, .active = 1, .actions = {{2, 2}}}, {.id = 2, .requireTrue = {5}}}}});
  ASSERT_TRUE(engine->StartDialog(1));
  EXPECT_EQ(engine->Questions().size(), 1u);  // listed but not available
  EXPECT_EQ(engine->GetNumQuestions(), 0);
  // Index 0 is past the zero offered questions, so it gives null. A negative index gives null as
  // well.
  EXPECT_EQ(engine->GetQuestion(0), nullptr);
  EXPECT_EQ(engine->GetQuestionNodeID(0), -1);
  EXPECT_EQ(engine->GetQuestion(-1), nullptr);
  Callbacks().calls.clear();
  // With nothing offered, selecting index 0 changes nothing: the list, the answer and node 2's
  // said flag stay as they were.
  engine->SelectQuestion(0);
  EXPECT_EQ(engine->Questions().size(), 1u);
  EXPECT_EQ(engine->GetAnswerNodeID(), 1);
  EXPECT_FALSE(engine->FindNode(2)->said);
}

TEST(Actions, DisabledTargetIsNotOfferedUntilEnabled) {
  TempDir dir;
  // Node 1 offers disabled node 5. Node 2 enables node 5 through type 5 and offers node 6 through
  // type 2.
  auto engine = LoadEngine(dir, {{1, {{.id = 1, .active = 1, .actions = {{2, 5}}},
                                      {.id = 2, .active = 0, .actions = {{5, 5}, {2, 6}}},
                                      {.id = 5, .enabled = 0},
                                      {.id = 6}}}});
  ASSERT_TRUE(engine->StartDialog(1));
  EXPECT_TRUE(engine->Questions().empty());  // action 2 on a disabled target
  // Swaps the start nodes so the next start picks node 2 and runs its actions.
  engine->FindNode(1)->active = false;
  engine->FindNode(2)->active = true;
  ASSERT_TRUE(engine->StartDialog(1));
  EXPECT_EQ(engine->GetAnswerNodeID(), 2);
  EXPECT_TRUE(engine->FindNode(5)->enabled);
  // Nodes 5 and 6 share order 0, so they stand in the order their actions added them.
  EXPECT_EQ(QuestionIds(*engine), (std::vector<int32_t>{5, 6}));
}

TEST(Actions, EachTypeOnTheQuestionListAndNodes) {
  TempDir dir;
  // Node 1 offers 10, 11, 12; choosing 10 removes 11 (type 1), disables 12
  // (type 6), offers the answer 20 (type 3) and makes 30 the start node (type 4).
  auto engine = LoadEngine(
      dir, {{1,
             {{.id = 1, .active = 1, .actions = {{2, 10}, {2, 11}, {2, 12}}},
              {.id = 10, .order = 1, .actions = {{1, 11}, {6, 12}, {3, 20}, {3, 21}, {4, 30}, {7, 10}, {2, 999}}},
              {.id = 11, .order = 2},
              {.id = 12, .order = 3},
              {.id = 20, .actions = {{2, 11}}},
              {.id = 21, .requireTrue = {77}},
              {.id = 30},
              {.id = 31, .active = 1, .requireFalse = {78}, .priority = 2000000}}}});
  // Node 1's stored priority 0 counts as 1000000, below node 31's 2000000, so node 1 is the
  // answer.
  ASSERT_TRUE(engine->StartDialog(1));
  EXPECT_EQ(QuestionIds(*engine), (std::vector<int32_t>{10, 11, 12}));
  // Runs node 10's actions in order. Type 7 and the unknown target 999 leave no mark.
  engine->SelectQuestion(0);
  EXPECT_EQ(engine->Candidates(), (std::vector<int32_t>{20}));  // 21 is not available
  EXPECT_FALSE(engine->FindNode(12)->enabled);
  EXPECT_EQ(QuestionIds(*engine), (std::vector<int32_t>{11}));  // re-offered by the answer
  EXPECT_FALSE(engine->FindNode(1)->active);   // unconditional: no longer a start node
  EXPECT_TRUE(engine->FindNode(31)->active);   // conditional start node kept
  EXPECT_TRUE(engine->FindNode(30)->active);
}

TEST(Actions, ActiveNodeThatClearsQuestionsOffersNone) {
  TempDir dir;
  auto engine = LoadEngine(dir, {{1, {{.id = 1, .active = 1, .clearsQuestions = 1, .actions = {{2, 2}, {5, 3}}},
                                      {.id = 2},
                                      {.id = 3, .enabled = 0}}}});
  // Node 1 clears questions and is a start node, so its type 2 on node 2 adds nothing. Its type 5
  // enables node 3 and offers it.
  ASSERT_TRUE(engine->StartDialog(1));
  EXPECT_EQ(QuestionIds(*engine), (std::vector<int32_t>{3}));  // type 5 still offers
}

// The start node's actions run in order, so later actions see the list the
// earlier ones built. Targets 10 to 12 share one order: the list shows the
// order in which entries were appended.
TEST(Actions, QuestionListEffectsOfEachType) {
  struct Case {
    const char* name;
    // Pairs of (type, target) given to start node 1, run in this order.
    std::vector<std::pair<int32_t, int32_t>> actions;
    // The expected ids of the offered questions, in list order.
    std::vector<int32_t> offered;
  };
  const std::vector<Case> cases = {
      {"type 1 removes the target", {{2, 10}, {2, 11}, {2, 12}, {1, 11}}, {10, 12}},
      {"type 1 on an unlisted target", {{2, 10}, {1, 11}}, {10}},
      {"type 2 again moves the target last", {{2, 10}, {2, 11}, {2, 10}}, {11, 10}},
      {"type 5 on a listed target moves it last", {{2, 10}, {2, 11}, {5, 10}}, {11, 10}},
      {"type 5 enables and offers", {{5, 14}}, {14}},
      {"type 2 on a disabled target", {{2, 14}, {2, 10}}, {10}},
      {"type 6 disables and removes", {{2, 10}, {2, 11}, {6, 10}}, {11}},
      {"type 6 then type 2", {{6, 10}, {2, 10}, {2, 11}}, {11}},
      {"unknown types and targets", {{0, 10}, {7, 10}, {-1, 10}, {2, 999}, {5, 999}}, {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Nodes 10 to 12 are enabled and node 14 is disabled. All share order 4, so sorting cannot
    // reorder them.
    auto engine = LoadEngine(dir, {{1,
                                    {{.id = 1, .active = 1, .actions = c.actions},
                                     {.id = 10, .order = 4},
                                     {.id = 11, .order = 4},
                                     {.id = 12, .order = 4},
                                     {.id = 14, .order = 4, .enabled = 0}}}});
    ASSERT_TRUE(engine->StartDialog(1)) << c.name;
    EXPECT_EQ(engine->Questions().size(), c.offered.size()) << c.name;  // no duplicate entries
    EXPECT_EQ(QuestionIds(*engine), c.offered) << c.name;
  }
}

// Any activated node with clearsQuestions empties the list first; only a node
// that is also a start node (active) offers nothing with type 2.
TEST(Actions, NodeThatClearsQuestionsEmptiesTheListFirst) {
  TempDir dir;
  // Node 10 clears questions but is not active, so after the list is emptied its type 2 still
  // offers node 12.
  auto engine = LoadEngine(dir, {{1,
                                  {{.id = 1, .active = 1, .actions = {{2, 10}, {2, 11}}},
                                   {.id = 10, .clearsQuestions = 1, .order = 1, .actions = {{2, 12}, {3, 20}}},
                                   {.id = 11, .order = 2},
                                   {.id = 12, .order = 3},
                                   {.id = 20}}}});
  ASSERT_TRUE(engine->StartDialog(1));
  ASSERT_EQ(QuestionIds(*engine), (std::vector<int32_t>{10, 11}));
  // Choosing node 10 empties the list, so node 11 goes too. The list then holds only node 12, and
  // node 20 is the answer.
  engine->SelectQuestion(0);
  EXPECT_EQ(engine->GetAnswerNodeID(), 20);
  EXPECT_EQ(QuestionIds(*engine), (std::vector<int32_t>{12}));
}

TEST(SelectQuestion, RunsTheChosenQuestionAndTheAnswer) {
  TempDir dir;
  auto engine = LoadEngine(
      dir,
      {{1,
        {{.id = 1, .textIndex = 0, .active = 1, .sound = "greet", .actions = {{2, 2}, {2, 3}}},
         {.id = 2, .textIndex = 1, .setTrue = {100}, .order = 1, .actions = {{3, 4}, {3, 5}}},
         {.id = 3, .textIndex = 2, .requireFalse = {100}, .order = 2, .actions = {{3, 6}}},
         {.id = 4, .textIndex = 3, .sound = "reply", .setFalse = {101}, .priority = 2, .actions = {{2, 3}, {2, 2}}},
         {.id = 5, .textIndex = 4, .requireTrue = {999}, .priority = 1},
         {.id = 6, .textIndex = 5}}}},
      {u"Hello", u"Ask A", u"Ask B", u"Answer A", u"never", u"Answer B"});
  ASSERT_TRUE(engine->StartDialog(1));
  EXPECT_EQ(Units(engine->GetAnswerText()), u"Hello");
  // Node 3 is offered because event 100 is still unset, and so entered as false.
  ASSERT_EQ(engine->GetNumQuestions(), 2);
  EXPECT_EQ(Units(engine->GetQuestion(0)), u"Ask A");
  EXPECT_EQ(Units(engine->GetQuestion(1)), u"Ask B");
  // Fetching the question text marked node 2 said, just as fetching the answer text does for
  // answers.
  EXPECT_TRUE(engine->FindNode(2)->said);

  engine->SelectQuestion(0);  // Ask A: sets 100, answer 4 clears 101 and offers 3 and 2 again
  // Node 2's setTrue runs when it is chosen, then answer 4's setFalse. Node 5 is not available, so
  // 4 is the answer.
  EXPECT_EQ(Callbacks().calls, (Calls{{100, true}, {101, false}}));
  EXPECT_EQ(engine->GetAnswerNodeID(), 4);
  EXPECT_STREQ(engine->GetAnswerSoundName(), "reply");
  EXPECT_EQ(Units(engine->GetAnswerText()), u"Answer A");
  // Node 3 needs event 100 false: listed but not available after the refresh.
  EXPECT_EQ(engine->Questions().size(), 2u);
  EXPECT_EQ(QuestionIds(*engine), (std::vector<int32_t>{2}));

  // Choosing 2 again: its answer 4 is still available; question 3 stays unavailable.
  engine->SelectQuestion(0);
  EXPECT_EQ(engine->GetAnswerNodeID(), 4);
}

TEST(SelectQuestion, WithoutAnswerTheListIsNotRefreshed) {
  TempDir dir;
  // Node 2 has no type 3 action, so choosing it gives no answer. Its type 2 adds node 4.
  auto engine = LoadEngine(dir, {{1, {{.id = 1, .active = 1, .actions = {{2, 2}, {2, 3}}},
                                      {.id = 2, .order = 1, .actions = {{2, 4}}},
                                      {.id = 3, .order = 2},
                                      {.id = 4, .order = 0}}}});
  ASSERT_TRUE(engine->StartDialog(1));
  engine->SelectQuestion(0);
  EXPECT_EQ(engine->GetAnswerNodeID(), -1);
  // Chosen node 2 has left the list. The new node 4, with order 0, stands ahead of node 3, which
  // has order 2.
  ASSERT_EQ(engine->Questions().size(), 2u);
  EXPECT_EQ(engine->Questions()[0].nodeId, 4);
  EXPECT_FALSE(engine->Questions()[0].available);  // new entries wait for a refresh
  EXPECT_TRUE(engine->Questions()[1].available);
  EXPECT_EQ(QuestionIds(*engine), (std::vector<int32_t>{3}));
}

TEST(ResetDialogState, AsksNoGoAndEmptiesTheConversationOnly) {
  TempDir dir;
  // Node 1 sets event 4, and the reset must keep it.
  auto engine = LoadEngine(dir, {{1, {{.id = 1, .active = 1, .setTrue = {4}, .actions = {{2, 2}}}, {.id = 2}}}});
  ASSERT_TRUE(engine->StartDialog(1));
  // Marks node 1 said, so the last line can show that the reset keeps said flags.
  engine->GetAnswerText();
  // Clears the recorded message boxes so that only the reset's box is counted.
  PlatClearMessageBoxCalls();
  engine->ResetDialogState();
  ASSERT_EQ(PlatMessageBoxCalls().size(), 1u);
  EXPECT_EQ(PlatMessageBoxCalls()[0].owner, nullptr);
  EXPECT_EQ(PlatMessageBoxCalls()[0].text, "No go");
  EXPECT_FALSE(PlatMessageBoxCalls()[0].hasCaption);
  EXPECT_EQ(PlatMessageBoxCalls()[0].type, static_cast<unsigned>(MB_OK));
  PlatClearMessageBoxCalls();
  EXPECT_EQ(engine->GetAnswerNodeID(), -1);
  EXPECT_EQ(engine->GetNumQuestions(), 0);
  EXPECT_TRUE(engine->Questions().empty());
  // Events and said flags outlive the reset; only the answer and the question list are emptied.
  EXPECT_TRUE(engine->Events().at(4));
  EXPECT_TRUE(engine->FindNode(1)->said);
}

TEST(Conversation, LongTextsAreCutToTheBuffer) {
  TempDir dir;
  std::u16string longText(5000, u'x');
  auto engine = LoadEngine(dir, {{1, {{.id = 1, .active = 1}}}}, {longText});
  ASSERT_TRUE(engine->StartDialog(1));
  // The answer buffer holds 800 units, so 799 text units fit plus the terminating zero.
  EXPECT_EQ(Units(engine->GetAnswerText()), longText.substr(0, 799));
}

}  // namespace
}  // namespace dialogtest
