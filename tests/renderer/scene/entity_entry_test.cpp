// Entity cache entries: the lit rendition of one sprite in its own buffers,
// re-drawn only where the light changed, and its keyed surface on a device
// that can blit with a colour key.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "AmbientField.h"
#include "EntityCacheEntry.h"
#include "LayerDevicePart.h"
#include "LightManager.h"
#include "ObjectLightGrid.h"
#include "OccluderList.h"
#include "Processor.h"
#include "RunSprite.h"
#include "ShroudMap.h"
#include "plat/testing.h"
#include "run_sprite_support.h"
#include "scene_fixture_support.h"

namespace {

// w x h pixels, transparent where (x + y) % 5 == 0, green kept even.
std::vector<uint16_t> Pixels(int w, int h) {
  std::vector<uint16_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[static_cast<size_t>(y) * w + x] =
          (x + y) % 5 == 0 ? 0 : static_cast<uint16_t>(((x * 3 + 1) & 31) | (((y * 2) & 63) << 5) | (9 << 11));
  return p;
}

uint16_t Half(uint16_t p) {
  return static_cast<uint16_t>(((p >> 11) >> 1) << 11 | (((p >> 5) & 63) >> 1) << 5 | ((p & 31) >> 1));
}

// The pixel at (x, y) of a sprite, or 0 where no run covers it.
uint16_t SpritePixel(const RunSprite* s, int x, int y) {
  using namespace runsprite;
  const uint8_t* row = RowTable(s);
  for (int r = 0; r < y; ++r) row = NextRow(row);
  const auto* px = reinterpret_cast<const uint16_t*>(RowPixels(s, row));
  for (int i = 0, at = 0; i < RowRunCount(row); at += RunLength(row, i), ++i)
    if (x >= RunX(row, i) && x < RunX(row, i) + RunLength(row, i)) return px[at + x - RunX(row, i)];
  return 0;
}

class EntityEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    shroud.Clear();
    shroud.BeginFrame(0, 0, 0);
  }

  SpritePtr Make(int w, int h) {
    const auto p = Pixels(w, h);
    return SpritePtr(ConvertToRunSprite(p.data(), w, h));
  }
  void Place(CEntityCacheEntry& e, RunSprite* s, int reference, int flags = 0) {
    e.record = EntityRecord{};
    e.record.sprite = s;
    e.record.x = 20;
    e.record.y = 30;
    e.record.mode = 2;
    e.record.reference = reference;
    e.record.flags = flags;
    e.record.opacity = 255;
  }

  COccluderList occluders;
  CLightManager lights{&occluders, 1};
  PlainProcessorLighting plain_{lights};
  CAmbientField ambient{640, 480};
  CShroudMap shroud{640, 480};
};

TEST_F(EntityEntry, WithoutASpriteThereIsNoImage) {
  auto s = Make(40, 20);
  CEntityCacheEntry e(&lights, &ambient, &shroud, 0, s.get(), 0, nullptr);
  Place(e, nullptr, 0);
  e.Render(1);
  EXPECT_EQ(e.Shown(), nullptr);
  // A sprite larger than the entry's buffers has none either.
  auto big = Make(40, 60);
  Place(e, big.get(), 0);
  e.Render(1);
  EXPECT_EQ(e.Shown(), nullptr);
}

// Outdoors with level mode 0 and no shroud the sprite is shown as it is;
// indoors without lights every channel is at the unlit level (halved).
TEST_F(EntityEntry, UnlitAndIndoorRenditions) {
  for (int reference : {0, 1}) {
    auto s = Make(70, 45);  // three block columns, two block rows
    CEntityCacheEntry e(&lights, &ambient, &shroud, 0, s.get(), 0, nullptr);
    Place(e, s.get(), reference);
    e.Render(1);
    const RunSprite* shown = e.Shown();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(std::memcmp(shown, s.get(), s->pixelOffset), 0);  // header and rows as the source's
    for (int y = 0; y < 45; ++y)
      for (int x = 0; x < 70; ++x) {
        const uint16_t src = SpritePixel(s.get(), x, y);
        ASSERT_EQ(SpritePixel(shown, x, y), reference ? Half(src) : src) << x << "," << y << " ref " << reference;
      }
  }
}

// The alternate-rows entry produces only the even rows.
TEST_F(EntityEntry, AlternateRowsProduceOnlyEvenRows) {
  g_MMXFlag = HasMMX();
  if (!g_MMXFlag) GTEST_SKIP() << "the ambient spans need MMX";
  auto s = Make(33, 40);
  CEntityCacheEntry e(&lights, &ambient, &shroud, 0, s.get(), 1, nullptr);
  Place(e, s.get(), 1);
  e.Render(1);
  ASSERT_NE(e.Shown(), nullptr);
  for (int y = 1; y < 40; y += 2)
    for (int x = 0; x < 33; ++x) ASSERT_EQ(SpritePixel(e.Shown(), x, y), 0) << x << "," << y;
  int drawn = 0;
  for (int x = 0; x < 33; ++x) drawn += SpritePixel(e.Shown(), x, 2) != 0;
  EXPECT_GT(drawn, 0);
}

// Unchanged light and changed 0: nothing is drawn, the shown pixels stay.
// Double-buffered, the new rendition shows only after the swap.
TEST_F(EntityEntry, UnchangedLightKeepsThePixelsAndDoubleBuffersSwap) {
  auto s = Make(40, 40);
  CEntityCacheEntry e(&lights, &ambient, &shroud, 0, s.get(), 0, nullptr);
  Place(e, s.get(), 1);
  e.Render(1);
  const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(e.Shown()),
                                    reinterpret_cast<const uint8_t*>(e.Shown()) + s->totalSize);
  auto* px = const_cast<uint16_t*>(reinterpret_cast<const uint16_t*>(runsprite::PixelData(s.get())));
  px[0] ^= 0x0842;  // the source changes; the light does not
  e.Render(0);
  EXPECT_EQ(std::memcmp(e.Shown(), before.data(), before.size()), 0);

  CEntityCacheEntry d(&lights, &ambient, &shroud, 1, s.get(), 0, nullptr);
  Place(d, s.get(), 1);
  d.Render(1);
  EXPECT_EQ(SpritePixel(d.Shown(), 1, 0), 0);  // still the zeroed first buffer
  d.SwapBuffers();
  EXPECT_EQ(SpritePixel(d.Shown(), 1, 0), Half(SpritePixel(s.get(), 1, 0)));
}

TEST_F(EntityEntry, MemoryFigure) {
  for (int dbl : {0, 1}) {
    auto s = Make(64, 96);
    CEntityCacheEntry e(&lights, &ambient, &shroud, dbl, s.get(), 0, nullptr);
    const int columns = 63 / 32 + 2, rows = 95 / 32 + 2;
    const int buffer = static_cast<int>(s->totalSize) + 32;
    EXPECT_EQ(e.GetMemory(), e.Grid()->GetMemory() + 220 + buffer * (1 + dbl) + 16 * columns +
                                 (4 * columns - 4) * (rows - 1));
  }
}

// On a device with colour-keyed blits the entry keeps its rendition on a
// surface of whole blocks over the key, in the record's orientation; a
// mirror change alone refills it.
TEST_F(EntityEntry, KeyedSurfaceFollowsTheOrientation) {
  StandInDirectDraw standIn;
  IDirectDraw* dd = standIn.dd;
  ASSERT_NE(dd, nullptr);
  const uint16_t key = 0xF81F;
  DevicePart part{HardwareCaps{dd, nullptr, 1, 1, nullptr}, key};
  {
    auto s = Make(40, 20);
    CEntityCacheEntry e(&lights, &ambient, &shroud, 0, s.get(), 0, &part);
    ASSERT_EQ(e.surfaceState, CEntityCacheEntry::kEntrySurface);
    IDirectDrawSurface* surface = e.Device()->caps.surface;
    for (int flags : {0, 0x20}) {
      Place(e, s.get(), 0, flags);
      e.Render(0);
      PlatImage img;
      ASSERT_TRUE(PlatGetSurfaceImage(surface, &img));
      ASSERT_EQ(img.width, 64u);
      ASSERT_EQ(img.height, 32u);
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
          const int sx = flags ? 39 - x : x;
          const uint16_t src = x < 40 && y < 20 ? SpritePixel(s.get(), sx, y) : 0;
          ASSERT_EQ(img.Pixel(x, y), src ? src : key) << x << "," << y << " flags " << flags;
        }
    }
    // Without the colour-key ability there is no surface.
    DevicePart plain{HardwareCaps{dd, nullptr, 1, 0, nullptr}, key};
    CEntityCacheEntry p(&lights, &ambient, &shroud, 0, s.get(), 0, &plain);
    EXPECT_EQ(p.surfaceState, 0);
  }
}

}  // namespace
