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
  // D, a plain record at B's depth, goes before B.
  auto a = Sprite(40, 30, 1), b = Sprite(33, 20, 2), c = Sprite(20, 41, 3), d = SolidSprite(30, 30, 0x0C0C);
  Frame f = Begin();
  Lit(a.get(), 10, 10, 500, 0, Key(1), /*reference*/ 1);
  Lit(b.get(), 30, 20, 400, kEntityMirrored, Key(2));
  Plain(c.get(), 25, 5, 450, kEntityFlipped);
  Plain(d.get(), 40, 30, 400, 0);
  f.Paint(450, 0, 0, 45, 25, 0x0101);
  f.Paint(500, 35, 0, 60, 12, 0x0202);
  End();

  Model m;
  m.Place(a.get(), 10, 10, 0, Half);
  m.Fill(35, 0, 60, 12, 0x0202);
  m.Place(c.get(), 25, 5, kEntityFlipped);
  m.Fill(0, 0, 45, 25, 0x0101);
  m.Place(d.get(), 40, 30, 0);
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

// Opacity below 224 draws at 25, 50 or 75 % by opacity (none below 32),
// mirrored and flipped as the entity is; 224 and above is an opaque copy.
TEST_F(EntityScene, TranslucentItemsBlendWithWhatIsBelowThem) {
  auto under = SolidSprite(60, 40, 0xFFFF), s = Sprite(21, 17, 4);
  struct Case {
    int opacity, flags;
    uint16_t (*blend)(uint16_t s, uint16_t d);
  } cases[] = {
      {31, 0, nullptr}, {32, 0, Blend25}, {95, kEntityMirrored, Blend25}, {96, kEntityFlipped, Blend50},
      {159, kEntityMirrored | kEntityFlipped, Blend50}, {160, 0, Blend75}, {223, kEntityMirrored, Blend75},
      {224, kEntityFlipped, Opaque},
  };
  for (const Case& c : cases) {
    target.Fill(kMarker);
    Begin();
    Lit(under.get(), 5, 5, 900, 0, Key(1));
    Lit(s.get(), 20, 10, 100, c.flags, Key(2), 0, c.opacity);
    Plain(s.get(), 50, 30, 100, c.flags, c.opacity);
    End();
    Model m;
    m.Place(under.get(), 5, 5, 0);
    if (c.blend) {
      m.Blend(s.get(), 20, 10, c.flags, c.blend);
      m.Blend(s.get(), 50, 30, c.flags, c.blend);
    }
    ExpectFrame(m, ("opacity " + std::to_string(c.opacity)).c_str());
  }
}

// Alpha, glow, coverage-tint and additive sprites are drawn by their own
// families before the opacity is looked at; cover tiles without 0x2, shadow
// records and shadow-pass-only casters are not drawn by the main pass.
TEST_F(EntityScene, TheMainPassSkipsWhatOtherPassesDraw) {
  auto s = Sprite(12, 12, 5);
  const int skipped[] = {kEntityCoverTile | kEntityShadow, kEntityShadowRecord, kEntityShadowPassOnly};
  for (int flags : skipped) {
    target.Fill(kMarker);
    group.SetSwitch(EntitySwitch::Shadows, 0);  // only the main pass
    group.SetSwitch(EntitySwitch::CoverTiles, 0);
    Begin();
    Lit(s.get(), 4, 4, 10, flags, Key(flags));
    End();
    Model none;
    ExpectFrame(none, std::to_string(flags).c_str());
  }
  // A cover tile with 0x2 is drawn by the main pass too.
  target.Fill(kMarker);
  Begin();
  Lit(s.get(), 4, 4, 10, kEntityCoverTile | kEntityMainPass, Key(1));
  End();
  Model m;
  m.Place(s.get(), 4, 4, 0);
  ExpectFrame(m);
}

// The layer's own passes: cover tiles (opacity 255, no shadow) are copied
// before the main pass, so a callback fired before the first item paints
// over them; the 50 % pass draws entries with 0x100 once more over
// everything, the callbacks included.
TEST_F(EntityScene, CoverTilesFirstAndTheFiftyPercentPassLast) {
  auto cover = Sprite(30, 30, 6), s = Sprite(20, 20, 7), wash = Sprite(16, 16, 8);
  Frame f = Begin();
  Lit(cover.get(), 10, 10, 100000, kEntityCoverTile, Key(1), 1);
  Lit(cover.get(), 60, 10, 100000, kEntityCoverTile, Key(2), 0, 254);  // not exactly 255: not a cover tile drawn
  Lit(s.get(), 20, 20, 50, 0, Key(3));
  Lit(wash.get(), 30, 5, 60, kEntityBlend50Pass | kEntityMirrored, Key(4));
  f.Paint(2000000, 0, 0, 15, 15, 0x0707);
  f.Paint(-5000000, 28, 0, 48, 24, 0x0808);  // after the main pass, all over the 0x100 entry
  End();
  Model m;
  m.Place(cover.get(), 10, 10, 0, Half);
  m.Fill(0, 0, 15, 15, 0x0707);
  m.Place(wash.get(), 30, 5, kEntityMirrored);
  m.Place(s.get(), 20, 20, 0);
  m.Fill(28, 0, 48, 24, 0x0808);
  m.Blend(wash.get(), 30, 5, kEntityMirrored, Blend50);
  ExpectFrame(m);
}

// Reflections blend with the rendered (lit) ground of flagged cells, upside
// down below the item; shadow records blend with the rendered ground of floor
// cells and other casters darken the cells' unlit tiles to half. The ground
// is the cell's own, never what other items drew. Cells: 64 x 64 at
// (0, 0), (64, 0), (128, 0), (0, 64), ...; tiles in area 1 render at half.
TEST_F(EntityScene, ReflectionsAndShadowsTakeTheGroundOfTheirCells) {
  auto caster = Sprite(24, 20, 9), mirrored = Sprite(30, 22, 10), queued = Sprite(14, 12, 11),
       shadow = Sprite(40, 16, 12), plain = Sprite(10, 10, 13);
  for (int forcedBlack : {0, 1}) {
    target.Fill(kMarker);
    group.SetSwitch(EntitySwitch::ForcedBlackShadows, forcedBlack);
    Begin();
    const std::vector<Cell> cells = PlaceCells(1, {1, 3});
    EntityRecord r = Record(caster.get(), 50, 10, 300, kEntityShadow, Key(1));
    r.baseOffset = 8;  // the shadow at (52, 14)
    group.QueueForDraw(&r, nullptr);
    r = Record(mirrored.get(), 70, 5, 200, kEntityMirrored, Key(2));
    r.reflectionOffset = 3;  // reflected from row 5 + 22 + 6 down
    group.QueueForDraw(&r, nullptr);
    r = Record(queued.get(), 100, 30, 250, 0);
    group.Queue(&r, 0);
    r = Record(shadow.get(), 10, 50, 100000, kEntityShadowRecord | kEntityMainPass, Key(3));
    r.opacity = 128;
    r.baseOffset = 4;  // at (11, 52), across two rows of cells
    group.QueueForDraw(&r, nullptr);
    r = Record(plain.get(), 20, 90, 150, kEntityNoReflection);
    r.reflectionOffset = -20;
    group.QueueForDraw(&r, nullptr);
    End();

    Model m;
    auto cellAt = [&](const Cell& c, int x, int y, bool lit) {
      const uint16_t v = TilePixel(c.index, x - c.x, y - c.y);
      return lit ? Half(v) : v;
    };
    for (const Cell& c : cells)
      for (int y = c.y; y < std::min(c.y + 64, H); ++y)
        for (int x = c.x; x < std::min(c.x + 64, W); ++x) m.At(x, y) = cellAt(c, x, y, true);
    // Items farthest first: the shadow record, caster, queued, mirrored, plain.
    struct Item {
      const RunSprite* s;
      int x, y, flags, reflectionLine;
    } items[] = {{shadow.get(), 10, 50, kEntityShadowRecord, 50 + 16},
                 {caster.get(), 50, 10, kEntityShadow, 10 + 20},
                 {queued.get(), 100, 30, 0, 30 + 12},
                 {mirrored.get(), 70, 5, kEntityMirrored, 5 + 22 + 6},
                 {plain.get(), 20, 90, kEntityNoReflection, 90 + 10 - 40}};
    for (const Cell& c : cells) {
      if (c.index != 1 && c.index != 3) continue;
      for (const Item& it : items) {
        if (it.flags & kEntityNoReflection) continue;
        m.CellPlace(it.s, it.x, it.reflectionLine, it.flags ^ kEntityFlipped, c.x, c.y, [&](uint16_t s, int x, int y) {
          return Blend50(s, cellAt(c, x, y, true));
        });
      }
    }
    for (const Cell& c : cells) {
      m.CellPlace(shadow.get(), 11, 52, 0, c.x, c.y, [&](uint16_t s, int x, int y) {
        return forcedBlack ? m.At(x, y) : Blend50(s, cellAt(c, x, y, true));
      });
      m.CellPlace(caster.get(), 52, 14, 0, c.x, c.y, [&](uint16_t, int x, int y) {
        return forcedBlack ? uint16_t{0} : static_cast<uint16_t>((cellAt(c, x, y, false) >> 1) & kHalfMask);
      });
    }
    m.Place(caster.get(), 50, 10, 0);
    m.Place(queued.get(), 100, 30, 0);
    m.Place(mirrored.get(), 70, 5, kEntityMirrored);
    m.Place(plain.get(), 20, 90, 0);
    ExpectFrame(m, forcedBlack ? "forced black" : "shadows");
  }
}

// The debug outline: each flagged-cell rectangle of the tile layer framed one
// pixel wide in 0x07E0 (its bottom row and right column inside it), before
// any item. Cells 0 and 1 make one rectangle, cell 5 another cut by both
// screen edges.
TEST_F(EntityScene, TheDebugOutlineFramesFlaggedCells) {
  auto s = Sprite(10, 10, 1);
  group.SetOutline(1);
  Begin();
  const std::vector<Cell> cells = PlaceCells(0, {0, 1, 5});
  Lit(s.get(), 60, 60, 10, 0, Key(1));
  End();
  struct Rect {
    int l, r, t, b;
  } rects[] = {{0, 128, 0, 64}, {128, W, 64, H}};
  Model m;
  for (const Cell& c : cells)
    for (int y = c.y; y < std::min(c.y + 64, H); ++y)
      for (int x = c.x; x < std::min(c.x + 64, W); ++x) m.At(x, y) = TilePixel(c.index, x - c.x, y - c.y);
  for (const Rect& r : rects) {
    m.Fill(r.l, r.t, r.r, r.t + 1, 0x07E0);
    m.Fill(r.l, r.b - 1, r.r, r.b, 0x07E0);
    m.Fill(r.l, r.t, r.l + 1, r.b, 0x07E0);
    m.Fill(r.r - 1, r.t, r.r, r.b, 0x07E0);
  }
  m.Place(s.get(), 60, 60, 0);
  ExpectFrame(m);
}

// A target that gives no pixels: nothing is drawn, no unlock is owed, and the
// callbacks still fire in order.
TEST_F(EntityScene, ATargetWithoutPixelsStillFiresTheCallbacks) {
  auto s = Sprite(10, 10, 1);
  std::vector<int> fired;
  auto note = [](CVideoMem*, void* p) { static_cast<std::vector<int>*>(p)->push_back(1); };
  target.failLock = true;
  Begin();
  Lit(s.get(), 0, 0, 10, kEntityBlend50Pass, Key(1));
  group.AddCallback(note, 20, &fired);
  group.AddCallback(note, 0, &fired);
  End();
  target.failLock = false;
  EXPECT_EQ(fired.size(), 2u);
  EXPECT_EQ(target.LockCount(), 0);
  EXPECT_EQ(target.unlocks, 0);
  Model none;
  ExpectFrame(none);
}

// The main pass off: no item is drawn, every callback still fires.
TEST_F(EntityScene, WithoutTheMainPassOnlyCallbacksPaint) {
  auto s = Sprite(20, 20, 1);
  group.SetSwitch(EntitySwitch::MainPass, 0);
  Frame f = Begin();
  Lit(s.get(), 20, 20, 50, 0, Key(3));
  f.Paint(10, 0, 0, 5, 5, 0x0909);
  f.Paint(100, 5, 5, 10, 10, 0x0A0A);
  End();
  Model m;
  m.Fill(5, 5, 10, 10, 0x0A0A);
  m.Fill(0, 0, 5, 5, 0x0909);
  ExpectFrame(m);
}

}  // namespace
