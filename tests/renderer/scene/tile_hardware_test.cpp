// The tile layer on a stand-in device that can blit: cells own surfaces and
// reach the back buffer by BltFast (wholly inside), Blt (cut by an edge) and
// colour fills (covered), and the frame equals the processor drawing's.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "AmbientField.h"
#include "LayerDevicePart.h"
#include "LightManager.h"
#include "OccluderList.h"
#include "Processor.h"
#include "ShroudMap.h"
#include "TileCell.h"
#include "TileUnit.h"
#include "VideoMem.h"
#include "plat/testing.h"
#include "scene_fixture_support.h"

namespace {

constexpr int W = 200, H = 150;

class TileHardware : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dd, nullptr);
    for (int i = 0; i < 8; ++i) {
      tiles_.emplace_back(64 * 64);
      for (int p = 0; p < 64 * 64; ++p) tiles_[i][p] = static_cast<uint16_t>(i * 4099 + p * 7 + 1);
    }
  }

  // Frames at (x, y) on a fresh layer and target; the shroud covers the
  // map's cells from map x 128 on when `partlyCovered`. Answers the frame.
  std::vector<uint16_t> Run(const DevicePart* device, CSystemVideoMem& target, int x, int y, bool partlyCovered,
                            int frames = 1) {
    CShroudMap shroud(W, H);
    shroud.Clear();
    if (partlyCovered)
      for (int r = 0; r < CShroudMap::kRows; ++r)
        for (int c = 2; c < 6; ++c) shroud.Cells()[r * CShroudMap::kColumns + c] = 15;
    CTileUnit layer(W, H, &lights, &ambient, &shroud, device);
    cellsWithSurface = layer.CountCells(CTileCell::kCellSurface);
    for (int f = 0; f < frames; ++f) {
      layer.Scroll(x, y);
      shroud.BeginFrame(x, y, 0);
      for (int k = 0; layer.CursorY() < H; ++k) layer.PlaceTile(tiles_[k % 8].data(), nullptr, 0, 0, 0, 0, 0);
      layer.Prepare();
      preparedWith = PlatGetCounters();  // the frame's refills
      PlatResetCounters();
      layer.Draw(&target);
      if (lose) lose(layer);
    }
    return ReadFrame(target, W, H);
  }

  StandInDirectDraw standIn_;
  IDirectDraw* dd = standIn_.dd;
  std::vector<std::vector<uint16_t>> tiles_;
  COccluderList occluders;
  CLightManager lights{&occluders, 1};
  PlainProcessorLighting plain_{lights};
  CAmbientField ambient{W, H};
  int cellsWithSurface = 0;
  PlatCounters preparedWith;
  std::function<void(CTileUnit&)> lose;
};

TEST_F(TileHardware, BlitsGiveTheProcessorFrameWithTheirCounts) {
  struct Case {
    int x, y;
    bool covered;
    uint64_t fast, blt, fills;
  } cases[] = {
      // Origin (0, 0): columns 0, 64, 128, 192 and rows 0, 64, 128; the last
      // column and row are cut.
      {0, 0, false, 6, 6, 0},
      // (10, 20): every cell of the first and last row and column is cut.
      {10, 20, false, 2, 10, 0},
      // Map x 128 .. 384 covered: columns 128 and 192 are filled.
      {0, 0, true, 4, 2, 6},
  };
  for (const Case& c : cases) {
    CSystemVideoMem soft(W, H, dd), hard(W, H, dd);
    const auto byProcessor = Run(nullptr, soft, c.x, c.y, c.covered);
    EXPECT_EQ(cellsWithSurface, 0);
    DevicePart part{HardwareCaps{dd, hard.Surface(), 1, 1, nullptr}, 0};
    const auto byBlits = Run(&part, hard, c.x, c.y, c.covered);
    EXPECT_EQ(cellsWithSurface, 5 * 4);
    const PlatCounters n = PlatGetCounters();
    EXPECT_EQ(n.bltFast, c.fast) << c.x << "," << c.y;
    EXPECT_EQ(n.blt - n.bltColorFill, c.blt) << c.x << "," << c.y;
    EXPECT_EQ(n.bltColorFill, c.fills) << c.x << "," << c.y;
    EXPECT_EQ(byBlits, byProcessor) << c.x << "," << c.y;
  }
}

// A device without blits keeps every cell on the processor path.
TEST_F(TileHardware, NoBlitCapabilityMeansNoSurfaces) {
  CSystemVideoMem target(W, H, dd);
  DevicePart part{HardwareCaps{dd, target.Surface(), 0, 0, nullptr}, 0};
  const auto shown = Run(&part, target, 0, 0, false);
  EXPECT_EQ(cellsWithSurface, 0);
  EXPECT_EQ(shown[0], tiles_[0][0]);
}

// Lost cell surfaces and still-drawing locks during the refill are survived:
// the refill restores and locks again, and the picture stays the same.
TEST_F(TileHardware, LostAndBusyCellSurfacesKeepThePicture) {
  CSystemVideoMem soft(W, H, dd), hard(W, H, dd);
  const auto want = Run(nullptr, soft, 0, 0, false);
  DevicePart part{HardwareCaps{dd, hard.Surface(), 1, 1, nullptr}, 0};
  PlatFailNext(PlatFail::Lock, DDERR_WASSTILLDRAWING, 5);
  int round = 0;
  lose = [&](CTileUnit& layer) {
    // Before the second frame: every cell surface lost, and a changed tile
    // set so that the cells are refilled.
    if (round++ == 0) {
      layer.ForEachCell([](CTileCell& cell) {
        if (cell.Device()->caps.surface) PlatLoseSurface(cell.Device()->caps.surface);
      });
      layer.SetCellWord(0);
      std::vector<uint16_t> black(static_cast<size_t>(W) * H, 0);
      hard.WriteRect(black.data(), 0, 0, W, H);
    }
  };
  const auto shown = Run(&part, hard, 0, 0, false, 2);
  EXPECT_EQ(shown, want);
  EXPECT_GT(preparedWith.restore, 0u);
}

}  // namespace
