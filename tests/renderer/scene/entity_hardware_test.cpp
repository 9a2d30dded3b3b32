// The entity layer on a stand-in device that blits with a colour key: opaque
// cache entries own keyed surfaces and reach the back buffer by keyed Blt,
// everything else is drawn by the processor in between, and the frame equals
// the one drawn by the processor alone. Lost and busy entry surfaces are
// survived with the same picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "AmbientField.h"
#include "EntityCacheEntry.h"
#include "EntityGroup.h"
#include "LayerDevicePart.h"
#include "LightManager.h"
#include "OccluderList.h"
#include "Processor.h"
#include "ShroudMap.h"
#include "TileUnit.h"
#include "VideoMem.h"
#include "entity_scene_support.h"
#include "plat/testing.h"
#include "scene_fixture_support.h"

namespace {

using namespace entityscene;

constexpr uint16_t kKey = 0xF81F;

void PaintCorner(CVideoMem* t, void*) {
  t->Lock();
  if (auto* px = static_cast<uint16_t*>(t->GetSurfacePointer()))
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) px[y * (t->GetPitch() / 2) + x] = 0x0D0D;
  t->Unlock();
}

class EntityHardware : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dd, nullptr);
    shroud.Clear();
    shroud.BeginFrame(0, 0, 0);
    for (int i = 0; i < 6; ++i) sprites.push_back(Sprite(20 + 9 * i, 14 + 7 * i, i + 1));
  }

  // `frames` frames of a scene of opaque (some lit, mirrored, flipped, cut by
  // every edge), translucent and plain items with a callback between them,
  // on a fresh layer; answers what the target shows.
  std::vector<uint16_t> Run(const DevicePart* device, CSystemVideoMem& target, int frames = 1) {
    CTileUnit tiles(W, H, &lights, &ambient, &shroud, device);
    CEntityGroup group(W, H, &lights, &tiles, &ambient, &shroud, 0, device);
    tiles.SetEntityGroup(&group);
    std::vector<uint16_t> black(static_cast<size_t>(W) * H, 0x0101);
    for (int f = 0; f < frames; ++f) {
      target.WriteRect(black.data(), 0, 0, W, H);
      if (f + 1 == frames) PlatResetCounters();
      group.SetOrigin(0, 0);
      struct Item {
        int sprite, x, y, depth, flags, reference, opacity;
      } items[] = {
          {0, 10, 10, 500, 0, 1, 255},          {1, -15, 40, 450, kEntityMirrored, 0, 255},
          {2, 130, -20, 400, kEntityFlipped, 1, 240},  {3, 60, 90, 350, kEntityMirrored | kEntityFlipped, 1, 224},
          {4, 40, 30, 300, 0, 0, 150},          {5, 90, 20, 250, kEntityMirrored, 1, 100},
          {1, 70, 60, 200, kEntityFlipped, 1, 255},
      };
      int32_t keys[7][4] = {};
      for (int i = 0; i < 7; ++i) {
        const Item& it = items[i];
        keys[i][1] = i;
        EntityRecord r{sprites[it.sprite].get(), it.x, it.y, keys[i], it.flags | (f == 2 ? kEntityRelight : 0),
                       2, 0, it.reference, 0, it.depth, it.opacity, 0, 0};
        group.QueueForDraw(&r, nullptr);
      }
      EntityRecord plain{sprites[2].get(), 100, 70, nullptr, 0, 0, 0, 0, 0, 380, 255, 0, 0};
      group.Queue(&plain, 0);
      group.AddCallback(&PaintCorner, 420, nullptr);
      tiles.Prepare();
      group.FramePass();
      entriesWithSurface = group.CountEntries(CEntityCacheEntry::kEntrySurface);
      group.Draw(&target);
      if (between) between(group);
    }
    return ReadFrame(target, W, H);
  }

  StandInDirectDraw standIn_;
  IDirectDraw* dd = standIn_.dd;
  std::vector<SpritePtr> sprites;
  COccluderList occluders;
  CLightManager lights{&occluders, 1};
  PlainProcessorLighting plain_{lights};
  CAmbientField ambient{W, H};
  CShroudMap shroud{W, H};
  int entriesWithSurface = 0;
  std::function<void(CEntityGroup&)> between;
};

// Five opaque entries (opacity 224 and above) go by keyed Blt, one per
// entry; the translucent ones and the plain record by the processor.
TEST_F(EntityHardware, KeyedBlitsGiveTheProcessorFrame) {
  CSystemVideoMem soft(W, H, dd), hard(W, H, dd);
  const auto byProcessor = Run(nullptr, soft);
  EXPECT_EQ(entriesWithSurface, 0);
  DevicePart part{HardwareCaps{dd, hard.Surface(), 1, 1, nullptr}, kKey};
  const auto byBlits = Run(&part, hard);
  EXPECT_EQ(entriesWithSurface, 7);
  const PlatCounters n = PlatGetCounters();
  EXPECT_EQ(n.bltKeySrc, 5u);
  EXPECT_EQ(byBlits, byProcessor);
  // Without the colour-key ability no entry has a surface.
  CSystemVideoMem plainTarget(W, H, dd);
  DevicePart noKey{HardwareCaps{dd, plainTarget.Surface(), 1, 0, nullptr}, kKey};
  EXPECT_EQ(Run(&noKey, plainTarget), byProcessor);
  EXPECT_EQ(entriesWithSurface, 0);
  EXPECT_EQ(PlatGetCounters().bltKeySrc, 0u);
}

// An unchanged second frame refills no entry surface (no colour fill, no
// lock of an entry surface): the entries were not drawn again.
TEST_F(EntityHardware, AnUnchangedFrameRefillsNoSurface) {
  CSystemVideoMem hard(W, H, dd);
  DevicePart part{HardwareCaps{dd, hard.Surface(), 1, 1, nullptr}, kKey};
  std::vector<PlatCounters> perFrame;
  between = [&](CEntityGroup&) { perFrame.push_back(PlatGetCounters()); PlatResetCounters(); };
  PlatResetCounters();
  Run(&part, hard, 2);
  ASSERT_EQ(perFrame.size(), 2u);
  EXPECT_GT(perFrame[0].bltColorFill, 0u);
  EXPECT_EQ(perFrame[1].bltColorFill, 0u);
  EXPECT_EQ(perFrame[1].bltKeySrc, 5u);
}

// Entry surfaces lost after the second frame and busy locks during the third
// frame's refills (every entry re-lit): the picture is the processor's.
TEST_F(EntityHardware, LostAndBusyEntrySurfacesKeepThePicture) {
  CSystemVideoMem soft(W, H, dd), hard(W, H, dd);
  const auto want = Run(nullptr, soft);
  DevicePart part{HardwareCaps{dd, hard.Surface(), 1, 1, nullptr}, kKey};
  int round = 0;
  between = [&](CEntityGroup& group) {
    if (++round != 2) return;
    for (int i = 0; i < group.EntryCount(); ++i)
      if (IDirectDrawSurface* s = group.Entry(i)->Device()->caps.surface) PlatLoseSurface(s);
    PlatFailNext(PlatFail::Lock, DDERR_WASSTILLDRAWING, 5);
  };
  const auto shown = Run(&part, hard, 3);
  EXPECT_EQ(shown, want);
  EXPECT_GT(PlatGetCounters().restore, 0u);
}

}  // namespace
