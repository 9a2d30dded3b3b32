// The tile layer driven as the renderer object drives it (scroll, placement
// of every visible cell, prepare, draw) over a plain-memory target. Expected
// frames are built from the tiles themselves: where each visible cell lies on
// the screen, what each level does to a channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <algorithm>

#include "AmbientField.h"
#include "DepthBuffer.h"
#include "LightManager.h"
#include "OccluderList.h"
#include "Processor.h"
#include "RunSprite.h"
#include "ShroudMap.h"
#include "TileCell.h"
#include "TileUnit.h"
#include "core_fake_target.h"
#include "run_sprite_support.h"
#include "scene_fixture_support.h"

namespace {

constexpr int W = 200, H = 150;  // cells cut at both far edges
constexpr uint16_t kMarker = 0xAAAA;

// Tile i: blue and red from the cell and column, green (even) from the row.
uint16_t TilePixel(int i, int px, int py) {
  return static_cast<uint16_t>(((i * 5 + px) & 31) | (((py & 31) * 2) << 5) | ((i & 31) << 11));
}

struct Placed {
  int index, x, y;  // tile index and screen position of a cell
};

class TileLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // No MMX (no ambient-only drawing: unlit cells are plain copies) and
    // outdoors unlit: the tile as it is (plain_).
    shroud.Clear();
    for (int i = 0; i < 64; ++i) {
      tiles_.emplace_back(64 * 64);
      for (int py = 0; py < 64; ++py)
        for (int px = 0; px < 64; ++px) tiles_[i][py * 64 + px] = TilePixel(i, px, py);
    }
    target.Fill(kMarker);
  }

  // One frame at origin (x, y): tile `first + k` into the k-th visible cell.
  std::vector<Placed> Frame(CTileUnit& layer, int x, int y, int first = 0, int area = 0, int flags = 0) {
    layer.Scroll(x, y);
    shroud.BeginFrame(x, y, 0);
    std::vector<Placed> placed;
    for (int k = 0; layer.CursorY() < H; ++k) {
      placed.push_back({first + k, layer.CursorX(), layer.CursorY()});
      layer.PlaceTile(tiles_[(first + k) % tiles_.size()].data(), nullptr, 0, 0, area, flags, 0);
    }
    layer.Prepare();
    layer.Draw(&target);
    return placed;
  }

  // The screen as the placed tiles make it, each pixel mapped by f.
  template <class F>
  std::vector<uint16_t> Expected(const std::vector<Placed>& placed, F f) {
    std::vector<uint16_t> want(static_cast<size_t>(W) * H, kMarker);
    for (const Placed& p : placed)
      for (int py = 0; py < 64; ++py)
        for (int px = 0; px < 64; ++px) {
          const int sx = p.x + px, sy = p.y + py;
          if (sx >= 0 && sy >= 0 && sx < W && sy < H)
            want[static_cast<size_t>(sy) * W + sx] = f(tiles_[p.index % tiles_.size()][py * 64 + px]);
        }
    return want;
  }
  // Number of pixels that differ, with the first one reported.
  int Mismatches(const std::vector<uint16_t>& want) {
    int bad = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (target.At(x, y) != want[static_cast<size_t>(y) * W + x] && bad++ == 0)
          ADD_FAILURE() << "at " << x << "," << y << ": " << target.At(x, y) << " want "
                        << want[static_cast<size_t>(y) * W + x];
    return bad;
  }

  struct Rect {
    int l, r, t, b;
  };
  // A frame at (x, y) whose 3 x 4 visible cells get `flags`, row by row; its
  // flagged-cell rectangles must be `want`.
  void ExpectFlaggedRects(CTileUnit& layer, int x, int y, const std::vector<std::vector<int>>& flags,
                          const std::vector<Rect>& want) {
    layer.Scroll(x, y);
    shroud.BeginFrame(x, y, 0);
    for (const auto& row : flags)
      for (int f : row) layer.PlaceTile(tiles_[0].data(), nullptr, 0, 0, 0, f, 0);
    const auto& r = layer.Flagged();
    ASSERT_EQ(r.count, static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(r.left[i], want[i].l) << i;
      EXPECT_EQ(r.right[i], want[i].r) << i;
      EXPECT_EQ(r.top[i], want[i].t) << i;
      EXPECT_EQ(r.bottom[i], want[i].b) << i;
    }
  }

  std::vector<std::vector<uint16_t>> tiles_;
  COccluderList occluders;
  CLightManager lights{&occluders, 1};
  PlainProcessorLighting plain_{lights};
  CAmbientField ambient{W, H};
  CShroudMap shroud{W, H};
  MemoryTarget target{W, H};
};

uint16_t Same(uint16_t p) { return p; }

TEST_F(TileLayer, UnlitFramesShowEveryVisibleCellClippedAtEachEdge) {
  struct Origin {
    int x, y;
  } origins[] = {{0, 0}, {10, 20}, {-10, -5}, {63, 127}, {-70, 64}, {-64, -128}, {1000, -1000}};
  for (const Origin& o : origins) {
    CTileUnit layer(W, H, &lights, &ambient, &shroud, nullptr);
    target.Fill(kMarker);
    const auto placed = Frame(layer, o.x, o.y);
    EXPECT_EQ(Mismatches(Expected(placed, Same)), 0) << o.x << "," << o.y;
    EXPECT_TRUE(target.PaddingUntouched());
    EXPECT_EQ(target.LockCount(), 0);
  }
}

// Negative origins align toward zero: x = -10 puts the first cell at 10.
TEST_F(TileLayer, OriginsAlignTowardZero) {
  CTileUnit layer(W, H, &lights, &ambient, &shroud, nullptr);
  struct Case {
    int x, y, cursorX, cursorY;
  } cases[] = {{-10, 0, 10, 0}, {10, 0, -10, 0}, {-64, -65, 0, 1}, {130, -130, -2, 2}};
  for (const Case& c : cases) {
    layer.Scroll(c.x, c.y);
    EXPECT_EQ(layer.CursorX(), c.cursorX) << c.x;
    EXPECT_EQ(layer.CursorY(), c.cursorY) << c.y;
  }
}

// Up to half a screen the grid rotates (cells keep their renditions and move
// with the view); one pixel more makes everything dirty.
TEST_F(TileLayer, HalfAScreenRotatesTheGridOnePixelMoreMakesItAllDirty) {
  CTileUnit layer(W, H, &lights, &ambient, &shroud, nullptr);
  Frame(layer, 0, 0);
  const CTileCell* second = layer.CellAt(64, 0);
  const CTileCell* below = layer.CellAt(0, 64);
  layer.Scroll(W / 2, 0);
  EXPECT_EQ(layer.AllDirty(), 0);
  EXPECT_EQ(layer.CellAt(0, 0), second);  // aligned x 64: the second column leads
  layer.Scroll(0, H / 2);
  EXPECT_EQ(layer.AllDirty(), 0);
  EXPECT_EQ(layer.CellAt(0, 0), below);  // aligned (0, 64): back one column, up one row
  layer.Scroll(W / 2 + 1, H / 2);
  EXPECT_EQ(layer.AllDirty(), 1);
  layer.Prepare();
  layer.Scroll(W / 2 + 1, 0);
  EXPECT_EQ(layer.AllDirty(), 0);
  layer.Scroll(W / 2 + 1, H / 2 + 1);
  EXPECT_EQ(layer.AllDirty(), 1);
}

// Scrolling within half a screen keeps the picture right: rotated cells are
// redrawn at their new places, wrapped ones are re-placed.
TEST_F(TileLayer, ScrolledFramesStayExact) {
  CTileUnit layer(W, H, &lights, &ambient, &shroud, nullptr);
  int x = 0, y = 0;
  const int steps[][2] = {{3, 0}, {64, 5}, {-70, 60}, {90, -70}, {-99, -74}, {0, 0}};
  for (const auto& s : steps) {
    x += s[0];
    y += s[1];
    target.Fill(kMarker);
    // The tile of a cell follows its world position, as a host places them.
    layer.Scroll(x, y);
    shroud.BeginFrame(x, y, 0);
    std::vector<Placed> placed;
    while (layer.CursorY() < H) {
      const int wx = (x + layer.CursorX()) / 64, wy = (y + layer.CursorY()) / 64;
      const int index = ((wx + 8) * 7 + (wy + 8) * 3) % 64;
      placed.push_back({index, layer.CursorX(), layer.CursorY()});
      layer.PlaceTile(tiles_[index].data(), nullptr, 0, 0, 0, 0, 0);
    }
    layer.Prepare();
    layer.Draw(&target);
    EXPECT_EQ(Mismatches(Expected(placed, Same)), 0) << x << "," << y;
  }
}

// An unchanged frame re-renders nothing: pixels a host changes inside the
// same tile only show once all-dirty renews every cell.
TEST_F(TileLayer, AnUnchangedFrameKeepsTheCellRenditions) {
  CTileUnit layer(W, H, &lights, &ambient, &shroud, nullptr);
  const auto placed = Frame(layer, 5, 5);
  const auto before = Expected(placed, Same);
  for (auto& t : tiles_) t[0] ^= 0x0421;
  Frame(layer, 5, 5);
  EXPECT_EQ(Mismatches(before), 0);
  layer.SetCellWord(0);  // all-dirty
  Frame(layer, 5, 5);
  EXPECT_EQ(Mismatches(Expected(placed, Same)), 0);
}

// An overlay in the tile's plane is composed into the cell's own copy; the
// host's tile and sprite are never written.
TEST_F(TileLayer, OverlaysAreComposedIntoACopyOfTheTile) {
  std::vector<uint16_t> red(8 * 4, 0xF800);
  SpritePtr overlay(ConvertToRunSprite(red.data(), 8, 4));
  ASSERT_NE(overlay, nullptr);
  const std::vector<uint16_t> original = tiles_[0];
  CTileUnit layer(W, H, &lights, &ambient, &shroud, nullptr);
  layer.Scroll(0, 0);
  shroud.BeginFrame(0, 0, 0);
  layer.PlaceTile(tiles_[0].data(), overlay.get(), 0, 7, 0, 0, 7);
  layer.Prepare();
  layer.Draw(&target);
  EXPECT_EQ(tiles_[0], original);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(target.At(x, y), x < 8 && y < 4 ? 0xF800 : original[y * 64 + x]) << x << "," << y;
}

// A fresh shroud covers everything: tiles are dropped and their cells drawn
// black; an uncovered cell without a tile is left alone.
TEST_F(TileLayer, CoveredTilesAreDrawnBlack) {
  CShroudMap fresh(W, H);
  CTileUnit layer(W, H, &lights, &ambient, &fresh, nullptr);
  layer.Scroll(10, 10);
  fresh.BeginFrame(10, 10, 0);
  while (layer.CursorY() < H) layer.PlaceTile(tiles_[1].data(), nullptr, 0, 0, 0, 3, 0);
  layer.Prepare();
  layer.Draw(&target);
  EXPECT_EQ(layer.Flagged().count, 0);  // the flags went with the tile
  EXPECT_EQ(Mismatches(std::vector<uint16_t>(static_cast<size_t>(W) * H, 0)), 0);

  CTileUnit open(W, H, &lights, &ambient, &shroud, nullptr);
  target.Fill(kMarker);
  open.Scroll(0, 0);
  while (open.CursorY() < H) open.PlaceTile(nullptr, nullptr, 0, 0, 0, 0, 0);
  open.Prepare();
  open.Draw(&target);
  EXPECT_EQ(Mismatches(std::vector<uint16_t>(static_cast<size_t>(W) * H, kMarker)), 0);
}

// Runs of flagged cells become screen rectangles, cut to the screen; a run
// that reaches a row's end is closed there.
TEST_F(TileLayer, FlaggedCellsBecomeRectangles) {
  CTileUnit layer(W, H, &lights, &ambient, &shroud, nullptr);
  // Rows at -10, 54, 118.
  ExpectFlaggedRects(layer, 0, 10, {{1, 0, 2, 3}, {0, 0, 0, 0}, {0, 1, 0, 0}},
                     {{0, 64, 0, 54}, {128, 200, 0, 54}, {64, 128, 118, 150}});
  layer.Scroll(0, 10);
  EXPECT_EQ(layer.Flagged().count, 0);
}

// A row whose first cell, left of the screen, is flagged opens a run there
// (no run is open before it, in the first row or after the row above was
// closed): its rectangle starts at 0 and keeps its own row's top and bottom.
TEST_F(TileLayer, FlaggedRunsMayStartLeftOfTheScreen) {
  CTileUnit layer(W, H, &lights, &ambient, &shroud, nullptr);
  // Columns at -10, 54, 118, 182; rows at -10, 54, 118.
  ExpectFlaggedRects(layer, 10, 10, {{1, 0, 0, 0}, {2, 1, 0, 0}, {0, 0, 0, 3}},
                     {{0, 54, 0, 54}, {0, 118, 54, 118}, {182, 200, 118, 150}});
}

// With the flat-lighting word set every block is darkened uniformly by the
// level blitter of its top-left corner's first (blue) level, on both
// processor paths. Level mode 1 outdoors: green light alone gives blue and
// red 31 (a half) and green 47; full blue light gives blue 63 (no change)
// with red and green at 31.
TEST_F(TileLayer, TheFlatLightingWordDarkensEachBlockByItsFirstLevel) {
  const struct {
    float red, green, blue;
    uint16_t (*f)(uint16_t);
  } cases[] = {{0, 0.5f, 0, [](uint16_t p) { return static_cast<uint16_t>((p >> 1) & 0x7BEF); }},
               {0, 0, 1, [](uint16_t p) { return p; }}};
  for (int mmx : {0, 1})
    for (const auto& c : cases) {
      g_MMXFlag = mmx;
      lights.SetLevelMode(1);
      lights.SetColour(c.red, c.green, c.blue);
      CTileUnit layer(W, H, &lights, &ambient, &shroud, nullptr);
      layer.SetCellWord(1);
      target.Fill(kMarker);
      const auto placed = Frame(layer, 7, 3);
      EXPECT_EQ(Mismatches(Expected(placed, c.f)), 0) << "mmx " << mmx << " blue " << c.blue;
    }
  lights.SetLevelMode(0);
  lights.SetColour(0, 0, 0);
}

// Placements past the last visible cell are ignored; before the first
// Scroll they start at the origin.
TEST_F(TileLayer, PlacementBeforeScrollAndPastTheLastCell) {
  CTileUnit layer(W, H, &lights, &ambient, &shroud, nullptr);
  EXPECT_EQ(layer.CursorX(), 0);
  EXPECT_EQ(layer.CursorY(), 0);
  layer.PlaceTile(tiles_[3].data(), nullptr, 0, 0, 0, 0, 0);
  ASSERT_NE(layer.CellAt(0, 0), nullptr);
  EXPECT_EQ(layer.CellAt(0, 0)->lastTile, tiles_[3].data());
  const auto placed = Frame(layer, 0, 0);
  for (int extra = 0; extra < 50; ++extra) layer.PlaceTile(tiles_[9].data(), nullptr, 0, 0, 0, 0, 0);
  layer.Prepare();
  layer.Draw(&target);
  EXPECT_EQ(Mismatches(Expected(placed, Same)), 0);
}

// Indoors (an area) with no lights every corner is at the unlit level, 32
// of 64: each channel is halved (green kept even in the tiles, so both the
// lane formula and the unlit shortcut give the same value).
TEST_F(TileLayer, IndoorCellsWithoutLightsShowTheUnlitLevel) {
  CTileUnit layer(W, H, &lights, &ambient, &shroud, nullptr);
  const auto placed = Frame(layer, 7, 3, 0, /*area=*/1);
  EXPECT_EQ(Mismatches(Expected(placed, [](uint16_t p) {
              const int b = p & 31, g = (p >> 5) & 63, r = p >> 11;
              return static_cast<uint16_t>((r >> 1) << 11 | (g >> 1) << 5 | (b >> 1));
            })),
            0);
}

TEST_F(TileLayer, AFailedTargetLockDrawsNothingAndUnlocksNothing) {
  CTileUnit layer(W, H, &lights, &ambient, &shroud, nullptr);
  target.failLock = true;
  Frame(layer, 0, 0);
  target.failLock = false;
  EXPECT_EQ(target.unlocks, 0);
  EXPECT_EQ(Mismatches(std::vector<uint16_t>(static_cast<size_t>(W) * H, kMarker)), 0);
}

// The tile cache cycle: phases below the cycle length (also for lengths that
// are not powers of two), the light manager enabled only on the cycle's last
// frame when double-buffered, and a request for no cycle refused mid-cycle.
TEST_F(TileLayer, CacheModeCyclesAndPhases) {
  for (int cycle : {4, 3}) {
    CTileUnit layer(W, H, &lights, &ambient, &shroud, nullptr);
    layer.SetCacheMode(cycle, 1);
    layer.ForEachCell([&](const CTileCell& c) {
      EXPECT_GE(c.phase, 0);
      EXPECT_LT(c.phase, cycle);
      EXPECT_EQ(c.doubleBuffer, 1);
    });
    const auto placed = Frame(layer, 0, 0);
    EXPECT_EQ(lights.enabled, 0);
    layer.SetCacheMode(0, 0);  // refused: the cycle is under way
    layer.ForEachCell([&](const CTileCell& c) { EXPECT_EQ(c.doubleBuffer, 1); });
    for (int f = 1; f < cycle; ++f) Frame(layer, 0, 0);
    EXPECT_EQ(lights.enabled, 1);
    // Every changed cell was swapped at once: the first frame shows whole.
    EXPECT_EQ(Mismatches(Expected(placed, Same)), 0);
    layer.SetCacheMode(-5, 1);  // below 0 is 0: single-buffered, no cycle
    layer.ForEachCell([&](const CTileCell& c) { EXPECT_EQ(c.doubleBuffer, 0); });
  }
}

}  // namespace

namespace {

// With dirty rectangles every visible cell with an image or under the shroud
// writes its depth at its screen place with its plane; an empty cell does
// not; without rectangles nothing is written.
TEST_F(TileLayer, CellsWriteTheirDepthAtTheirPlaces) {
  for (bool rects : {true, false}) {
    CDepthBuffer byLayer(W, H), byHand(W, H);
    for (CDepthBuffer* d : {&byLayer, &byHand}) {
      d->SetTarget(nullptr, 0);
      std::fill(d->Pixels(), d->Pixels() + W * H, uint16_t{0x1234});
      if (rects) {
        d->AddDirtyRect(5, 7, 120, 90);
        d->AddDirtyRect(150, 100, 200, 150);
      }
    }
    CTileUnit layer(W, H, &lights, &ambient, &shroud, nullptr);
    layer.SetDepthBuffer(&byLayer);
    layer.Scroll(-3, 9);
    shroud.BeginFrame(-3, 9, 0);
    for (int k = 0; layer.CursorY() < H; ++k) {
      const int x = layer.CursorX(), y = layer.CursorY();
      const bool empty = k == 2;
      layer.PlaceTile(empty ? nullptr : tiles_[k].data(), nullptr, k % 3, 100 + k, 0, 0, 0);
      if (!empty && rects) byHand.WriteTileDepth(x, y, k % 3, 100 + k);
    }
    layer.Prepare();
    layer.Draw(&target);
    EXPECT_TRUE(std::equal(byLayer.Pixels(), byLayer.Pixels() + W * H, byHand.Pixels())) << rects;
  }
}

}  // namespace
