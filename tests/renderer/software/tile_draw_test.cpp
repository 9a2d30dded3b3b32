// morva4's tile layer drawing, driven as the renderer object drives it
// (scroll, placement of every visible cell, prepare, draw), against a
// per-pixel model built from the origin alone: where each cell of the grid
// lies, what it shows (its tile, black when its tile went under the shroud,
// nothing when it has none), cut at the screen's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AmbientField.h"
#include "DepthBuffer.h"
#include "LightManager.h"
#include "MorvaneRender.h"
#include "OccluderList.h"
#include "Processor.h"
#include "ShroudMap.h"
#include "TileUnit.h"
#include "core_fake_target.h"

namespace {

constexpr uint16_t kMarker = 0xA5A5;
constexpr int kPadBytes = 6;  // rows start at other alignments than the first

// Tile i: every pixel different within the tile and from its neighbours'.
uint16_t TilePixel(int i, int px, int py) {
  return static_cast<uint16_t>(((i * 5 + px) & 31) | (((py * 3 + i) & 63) << 5) | (((i * 7 + px / 32) & 31) << 11));
}

// What the k-th placed cell of a frame gets: a tile, no tile (it shows
// nothing), or a tile that the shroud covers (it shows black).
enum class Kind { Tile, None, Covered };
Kind KindOf(int k) { return k % 7 == 3 ? Kind::None : k % 5 == 2 ? Kind::Covered : Kind::Tile; }

struct Scene {
  const char* name;
  int width, height, originX, originY;
};

// Origins cut the cells at every edge, leave a strip uncovered after a
// negative origin (aligned toward zero), or put the last row and column
// exactly at the edge; tiny screens make one cell first and last of its row
// and one row first and last of the frame.
const Scene kScenes[] = {
    {"whole_cells", 800, 600, 0, 0},          {"cut_every_edge", 800, 600, 13, 29},
    {"negative_origin", 800, 600, -10, -5},   {"multiple_of_64", 768, 512, 0, 0},
    {"multiple_of_64_cut", 768, 512, 63, 1},  {"far_scroll", 200, 150, -70, 1000},
    {"one_cell", 40, 40, 5, 0},               {"one_row_from_top", 130, 50, 0, 0},
    {"one_column_cut_above", 50, 130, 0, 3},  {"one_row_cut_above", 300, 20, 7, 30},
};

class SoftwareTileDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    savedMMX_ = g_MMXFlag;
    lights.SetMode(0);
    lights.SetLevelMode(0);  // outdoors unlit: a lit cell is its tile as it is
    for (int i = 0; i < 40; ++i) {
      tiles_.emplace_back(64 * 64);
      for (int p = 0; p < 64 * 64; ++p) tiles_[i][p] = TilePixel(i, p % 64, p / 64);
    }
  }
  void TearDown() override { g_MMXFlag = savedMMX_; }

  // One frame of `scene` into `target`; the cells are lit with MMX off (no
  // ambient-only drawing: plain copies), copied with `mmx`.
  void Frame(CTileUnit& layer, CShroudMap& shroud, const Scene& scene, MemoryTarget& target, int mmx) {
    g_MMXFlag = 0;
    layer.Scroll(scene.originX, scene.originY);
    shroud.BeginFrame(scene.originX, scene.originY, 0);
    for (int k = 0; layer.CursorY() < scene.height; ++k) {
      shroud.shroudEnabled = KindOf(k) == Kind::Covered ? 1 : 0;  // a fresh shroud covers everything
      layer.PlaceTile(KindOf(k) == Kind::None ? nullptr : tiles_[k % tiles_.size()].data(), nullptr, 0, 0, 0, 0, 0);
    }
    shroud.shroudEnabled = 0;
    layer.Prepare();
    g_MMXFlag = mmx;
    layer.Draw(&target);
  }

  // The model: cells at the aligned origin (rounded toward zero) minus the
  // origin, 64 apart, placed row by row while they start on the screen.
  std::vector<uint16_t> Model(const Scene& s) const {
    std::vector<uint16_t> want(static_cast<size_t>(s.width) * s.height, kMarker);
    const int x0 = -(s.originX % 64), y0 = -(s.originY % 64);
    int k = 0;
    for (int cy = y0; cy < s.height; cy += 64)
      for (int cx = x0; cx < s.width; cx += 64, ++k) {
        if (KindOf(k) == Kind::None) continue;
        for (int py = 0; py < 64; ++py)
          for (int px = 0; px < 64; ++px) {
            const int x = cx + px, y = cy + py;
            if (x < 0 || y < 0 || x >= s.width || y >= s.height) continue;
            want[static_cast<size_t>(y) * s.width + x] =
                KindOf(k) == Kind::Covered ? 0 : tiles_[k % tiles_.size()][py * 64 + px];
          }
      }
    return want;
  }

  // Mismatching pixels, the first few reported; the row padding must stay
  // untouched too.
  int Mismatches(MemoryTarget& t, const Scene& s, const std::vector<uint16_t>& want, const std::string& what) {
    int bad = t.PaddingUntouched() ? 0 : 1;
    if (bad) ADD_FAILURE() << what << ": the row padding was written";
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const uint16_t w = want[static_cast<size_t>(y) * s.width + x];
        if (t.At(x, y) != w && ++bad <= 3)
          ADD_FAILURE() << what << ": (" << x << ", " << y << ") is " << t.At(x, y) << ", want " << w;
      }
    return bad;
  }
  // The target of a scene, filled with the marker.
  static std::unique_ptr<MemoryTarget> Target(const Scene& s, size_t offset) {
    auto t = std::make_unique<MemoryTarget>(s.width, s.height, kPadBytes, offset);
    t->Fill(kMarker);
    return t;
  }

  int savedMMX_ = 0;
  std::vector<std::vector<uint16_t>> tiles_;
  COccluderList occluders;
  CLightManager lights{&occluders, 1};
};

TEST_F(SoftwareTileDraw, EveryCellIsCopiedCutAndFilledAsTheModelSays) {
  for (const Scene& s : kScenes)
    for (int mmx : {0, 1}) {
      CAmbientField ambient(s.width, s.height);
      CShroudMap shroud(s.width, s.height);
      CTileUnit layer(s.width, s.height, &lights, &ambient, &shroud, nullptr);
      auto target = Target(s, 0);
      Frame(layer, shroud, s, *target, mmx);
      const std::string what = std::string(s.name) + (mmx ? " mmx" : "");
      EXPECT_EQ(Mismatches(*target, s, Model(s), what), 0) << what;
      EXPECT_EQ(target->LockCount(), 0) << what;
      EXPECT_EQ(target->unlocks, 1) << what;
    }
}

// Scrolls within half a screen rotate the grid: the cells keep their
// renditions, move with the view and are cut again where they now lie.
TEST_F(SoftwareTileDraw, ScrolledFramesFollowTheView) {
  const Scene steps[] = {{"start", 320, 200, 0, 0},     {"right", 320, 200, 70, 3},
                         {"up_left", 320, 200, -30, -60}, {"far", 320, 200, -30, 45}};
  CAmbientField ambient(320, 200);
  CShroudMap shroud(320, 200);
  CTileUnit layer(320, 200, &lights, &ambient, &shroud, nullptr);
  for (const Scene& s : steps) {
    auto target = Target(s, 6);
    Frame(layer, shroud, s, *target, 1);
    EXPECT_EQ(Mismatches(*target, s, Model(s), s.name), 0) << s.name;
  }
}

// The processor path changes only speed: both flag values give the model's
// frame wherever the target starts (every alignment of a 16-bit pixel).
TEST_F(SoftwareTileDraw, MmxFlagGivesTheSameFrameAtEveryAlignment) {
  const Scene s = kScenes[1];
  const std::vector<uint16_t> want = Model(s);
  CAmbientField ambient(s.width, s.height);
  CShroudMap shroud(s.width, s.height);
  for (size_t offset = 0; offset < 32; offset += 2)
    for (int mmx : {0, 1}) {
      CTileUnit layer(s.width, s.height, &lights, &ambient, &shroud, nullptr);
      auto target = Target(s, offset);
      Frame(layer, shroud, s, *target, mmx);
      ASSERT_EQ(Mismatches(*target, s, want, "offset " + std::to_string(offset)), 0) << mmx;
    }
}

// A target that gives no pixels: nothing is drawn and nothing unlocked, and
// the tiles' depth is written all the same (it is not in the target).
TEST_F(SoftwareTileDraw, AFailedLockDrawsNothingButTheDepth) {
  const Scene s{"failed_lock", 200, 150, -3, 9};
  CAmbientField ambient(s.width, s.height);
  CShroudMap shroud(s.width, s.height);
  CDepthBuffer depth(s.width, s.height), blank(s.width, s.height);
  for (CDepthBuffer* d : {&depth, &blank}) {
    d->SetTarget(nullptr, 0);
    std::fill(d->Pixels(), d->Pixels() + s.width * s.height, uint16_t{0x1234});
    d->AddDirtyRect(0, 0, s.width, s.height);
  }
  CTileUnit layer(s.width, s.height, &lights, &ambient, &shroud, nullptr);
  layer.SetDepthBuffer(&depth);
  auto target = Target(s, 0);
  target->failLock = true;
  Frame(layer, shroud, s, *target, 1);
  EXPECT_EQ(target->unlocks, 0);
  EXPECT_EQ(Mismatches(*target, s, std::vector<uint16_t>(static_cast<size_t>(s.width) * s.height, kMarker), "no lock"), 0);
  EXPECT_FALSE(std::equal(depth.Pixels(), depth.Pixels() + s.width * s.height, blank.Pixels()));
}

// No cell has a surface: state 0 counts the whole grid (one column and one
// row more than the screen needs), every other state none.
TEST_F(SoftwareTileDraw, StateZeroCountsEveryCellOfTheGrid) {
  struct Count {
    int width, height, cells;
  } counts[] = {{800, 600, 154}, {640, 480, 99}, {768, 512, 13 * 9}, {40, 40, 4}};
  for (const Count& c : counts) {
    CAmbientField ambient(c.width, c.height);
    CShroudMap shroud(c.width, c.height);
    CTileUnit layer(c.width, c.height, &lights, &ambient, &shroud, nullptr);
    EXPECT_EQ(layer.CountCells(0), c.cells) << c.width << "x" << c.height;
    for (int state : {10, 1, -1}) EXPECT_EQ(layer.CountCells(state), 0) << state;
  }
}

}  // namespace
