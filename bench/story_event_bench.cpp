// The event road of a story as a host drives it: 200,000 keys drawn from
// 0-1,999 (half of them find an F fact), one event each, no log open and a
// host whose call does nothing.
//
// BM_Event*/N times the events; BM_EventCount*/N runs a fixed 20,000 events
// with callgrind's collection switched on around the loop only, so that
//   valgrind --tool=callgrind --instr-atstart=no story_event_bench
//            --benchmark_filter=BM_EventCount
// gives instructions per event as the total divided by 20,000 (per run).
// BM_EventMemory reports the resident size after 10^5 and 10^6 events.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Ravelo.h"
#include "story_bench_support.h"

namespace {

using storybench::Load;

constexpr int kEvents = 200000;
constexpr int kCountedEvents = 20000;

std::string Rule(const std::string& k) {
  return "IF E(" + k + ") AND F(" + k + ", (INTEGER)_V) AND NOT Blocked(" + k + ") THEN Marker(" + k +
         "); HostHit(" + k + ", _V);\n";
}

// The workload with `idle` rules keyed 1000001.. that never match, and
// `copies` copies of the rule that does.
std::string Story(int idle, int copies) {
  std::string text =
      "event E((INTEGER)_K) (1,0,0,0)\n"
      "call HostHit((INTEGER)_K, (INTEGER)_V) (10,0,0,0)\n"
      "INIT {\n";
  for (int k = 0; k < 1000; ++k) text += "F(" + std::to_string(k) + ", " + std::to_string((37 * k + 11) % 1000) + ");\n";
  for (int k = 0; k < 1000; k += 10) text += "Blocked(" + std::to_string(k) + ");\n";
  text += "}\nKB {\n";
  for (int c = 0; c < copies; ++c) text += Rule("_K");
  text += "IF Marker((INTEGER)_K) THEN NOT Marker(_K);\n";
  for (int j = 1; j <= idle; ++j) text += Rule(std::to_string(1000000 + j));
  return text + "}\n";
}

// The event keys, the same sequence in every run.
const std::vector<std::uint32_t>& Keys() {
  static const std::vector<std::uint32_t> keys = [] {
    std::vector<std::uint32_t> k(kEvents);
    std::uint64_t x = 0x9e3779b97f4a7c15u;
    for (auto& key : k) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      key = static_cast<std::uint32_t>(x % 2000);
    }
    return k;
  }();
  return keys;
}

// Fires events until the state stops it; callgrind collects the loop only.
void Drive(benchmark::State& state, int idle, int copies) {
  if (!Load(Story(idle, copies))) {
    state.SkipWithError("compile failed");
    return;
  }
  const std::vector<std::uint32_t>& keys = Keys();
  CRavArgumentDesc arg{1, 0, nullptr};
  std::size_t i = 0;
  CALLGRIND_START_INSTRUMENTATION;
  for (auto _ : state) {
    arg.value = keys[i];
    if (++i == keys.size()) i = 0;
    benchmark::DoNotOptimize(Ravelo.Event(1, &arg));
  }
  CALLGRIND_STOP_INSTRUMENTATION;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  Ravelo.DeleteAllData();
}

// N rules in the story: the one that fires and N - 1 idle ones.
void BM_Event(benchmark::State& state) { Drive(state, static_cast<int>(state.range(0)) - 1, 1); }
BENCHMARK(BM_Event)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
void BM_EventCopies(benchmark::State& state) { Drive(state, 0, static_cast<int>(state.range(0))); }
BENCHMARK(BM_EventCopies)->Arg(10);

void BM_EventCount(benchmark::State& state) { Drive(state, static_cast<int>(state.range(0)) - 1, 1); }
BENCHMARK(BM_EventCount)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Iterations(kCountedEvents);
void BM_EventCountCopies(benchmark::State& state) { Drive(state, 0, static_cast<int>(state.range(0))); }
BENCHMARK(BM_EventCountCopies)->Arg(10)->Iterations(kCountedEvents);

double ResidentKiB() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// Resident size after 10^5 and after 10^6 events of the base workload.
void BM_EventMemory(benchmark::State& state) {
  if (!Load(Story(0, 1))) {
    state.SkipWithError("compile failed");
    return;
  }
  const std::vector<std::uint32_t>& keys = Keys();
  CRavArgumentDesc arg{1, 0, nullptr};
  double after1e5 = 0, after1e6 = 0;
  for (auto _ : state) {
    for (int n = 1; n <= 1000000; ++n) {
      arg.value = keys[static_cast<std::size_t>(n) % keys.size()];
      benchmark::DoNotOptimize(Ravelo.Event(1, &arg));
      if (n == 100000) after1e5 = ResidentKiB();
    }
    after1e6 = ResidentKiB();
  }
  state.counters["rss_1e5_KiB"] = after1e5;
  state.counters["rss_1e6_KiB"] = after1e6;
  Ravelo.DeleteAllData();
}
BENCHMARK(BM_EventMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
