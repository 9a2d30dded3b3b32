// Lighting costs. The frame scene is the one the frame-time goal of the
// software plug-in is set for: 800 x 600, 130 tiles sharing corners with
// their neighbours, 200 entities of 64 x 96, 16 lights of mixed types and 8
// blockers, every corner re-lit. Its budget is 0.8 ms per frame (reported
// as the counter budget_ms beside the measured time).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "AmbientField.h"
#include "LightManager.h"
#include "MorvaneState.h"
#include "Noise.h"
#include "ObjectLightGrid.h"
#include "OccluderList.h"
#include "ShroudMap.h"

namespace {

constexpr int kW = 800, kH = 600;

struct Scene {
  COccluderList occluders;
  // occluders is declared before lights, so it is constructed first and exists when lights takes
  // its address.
  CLightManager lights{&occluders, 1};
  CAmbientField ambient{kW, kH};
  CShroudMap shroud{kW, kH};

  Scene(int lightCount, int blockerCount) {
    // Each Scene sets the screen-centre globals to 400, 300 before any blocker or light is added.
    g_ScreenCentreX = kW / 2;
    g_ScreenCentreY = kH / 2;
    shroud.Clear();
    for (int i = 0; i < blockerCount; ++i) {
      // Blockers step 97 in x and wrap z through 400: i = 0 gives x -360, z -200; i = 1 gives x
      // -263, z -147. Each box is 24 wide, spans y -20 to 80 and is 120 deep.
      const int x = -360 + i * 97, z = -200 + (i * 53) % 400;
      const int32_t box[6] = {x, -20, z, x + 24, 80, z + 120};
      occluders.AddBlocker(box);
    }
    for (int i = 0; i < lightCount; ++i) AddMixed(i);
  }

  // Lights spread over the screen, cycling through the six types.
  void AddMixed(int i) {
    LightRecord r{};
    // The modulo keeps x in -350..349 and z in -250..249; i = 3 gives x 43, z -13.
    r.x = -350 + (i * 131) % 700;
    r.y = 10;
    r.z = -250 + (i * 79) % 500;
    // Green drops 0.01 per light, so light 63 has green 0.17.
    r.red = 1.0f, r.green = 0.8f - 0.01f * i, r.blue = 0.6f;
    r.contrast = 1.0f;
    r.id = i;
    r.area = 1;
    r.time = 40;
    // With 16 lights, types 0 to 3 get three lights each and types 4 and 5 get two.
    switch (i % 6) {
      case 0: r.point = {220, 60, 1, 0, 0, 0}; lights.AddLight0(&r); break;
      case 1: r.ring = {40, 3, 100, 50, 1, 0, 0, 0, 0, 0}; lights.AddLight1(&r); break;
      case 2: r.noise = {200, 1, 0, 60, 60, 60, 10, 0, 0, 0, 0, 0, 0, 0, 0}; lights.AddLight2(&r); break;
      case 3: r.wave = {0.05f, 0.8f, 0.1f, 200, 1, 0, 0}; lights.AddLight3(&r); break;
      case 4: r.beam = {6, 20, 0.01f, 15, 1.0f, 220, 1, 0, 0, 0, 0, 0, 0}; lights.AddLight4(&r); break;
      default:
        // The segment's far end is 150 in x and 60 in z from the light's own position.
        r.segment = {r.x + 150, 10, r.z + 60, 160, 40, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        lights.AddLight5(&r);
    }
  }
};

// Corner points of an 800 x 600 floor, 32 pixels apart.
std::vector<std::array<int32_t, 3>> Corners() {
  std::vector<std::array<int32_t, 3>> points;
  for (int y = 0; y <= kH; y += 32)
    for (int x = 0; x <= kW; x += 32) points.push_back({x - kW / 2, 0, 2 * (kH / 2 - y)});
  return points;
}

void BM_ApplyLightsPerCorner(benchmark::State& state) {
  // range(0) is the light count and range(1) the blocker count: 4 x 3 = 12 runs.
  Scene s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const auto points = Corners();
  LightLevels levels{};
  for (auto _ : state)
    for (const auto& p : points) {
      s.lights.ApplyLights(p.data(), 1, &levels, 0, 1);
      benchmark::DoNotOptimize(levels);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_ApplyLightsPerCorner)->ArgsProduct({{1, 4, 16, 64}, {0, 8, 32}});

void BM_CullLights(benchmark::State& state) {
  Scene s(16, 0);
  const int32_t box[6] = {-40, 0, -40, 40, 96, 40};
  int coordinate = 0;
  for (auto _ : state) {
    s.lights.CullLights(box, 2, coordinate);
    // Stepping by 7 and wrapping at 300 gives each call a different coordinate: 0, 7, ..., 294,
    // then 1.
    coordinate = (coordinate + 7) % 300;
  }
  // 16 matches the light count of Scene(16, 0).
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_CullLights);

void BM_FractalNoise(benchmark::State& state) {
  float x = 0.1f, sum = 0;
  for (auto _ : state) {
    sum += FractalNoise(x, x * 0.7f, 2);
    x += 0.37f;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FractalNoise);

void BM_AmbientLevelAt(benchmark::State& state) {
  Scene s(0, 0);
  s.ambient.BeginFrame(0, 0);
  // After BeginFrame, one rising level is fed per count: 0.2, 0.201 and so on.
  for (int i = 0; i < s.ambient.count; ++i) s.ambient.Feed(0.2f + 0.001f * i);
  const auto points = Corners();
  for (auto _ : state)
    for (const auto& p : points) benchmark::DoNotOptimize(s.ambient.LevelAt(p.data()));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_AmbientLevelAt);

void BM_DarkeningTable(benchmark::State& state) {
  Scene s(0, 0);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 40; ++c) s.shroud.Cells()[r * 513 + c] = static_cast<uint8_t>((r * 7 + c * 3) % 16);
  const auto points = Corners();
  for (auto _ : state)
    for (const auto& p : points) benchmark::DoNotOptimize(s.shroud.DarkeningTable(p[0], p[1], p[2]));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_DarkeningTable);

// One grid re-lit per iteration: a 64 x 64 tile (3 x 3 corners) or a 64 x 96
// entity (3 x 4), 16 lights, 8 blockers.
void BM_GridComputeLit(benchmark::State& state) {
  Scene s(16, 8);
  const int h = static_cast<int>(state.range(0));
  CObjectLightGrid g(64, h, &s.lights, &s.ambient, &s.shroud);
  for (auto _ : state) {
    // g_FrameTime advances by the manager's sampling each iteration, so every pass runs at a new
    // frame time.
    g_FrameTime += s.lights.sampling;
    // 368, 268 is the screen centre less 32. Height 64 passes 1 and height 96 passes 2, as tiles
    // and entities do in the frame scene.
    g.ComputeLit(368, 268, h == 64 ? 1 : 2, 0, 1, 0, 0, nullptr, nullptr, 0);
    benchmark::DoNotOptimize(g.cells);
  }
}
BENCHMARK(BM_GridComputeLit)->Arg(64)->Arg(96);

// The frame scene: 13 x 10 floor tiles with shared corners, then 200
// entities standing on it, all re-lit.
void BM_FrameCornerLighting(benchmark::State& state) {
  Scene s(16, 8);
  std::vector<std::unique_ptr<CObjectLightGrid>> tiles, entities;
  for (int i = 0; i < 130; ++i) tiles.push_back(std::make_unique<CObjectLightGrid>(64, 64, &s.lights, &s.ambient, &s.shroud));
  for (int i = 0; i < 200; ++i) entities.push_back(std::make_unique<CObjectLightGrid>(64, 96, &s.lights, &s.ambient, &s.shroud));
  for (auto _ : state) {
    g_FrameTime += s.lights.sampling;
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 13; ++c) {
        // Tile r, c is at index r * 13 + c. Its left and upper neighbours are passed for the
        // shared corners; the first column and first row get null.
        CObjectLightGrid* left = c ? tiles[r * 13 + c - 1].get() : nullptr;
        CObjectLightGrid* up = r ? tiles[(r - 1) * 13 + c].get() : nullptr;
        tiles[r * 13 + c]->ComputeLit(c * 64, r * 64, 1, 0, 1, 0, 0, left, up, 0);
      }
    for (int i = 0; i < 200; ++i)
      entities[i]->ComputeLit((i * 37) % (kW - 64), (i * 53) % (kH - 96), 2, (i % 5) * 10, 1, 0, i & 32, nullptr,
                              nullptr, 0);
    benchmark::ClobberMemory();
  }
  // budget_ms is the fixed 0.8 ms goal, not a measurement.
  state.counters["budget_ms"] = 0.8;
}
BENCHMARK(BM_FrameCornerLighting)->Unit(benchmark::kMillisecond);

}  // namespace
