// Whole frames of the frame scene through the plug-ins, loaded as a game
// loads them: 800 x 600 RGB565, MMX on, Dark 0, Sampling 4, level mode 2,
// every visible cell placed, N entities of 64 x 96 in mixed modes, M mixed
// lights, 8 blockers, the shroud revealed in the middle; frame time + 1 per
// frame. Each iteration is one frame from StartFrame to the presented frame.
// Counters: prepare_us (PrepareFrame), render_us (RenderFrame: tile Draw,
// then entity Draw) and frame_us; the "tiles" variants switch every entity
// pass off, so their render_us is the tile Draw alone and the difference is
// the entity Draw. Regimes: 0 steady, 1 moving lights (the goal regime),
// 2 scrolling 3 pixels a frame, 3 worst (half a screen a frame, new keys).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "MorvaneScene.h"
#include "bench_smoke.h"
#include "morvane_library.h"
#include "plat/testing.h"
#include "scratch_folder.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace {

constexpr int kW = 800, kH = 600;

struct Plugin {
  const char* library;
  const char* configFile;
  Configuration config;
  bool blit;
};
const Plugin kPlugins[] = {
    {MORVA3_LIBRARY, "morvane-directx.cfg",
     Configuration{.Main = 2, .Dev = 0, .SubDevice = -1, .ResX = kW, .ResY = kH,
                   .Fullscreen = 0, .Gamma = 1.0f, .Dark = 0, .Sampling = 4, .Tracing = 1,
                   .DoubleBufferTextures = 0, .ForceSystemUpload = 0, .UseAlphaBit = 0}, true},
    {MORVA3_LIBRARY, "morvane-directx.cfg",
     Configuration{.Main = 2, .Dev = 0, .SubDevice = -1, .ResX = kW, .ResY = kH,
                   .Fullscreen = 0, .Gamma = 1.0f, .Dark = 0, .Sampling = 4, .Tracing = 1,
                   .DoubleBufferTextures = 0, .ForceSystemUpload = 0, .UseAlphaBit = 0}, false},
    {MORVA4_LIBRARY, "morvane-software.cfg",
     Configuration{.Main = 3, .Dev = -1, .SubDevice = -1, .ResX = kW, .ResY = kH,
                   .Fullscreen = 0, .Gamma = 1.0f, .Dark = 0, .Sampling = 4, .Tracing = 1,
                   .DoubleBufferTextures = 0, .ForceSystemUpload = 0, .UseAlphaBit = 0}, true},
    {MORVA1_LIBRARY, "morvane-d3d6.cfg",
     Configuration{.Main = 0, .Dev = -1, .SubDevice = -1, .ResX = kW, .ResY = kH,
                   .Fullscreen = 0, .Gamma = 1.0f, .Dark = 0, .Sampling = 4, .Tracing = 1,
                   .DoubleBufferTextures = 0, .ForceSystemUpload = 0, .UseAlphaBit = 0}, true},
};
constexpr int kPluginCount = static_cast<int>(sizeof kPlugins / sizeof kPlugins[0]);

// A plug-in at 800 x 600 in a scratch folder (its configuration and log).
class Loaded {
 public:
  explicit Loaded(const Plugin& p) : folder_("frame_bench", ScratchFolder::kEnter) {
    std::ofstream(p.configFile, std::ios::binary).write(reinterpret_cast<const char*>(&p.config), sizeof p.config);
    PlatDeviceConfig device = PlatDefaultDevice();
    if (!p.blit) device.caps &= ~static_cast<DWORD>(DDCAPS_BLT);
    PlatReset({device});
    lib_ = std::make_unique<MorvaneLibrary>(p.library);
    if (lib_->Loaded() && lib_->Init(GetModuleHandleA(nullptr), &DefWindowProcA, 1) == 1)
      player = {lib_->Renderer(), lib_->Target(), lib_->StartFrame, lib_->EndFrame};
  }
  ~Loaded() {
    if (player.renderer) lib_->Shutdown();
    lib_.reset();
  }
  scene::Player player;

 private:
  ScratchFolder folder_;  // left and removed after the plug-in is unloaded
  std::unique_ptr<MorvaneLibrary> lib_;
};

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t).count();
}

void EntityPasses(CWorldRenderer* r, int on) {
  r->SetEntitySwitch0(on), r->SetEntitySwitch2(on), r->SetEntitySwitch3(on), r->SetEntitySwitch4(on);
  r->SetEntitySwitch5(on);
}

// Arguments: plug-in (0 morva3 with blits, 1 morva3 without, 2 morva4,
// 3 morva1), regime, N sprites, M lights, tiles only (1: entity passes off).
// For morva1 the stand-in also times its own share: raster_us (inside
// DrawPrimitive), upload_us (texture surfaces locked or blitted into), and
// their shares of the frame.
void BM_Frame(benchmark::State& state) {
  const Plugin& plugin = kPlugins[state.range(0)];
  Loaded loaded(plugin);
  if (!loaded.player.renderer) {
    state.SkipWithError("the plug-in did not start");
    return;
  }
  const scene::Player& p = loaded.player;
  scene::Scene sc = scene::Parse(scene::FrameSceneText(kW, kH, static_cast<int>(state.range(2)),
                                                       static_cast<int>(state.range(3)), static_cast<int>(state.range(1))));
  if (!sc.error.empty() || p.renderer->GetScreenWidth() != kW) {
    state.SkipWithError(sc.error.empty() ? "not 800 x 600" : sc.error.c_str());
    return;
  }
  if (state.range(4)) EntityPasses(p.renderer, 0);
  int index = 0;
  for (const int warm = BenchSmokeRun() ? 2 : 40; index < warm; ++index) scene::PlayFrame(sc, p, index);
  double prepare = 0, render = 0, frame = 0;
  PlatTimeCalls(true);
  for (auto _ : state) {
    const scene::Frame f = scene::FrameAt(sc, index++);
    scene::ApplySettings(p, f);
    CALLGRIND_TOGGLE_COLLECT;
    const auto start = std::chrono::steady_clock::now();
    scene::SubmitFrame(sc, p, f);
    auto t = std::chrono::steady_clock::now();
    p.renderer->PrepareFrame();
    prepare += Since(t);
    t = std::chrono::steady_clock::now();
    p.renderer->RenderFrame(p.target);
    render += Since(t);
    p.renderer->FinishFrame(p.target);
    p.endFrame();
    frame += Since(start);
    CALLGRIND_TOGGLE_COLLECT;
  }
  const PlatTimings stood = PlatGetTimings();
  PlatTimeCalls(false);
  const double n = static_cast<double>(state.iterations());
  state.counters["prepare_us"] = prepare / n;
  state.counters["render_us"] = render / n;
  state.counters["frame_us"] = frame / n;
  if (stood.draws == 0) return;
  state.counters["raster_us"] = stood.drawSeconds * 1e6 / n;
  state.counters["upload_us"] = stood.textureSeconds * 1e6 / n;
  state.counters["raster_share"] = frame > 0 ? stood.drawSeconds * 1e6 / frame : 0;
  state.counters["upload_share"] = frame > 0 ? stood.textureSeconds * 1e6 / frame : 0;
  state.counters["uploads"] = stood.textureLocks / n;
  state.counters["draws"] = stood.draws / n;
}

void FrameCases(benchmark::internal::Benchmark* b) {
  for (int plugin = 0; plugin < kPluginCount; ++plugin) {
    for (int regime = 0; regime < 4; ++regime)
      for (int tilesOnly = 0; tilesOnly < 2; ++tilesOnly) b->Args({plugin, regime, 200, 16, tilesOnly});
    for (int n : {0, 50, 1000}) b->Args({plugin, 1, n, 16, 0});
    for (int m : {0, 4, 64}) b->Args({plugin, 1, 200, m, 0});
  }
  b->ArgNames({"plugin", "regime", "N", "M", "tiles"})->Unit(benchmark::kMicrosecond)->MinTime(BenchSeconds(0.5));
}
BENCHMARK(BM_Frame)->Apply(FrameCases);

// The goal regime (moving lights, 200 sprites, 16 lights) on each plug-in, a
// fixed 10 frames after the warm-up, for instructions a frame:
//   valgrind --tool=callgrind --collect-atstart=no frame_bench
//            --benchmark_filter='BM_FrameCount/plugin:2/'
// collects the frames only (the settings applied between frames outside);
// its total divided by 10 is one frame's.
void BM_FrameCount(benchmark::State& state) { BM_Frame(state); }
BENCHMARK(BM_FrameCount)
    ->ArgsProduct({{0, 1, 2, 3}, {1}, {200}, {16}, {0}})
    ->ArgNames({"plugin", "regime", "N", "M", "tiles"})
    ->Iterations(10)
    ->Unit(benchmark::kMicrosecond);

// Lit sprites through the entity cache against a plain per-pixel loop over
// the same sprites and levels. The cache side is the plug-in's PrepareFrame
// and RenderFrame of N lit entities (no tiles; static lights, so entries are
// re-lit only in their phase); the plain side lights every pixel of the same
// sprites by corner levels interpolated per pixel and writes it into an
// 800 x 600 buffer. Counter x_plain: median over frames of plain time /
// cache time (above 1 the cache is faster).
struct PlainLoop {
  std::vector<uint16_t> screen = std::vector<uint16_t>(kW * kH);
  // One sprite at (x0, y0), lit by levels falling from 63 at its top-left to
  // 20 at its bottom-right corner.
  void Draw(const scene::Image& img, int x0, int y0) {
    for (int y = 0; y < img.height; ++y) {
      const int sy = y0 + y;
      if (sy < 0 || sy >= kH) continue;
      for (int x = 0; x < img.width; ++x) {
        const int sx = x0 + x;
        const uint32_t p = img.at(x, y);
        if (!p || sx < 0 || sx >= kW) continue;
        const int level = 63 - 43 * (x + y) / (img.width + img.height);
        const int r = ((p >> 11) & 31) * level / 64, g = ((p >> 5) & 63) * level / 64, b = (p & 31) * level / 64;
        screen[static_cast<size_t>(sy) * kW + sx] = static_cast<uint16_t>(r << 11 | g << 5 | b);
      }
    }
  }
};

std::string LitSpriteScene(int n) {
  std::string t = "sprite man0 64 96 11\nsprite man1 64 96 12\nset dark 0\nset colour 2 0 0 0\nset clearshroud\n"
                  "frame 1 0 0\nplace -\nlight 0 0 20 0 1.0 0.9 0.8 0 0 0 1.0 1 0 500 100 0 0\n";
  for (int i = 0; i < n; ++i)
    t += "entity man" + std::to_string(i % 2) + " " + std::to_string((i * 149) % (kW - 64)) + " " +
         std::to_string((i * 89) % (kH - 96)) + " " + std::to_string(1000 + i) + " key " + std::to_string(i + 1) +
         " mode 2 0 light -400 -300 -8 400 300 8\n";
  return t;
}

void BM_LitSpritesCacheVsPlainLoop(benchmark::State& state) {
  Loaded loaded(kPlugins[1]);  // processor drawing: the cache's own blits
  if (!loaded.player.renderer) {
    state.SkipWithError("the plug-in did not start");
    return;
  }
  const scene::Player& p = loaded.player;
  const int n = static_cast<int>(state.range(0));
  scene::Scene sc = scene::Parse(LitSpriteScene(n));
  int index = 0;
  for (const int warm = BenchSmokeRun() ? 2 : 20; index < warm; ++index) scene::PlayFrame(sc, p, index);
  PlainLoop plain;
  std::vector<double> ratios;
  double cacheUs = 0, plainUs = 0;
  for (auto _ : state) {
    const scene::Frame f = scene::FrameAt(sc, index++);
    scene::SubmitFrame(sc, p, f);
    auto t = std::chrono::steady_clock::now();
    p.renderer->PrepareFrame();
    p.renderer->RenderFrame(p.target);
    const double cache = Since(t);
    p.renderer->FinishFrame(p.target);
    p.endFrame();
    t = std::chrono::steady_clock::now();
    for (const scene::Entity& e : f.entities) plain.Draw(sc.sprites[static_cast<size_t>(e.sprite)], e.x, e.y);
    benchmark::DoNotOptimize(plain.screen.data());
    benchmark::ClobberMemory();
    const double loop = Since(t);
    ratios.push_back(loop / cache);
    cacheUs += cache, plainUs += loop;
  }
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<ptrdiff_t>(ratios.size() / 2), ratios.end());
  state.counters["x_plain"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
  state.counters["cache_us"] = cacheUs / static_cast<double>(state.iterations());
  state.counters["plain_us"] = plainUs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LitSpritesCacheVsPlainLoop)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond)->MinTime(BenchSeconds(0.5));

}  // namespace
