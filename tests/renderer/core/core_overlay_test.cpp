/*
 * Checks COverlay. DrawAll draws appended records in order of depth, largest first, keeps equal
 * depths in append order, and leaves the records sorted that way. Sprite records draw the sprite
 * by mode. A record with no sprite is a rectangle that multiplies the target by its colour through
 * the plug-in quad, which reaches the target set by PluginTargetScope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "ColourDepth.h"
#include "Overlay.h"
#include "RunSprite.h"
#include "core_fake_target.h"
#include "core_plugin_quad.h"
#include "run_sprite_support.h"

namespace {

// The trailing fields are 0, 0 and 1.0f; for sprites the fifth field is the draw mode.
OverlayRecord SpriteRecord(const RunSprite* s, int x, int y, int depth, int mode) {
  return OverlayRecord{s, x, y, depth, mode, 0, 0, 1.0f};
}

TEST(Overlay, DrawsByDepthLargestFirst) {
  auto a = SolidSprite(4, 4, 0x1111), b = SolidSprite(4, 4, 0x2222), c = SolidSprite(4, 4, 0x3333);
  COverlay list(1, nullptr);
  // Depths 5, 50, 20 overlap at (2, 2); each also has a pixel of its own.
  auto r5 = SpriteRecord(a.get(), 2, 2, 5, 0), r50 = SpriteRecord(b.get(), 0, 0, 50, 0),
       r20 = SpriteRecord(c.get(), 1, 1, 20, 0);
  // The records are appended out of depth order, so the checks below show DrawAll sorting them.
  list.Append(&r5);
  list.Append(&r50);
  list.Append(&r20);
  MemoryTarget t(10, 10);
  list.DrawAll(&t);
  EXPECT_EQ(t.At(0, 0), 0x2222);  // 50 first
  EXPECT_EQ(t.At(1, 1), 0x3333);  // 20 over 50
  EXPECT_EQ(t.At(3, 3), 0x1111);  // 5 last, on top
  EXPECT_EQ(t.At(1, 4), 0x3333);
  EXPECT_EQ(t.At(5, 5), 0x1111);
  // After DrawAll, the records sit in draw order.
  EXPECT_EQ(list.Record(0).depth, 50);
  EXPECT_EQ(list.Record(1).depth, 20);
  EXPECT_EQ(list.Record(2).depth, 5);
  EXPECT_EQ(t.LockCount(), 0);
  EXPECT_EQ(list.Count(), 3);  // drawing keeps the records
}

TEST(Overlay, EqualDepthsDrawInTheOrderAppended) {
  COverlay list(1, nullptr);
  std::vector<SpritePtr> sprites;
  for (int i = 0; i < 40; ++i) {
    sprites.push_back(SolidSprite(1, 1, static_cast<uint16_t>(100 + i)));
    // Forty one-pixel records sit at (0, 0) with alternating depths 9 and 7. All depth 9 records
    // draw first, then depth 7 in append order, so the last odd i, 39, ends up on top.
    auto r = SpriteRecord(sprites.back().get(), 0, 0, i % 2 ? 7 : 9, 0);
    list.Append(&r);
  }
  MemoryTarget t(2, 2);
  list.DrawAll(&t);
  EXPECT_EQ(t.At(0, 0), 100 + 39);  // the last of depth 7, appended last
}

TEST(Overlay, ModesWithExtraBitsAreAPlainCopyAndModeTenClearsTheSilhouette) {
  auto s = SolidSprite(3, 2, 0x5555);
  COverlay list(1, nullptr);
  // Mode 0x40002 draws as a copy, and mode 10 writes 0 over the sprite's 3 x 2 silhouette at x 4
  // to 6.
  auto copy = SpriteRecord(s.get(), 0, 0, 1, 0x40002);
  auto clear = SpriteRecord(s.get(), 4, 0, 1, 10);
  list.Append(&copy);
  list.Append(&clear);
  MemoryTarget t(8, 3);
  t.Fill(0x7777);
  list.DrawAll(&t);
  EXPECT_EQ(t.At(0, 0), 0x5555);
  EXPECT_EQ(t.At(2, 1), 0x5555);
  EXPECT_EQ(t.At(3, 0), 0x7777);
  EXPECT_EQ(t.At(4, 0), 0);
  EXPECT_EQ(t.At(6, 1), 0);
  EXPECT_EQ(t.At(7, 1), 0x7777);
  EXPECT_EQ(t.At(4, 2), 0x7777);
}

TEST(Overlay, GrowsByThirtyTwoKeepingEarlierRecords) {
  COverlay list(1, nullptr);
  for (int i = 0; i < 32; ++i) {
    OverlayRecord r{nullptr, i, 0, i, 0, 0, 0, 1.0f};
    // Append returns the new count.
    EXPECT_EQ(list.Append(&r), i + 1);
  }
  EXPECT_EQ(list.Capacity(), 32);
  OverlayRecord r{nullptr, 32, 0, 32, 0, 0, 0, 1.0f};
  EXPECT_EQ(list.Append(&r), 33);
  // The 33rd record grows the capacity by 32, to 64; Reset below empties the list but keeps that
  // capacity.
  EXPECT_EQ(list.Capacity(), 64);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(list.Record(i).x, i);
  list.Reset();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 64);
}

TEST(Overlay, RectangleRecordsMultiplyByTheirColour) {
  COverlay list(1, nullptr);
  // x 2, y 1, width 3, height 2, colour 0x8410 (half of each channel).
  OverlayRecord rect{nullptr, 2, 1, 0, 3, 2, 0x8410, 1.0f};
  OverlayRecord empty{nullptr, 0, 0, 0, 0, 5, 0x0000, 1.0f};  // width 0: nothing
  list.Append(&rect);
  list.Append(&empty);
  MemoryTarget t(8, 4);
  // The rectangle goes through the plug-in quad, which draws on the target set here.
  PluginTargetScope plugin(&t);
  t.Fill(0xFFFF);
  list.DrawAll(&t);
  const uint16_t half = (15 << 11) | (31 << 5) | 15;  // 31 x 16 >> 5, 63 x 32 >> 6
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool in = x >= 2 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(t.At(x, y), in ? half : 0xFFFF) << x << "," << y;
    }
}

TEST(Overlay, AnUnlockableTargetDrawsNothing) {
  auto s = SolidSprite(2, 2, 0x5555);
  COverlay list(1, nullptr);
  auto r = SpriteRecord(s.get(), 0, 0, 1, 0);
  list.Append(&r);
  MemoryTarget t(4, 4);
  t.failLock = true;
  list.DrawAll(&t);
  // A null target draws nothing as well.
  list.DrawAll(nullptr);
  t.failLock = false;
  EXPECT_EQ(t.At(0, 0), 0);
  EXPECT_EQ(t.LockCount(), 0);
}

TEST(Overlay, HookDoesNothing) {
  COverlay list(0, nullptr);
  ASSERT_NE(list.Hook(), nullptr);
  // Must return without effect.
  list.Hook()->Draw(1, 2, 3);
}

}  // namespace
