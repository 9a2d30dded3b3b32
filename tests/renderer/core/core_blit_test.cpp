/*
 * Checks the run-sprite blitters, the shared sprite walk, the opaque-blitter chooser and CopyRow
 * against plain references. Each blitter's output is compared with model::Place drawing the
 * model::Decode of the same sprite into a fresh model::Target. This is done once with g_MMXFlag
 * off and once with it on, and the two processor paths are also compared with each other. Every
 * test that sets g_MMXFlag puts it back to 0 before it ends, so later tests start on the non-MMX
 * path.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Blit.h"
#include "Processor.h"
#include "RunSprite.h"
#include "SpriteWalk.h"
#include "core_sprite_model.h"
#include "run_sprite_support.h"

namespace {

// One table entry: the function under test plus the flags model::Place needs to reproduce it. The
// clear flag is set only for the two run-clearing functions.
struct Blitter {
  const char* name;
  // Arguments, in the order the calls pass them: destination pixels, sprite, target width and
  // height, position, extra pitch.
  void (*fn)(uint16_t*, const RunSprite*, int, int, int, int, int);
  bool mirror, flip, clear;
};

const Blitter kBlitters[] = {
    {"BlitOpaque", BlitOpaque, false, false, false},
    {"BlitOpaqueMirrored", BlitOpaqueMirrored, true, false, false},
    {"BlitOpaqueFlipped", BlitOpaqueFlipped, false, true, false},
    {"BlitOpaqueMirroredFlipped", BlitOpaqueMirroredFlipped, true, true, false},
    {"ClearSpriteRuns", ClearSpriteRuns, false, false, true},
    {"ClearSpriteRunsMMX", ClearSpriteRunsMMX, false, false, true},
};

// A sprite size and position on the 64 x 40 target; extraPitch goes unchanged to both the model
// target and the blitter. With width 45, x -44 leaves only the sprite's last column on screen at x
// 0, while x -45 or x 64 puts the sprite wholly off.
struct Placement {
  const char* what;
  int spriteW, spriteH, x, y, extraPitch;
};

// Target 64 x 40 (so runs of 24 pixels and more take the wide copy path).
const Placement kPlacements[] = {
    {"inside", 45, 9, 3, 4, 0},
    {"inside, extra pitch", 45, 9, 7, 11, 13},
    {"left edge", 45, 9, -17, 5, 0},
    {"right edge", 45, 9, 40, 5, 3},
    {"both edges", 90, 7, -11, 2, 0},
    {"both edges, extra pitch", 90, 7, -20, 2, 9},
    {"negative y", 45, 12, 5, -5, 0},
    {"bottom edge", 45, 12, 5, 33, 0},
    {"all four edges", 100, 60, -19, -7, 5},
    {"one column in at the left", 45, 9, -44, 3, 0},
    {"one row in at the top", 45, 9, 2, -8, 0},
    {"odd x and odd width", 31, 5, 1, 1, 1},
    {"tiny sprite", 1, 1, 63, 39, 0},
    {"left of the target", 45, 9, -45, 3, 0},
    {"right of the target", 45, 9, 64, 3, 0},
    {"above the target", 45, 9, 3, -9, 0},
    {"below the target", 45, 9, 3, 40, 0},
    {"far away", 45, 9, -100000, 200000, 0},
};

TEST(Blitters, MatchTheDecodeThenPlaceModelInEveryOrientationAndClip) {
  const int W = 64, H = 40;
  // Incremented for each placement, so every placement gets a different image.
  unsigned seed = 1;
  for (const Placement& pl : kPlacements) {
    auto img = model::MakeImage(pl.spriteW, pl.spriteH, seed++);
    SpritePtr sprite(ConvertToRunSprite(img.data(), pl.spriteW, pl.spriteH));
    ASSERT_TRUE(sprite);
    const model::Decoded decoded = model::Decode(sprite.get());
    for (const Blitter& b : kBlitters) {
      // Rebuilt for each blitter, since the clear entries expect a different picture from the
      // copies.
      model::Target expect(W, H, pl.extraPitch);
      model::Place(expect, decoded, pl.x, pl.y, b.mirror, b.flip, b.clear);
      std::vector<uint16_t> results[2];
      for (int mmx = 0; mmx < 2; ++mmx) {
        g_MMXFlag = mmx;
        model::Target got(W, H, pl.extraPitch);
        b.fn(got.px.data(), sprite.get(), W, H, pl.x, pl.y, pl.extraPitch);
        EXPECT_EQ(got.px, expect.px) << b.name << ", " << pl.what << ", MMX " << mmx;
        // Kept so the two processor paths can be compared directly below.
        results[mmx] = got.px;
      }
      EXPECT_EQ(results[0], results[1]) << b.name << ", " << pl.what;
    }
  }
  g_MMXFlag = 0;
}

// Runs of every length from 1 to 60 at every destination alignment: exactly
// the run's pixels change, whichever copy path the length takes.
TEST(Blitters, RunsOfEveryLengthWriteExactlyTheirPixels) {
  // The image is len + 2 wide: a zero pixel at each end and len distinct values 0x4000 + i between
  // them, so a shifted, dropped or repeated pixel changes the result.
  for (int len = 1; len <= 60; ++len) {
    std::vector<uint16_t> img(static_cast<size_t>(len) + 2, 0);
    for (int i = 0; i < len; ++i) img[static_cast<size_t>(i) + 1] = static_cast<uint16_t>(0x4000 + i);
    SpritePtr sprite(ConvertToRunSprite(img.data(), len + 2, 1));
    ASSERT_TRUE(sprite);
    const auto decoded = model::Decode(sprite.get());
    // x -1 cuts the first column off; x 0 to 16 moves the run's start through 17 destination pixel
    // positions.
    for (int x = -1; x < 17; ++x)
      for (const Blitter& b : kBlitters)
        for (int mmx = 0; mmx < 2; ++mmx) {
          g_MMXFlag = mmx;
          model::Target expect(80, 1, 0), got(80, 1, 0);
          model::Place(expect, decoded, x, 0, b.mirror, b.flip, b.clear);
          b.fn(got.px.data(), sprite.get(), 80, 1, x, 0, 0);
          // ASSERT stops at the first mismatch rather than reporting thousands of them.
          ASSERT_EQ(got.px, expect.px) << b.name << " length " << len << " x " << x << " MMX " << mmx;
        }
  }
  g_MMXFlag = 0;
}

// The shared walk with a clip rectangle that starts inside the target, as the
// clip-rectangle families use it: exactly the columns and rows inside.
template <bool Mirror, bool Flip>
void WalkCopy(model::Target& t, const RunSprite* s, int x, int y, ClipRect clip) {
  // Copies n pixels; when mirrored it writes leftward from d, so src[0] lands at d and src[1] at d
  // - 1.
  auto op = [](uint16_t* d, const uint16_t* src, int n) {
    for (int i = 0; i < n; ++i) *(Mirror ? d - i : d + i) = src[i];
  };
  // The walk does the positioning and clipping and hands op a destination, a source and a pixel
  // count.
  WalkSprite<uint16_t, Mirror, Flip>(t.px.data(), s, t.w, x, y, t.extra, clip, op);
}

TEST(Blitters, SharedWalkKeepsToAClipRectangleInsideTheTarget) {
  auto img = model::MakeImage(45, 12, 9);
  SpritePtr sprite(ConvertToRunSprite(img.data(), 45, 12));
  ASSERT_TRUE(sprite);
  const auto decoded = model::Decode(sprite.get());
  // The clip bounds lie inside the 64 x 24 target, and the same four numbers go to model::Place,
  // so both sides read them the same way.
  const ClipRect clip{7, 3, 41, 19};
  // These positions put the sprite above and left of the clip, at the origin, inside it, past its
  // right and bottom, and hanging off either side.
  for (auto [x, y] : {std::pair{-10, -2}, {0, 0}, {5, 8}, {20, 15}, {-40, 2}, {40, 2}}) {
    for (int o = 0; o < 4; ++o) {
      // Bit 0 of o selects mirror and bit 1 selects flip, matching the four template calls below,
      // which need compile-time arguments.
      const bool mirror = o & 1, flip = o & 2;
      model::Target expect(64, 24, 3), got(64, 24, 3);
      model::Place(expect, decoded, x, y, mirror, flip, false, clip.left, clip.top, clip.right, clip.bottom);
      if (o == 0) WalkCopy<false, false>(got, sprite.get(), x, y, clip);
      if (o == 1) WalkCopy<true, false>(got, sprite.get(), x, y, clip);
      if (o == 2) WalkCopy<false, true>(got, sprite.get(), x, y, clip);
      if (o == 3) WalkCopy<true, true>(got, sprite.get(), x, y, clip);
      EXPECT_EQ(got.px, expect.px) << "orientation " << o << " at " << x << "," << y;
    }
  }
}

TEST(Blitters, ChooseOpaqueBlitterFollowsTheOrientationFlags) {
  // Flag 32 selects the mirrored blitter, 64 the flipped one and 96 both; the extra 0x200 bit
  // doesn't change the choice.
  EXPECT_EQ(ChooseOpaqueBlitter(0), &BlitOpaque);
  EXPECT_EQ(ChooseOpaqueBlitter(32), &BlitOpaqueMirrored);
  EXPECT_EQ(ChooseOpaqueBlitter(64), &BlitOpaqueFlipped);
  EXPECT_EQ(ChooseOpaqueBlitter(96 | 0x200), &BlitOpaqueMirroredFlipped);
}

TEST(RowCopy, IsAPlainByteCopyForEveryLengthAndAlignment) {
  std::vector<uint8_t> src(300);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 31 + 7);
  for (int mmx = 0; mmx < 2; ++mmx) {
    g_MMXFlag = mmx;
    // Lengths run 0 to 69 one by one, then every 13th up to 187; destination offsets run 0 to 30
    // in steps of 3, and source offsets 0 to 4.
    for (size_t n = 0; n < 200; n += (n < 70 ? 1 : 13))
      for (size_t da = 0; da < 33; da += 3)
        for (size_t sa = 0; sa < 5; ++sa) {
          // 0xEE fills the whole buffer, so any byte written outside [da, da + n) shows up as a
          // change.
          std::vector<uint8_t> dst(260, 0xEE);
          CopyRow(dst.data() + da, src.data() + sa, n);
          for (size_t i = 0; i < dst.size(); ++i) {
            const uint8_t want = (i >= da && i < da + n) ? src[sa + i - da] : 0xEE;
            ASSERT_EQ(dst[i], want) << "n " << n << " dst+" << da << " src+" << sa << " MMX " << mmx;
          }
        }
  }
  g_MMXFlag = 0;
}

}  // namespace
