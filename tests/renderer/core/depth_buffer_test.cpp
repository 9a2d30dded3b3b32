// Dirty rectangles, tile depth and sprite depth against the value table
// and the sprite's picture.
#include <gtest/gtest.h>

#include <vector>

#include "DepthBuffer.h"
#include "blend_oracle.h"

namespace {

// Walks the list from First through Next until a null pointer, copying each rectangle, so the
// result holds only what iteration meets, in its order.
std::vector<DirtyRect> Used(DirtyRectList& list) {
  std::vector<DirtyRect> out;
  for (const DirtyRect* r = list.First(); r; r = list.Next()) out.push_back(*r);
  return out;
}
// Compares by the four edges alone.
bool Same(const DirtyRect& a, const DirtyRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(DirtyRects, ClampRejectAndMergeAsWritten) {
  DirtyRectList list(100, 80);
  list.Add(10, 10, 0, 20);    // right 0
  list.Add(10, 10, 20, 0);    // bottom 0
  list.Add(100, 10, 120, 20);  // left at the width
  list.Add(30, 20, 20, 40);   // inverted: never stored
  EXPECT_TRUE(Used(list).empty());
  // Cut to 0,0,100,10: the left and top raised to 0 and the right lowered to the width 100, while
  // the bottom 10 stays inside the height 80.
  list.Add(-5, -5, 500, 10);
  ASSERT_EQ(Used(list).size(), 1u);
  EXPECT_TRUE(Same(Used(list)[0], DirtyRect{0, 0, 100, 10}));

  DirtyRectList b(100, 80);
  b.Add(0, 0, 10, 10);
  b.Add(5, 5, 15, 15);  // box 225 is not below 200: two slots
  EXPECT_EQ(Used(b).size(), 2u);
  // Its box with 0,0,10,10 would be 30 x 10 = 300, and with 5,5,15,15 it would be 25 x 15 = 375,
  // so it takes a slot of its own.
  b.Add(20, 0, 30, 10);
  b.Add(30, 0, 40, 10);  // only touches: no merge
  EXPECT_EQ(Used(b).size(), 4u);
  EXPECT_EQ(b.SlotCount(), 4);

  DirtyRectList c(100, 80);
  // Union box 10 x 15 = 150, below 200, which is the case where two rectangles merge, unlike the
  // 225 in list b.
  c.Add(0, 0, 10, 10);    // grows to 4 slots, stored in slot 0
  c.Add(50, 50, 60, 60);  // the last free slot: 3
  EXPECT_TRUE(Same(*c.Slot(3), DirtyRect{50, 50, 60, 60}));
  // 150 < 200: merges with slot 0, which is freed; the last free slot in
  // order (2) receives the merged rectangle, and iteration meets it once.
  c.Add(0, 5, 10, 15);
  const auto used = Used(c);
  ASSERT_EQ(used.size(), 2u);
  EXPECT_TRUE(Same(used[0], DirtyRect{0, 0, 10, 15}));
  EXPECT_TRUE(Same(used[1], DirtyRect{50, 50, 60, 60}));
  EXPECT_TRUE(Same(*c.Slot(2), DirtyRect{0, 0, 10, 15}));
  EXPECT_EQ(c.Slot(0)->left, -1);
  EXPECT_EQ(c.SlotCount(), 4);
  c.Add(70, 0, 80, 5);  // free slots 0 and 1: the later one
  EXPECT_TRUE(Same(*c.Slot(1), DirtyRect{70, 0, 80, 5}));
  c.Clear();
  EXPECT_TRUE(Used(c).empty());
  // Ten columns apart, each 5 x 5, the nine rectangles stay separate, yet the slot count the list
  // reports is 12.
  for (int i = 0; i < 9; ++i) c.Add(i * 10, 70, i * 10 + 5, 75);
  EXPECT_EQ(Used(c).size(), 9u);
  EXPECT_EQ(c.SlotCount(), 12);
}

// The value a screen pixel receives for a type (bit 2 ignored).
int Expected(int type, int w, int h, int col, int row, int value) {
  switch (type & 3) {
    // Unsigned arithmetic wraps and the cast keeps the low 16 bits: for col 0, w 160 and value
    // -40000, 2 x (0 - 80 + 40000) = 79840 becomes 14304.
    case 0: return static_cast<uint16_t>(2u * (static_cast<uint32_t>(col) - w / 2 - static_cast<uint32_t>(value)));
    // The same as type 0, but it uses the row measured against half the height, with the sign
    // reversed.
    case 1: return static_cast<uint16_t>(2u * (static_cast<uint32_t>(h / 2) - row - static_cast<uint32_t>(value)));
    case 2: return static_cast<uint16_t>(value);
    default: return -1;  // nothing written
  }
}

// The fill that marks every pixel no write reached.
const uint16_t kUntouched = 0xBEEF;

TEST(DepthBuffer, TileDepthOfEveryTypeInsideTheRectanglesOnly) {
  const int W = 160, H = 100;
  for (int type = 0; type < 8; ++type)
    for (int value : {0, 7, -40000}) {
      CDepthBuffer depth(W, H);
      std::fill(depth.Pixels(), depth.Pixels() + W * H, kUntouched);
      depth.WriteTileDepth(0, 0, type, value);  // no rectangles: nothing
      EXPECT_EQ(depth.HasRectangles(), 0);
      depth.AddDirtyRect(-10, 5, 50, 40);
      depth.AddDirtyRect(100, 60, 400, 90);
      EXPECT_EQ(depth.HasRectangles(), 1);
      depth.WriteTileDepth(-10, 20, type, value);
      depth.WriteTileDepth(90, 50, type, value);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          // The tiles are 64 x 64: the one at -10,20 covers columns 0 to 53 and rows 20 to 83; the
          // one at 90,50 runs below the 100 rows.
          const bool inTile = (x < 54 && y >= 20 && y < 84) || (x >= 90 && x < 154 && y >= 50 && y < 114);
          const bool inRect = (x < 50 && y >= 5 && y < 40) || (x >= 100 && y >= 60 && y < 90);
          // A pixel changes only where a tile and a rectangle meet, and only for types whose low
          // two bits are not 3.
          const int want = inTile && inRect && Expected(type, W, H, x, y, value) >= 0
                               ? Expected(type, W, H, x, y, value)
                               : kUntouched;
          ASSERT_EQ(depth.Pixels()[y * W + x], want) << "type " << type << " at " << x << "," << y;
        }
    }
}

TEST(DepthBuffer, TileAtMinusTenWritesFiftyFourColumns) {
  CDepthBuffer depth(200, 100);
  std::fill(depth.Pixels(), depth.Pixels() + 200 * 100, kUntouched);
  depth.AddDirtyRect(0, 0, 200, 100);
  // Type 2 writes the value itself, 9, so a plain count of 9s finds the written pixels.
  depth.WriteTileDepth(-10, 0, 2, 9);
  int written = 0;
  // Only the first row is counted: 64 columns minus the 10 left of the buffer leaves 54.
  for (int x = 0; x < 200; ++x) written += depth.Pixels()[x] == 9;
  EXPECT_EQ(written, 54);
  EXPECT_EQ(depth.Pixels()[53], 9);
  EXPECT_EQ(depth.Pixels()[54], kUntouched);
}

TEST(DepthBuffer, SpriteDepthCoversExactlyThePictureInEveryOrientation) {
  const int W = 64, H = 40;
  auto value = [](oracle::Rng& r) { return 1 + r.Below(0xFFFE); };
  const oracle::Sprite s = oracle::Random(37, 23, 2, 3, value);
  // Bits 32 and 64 are handed to the oracle as its two orientation flags.
  for (int flags : {0, 32, 64, 96})
    for (int type : {0, 1, 2, 3, 5})
      for (auto [x, y] : {std::pair{5, 4}, {-9, -6}, {40, 25}}) {
        CDepthBuffer depth(W, H);
        // Each row of this target is W + 5 values wide, matching the extra pitch of 5, so the 5
        // values past the width must stay untouched.
        std::vector<uint16_t> own(static_cast<size_t>(W + 5) * H, kUntouched);
        depth.SetTarget(own.data(), 5);
        depth.AddDirtyRect(2, 1, 50, 30);
        depth.AddDirtyRect(55, 0, 64, 40);
        depth.BlitSprite(s.get(), flags, x, y, type, 300);
        std::vector<uint16_t> want(own.size(), kUntouched);
        // The expected picture is the oracle's pieces of the sprite, clipped separately to each
        // rectangle.
        for (const DirtyRect& r : {DirtyRect{2, 1, 50, 30}, DirtyRect{55, 0, 64, 40}})
          for (const oracle::Piece& p :
               oracle::Pieces(s, {x, y, (flags & 32) != 0, (flags & 64) != 0, r.left, r.top, r.right, r.bottom}))
            for (int col : p.cols)
              if (Expected(type, W, H, col, p.row, 300) >= 0)
                want[static_cast<size_t>(p.row) * (W + 5) + col] = static_cast<uint16_t>(Expected(type, W, H, col, p.row, 300));
        ASSERT_EQ(own, want) << "flags " << flags << " type " << type << " at " << x << "," << y;
        // A null target brings back the buffer's own pixels with no extra pitch, even though 77 is
        // passed.
        depth.SetTarget(nullptr, 77);
        EXPECT_EQ(depth.Active(), depth.Pixels());
        EXPECT_EQ(depth.ActiveExtraPitch(), 0);
      }
}

// A writer called directly with a rectangle outside the buffer stays inside.
TEST(DepthBuffer, WriterCutsItsRectangleToTheBuffer) {
  const oracle::Sprite s = oracle::Build(8, 2, 2, {{{0, {1, 2, 3, 4, 5, 6, 7, 8}}}, {{0, {1, 2, 3, 4, 5, 6, 7, 8}}}});
  std::vector<uint16_t> buf(10 * 6, kUntouched);
  // The target starts one 10-wide row into the buffer, and the rectangle from -50 to 500 reaches
  // far past every side.
  WriteSpriteDepth(buf.data() + 10, s.get(), 10, 4, 5, 2, 2, 1, 0, -50, -50, 500, 500);
  int written = 0;
  for (uint16_t v : buf) written += v == 1;
  EXPECT_EQ(written, 5 * 2);
  // The first row, before the target, and the last row must both keep the fill.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buf[static_cast<size_t>(i)], kUntouched);
  for (int i = 50; i < 60; ++i) EXPECT_EQ(buf[static_cast<size_t>(i)], kUntouched);
}

}  // namespace
