#pragma once
// Ratios measured in turns: the same work done by several variants one after
// another, round after round. Each counter x_<name> is the median over rounds
// of (that variant's time / the first variant's time): above 1, the first is
// that many times faster. Alternating at this grain keeps a loaded machine's
// swings out of the ratios. A variant's `prepare`, when given, runs before
// each of its turns, outside the time (a background reset, say).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace turns {

struct Variant {
  const char* name;
  std::function<void()> run;
  std::function<void()> prepare = {};
};

inline void RatiosInTurns(benchmark::State& state, const std::vector<Variant>& variants) {
  std::vector<std::vector<double>> ratios(variants.size());
  std::vector<double> t(variants.size());
  for (auto _ : state) {
    for (size_t i = 0; i < variants.size(); ++i) {
      if (variants[i].prepare) variants[i].prepare();
      const auto start = std::chrono::steady_clock::now();
      variants[i].run();
      benchmark::ClobberMemory();
      t[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    for (size_t i = 1; i < variants.size(); ++i) ratios[i].push_back(t[i] / t[0]);
  }
  for (size_t i = 1; i < variants.size(); ++i) {
    std::vector<double>& r = ratios[i];
    std::nth_element(r.begin(), r.begin() + r.size() / 2, r.end());
    state.counters[std::string("x_") + variants[i].name] = r.empty() ? 0 : r[r.size() / 2];
  }
}

}  // namespace turns
