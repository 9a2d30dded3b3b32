// Stories generated as text and compiled, then driven with events and no log
// open; and the fact data base's index on its own.
#include <benchmark/benchmark.h>

#include <string>

#include "RavEngine.h"
#include "RavLists.h"
#include "RavNetwork.h"
#include "story_bench_support.h"

namespace {

using storybench::Load;

const char* const kDecl =
    "event Died((INTEGER)_X) (1,0,0,0)\n"
    "call Note((INTEGER)_X) (2,0,0,0)\n";

// One event through N rules that each call the host.
void BM_EventRules(benchmark::State& state) {
  std::string text = kDecl;
  text += "KB {\n";
  for (int i = 0; i < state.range(0); ++i) text += "IF Died(_X) THEN Note(_X);\n";
  text += "}\n";
  if (!Load(text)) state.SkipWithError("compile failed");
  CRavArgumentDesc arg{1, 7, nullptr};
  for (auto _ : state) benchmark::DoNotOptimize(Ravelo.Event(1, &arg));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  Ravelo.DeleteAllData();
}
BENCHMARK(BM_EventRules)->Arg(1)->Arg(10)->Arg(100);

// An event joined against a data base of K keys x M rows per key.
void BM_EventJoin(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
  std::string text = kDecl;
  text += "INIT {\n";
  for (int k = 0; k < keys; ++k)
    for (int m = 0; m < rows; ++m) text += "Has(" + std::to_string(k) + ", " + std::to_string(m) + ");\n";
  text += "}\nKB { IF Died(_X) AND Has(_X, (INTEGER)_Y) THEN Note(_Y); }\n";
  if (!Load(text)) state.SkipWithError("compile failed");
  CRavArgumentDesc arg{1, 0, nullptr};
  std::uint32_t k = 0;
  for (auto _ : state) {
    arg.value = k;
    if (++k == static_cast<std::uint32_t>(keys)) k = 0;
    benchmark::DoNotOptimize(Ravelo.Event(1, &arg));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  Ravelo.DeleteAllData();
}
BENCHMARK(BM_EventJoin)->Args({100, 1})->Args({100, 10})->Args({1000, 10});

CRavTuple Row2(std::int32_t a, std::int32_t b) {
  CRavTuple row(2);
  row[0] = CRavTypedValue::Integer(a);
  row[1] = CRavTypedValue::Integer(b);
  return row;
}

// Insert and delete one fact against a memory of 10^5 rows.
void BM_InsertDeleteCycle(benchmark::State& state) {
  CRavDBase db;
  db.SetColumns(CRavTypeList({1, 1}));
  for (int i = 0; i < 100000; ++i) db.Insert(Row2(i % 100, i));
  const CRavTuple extra = Row2(7, -1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.Insert(extra));
    benchmark::DoNotOptimize(db.Delete(extra));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_InsertDeleteCycle);

// A selective second column under a first column that every row shares:
// the cost must follow the selective column, not the table size.
void BM_SelectiveSecondColumn(benchmark::State& state) {
  CRavDBase db;
  db.SetColumns(CRavTypeList({1, 1}));
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) db.Insert(Row2(0, i));
  CRavColumnConstants description;
  description.Append(0, CRavTypedValue::Integer(0));
  description.Append(1, CRavTypedValue::Integer(n / 2));
  std::vector<CRavDBase::RowId> found;
  for (auto _ : state) {
    db.Select(&description, found);
    benchmark::DoNotOptimize(found.data());
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_SelectiveSecondColumn)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

}  // namespace
