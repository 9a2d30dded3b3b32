// Compile throughput: generated stories of 1k and 10k declarations, each
// compiled through all four passes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Ravelo.h"

namespace {

// A story of `n` declarations: types, objects, events, calls, goals with
// titles and INIT sections, and rules over the declared events.
std::string GenerateStory(int n) {
  std::string s = "version \"bench\"\n";
  const int types = 40;
  for (int t = 0; t < types; ++t)
    s += "type { T" + std::to_string(t) + ", " + std::to_string(4 + t) + " }\n";
  for (int i = types; i < n; ++i) {
    const std::string id = std::to_string(i);
    const std::string type = "T" + std::to_string(i % types);
    switch (i % 5) {
      case 0:
        s += "object { O" + id + ", " + std::to_string(4 + i % types) + ", (" + id + ",0,0,0) }\n";
        break;
      case 1:
        s += "event E" + id + "((" + type + ")_X, (INTEGER)_N) (" + id + ",1,0,0)\n";
        break;
      case 2:
        s += "call C" + id + "((" + type + ")_X) (" + id + ",2,0,0)\n";
        break;
      case 3:
        s += "Goal(" + id + ").Title(\"goal " + id + "\");\n";
        break;
      default:
        s += "Goal(" + std::to_string(i - 1) + ") { KB { IF E" + std::to_string(i - 3) +
             "(_X, _N) AND _N > 2 THEN C" + std::to_string(i - 2) + "(_X); F" + id +
             "(_X, _N); } }\n";
        break;
    }
  }
  return s;
}

void BM_CompileDeclarations(benchmark::State& state) {
  char dir[] = "/tmp/bench_story_XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(dir) + "/story.txt";
  const std::string story = GenerateStory(static_cast<int>(state.range(0)));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(story.data(), 1, story.size(), f);
  std::fclose(f);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Ravelo.Compile(path.c_str(), "r"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(story.size()));
  Ravelo.DeleteAllData();
  std::remove(path.c_str());
  rmdir(dir);
}
BENCHMARK(BM_CompileDeclarations)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
