// Tile layer costs on the frame scene's background: 800 x 600 RGB565, every
// visible cell placed (some with overlays), Dark 0, MMX on, level mode 2,
// M lights. Regimes (first argument): 0 steady, 1 lights moving one pixel a
// frame, 2 scrolling 3 pixels a frame, 3 worst (half a screen a frame, every
// cell new). Prepare (placement and rendition) and Draw are timed apart.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "AmbientField.h"
#include "LightManager.h"
#include "MorvaneState.h"
#include "OccluderList.h"
#include "Processor.h"
#include "RunSprite.h"
#include "run_sprite_support.h"
#include "ShroudMap.h"
#include "TileUnit.h"

namespace {

constexpr int kW = 800, kH = 600;

// A target in plain memory.
class Target : public CVideoMem {
 public:
  void Lock() override {}
  void Unlock() override {}
  // Rows are kW pixels apart, matching the pitch of 1600 bytes; for example (10, 2) is element 2 *
  // 800 + 10 = 1610.
  uint16_t* PixelAddress(int x, int y) override { return pixels_.data() + y * kW + x; }
  void* GetSurfacePointer() override { return pixels_.data(); }
  void ReservedA() override {}
  void ReservedB() override {}
  int GetWidth() override { return kW; }
  int GetHeight() override { return kH; }
  int GetPitch() override { return kW * 2; }
  void WriteRect(uint16_t*, int, int, int, int) override {}
  void ReadRect(uint16_t*, int, int, int, int) override {}
  void WriteRectConverted(uint16_t*, int, int, int, int) override {}
  void BlockTransfer(uint16_t*, int, int, int, int, int) override {}

 private:
  std::vector<uint16_t> pixels_ = std::vector<uint16_t>(kW * kH);
};

// Members are built in declaration order, and tiles takes the addresses of lights, ambient and
// shroud, so it must stay declared after them.
struct Scene {
  COccluderList occluders;
  CLightManager lights{&occluders, 1};
  CAmbientField ambient{kW, kH};
  CShroudMap shroud{kW, kH};
  CTileUnit tiles{kW, kH, &lights, &ambient, &shroud, nullptr};
  std::vector<std::vector<uint16_t>> tileData;
  SpritePtr overlay;
  Target target;
  int lightCount, frame = 0, x = 0, y = 0;

  explicit Scene(int m) : lightCount(m) {
    g_MMXFlag = HasMMX();
    g_ScreenCentreX = kW / 2;
    g_ScreenCentreY = kH / 2;
    lights.SetMode(0);
    lights.SetLevelMode(2);
    shroud.Clear();
    for (int i = 0; i < 16; ++i) {
      tileData.emplace_back(64 * 64);
      // Tile i has pixel p equal to i * 2311 + p * 13, truncated to 16 bits, so the 16 tiles
      // differ.
      for (int p = 0; p < 64 * 64; ++p) tileData[i][p] = static_cast<uint16_t>(i * 2311 + p * 13);
    }
    std::vector<uint16_t> leaf(24 * 16, 0x07E0);
    overlay.reset(ConvertToRunSprite(leaf.data(), 24, 16));
  }

  void AddLights(int shift) {
    lights.ReleaseAll();
    for (int i = 0; i < lightCount; ++i) {
      LightRecord r{};
      // Light i sits at x = -350 + (i * 131) % 700 + shift and z = -250 + (i * 79) % 500; for
      // example, i = 1 gives x = -219 + shift and z = -171.
      r.x = -350 + (i * 131) % 700 + shift;
      r.y = 10;
      r.z = -250 + (i * 79) % 500;
      r.red = 1.0f, r.green = 0.8f, r.blue = 0.6f;
      r.contrast = 1.0f;
      r.id = i;
      r.time = 40;
      r.point = {220, 60, 1, 0, 0, 0};
      lights.AddLight0(&r);
    }
    lights.UpdateLevels();
  }

  void Prepare(int regime) {
    // Only regime 1 rebuilds the lights every frame, shifting them one step and wrapping after 64
    // frames; the other regimes set them up on the first frame only.
    if (regime == 1 || frame == 0) AddLights(regime == 1 ? frame % 64 : 0);
    if (regime == 2) x += 3;
    // Regime 3 moves 401 pixels a frame.
    if (regime == 3) x += kW / 2 + 1;
    ++frame;
    tiles.Scroll(x, y);
    shroud.BeginFrame(x, y, 0);
    ambient.BeginFrame(x, y);
    // The loop ends only once the tile unit's cursor reaches the bottom of the screen.
    for (int k = 0; tiles.CursorY() < kH; ++k) {
      const int world = (x + tiles.CursorX()) / 64 + 13 * ((y + tiles.CursorY()) / 64);
      // The double modulo maps a negative world index into 0 to 15; for example, -3 becomes 13.
      const int i = ((world % 16) + 16) % 16;
      // Tiles 0, 5, 10 and 15 carry the leaf overlay, and tiles 0, 7 and 14 pass 1 in the sixth
      // argument.
      tiles.PlaceTile(tileData[i].data(), i % 5 == 0 ? overlay.get() : nullptr, 2, 0, 1, i % 7 == 0 ? 1 : 0, 0);
    }
    tiles.Prepare();
  }
};

void BM_TilePrepare(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(1)));
  const int regime = static_cast<int>(state.range(0));
  // One untimed Prepare first, so that the first frame's light setup is kept out of the timed
  // loop.
  s.Prepare(regime);
  for (auto _ : state) s.Prepare(regime);
}
BENCHMARK(BM_TilePrepare)->ArgsProduct({{0, 1, 2, 3}, {0, 4, 16, 64}})->Unit(benchmark::kMicrosecond);

void BM_TileDraw(benchmark::State& state) {
  Scene s(16);
  // The scene is prepared once, and the same result is then drawn on every iteration.
  s.Prepare(0);
  for (auto _ : state) s.tiles.Draw(&s.target);
}
BENCHMARK(BM_TileDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
