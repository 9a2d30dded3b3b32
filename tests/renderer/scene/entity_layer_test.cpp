// The entity layer driven as the renderer object drives it (origin, requests,
// callbacks, frame pass, draw) over a plain-memory target. Expected frames are
// composed by a per-pixel model of the sprites (core_sprite_model.h): where
// each item lands, in which orientation, farthest first, with the host's
// callbacks between the items by their keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AmbientField.h"
#include "EntityCacheEntry.h"
#include "EntityGroup.h"
#include "LightManager.h"
#include "ObjectLightGrid.h"
#include "OccluderList.h"
#include "Processor.h"
#include "RendererRandom.h"
#include "RunSprite.h"
#include "ShroudMap.h"
#include "TileUnit.h"
#include "core_fake_target.h"
#include "core_sprite_model.h"
#include "entity_scene_support.h"

namespace {

using namespace entityscene;

TEST_F(EntityScene, ItemsAndCallbacksInDepthOrder) {
  // A (500, lit indoors, so every channel at half), C (450, a plain record,
  // upside down), B (400, mirrored): a callback keyed 450 paints above A and
  // C and below B; one keyed 500 fires after A, which has that depth.
  auto a = Sprite(40, 30, 1), b = Sprite(33, 20, 2), c = Sprite(20, 41, 3);
  Frame f = Begin();
  Lit(a.get(), 10, 10, 500, 0, Key(1), /*reference*/ 1);
  Lit(b.get(), 30, 20, 400, kEntityMirrored, Key(2));
  Plain(c.get(), 25, 5, 450, kEntityFlipped);
  f.Paint(450, 0, 0, 45, 25, 0x0101);
  f.Paint(500, 35, 0, 60, 12, 0x0202);
  End();

  Model m;
  m.Place(a.get(), 10, 10, 0, Half);
  m.Fill(35, 0, 60, 12, 0x0202);
  m.Place(c.get(), 25, 5, kEntityFlipped);
  m.Fill(0, 0, 45, 25, 0x0101);
  m.Place(b.get(), 30, 20, kEntityMirrored);
  ExpectFrame(m);
  EXPECT_EQ(target.LockCount(), 0);
}

// With nothing in the cache no queued record is drawn, and every callback is
// fired once, in key order, even those keyed at or below the bound -1000000.
TEST_F(EntityScene, AnEmptyCacheFiresEveryCallbackAndDrawsNothing) {
  auto s = Sprite(16, 16, 1);
  std::vector<int> fired;
  Begin();
  Plain(s.get(), 0, 0, 10, 0);
  const int keys[] = {-1000000, 7, -2000000, 2000000000, 7};
  std::vector<std::pair<std::vector<int>*, int>> args;
  args.reserve(5);
  for (int k : keys) {
    args.push_back({&fired, k});
    group.AddCallback([](CVideoMem*, void* p) {
      auto* a = static_cast<std::pair<std::vector<int>*, int>*>(p);
      a->first->push_back(a->second);
    }, k, &args.back());
  }
  End();
  EXPECT_EQ(fired, (std::vector<int>{2000000000, 7, 7, -1000000, -2000000}));
  Model none;
  ExpectFrame(none);
}

// A frame with entries fires the callbacks that no item passed after the
// main pass, those at or below -1000000 too.
TEST_F(EntityScene, CallbacksBelowEveryItemFireAtTheEnd) {
  auto s = Sprite(8, 8, 1);
  Frame f = Begin();
  Lit(s.get(), 0, 0, -5, 0, Key(1));
  f.Paint(-1000000, 4, 4, 12, 12, 0x0303);
  f.Paint(-1000001, 6, 6, 14, 14, 0x0404);
  f.Paint(-4, 2, 2, 6, 6, 0x0505);  // above the item: fires before it
  End();
  Model m;
  m.Fill(2, 2, 6, 6, 0x0505);
  m.Place(s.get(), 0, 0, 0);
  m.Fill(4, 4, 12, 12, 0x0303);
  m.Fill(6, 6, 14, 14, 0x0404);
  ExpectFrame(m);
}

}  // namespace
