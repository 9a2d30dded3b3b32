// The tile layer as a host sees it: a frame of placed tiles, presented, on a
// display that can blit (cells on surfaces) and on one that cannot (cells
// drawn by the processor), both equal to the tiles laid out on the screen.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "Morvane.h"
#include "display_host_support.h"
#include "morvane_library.h"
#include "plat/testing.h"
#include "plugin_rows_support.h"
#include "scratch_dir_support.h"

namespace {

uint16_t TilePixel(int i, int px, int py) {
  return static_cast<uint16_t>(((i * 3 + px) & 31) | (((py + i) & 63) << 5) | ((i & 31) << 11));
}

class TileHost : public ::testing::TestWithParam<std::tuple<PluginRow, int>> {};

INSTANTIATE_TEST_SUITE_P(Plugins, TileHost, EveryPluginWith(::testing::Values(0, 1)), RowName());

TEST_P(TileHost, PlacedTilesArePresentedOnEveryDevice) {
  const bool canBlit = std::get<1>(GetParam()) != 0;
  const int W = std::get<0>(GetParam()).defaults.ResX, H = std::get<0>(GetParam()).defaults.ResY;
  std::optional<ScratchDirectory> scratch;
  scratch.emplace("tile_host");
  auto lib = LoadOnDisplay(std::get<0>(GetParam()), canBlit);
  ASSERT_NE(lib, nullptr);
  auto* target = reinterpret_cast<CVideoMem*>(lib->GetInfo(kMorvaneInfoRenderTarget));
  auto* renderer = reinterpret_cast<CWorldRenderer*>(lib->GetInfo(kMorvaneInfoRenderer));
  ASSERT_NE(target, nullptr);
  ASSERT_NE(renderer, nullptr);

  // One tile per cell the screen touches.
  const int count = (W / 64 + 2) * (H / 64 + 2);
  std::vector<std::vector<uint16_t>> tiles(count, std::vector<uint16_t>(64 * 64));
  for (int i = 0; i < count; ++i)
    for (int p = 0; p < 64 * 64; ++p) tiles[i][p] = TilePixel(i, p % 64, p / 64);
  renderer->ClearShroud();
  renderer->SetLightColour(0, 1.0f, 1.0f, 1.0f);  // unlit outdoors: tiles as they are
  std::vector<uint16_t> want(static_cast<size_t>(W) * H, 0);
  const int ox = 13, oy = 29;
  lib->StartFrame(1);
  renderer->BeginFrame(ox, oy);
  int k = 0;
  for (int y = -(oy % 64); y < H; y += 64)
    for (int x = -(ox % 64); x < W; x += 64, ++k) {
      renderer->PlaceTile(tiles[k].data(), nullptr, nullptr, 0, 0, 0, 0, -9999);
      for (int p = 0; p < 64 * 64; ++p) {
        const int sx = x + p % 64, sy = y + p / 64;
        if (sx >= 0 && sy >= 0 && sx < W && sy < H) want[static_cast<size_t>(sy) * W + sx] = tiles[k][p];
      }
    }
  renderer->PrepareFrame();
  renderer->RenderFrame(target);
  renderer->FinishFrame(target);
  // Cells live in surfaces only where the plug-in blits tiles with the card.
  const bool blitsTiles = canBlit && std::get<0>(GetParam()).referenceDevice;
  EXPECT_EQ(renderer->CountTileCells(10), blitsTiles ? 11 * 9 : 0);
  ASSERT_EQ(lib->EndFrame(), 0);
  PlatImage shown;
  ASSERT_TRUE(PlatGetWindowImage(reinterpret_cast<HWND>(lib->GetInfo(kMorvaneInfoWindow)), &shown));
  int bad = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (shown.Pixel(x, y) != want[static_cast<size_t>(y) * W + x] && bad++ == 0)
        ADD_FAILURE() << x << "," << y << ": " << shown.Pixel(x, y) << " want " << want[static_cast<size_t>(y) * W + x];
  EXPECT_EQ(bad, 0);
  lib->Shutdown();
  EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
}

}  // namespace
