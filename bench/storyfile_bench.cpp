// Save and Load of a running game: 10^3 rules over 10^2 story data bases
// holding 10^5 facts, in a temporary folder.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "RavEngine.h"
#include "Ravelo.h"
#include "scratch_folder.h"

namespace {

constexpr int kRules = 1000;
constexpr int kBases = 100;
constexpr int kFacts = 100000;

// Host callbacks for the engine: Handle returns its first key unchanged, and Call and Query report
// success without doing anything, so a firing rule costs only the engine's own dispatch.
std::uint32_t Handle(std::uint32_t key1, std::uint32_t, std::uint32_t, std::uint32_t) { return key1; }
bool Call(std::uint32_t, CRavArgumentDesc*) { return true; }
bool Query(std::uint32_t, CRavArgumentDesc*) { return true; }

struct Game {
  ScratchFolder folder{"ravelo_storyfile_bench"};
  std::string dir = folder.Path().string();
  std::string saved = dir + "/game.sav";

  // Fact i goes to data base F(i % 100) with values i and 7i, so each of the 100 bases holds 1000
  // facts; rule r joins E with F(r % 100) and keeps only _Y above r.
  Game() {
    std::string source = "version \"bench\"\nevent E((INTEGER)_X) (1,0,0,0)\ncall Say((INTEGER)_X) (2,0,0,0)\n";
    source += "Goal(1).Title(\"keeps the story loaded\");\nINIT {\n";
    char line[160];
    for (int i = 0; i < kFacts; ++i) {
      std::snprintf(line, sizeof line, "F%d(%d, %d);\n", i % kBases, i, i * 7);
      source.append(line);
    }
    source += "}\nKB {\n";
    for (int r = 0; r < kRules; ++r) {
      std::snprintf(line, sizeof line, "IF E(_X) AND F%d(_X, (INTEGER)_Y) AND _Y > %d THEN Say(_Y);\n", r % kBases, r);
      source.append(line);
    }
    source += "}\n";
    const std::string file = dir + "/story.txt";
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (!f) std::abort();
    std::fputs(source.c_str(), f);
    std::fclose(f);
    TRaveloInitFunction host{&Handle, &Call, &Query, nullptr};
    Ravelo.RegisterTAVFunctions(&host);
    // Every benchmark needs the compiled, started game, so any failure here ends the run; the
    // first Save leaves the file BM_Load reads.
    if (!Ravelo.Compile(file.c_str(), "r") || !Ravelo.InitGame()) std::abort();
    if (!Ravelo.Save(saved.data())) std::abort();
  }
};

// A function-local static builds the 10^5-fact story once, on first use, and both benchmarks share
// it.
Game& TheGame() {
  static Game game;
  return game;
}

void BM_Save(benchmark::State& state) {
  Game& game = TheGame();
  // Saves go to a second file so that game.sav stays the one BM_Load reads.
  std::string target = game.dir + "/again.sav";
  for (auto _ : state) benchmark::DoNotOptimize(Ravelo.Save(target.data()));
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  Game& game = TheGame();
  for (auto _ : state) {
    if (!Ravelo.Load(game.saved.data())) state.SkipWithError("load failed");
  }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

}  // namespace
