#pragma once
// CI runs every benchmark binary once as a test, with RT_BENCH_SMOKE in its
// environment, so that none can rot: there each case runs briefly on small
// fixtures. Figures come only from ordinary runs.
#include <cstdlib>

inline bool BenchSmokeRun() {
  static const bool smoke = std::getenv("RT_BENCH_SMOKE") != nullptr;
  return smoke;
}

// A case's time setting, cut to almost nothing in the smoke run.
inline double BenchSeconds(double seconds) { return BenchSmokeRun() ? 0.001 : seconds; }
