/*
 * Checks glow lines, their clipping, and glow quads that add or multiply a colour, on MemoryTarget
 * or on plain pixel arrays. The fixture selects RGB565 before each test, and a test that switches
 * to RGB555 switches back before it ends. The drawing tests also check that every lock was
 * released and that the row padding stayed zero.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ColourDepth.h"
#include "Glow.h"
#include "core_fake_target.h"

namespace {

// Packs the channels without masking, so callers keep red and blue within 0 to 31 and green within
// 0 to 63.
uint16_t Rgb565(int r, int g, int b) { return static_cast<uint16_t>((r << 11) | (g << 5) | b); }

class GlowTest : public ::testing::Test {
 protected:
  // Depth 1 is RGB565; the expected colours in these tests assume it.
  void SetUp() override { InitColourDepth(1); }
};

// Width 8 in 0x4208 (red 8, green 16, blue 8): each column from x = 100 to 200
// gets 9 pixels, y = 96 .. 104, adding (5 - distance) / 4 of the colour.
TEST_F(GlowTest, HorizontalLineOfWidthEightAddsTheTriangularProfile) {
  MemoryTarget t(320, 240);
  GlowLine(100, 100, 200, 100, 0x4208, 8, &t);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      uint16_t want = 0;
      const int d = std::abs(y - 100);
      // In RGB565, 0x4208 is (8, 16, 8). Distance 0 adds 5 / 4 of it, (10, 20, 10); distance 2
      // adds 3 / 4, (6, 12, 6).
      if (x >= 100 && x <= 200 && d <= 4) want = Rgb565(2 * (5 - d), 4 * (5 - d), 2 * (5 - d));
      ASSERT_EQ(t.At(x, y), want) << x << "," << y;
    }
  EXPECT_EQ(t.LockCount(), 0);
  EXPECT_TRUE(t.PaddingUntouched());
}

TEST_F(GlowTest, LineAddsToExistingPixelsAndSaturatesPerChannel) {
  MemoryTarget t(64, 64);
  t.Fill(Rgb565(30, 60, 1));
  GlowLine(10, 20, 50, 20, 0x4208, 8, &t);
  // From (30, 60, 1): red 30 + 10 and green 60 + 20 clip to 31 and 63, and blue becomes 11.
  EXPECT_EQ(t.At(30, 20), Rgb565(31, 63, 11));  // centre adds (10, 20, 10)
  EXPECT_EQ(t.At(30, 24), Rgb565(31, 63, 3));   // edge adds (2, 4, 2)
  // Distance 5 lies outside the nine rows, so the fill colour stays.
  EXPECT_EQ(t.At(30, 25), Rgb565(30, 60, 1));
}

// RGB555: 0x4208 is red 16, green 16, blue 8, and green saturates at 31.
TEST_F(GlowTest, LineInRgb555SplitsFiveBitChannelsAndClampsGreenAt31) {
  InitColourDepth(0);
  auto rgb555 = [](int r, int g, int b) { return static_cast<uint16_t>((r << 10) | (g << 5) | b); };
  MemoryTarget t(64, 64);
  t.Fill(rgb555(1, 20, 1));
  GlowLine(10, 30, 50, 30, 0x4208, 8, &t);
  EXPECT_EQ(t.At(30, 30), rgb555(21, 31, 11));  // centre adds 5 / 4: (20, 20, 10)
  EXPECT_EQ(t.At(30, 28), rgb555(13, 31, 7));   // adds 3 / 4: (12, 12, 6)
  EXPECT_EQ(t.At(30, 33), rgb555(9, 28, 5));    // adds 2 / 4: (8, 8, 4)
  EXPECT_EQ(t.At(30, 34), rgb555(5, 24, 3));    // edge adds 1 / 4: (4, 4, 2)
  EXPECT_EQ(t.At(30, 35), rgb555(1, 20, 1));
  // Back to RGB565, so tests that don't call InitColourDepth themselves still see it.
  InitColourDepth(1);
}

TEST_F(GlowTest, SteepLineUsesHorizontalSpans) {
  MemoryTarget t(64, 64);
  GlowLine(30, 10, 30, 40, 0x4208, 4, &t);  // half 2: adds 1/2, 2/2, 3/2, 2/2, 1/2
  // The centre gets 3 / 2 of (8, 16, 8); the span runs along x because the line is vertical.
  EXPECT_EQ(t.At(30, 20), Rgb565(12, 24, 12));
  EXPECT_EQ(t.At(29, 20), Rgb565(8, 16, 8));
  EXPECT_EQ(t.At(28, 20), Rgb565(4, 8, 4));
  EXPECT_EQ(t.At(27, 20), 0);
  // Row 9 lies before the start point, while the end row 40 is drawn.
  EXPECT_EQ(t.At(30, 9), 0);
  EXPECT_EQ(t.At(30, 40), Rgb565(12, 24, 12));
}

TEST_F(GlowTest, EndPointsNearTheEdgeArePulledInByTheMargin) {
  MemoryTarget t(100, 80);
  GlowLine(2, 40, 97, 40, 0x4208, 8, &t);  // margin 6
  for (int y = 0; y < 80; ++y) {
    // With width 8 the drawn area stops 6 pixels from each side: x 2 starts at 6, x 97 ends at 93,
    // and columns 0 to 5 and 94 to 99 stay black.
    for (int x = 0; x < 6; ++x) EXPECT_EQ(t.At(x, y), 0) << x << "," << y;
    for (int x = 94; x < 100; ++x) EXPECT_EQ(t.At(x, y), 0) << x << "," << y;
  }
  EXPECT_NE(t.At(6, 40), 0);
  EXPECT_NE(t.At(93, 40), 0);
}

TEST_F(GlowTest, DegenerateLinesAreSafe) {
  MemoryTarget t(40, 30);
  GlowLine(20, 15, 20, 15, 0x4208, 8, &t);  // zero length: one span
  EXPECT_EQ(t.At(20, 15), Rgb565(10, 20, 10));
  t.Fill(0);
  GlowLine(5, 10, 30, 10, 0x4208, 0, &t);  // widths 0 and 1: the centre pixel, whole colour
  GlowLine(5, 12, 30, 12, 0x4208, 1, &t);
  EXPECT_EQ(t.At(10, 10), 0x4208);
  EXPECT_EQ(t.At(10, 11), 0);
  EXPECT_EQ(t.At(10, 12), 0x4208);
  t.Fill(0);
  GlowLine(0, 0, 39, 29, 0xFFFF, 100, &t);  // wider than the screen: nothing fits
  GlowLine(0x7FFFFFFF, 5, 0x7FFFFFF0, -0x7FFFFFFF, 0xFFFF, -5, &t);  // wholly right of the screen
  GlowLine(1, 1, 2, 2, 0xFFFF, 4, nullptr);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(t.At(x, y), 0) << x << "," << y;
  // End points far outside: clipped to the area inside the margin.
  GlowLine(-1000000000, 15, 2000000000, 15, 0x0841, 4, &t);
  // With width 4 the margin is 4: columns 4 to 35 of the 40-wide target get the line, and columns
  // 3 and 36 don't.
  EXPECT_EQ(t.At(3, 15), 0);
  EXPECT_NE(t.At(4, 15), 0);
  EXPECT_NE(t.At(35, 15), 0);
  EXPECT_EQ(t.At(36, 15), 0);
  EXPECT_TRUE(t.PaddingUntouched());
}

TEST_F(GlowTest, ClipAcceptsRejectsAndMovesEndPoints) {
  // Each case holds the input line, the area size, the expected visibility and the expected
  // clipped end points.
  struct Case {
    int x0, y0, x1, y1, w, h, visible, cx0, cy0, cx1, cy1;
  } cases[] = {
      {1, 1, 5, 5, 10, 10, 1, 1, 1, 5, 5},
      {-5, 5, 20, 5, 10, 10, 1, 0, 5, 9, 5},     // both ends outside, horizontal
      {5, -10, 5, 30, 10, 10, 1, 5, 0, 5, 9},    // vertical
      {-5, -5, -1, 20, 10, 10, 0, 0, 0, 0, 0},   // wholly left
      {0, 0, 9, 9, 0, 10, 0, 0, 0, 0, 0},        // empty area
      {0, 0, 9, 9, -4, -4, 0, 0, 0, 0, 0},
      {-10, 0, 10, 20, 10, 10, 1, 0, 10, 0, 10},  // crosses the left border below row 9
      {-4, 0, 14, 18, 10, 10, 1, 0, 4, 5, 9},      // enters at the left, leaves at the bottom
  };
  for (const Case& c : cases) {
    int x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    const int v = ClipGlowLine(&x0, &y0, &x1, &y1, c.w, c.h);
    // A case with cy0 10 is checked for rejection instead of against its table values. With slope
    // 1 the line is at y 10 where x is 0, and at x -1 where y is 9, so it never enters the 10 x 10
    // area.
    if (c.cy0 == 10) {
      EXPECT_EQ(v, 0);  // (-10, 0)-(10, 20) meets x = 0 at y = 10, below the area
      continue;
    }
    EXPECT_EQ(v, c.visible) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    // The end points are compared only when both the call and the table say the line shows.
    if (v && c.visible) {
      // The clip may hand the end points back in either order.
      const bool same = x0 == c.cx0 && y0 == c.cy0 && x1 == c.cx1 && y1 == c.cy1;
      const bool swapped = x0 == c.cx1 && y0 == c.cy1 && x1 == c.cx0 && y1 == c.cy0;
      EXPECT_TRUE(same || swapped) << x0 << "," << y0 << " " << x1 << "," << y1;
    }
  }
}

TEST_F(GlowTest, QuadAddSaturatesEveryPixelIncludingTheLastOfAnOddCount) {
  MemoryTarget t(3, 3);  // 9 pixels: the last one has no pair
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) t.At(x, y) = 0x0841;
  // Mode 2 adds. The corners (0,0), (3,0), (3,3) and (0,3) share colour 0x0841, which is (1, 2,
  // 1), so every pixel doubles to 0x1082.
  GlowQuad(&t, 1, 0, 0, 0x0841, 3, 0, 0x0841, 3, 3, 0x0841, 0, 3, 0x0841, 2);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(t.At(x, y), 0x1082) << x << "," << y;

  std::vector<uint16_t> px = {0x0000, 0x1234, 0xF800, 0x07E0, 0xABCD, 0xFFFF, 0x8410};
  // Adding white saturates every channel whatever the pixel, across an odd count of 7.
  GlowAddPixels(px.data(), px.size(), 0xFFFF, 1);
  for (uint16_t p : px) EXPECT_EQ(p, 0xFFFF);
}

TEST_F(GlowTest, QuadAddMatchesPerChannelSaturationInBothFormats) {
  for (int is565 = 0; is565 < 2; ++is565) {
    // Red sits at bit 11 in RGB565 and at bit 10 in RGB555; green is 6 bits wide only in RGB565.
    const int gmax = is565 ? 63 : 31, gshift = 5, rshift = is565 ? 11 : 10;
    unsigned seed = 7;
    std::vector<uint16_t> px(1001);
    for (auto& p : px) {
      // Fixed-seed linear congruential values, so every run sees the same pixels.
      seed = seed * 1103515245u + 12345u;
      p = static_cast<uint16_t>(seed >> 16);
      // RGB555 pixels keep the top bit clear.
      if (!is565) p &= 0x7FFF;
    }
    for (uint16_t colour : {0x0000, 0x0841, 0x4208, 0x18C3, 0x7BEF, 0x8410}) {
      if (!is565) colour &= 0x7FFF;
      auto got = px;
      GlowAddPixels(got.data(), got.size(), colour, is565);
      for (size_t i = 0; i < px.size(); ++i) {
        auto ch = [&](uint16_t v, int shift, int max) { return (v >> shift) & max; };
        // The reference adds each channel separately and caps it at its maximum.
        const int r = std::min(31, ch(px[i], rshift, 31) + ch(colour, rshift, 31));
        const int g = std::min(gmax, ch(px[i], gshift, gmax) + ch(colour, gshift, gmax));
        const int b = std::min(31, ch(px[i], 0, 31) + ch(colour, 0, 31));
        ASSERT_EQ(got[i], (r << rshift) | (g << gshift) | b) << "565 " << is565 << " colour " << colour << " i " << i;
      }
    }
  }
}

TEST_F(GlowTest, QuadMultiplyMatchesTheChannelFormulaInBothFormats) {
  for (int is565 = 0; is565 < 2; ++is565) {
    // gdown divides green's product by 64 in RGB565 and by 32 in RGB555; red and blue are always
    // divided by 32.
    const int gmax = is565 ? 63 : 31, rshift = is565 ? 11 : 10, gdown = is565 ? 6 : 5;
    unsigned seed = 3;
    std::vector<uint16_t> px(1003);
    for (auto& p : px) {
      seed = seed * 1103515245u + 12345u;
      p = static_cast<uint16_t>(seed >> 16);
      if (!is565) p &= 0x7FFF;
    }
    for (uint16_t colour : {0x0000, 0xFFFF, 0x8410, 0x4208, 0x7BEF, 0x1234}) {
      if (!is565) colour &= 0x7FFF;
      auto got = px;
      GlowMultiplyPixels(got.data(), got.size(), colour, is565);
      auto ch = [&](uint16_t v, int shift, int max) { return (v >> shift) & max; };
      for (size_t i = 0; i < px.size(); ++i) {
        const int r = (ch(px[i], rshift, 31) * ch(colour, rshift, 31)) >> 5;
        const int g = (ch(px[i], 5, gmax) * ch(colour, 5, gmax)) >> gdown;
        const int b = (ch(px[i], 0, 31) * ch(colour, 0, 31)) >> 5;
        ASSERT_EQ(got[i], (r << rshift) | (g << 5) | b) << "565 " << is565 << " colour " << colour << " i " << i;
      }
    }
  }
}

TEST_F(GlowTest, QuadAddWithDifferentCornerColoursDoesNothing) {
  MemoryTarget t(8, 8);
  t.Fill(0x1111);
  // One corner's colour differs (0x0842), and the second call uses mode 7; the pixels stay 0x1111
  // either way.
  GlowQuad(&t, 1, 0, 0, 0x0841, 8, 0, 0x0841, 8, 8, 0x0842, 0, 8, 0x0841, 2);
  GlowQuad(&t, 1, 0, 0, 0x0841, 8, 0, 0x0841, 8, 8, 0x0841, 0, 8, 0x0841, 7);
  EXPECT_EQ(t.At(3, 3), 0x1111);
}

TEST_F(GlowTest, QuadMultiplyScalesEachChannelAndClipsItsBox) {
  MemoryTarget t(20, 10);
  t.Fill(0xFFFF);
  // From (15, 5), 10 wide and 10 high: only 5 x 5 pixels lie on the target.
  GlowQuad(&t, 1, 15, 5, 0xFFFF, 25, 5, 0xFFFF, 25, 15, 0xFFFF, 15, 15, 0xFFFF, -1);
  // Mode -1 multiplies. White times white gives 31 x 31 >> 5 = 30 and 63 x 63 >> 6 = 62, packed as
  // 0xF7DE.
  EXPECT_EQ(t.At(15, 5), 0xF7DE);
  EXPECT_EQ(t.At(19, 9), 0xF7DE);
  EXPECT_EQ(t.At(14, 5), 0xFFFF);
  EXPECT_EQ(t.At(15, 4), 0xFFFF);
  EXPECT_TRUE(t.PaddingUntouched());

  std::vector<uint16_t> px = {Rgb565(31, 63, 31), Rgb565(16, 32, 8)};
  GlowMultiplyPixels(px.data(), px.size(), Rgb565(16, 32, 0), 1);
  // 31 x 16 >> 5 = 15 and 63 x 32 >> 6 = 31; blue times 0 is 0.
  EXPECT_EQ(px[0], Rgb565(15, 31, 0));
  EXPECT_EQ(px[1], Rgb565(8, 16, 0));
  // RGB555: green takes >> 5 too.
  std::vector<uint16_t> p5 = {0x7FFF};
  GlowMultiplyPixels(p5.data(), 1, 0x7FFF, 0);
  EXPECT_EQ(p5[0], (30 << 10) | (30 << 5) | 30);
}

TEST_F(GlowTest, QuadOnAnUnlockableTargetDoesNothing) {
  MemoryTarget t(8, 8);
  t.failLock = true;
  // With every lock failing, the add quad, the multiply quad and the line all leave the pixels and
  // the lock count at 0.
  GlowQuad(&t, 1, 0, 0, 0xFFFF, 8, 0, 0xFFFF, 8, 8, 0xFFFF, 0, 8, 0xFFFF, 2);
  GlowQuad(&t, 1, 0, 0, 0, 8, 0, 0, 8, 8, 0, 0, 8, 0, -1);
  GlowLine(1, 4, 6, 4, 0xFFFF, 2, &t);
  t.failLock = false;
  EXPECT_EQ(t.At(3, 3), 0);
  EXPECT_EQ(t.LockCount(), 0);
}

}  // namespace
