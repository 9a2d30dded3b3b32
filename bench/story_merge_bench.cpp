// Merge of a game whose one fact holds a host string of N bytes, too long
// for a story literal, so the merge file carries it in its own form (2N
// hexadecimal digits). Each iteration loads the new story and merges; only
// Merge is timed, and only Merge is instrumented, so that
//   valgrind --tool=callgrind --instr-atstart=no story_merge_bench
//            --benchmark_filter=BM_MergeHostString
// gives the instructions of one Merge per size (one iteration each).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Ravelo.h"
#include "bench_smoke.h"
#include "story_bench_support.h"

namespace {

const char* const kStory =
    "event Said((STRING)_T) (1,0,0,0)\n"
    "KB { IF Said(_T) THEN Heard(_T); }\n"
    "Goal(1).Title(\"keeps the story loaded\");\n";

void BM_MergeHostString(benchmark::State& state) {
  // The smoke run merges a string of a few kilobytes.
  const std::size_t n = static_cast<std::size_t>(state.range(0)) / (BenchSmokeRun() ? 256 : 1);
  // The merge file lives in the working directory.
  const ScratchFolder folder("ravelo_merge_bench", ScratchFolder::kEnter);
  std::string saved = (folder / "new.sav").string();
  if (!storybench::Load("version \"v2\"\n" + std::string(kStory)) || !Ravelo.Save(saved.data()) ||
      !storybench::Load("version \"v1\"\n" + std::string(kStory))) {
    state.SkipWithError("the story did not compile");
    return;
  }
  char* text = new char[n + 1];
  for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
  text[n] = '\0';
  CRavArgumentDesc said(3, reinterpret_cast<std::uintptr_t>(text), nullptr);
  if (!Ravelo.Event(1, &said) || !Ravelo.PrepareMerge()) {
    state.SkipWithError("no merge file");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const bool loaded = Ravelo.Load(saved.data());
    state.ResumeTiming();
    CALLGRIND_START_INSTRUMENTATION;
    const bool merged = loaded && Ravelo.Merge();
    CALLGRIND_STOP_INSTRUMENTATION;
    if (!merged) state.SkipWithError("merge failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
  Ravelo.DeleteAllData();
}
BENCHMARK(BM_MergeHostString)->Arg(1 << 20)->Arg(4 << 20)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
