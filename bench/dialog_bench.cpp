// The dialog engine's costs a game notices:
//  - loading a tree of 100,000 nodes (1,000 dialogs of 100 nodes);
//  - one conversation step (choose a question, fetch the answer and questions);
//  - saving and loading the state of that tree.
#include <benchmark/benchmark.h>

#include "DialogSystem/DialogEngine.h"
#include "dialog_files.h"

namespace {

using namespace dialogtest;

// 1,000 dialogs of 100 nodes each make the 100,000-node tree; LoadTree's item count is these two
// multiplied.
constexpr int kDialogs = 1000;
constexpr int kNodesPerDialog = 100;

// Made once: the large tree and a small looping conversation, each in its own folder.
struct Fixture {
  TempDir large;
  TempDir loop;

  // Node k of dialog d gets id d*100+k, and both its actions lead to the next node of the same
  // dialog, wrapping at the end. For example, d=3, k=99 gives id 399 and next 300, so each dialog
  // is a ring whose only active node is its first.
  Fixture() {
    std::vector<DialogRecord> dialogs;
    std::vector<std::u16string> texts;
    for (int d = 0; d < kDialogs; ++d) {
      DialogRecord dialog{d, {}};
      for (int k = 0; k < kNodesPerDialog; ++k) {
        const int32_t id = d * kNodesPerDialog + k;
        const int32_t next = d * kNodesPerDialog + (k + 1) % kNodesPerDialog;
        // textIndex is id % 500, which always falls among the 500 texts written below.
        dialog.nodes.push_back(NodeRecord{.id = id, .textIndex = id % 500, .active = k == 0,
                                          .sound = "sound" + std::to_string(id), .requireFalse = {id % 97},
                                          .setTrue = {id % 89}, .order = k, .actions = {{2, next}, {3, next}}});
      }
      dialogs.push_back(std::move(dialog));
    }
    for (int t = 0; t < 500; ++t) texts.push_back(u"A line of dialog, number " + std::u16string(1, u'0' + t % 10));
    large.WriteDialogs(dialogs, texts);

    // Node 1 greets and offers question 2; 2 is answered by 3, which offers 2 again.
    loop.WriteDialogs({{1,
                        {{.id = 1, .textIndex = 0, .active = 1, .actions = {{2, 2}}},
                         {.id = 2, .textIndex = 1, .setTrue = {5}, .actions = {{3, 3}}},
                         {.id = 3, .textIndex = 2, .requireFalse = {6}, .setFalse = {6}, .actions = {{2, 2}}}}}},
                      {u"Hello there.", u"Tell me more.", u"There is always more."});
  }
};

// As a function-local static, the fixture is built on first use and shared by every benchmark, so
// writing the files never falls inside a timed loop.
Fixture& Files() {
  static Fixture fixture;
  return fixture;
}

void LoadTree(benchmark::State& state) {
  const std::string dir = Files().large.path().string();
  for (auto _ : state) {
    // The engine is made inside the loop, so each iteration times a fresh engine plus a full load
    // of the tree.
    tav::CDialogEngine engine;
    engine.LoadDialogSystem(dir, nullptr);
    benchmark::DoNotOptimize(engine.Nodes().size());
  }
  state.SetItemsProcessed(state.iterations() * kDialogs * kNodesPerDialog);
}
BENCHMARK(LoadTree)->Unit(benchmark::kMillisecond);

void ConversationStep(benchmark::State& state) {
  tav::CDialogEngine engine;
  engine.LoadDialogSystem(Files().loop.path().string(), [](int, bool) {});
  if (!engine.StartDialog(1)) state.SkipWithError("dialog did not start");
  for (auto _ : state) {
    // Question 0 leads 2 to 3 and back to 2, so the conversation cycles and every iteration does
    // the same step.
    engine.SelectQuestion(0);
    benchmark::DoNotOptimize(engine.GetAnswerText());
    benchmark::DoNotOptimize(engine.GetQuestion(0));
  }
}
BENCHMARK(ConversationStep);

void SaveState(benchmark::State& state) {
  tav::CDialogEngine engine;
  engine.LoadDialogSystem(Files().large.path().string(), nullptr);
  // Every dialog is started first, so the saved state covers all 1,000 of them.
  for (int d = 0; d < kDialogs; ++d) engine.StartDialog(d);
  const std::string path = (Files().large / "state.sav").string();
  for (auto _ : state) {
    // Each iteration writes over the same file in the large tree's folder.
    if (!engine.Save(path)) state.SkipWithError("save failed");
  }
}
BENCHMARK(SaveState)->Unit(benchmark::kMillisecond);

void LoadState(benchmark::State& state) {
  tav::CDialogEngine engine;
  engine.LoadDialogSystem(Files().large.path().string(), nullptr);
  for (int d = 0; d < kDialogs; ++d) engine.StartDialog(d);
  const std::string path = (Files().large / "state.sav").string();
  // One save is made before timing, so that only Load is measured.
  if (!engine.Save(path)) state.SkipWithError("save failed");
  for (auto _ : state) {
    if (!engine.Load(path)) state.SkipWithError("load failed");
  }
}
BENCHMARK(LoadState)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
