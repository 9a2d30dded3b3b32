// Compile throughput: generated stories of 1k and 10k declarations, each
// compiled through all four passes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Ravelo.h"
#include "scratch_folder.h"

namespace {

// A story of `n` declarations: types, objects, events, calls, goals with
// titles and INIT sections, and rules over the declared events.
std::string GenerateStory(int n) {
  // The version line comes first; every later line of the story is one declaration.
  std::string s = "version \"bench\"\n";
  char line[256];
  // Forty types, T0 to T39, get ids 4 to 43; an object later uses the id 4 + (i % 40), so each
  // object refers to a declared type.
  const int types = 40;
  for (int t = 0; t < types; ++t) {
    std::snprintf(line, sizeof line, "type { T%d, %d }\n", t, 4 + t);
    s += line;
  }
  // Counting starts at 40, so the story holds n declarations including the types. i % 5 picks the
  // kind. For example, i = 41 declares event E41, 42 declares call C42, 43 titles Goal(43), and 44
  // gives Goal(43) a rule over E41 and C42 that also asserts F44.
  for (int i = types; i < n; ++i) {
    const int type = i % types;
    switch (i % 5) {
      case 0:
        std::snprintf(line, sizeof line, "object { O%d, %d, (%d,0,0,0) }\n", i, 4 + type, i);
        break;
      case 1:
        std::snprintf(line, sizeof line, "event E%d((T%d)_X, (INTEGER)_N) (%d,1,0,0)\n", i, type, i);
        break;
      case 2:
        std::snprintf(line, sizeof line, "call C%d((T%d)_X) (%d,2,0,0)\n", i, type, i);
        break;
      case 3:
        std::snprintf(line, sizeof line, "Goal(%d).Title(\"goal %d\");\n", i, i);
        break;
      default:
        std::snprintf(line, sizeof line,
                      "Goal(%d) { KB { IF E%d(_X, _N) AND _N > 2 THEN C%d(_X); F%d(_X, _N); } }\n", i - 1,
                      i - 3, i - 2, i);
        break;
    }
    s += line;
  }
  return s;
}

void BM_CompileDeclarations(benchmark::State& state) {
  const ScratchFolder folder("bench_story");
  const std::string path = (folder / "story.txt").string();
  // The story is generated and written to disk once, outside the timed loop, so only compilation
  // is measured.
  const std::string story = GenerateStory(static_cast<int>(state.range(0)));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(story.data(), 1, story.size(), f);
  std::fclose(f);
  for (auto _ : state) {
    // Each iteration compiles the same file again through Ravelo.Compile.
    benchmark::DoNotOptimize(Ravelo.Compile(path.c_str(), "r"));
  }
  // The bytes are the story's size times the number of compiles, so the report shows source bytes
  // per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(story.size()));
  // Releases the compiled data once, after the last timed compile.
  Ravelo.DeleteAllData();
}
BENCHMARK(BM_CompileDeclarations)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
