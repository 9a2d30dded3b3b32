#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ColourDepth.h"
#include "EntityCacheEntry.h"
#include "EntityGroup.h"
#include "LightManager.h"
#include "MorvaneState.h"
#include "ObjectLightGrid.h"
#include "OccluderList.h"
#include "Overlay.h"
#include "Processor.h"
#include "RunSprite.h"
#include "TextureCache.h"
#include "TileCell.h"
#include "TileUnit.h"
#include "WorldRenderer.h"
#include "core_fake_target.h"
#include "core_plugin_quad.h"
#include "core_sprite_model.h"
#include "run_sprite_support.h"

namespace {

// The byte offset of a virtual function in its vtable, from the member
// pointer's representation (its first word is 1 + that offset).
template <typename M>
ptrdiff_t SlotOffset(M member) {
  struct Rep {
    uintptr_t ptr;
    ptrdiff_t adj;
  } rep;
  static_assert(sizeof(M) == sizeof(Rep));
  std::memcpy(&rep, &member, sizeof rep);
  return static_cast<ptrdiff_t>(rep.ptr) - 1;
}

// Slots 1 .. n follow the destructor's two entries, one pointer apart.
template <typename... M>
void ExpectSlotOrder(M... members) {
  const ptrdiff_t offsets[] = {SlotOffset(members)...};
  for (size_t i = 0; i < sizeof...(members); ++i)
    EXPECT_EQ(offsets[i], static_cast<ptrdiff_t>((i + 2) * sizeof(void*))) << "operation in slot " << i + 1;
}

TEST(HostInterfaces, OperationsSitInTheirSlots) {
  using R = CWorldRenderer;
  ExpectSlotOrder(&R::GetWidth, &R::ReservedA, &R::ReservedB, &R::GetScreenWidth, &R::GetScreenHeight,
                  &R::BeginFrame, &R::PlaceTile, &R::DrawEntity, &R::DrawEntityRecord, &R::DrawOverlaySprite,
                  &R::PrepareFrame, &R::SetFrameTint, &R::QueueEntity, &R::DrawColouredRect, &R::RenderFrame,
                  &R::FinishFrame, &R::FeedAmbientCell, &R::AddLight0, &R::AddLight1, &R::AddLight2, &R::AddLight3,
                  &R::AddLight4, &R::AddLight5, &R::AddDirtyRect, &R::AddOccluder, &R::AddOccluder2,
                  &R::AddDepthCallback, &R::SetLightDetail, &R::SetTileCellWord, &R::SetDark, &R::SetLightColour,
                  &R::SetEntityCacheMode, &R::SetTileCacheMode, &R::SetEntitySwitch5, &R::SetEntitySwitch0,
                  &R::SetEntitySwitch1, &R::SetEntitySwitch7, &R::SetEntitySwitch3, &R::SetEntitySwitch4,
                  &R::SetEntitySwitch2, &R::SetAmbientWord, &R::SetAmbientScale, &R::SetShroud,
                  &R::SetDebugOutline, &R::SetStoredWordA, &R::SetDepthOrigin, &R::SetStoredWordB,
                  &R::SetSampling, &R::GetSampling, &R::SetTracing, &R::SetAmbientInterval, &R::SetLightTint,
                  &R::RevealShroud, &R::ClearShroud, &R::GetShroudCells, &R::ReadShroudArea, &R::WriteShroudArea,
                  &R::ApplyShroudArea, &R::QueryShroudRect, &R::IsAreaCovered, &R::GetEntityMemory,
                  &R::CountTileCells, &R::CountEntities, &R::BuildEdgeSprite, &R::AddEdgeEntry, &R::Nop,
                  &R::DrawSweep, &R::SetScale);
  using V = CVideoMem;
  ExpectSlotOrder(&V::Lock, &V::Unlock, &V::PixelAddress, &V::GetSurfacePointer, &V::ReservedA, &V::ReservedB,
                  &V::GetWidth, &V::GetHeight, &V::GetPitch, &V::WriteRect, &V::ReadRect, &V::WriteRectConverted,
                  &V::BlockTransfer);
  using T = CTextureCacheWrapper;
  ExpectSlotOrder(&T::ResetAll, &T::Forget, &T::NewFrame, &T::EndFrame, &T::RequestTile, &T::RequestSprite,
                  &T::RequestSpriteFitted, &T::PrintStats);
}

TEST(NullTextureCache, RequestsAnswerNullAndEverythingElseIsHarmless) {
  CNullTextureCache cache;
  CTextureCacheWrapper& c = cache;
  auto s = SolidSprite(2, 2, 1);
  SpriteCellCursor cursor{};
  c.EndFrame();
  c.Forget(s.get(), 3);
  EXPECT_EQ(c.RequestTile(nullptr, 1), nullptr);
  EXPECT_EQ(c.RequestSprite(s.get(), &cursor, 0, 0), nullptr);
  EXPECT_EQ(c.RequestSpriteFitted(s.get(), &cursor, 10, 1), nullptr);
  c.NewFrame();
  c.ResetAll();
  c.PrintStats();
  EXPECT_EQ(cursor.column, 0);
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitColourDepth(1);
    host.ClearShroud();  // a fresh map covers everything, and the entity layer drops covered requests
  }
  CMorvaneWorldRenderer r{640, 480, 1, nullptr};
  CWorldRenderer& host = r;
  int Overlays() { return r.Overlay()->Count(); }
  const OverlayRecord& Last() { return r.Overlay()->Record(Overlays() - 1); }
  // The layer's cache entries after the frame pass, in the order the requests
  // made them (every entry is new in these frames).
  const CEntityCacheEntry& Entry(int i) { return *r.Entities()->Entry(i); }
  int Entries() { return r.Entities()->EntryCount(); }
  int RequestCount() { return r.Entities()->RequestCount(); }
  const CEntityCacheEntry* EntryWithKey(int kind, int id) {
    for (int i = 0; i < Entries(); ++i)
      if (Entry(i).key.kind == kind && Entry(i).key.id == id) return &Entry(i);
    return nullptr;
  }
};

void ExpectKey(const EntityCacheKey& k, int kind, int id) {
  EXPECT_EQ(k.kind, kind);
  EXPECT_EQ(k.id, id);
  EXPECT_EQ(k.third, 0);
  EXPECT_EQ(k.part, 0);
}

TEST_F(RendererTest, FreshObjectAnswersItsSizesAndSettings) {
  EXPECT_EQ(host.GetWidth(), 640);
  EXPECT_EQ(host.GetScreenWidth(), 640);
  EXPECT_EQ(host.GetScreenHeight(), 480);
  EXPECT_EQ(host.ReservedA(), 0);
  EXPECT_EQ(host.ReservedB(), 0);
  EXPECT_EQ(host.GetSampling(), 4);
  host.SetSampling(9);
  EXPECT_EQ(host.GetSampling(), 9);
  EXPECT_EQ(host.SetStoredWordA(12), 12);
  EXPECT_EQ(host.SetStoredWordB(-3), -3);
  EXPECT_FLOAT_EQ(g_WaveTable[0], 0.0f);
  EXPECT_NEAR(g_WaveTable[1], (std::sin(0.3436117015625) * 63 + std::sin(0.0490873859375) * 64) * 0.0004921259824186563,
              1e-7);
}

TEST_F(RendererTest, EarlyRejectionDropsRequestsWhollyOffScreen) {
  auto s = SolidSprite(20, 10, 1);
  struct Case {
    int x, y;
    bool kept;
  } cases[] = {
      {640, 0, false}, {639, 0, true}, {-19, 0, true}, {-20, 0, false},
      {0, 480, false}, {0, 479, true}, {0, -9, true},  {0, -10, false}, {0, 500, false},
  };
  for (const Case& c : cases) {
    host.BeginFrame(0, 0);
    host.DrawOverlaySprite(s.get(), c.x, c.y, 1, 0, 0, 0, 0);
    host.DrawEntity(s.get(), c.x, c.y, 1, 0, 0x200, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
    EXPECT_EQ(Overlays(), c.kept ? 2 : 0) << c.x << "," << c.y;
  }
  // Squashed requests (0x80) reach further left: x + width + height / 4.
  host.BeginFrame(0, 0);
  host.DrawEntity(s.get(), -21, 0, 1, 0, 0x280, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
  EXPECT_EQ(Overlays(), 1);
  host.DrawOverlaySprite(nullptr, 10, 10, 1, 0, 0, 0, 0);
  EXPECT_EQ(Overlays(), 1);
}

TEST_F(RendererTest, DrawEntityWithFlag0x200BecomesAnOverlay) {
  auto s = SolidSprite(4, 4, 1);
  host.BeginFrame(0, 0);
  host.SetScale(2.5f);
  host.DrawEntity(s.get(), 10, 20, 77, 0, 0x202, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x123456);
  ASSERT_EQ(Overlays(), 1);
  EXPECT_EQ(Last().sprite, s.get());
  EXPECT_EQ(Last().mode, 0x40002);
  EXPECT_EQ(Last().depth, 77);
  EXPECT_EQ(Last().colour, 0x123456);
  EXPECT_EQ(Last().extra, 0);
  EXPECT_EQ(Last().scale, 2.5f);
  // Without 0x200 the request goes to the entity layer, never to the overlays.
  host.DrawEntity(s.get(), 10, 20, 77, 0, 0x2, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 1, 200, 0);
  host.DrawEntity(s.get(), 10, 20, 77, 0, 0x0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 200, 0);
  EXPECT_EQ(Overlays(), 1);
}

// p0 .. p5 = 10 .. 15: the mode value is p3 for mode 0, p4 for mode 1, p2 for
// mode 2 and none for other modes; the light block is p0 .. p5.
TEST_F(RendererTest, DrawEntityQueuesTheRecordItsKeyAndLightBlock) {
  auto s = SolidSprite(8, 6, 1);
  struct Case {
    int mode, flags, a8, a9, addFlag, opacity;
    int modeValue, wantFlags, wantOpacity, reflection;
  } cases[] = {
      {0, 0, 0, 7, 0, 200, 13, 0, 200, 7},         // reflection offset a9 while a8 is 0
      {1, 2, 5, 7, 1, 200, 14, 0x40002, 128, 5},   // flag 2 halves the opacity; addFlag ORs 0x40000
      {2, 0x60, 0, 0, 0, 9, 12, 0x60, 9, 0},
      {3, 0x40000, -4, 0, 1, 255, 0, 0x40000, 255, -4},
  };
  for (const Case& c : cases) {
    host.BeginFrame(0, 0);
    host.DrawEntity(s.get(), 30, 40, 77, c.mode, c.flags, 99, c.a8, c.a9, 42, 6, 10, 11, 12, 13, 14, 15, 98, c.addFlag,
                    c.opacity, 0x123);
    host.PrepareFrame();
    ASSERT_EQ(Entries(), 1) << "mode " << c.mode;
    const CEntityCacheEntry& q = Entry(0);
    EXPECT_EQ(q.record.sprite, s.get());
    EXPECT_EQ(q.record.x, 30);
    EXPECT_EQ(q.record.y, 40);
    EXPECT_EQ(q.record.depth, 77);
    EXPECT_EQ(q.record.flags, c.wantFlags) << "mode " << c.mode;
    EXPECT_EQ(q.record.mode, c.mode);
    EXPECT_EQ(q.record.modeValue, c.modeValue) << "mode " << c.mode;
    EXPECT_EQ(q.record.reference, 6);
    EXPECT_EQ(q.record.baseOffset, c.a9);
    EXPECT_EQ(q.record.reflectionOffset, c.reflection);
    EXPECT_EQ(q.record.opacity, c.wantOpacity);
    EXPECT_EQ(q.record.colour, 0x123);
    ExpectKey(q.key, -3, 42);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(q.lights.value[i], 10 + i);
    EXPECT_EQ(Overlays(), 0);
  }
  // Without an id or an opacity nothing is queued.
  host.BeginFrame(0, 0);
  host.DrawEntity(s.get(), 30, 40, 77, 0, 0, 0, 0, 0, 0, 6, 10, 11, 12, 13, 14, 15, 0, 0, 200, 0);
  host.DrawEntity(s.get(), 30, 40, 77, 0, 0, 0, 0, 0, 42, 6, 10, 11, 12, 13, 14, 15, 0, 0, 0, 0);
  EXPECT_EQ(RequestCount(), 0);
  EXPECT_EQ(Overlays(), 0);
}

// A queued record is drawn unlit, at its place and in its orientation; with
// its shroud test on it is dropped under wholly covered shroud.
TEST_F(RendererTest, QueueEntityDrawsItsRecordUnlitWhereTheShroudAllows) {
  const uint16_t columns[] = {0x1111, 0x2222, 0x1111, 0x2222};  // 2 x 2: left column 0x1111
  SpritePtr s(ConvertToRunSprite(columns, 2, 2));
  auto anchor = SolidSprite(1, 1, 0x0F0F);  // one cache entry: a frame with an empty cache draws no queued record
  struct Case {
    int covered, testShroud, flags;
    bool drawn;
  } cases[] = {{0, 1, 0, true}, {0, 0, 0x20, true}, {1, 0, 0, true}, {1, 1, 0, false}};
  for (const Case& c : cases) {
    MemoryTarget target(640, 480);
    CMorvaneWorldRenderer fresh(640, 480, 1, nullptr);  // its shroud covers everything
    CWorldRenderer& h = fresh;
    if (!c.covered) h.ClearShroud();
    h.BeginFrame(0, 0);
    h.QueueEntity(s.get(), 3, 4, 5, c.flags, 6, 7, 255, 9, c.testShroud);
    int32_t key[4] = {1, 1, 0, 0};
    EntityRecord rec{anchor.get(), 600, 400, key, 0, 0, 0, 0, 0, 0, 255, 0, 0};
    h.SetShroud(0);
    h.DrawEntityRecord(&rec, nullptr, 0);
    h.PrepareFrame();
    h.RenderFrame(&target);
    const uint16_t left = c.flags & 0x20 ? 0x2222 : 0x1111, right = c.flags & 0x20 ? 0x1111 : 0x2222;
    EXPECT_EQ(target.At(3, 4), c.drawn ? left : 0) << c.covered << c.testShroud;
    EXPECT_EQ(target.At(4, 5), c.drawn ? right : 0) << c.covered << c.testShroud;
    EXPECT_EQ(target.At(5, 4), 0);
  }
}

// The tile layer takes (a1, a2, a4, a5, a7, a6, a8'), a8' = a5 when a8 is
// -9999; an overlay under shroud below level 14 becomes a cover tile at the
// cell being filled, keyed by the frame's counter.
TEST_F(RendererTest, PlaceTileQueuesCoverTilesAndHandsTheTileItsArguments) {
  auto overlay = SolidSprite(64, 64, 1), withTile = SolidSprite(4, 4, 2);
  std::vector<uint16_t> tile(64 * 64, 3);
  host.ClearShroud();  // a fresh map covers everything: no cover tiles
  for (int frame = 0; frame < 2; ++frame) {
    host.BeginFrame(10, 20);
    const int x0 = r.Tiles()->CursorX(), y0 = r.Tiles()->CursorY();
    host.PlaceTile(tile.data(), withTile.get(), overlay.get(), 3, 4, 5, 6, -9999);
    host.PlaceTile(tile.data(), nullptr, nullptr, 3, 4, 5, 6, 8);
    const int x2 = r.Tiles()->CursorX(), y2 = r.Tiles()->CursorY();
    host.PlaceTile(nullptr, nullptr, overlay.get(), 0, 1, 2, 3, 4);

    // What the cells keep of their placements.
    const CTileCell* placed[3] = {r.Tiles()->CellAt(x0, y0), r.Tiles()->CellAt(x0 + 64, y0),
                                  r.Tiles()->CellAt(x2, y2)};
    for (const CTileCell* c : placed) ASSERT_NE(c, nullptr);
    EXPECT_EQ(placed[0]->lastTile, tile.data());
    EXPECT_EQ(placed[0]->lastOverlay, withTile.get());  // a4 = a5: composed into the tile
    EXPECT_EQ(placed[0]->planeMode, 3);
    EXPECT_EQ(placed[0]->planePosition, 4);
    EXPECT_EQ(placed[0]->area, 6);  // a7
    EXPECT_EQ(placed[0]->placementFlags, 5);  // a6
    EXPECT_EQ(placed[1]->lastOverlay, nullptr);
    EXPECT_EQ(placed[2]->area, 3);
    EXPECT_EQ(placed[2]->placementFlags, 2);
    EXPECT_EQ(placed[2]->empty, 1);

    // Flags 5 mark a flagged cell: its composed overlay is also handed over
    // as the tile layer's own cover tile (key -1) beside the two others.
    host.PrepareFrame();
    ASSERT_EQ(Entries(), 3);
    const CEntityCacheEntry* own = EntryWithKey(-1, 10 + x0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->record.sprite, withTile.get());
    EXPECT_EQ(own->record.flags, 0x2000);
    EXPECT_EQ(own->record.depth, 100000);
    EXPECT_EQ(own->record.modeValue, 4);
    ExpectKey(own->key, -1, 10 + x0);
    struct Want {
      int x, y, id;
    } want[] = {{x0, y0, -1}, {x2, y2, -3}};
    for (const Want& w : want) {
      const CEntityCacheEntry* q = EntryWithKey(-2, w.id);
      ASSERT_NE(q, nullptr);
      EXPECT_EQ(q->record.sprite, overlay.get());
      EXPECT_EQ(q->record.x, w.x);
      EXPECT_EQ(q->record.y, w.y);
      EXPECT_EQ(q->record.flags, 0x2008);
      EXPECT_EQ(q->record.opacity, 255);
      EXPECT_EQ(q->record.depth, 100000);
      EXPECT_EQ(q->record.mode, 0);
      for (int v : q->lights.value) EXPECT_EQ(v, 0);
    }
  }
}

// While the tile layer's reflection word is set, the bottom test becomes
// y + 2 x (height + reflection offset) < 1 in slots 8, 13, and 9 without
// 0x200; slot 10 never uses it. Flag 0x80 widens the left test in slots 8
// and 9 only.
TEST_F(RendererTest, ReflectionAndSquashWidenTheRejectionOnlyWhereTheyApply) {
  auto s = SolidSprite(20, 10, 1);
  EntityRecord rec{};
  rec.sprite = s.get();
  rec.y = -15;
  rec.opacity = 255;
  int32_t lights[6] = {};
  for (int reflect = 0; reflect < 2; ++reflect) {
    r.Tiles()->reflectionWord = reflect;
    host.BeginFrame(0, 0);
    // y + height = -5, y + 2 x (10 + 0) = 5, y + 2 x (10 - 3) = -1.
    host.DrawEntity(s.get(), 0, -15, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
    host.DrawEntity(s.get(), 0, -15, 1, 0, 0, 0, -3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
    host.QueueEntity(s.get(), 0, -15, 1, 0, 0, 0, 255, 0, 0);
    host.QueueEntity(s.get(), 0, -15, 1, 0, -3, 0, 255, 0, 0);
    rec.flags = 0;
    host.DrawEntityRecord(&rec, lights, 0);
    EXPECT_EQ(RequestCount() + r.Entities()->QueuedCount(), reflect ? 3 : 0);
    host.DrawEntity(s.get(), 0, -15, 1, 0, 0x200, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
    EXPECT_EQ(Overlays(), reflect ? 1 : 0);
    host.DrawOverlaySprite(s.get(), 0, -15, 1, 0, 0, 0, 0);
    rec.flags = 0x200;
    host.DrawEntityRecord(&rec, lights, 0);
    EXPECT_EQ(Overlays(), reflect ? 1 : 0);
  }
  r.Tiles()->reflectionWord = 0;
  // x + width = -1, x + width + height / 4 = 1.
  host.BeginFrame(0, 0);
  rec.x = -21;
  rec.y = 0;
  rec.flags = 0x80;
  host.DrawEntityRecord(&rec, lights, 0);
  host.DrawEntity(s.get(), -21, 0, 1, 0, 0x80, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
  host.QueueEntity(s.get(), -21, 0, 1, 0x80, 0, 0, 255, 0, 0);
  EXPECT_EQ(RequestCount(), 2);
  EXPECT_EQ(r.Entities()->QueuedCount(), 0);
  host.DrawOverlaySprite(s.get(), -21, 0, 1, 0x80, 0, 0, 0);
  EXPECT_EQ(Overlays(), 0);
}

TEST_F(RendererTest, DrawEntityRecordSetsTheAddBitByOrAndHalvesOpacityInTheHostRecord) {
  auto s = SolidSprite(4, 4, 1);
  int32_t key[4] = {7, 1, 0, 0};
  EntityRecord rec{};
  rec.sprite = s.get();
  rec.x = 5;
  rec.y = 5;
  rec.key = key;
  rec.flags = 0x2 | 0x40000;
  rec.opacity = 200;
  int32_t lights[6] = {1, 2, 3, 4, 5, 6};
  host.BeginFrame(0, 0);
  host.DrawEntityRecord(&rec, lights, 1);
  host.DrawEntityRecord(&rec, lights, 1);  // the same record handed in again
  EXPECT_EQ(rec.flags, 0x2 | 0x40000);
  EXPECT_EQ(rec.opacity, 128);
  EXPECT_EQ(Overlays(), 0);
  host.PrepareFrame();
  ASSERT_EQ(Entries(), 2);  // both requests new in this frame: an entry each
  EXPECT_EQ(Entry(1).record.flags, 0x2 | 0x40000);
  EXPECT_EQ(Entry(1).record.opacity, 128);
  ExpectKey(Entry(1).key, 7, 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Entry(1).lights.value[i], i + 1);

  rec.flags = 0x200 | 10;
  rec.depth = 33;
  rec.colour = 0xABCDEF;
  host.DrawEntityRecord(&rec, lights, 1);
  ASSERT_EQ(Overlays(), 1);
  EXPECT_EQ(Last().mode, 10 | 0x40000);
  EXPECT_EQ(Last().depth, 33);
  EXPECT_EQ(Last().colour, 0xABCDEF);
  host.DrawEntityRecord(nullptr, lights, 0);
}

// Slot 9 hands the host's own record to the entity layer, which splits a
// shadow off a record that casts one into the fog: the host's record and key
// keep every word but the two adjustments of slot 9, and the layer holds the
// entity (key word 3 = 0) and its shadow (-1).
TEST_F(RendererTest, DrawEntityRecordLeavesTheHostRecordToTheHost) {
  const int savedMMX = g_MMXFlag;
  g_MMXFlag = 1;  // the split needs the MMX path and level mode 0
  host.SetLightColour(0, 1.0f, 1.0f, 1.0f);
  auto s = SolidSprite(16, 16, 0x1111);
  int32_t key[4] = {7, 1, 2, 3};
  EntityRecord rec{s.get(), 100, 100, key, 0x8 | 0x100 | 0x2, 2, 5, 0, 8, 500, 200, 0, 0};
  host.BeginFrame(0, 0);
  for (int i = 0; i < 400; ++i) host.FeedAmbientCell(1.0f);
  host.DrawEntityRecord(&rec, nullptr, 0);
  const EntityRecord want{s.get(), 100, 100, key, 0x8 | 0x100 | 0x2, 2, 5, 0, 8, 500, 128, 0, 0};
  EXPECT_EQ(std::memcmp(&rec, &want, sizeof rec), 0);
  EXPECT_EQ(key[0], 7);
  EXPECT_EQ(key[1], 1);
  EXPECT_EQ(key[2], 2);
  EXPECT_EQ(key[3], 3);
  host.PrepareFrame();
  ASSERT_EQ(Entries(), 2);
  const CEntityCacheEntry& entity = Entry(0).key.part == 0 ? Entry(0) : Entry(1);
  const CEntityCacheEntry& shadow = Entry(0).key.part == 0 ? Entry(1) : Entry(0);
  EXPECT_EQ(entity.key.part, 0);
  EXPECT_EQ(entity.record.flags, 0x100 | 0x2);
  EXPECT_EQ(entity.record.depth, 500);
  EXPECT_EQ(entity.record.opacity, 128);
  EXPECT_EQ(shadow.key.part, -1);
  EXPECT_EQ(shadow.key.third, 2);
  EXPECT_EQ(shadow.record.flags, 0x10000 | 0x2);
  EXPECT_EQ(shadow.record.depth, 100000);
  EXPECT_EQ(shadow.record.opacity, 128);
  EXPECT_EQ(shadow.record.mode, 1);
  EXPECT_EQ(shadow.record.modeValue, 0);
  EXPECT_EQ(shadow.shadowMark, 1);
  g_MMXFlag = savedMMX;
}

TEST_F(RendererTest, OverlaySpriteKeepsItsWordsAndAddFlag) {
  auto s = SolidSprite(4, 4, 1);
  host.BeginFrame(0, 0);
  host.DrawOverlaySprite(s.get(), 1, 2, 3, 0x8000, 0xFF00FF, 1, 99);
  ASSERT_EQ(Overlays(), 1);
  const OverlayRecord& o = Last();
  EXPECT_EQ(o.x, 1);
  EXPECT_EQ(o.y, 2);
  EXPECT_EQ(o.depth, 3);
  EXPECT_EQ(o.mode, 0x8000 | 0x40000);
  EXPECT_EQ(o.colour, 0xFF00FF);
  EXPECT_EQ(o.extra, 99);
  EXPECT_EQ(o.scale, 1.0f);
  host.BeginFrame(0, 0);
  EXPECT_EQ(Overlays(), 0);
}

TEST_F(RendererTest, PlaceTileCountsOverlayKeysDownFromMinusOneEachFrame) {
  auto overlay = SolidSprite(64, 64, 1);
  for (int frame = 0; frame < 2; ++frame) {
    host.BeginFrame(10, 20);
    EXPECT_EQ(host.PlaceTile(nullptr, nullptr, overlay.get(), 0, 5, 0, 0, -9999), -2);
    EXPECT_EQ(host.PlaceTile(nullptr, nullptr, nullptr, 0, 5, 0, 0, 3), -3);
    EXPECT_EQ(host.PlaceTile(nullptr, nullptr, overlay.get(), 0, 5, 0, 0, -9999), -4);
  }
}

TEST_F(RendererTest, ColouredRectIsClippedAndPacked) {
  host.BeginFrame(0, 0);
  host.DrawColouredRect(-10, -10, 4, 30, 30, 1.0f, 0.0f, 0.0f);
  ASSERT_EQ(Overlays(), 1);
  EXPECT_EQ(Last().sprite, nullptr);
  EXPECT_EQ(Last().x, 0);
  EXPECT_EQ(Last().y, 0);
  EXPECT_EQ(Last().mode, 20);    // width shrunk by the cut
  EXPECT_EQ(Last().colour, 20);  // height
  EXPECT_EQ(Last().extra, 0xF800);
  EXPECT_EQ(Last().depth, 4);

  host.DrawColouredRect(630, 470, 0, 30, 30, 0.5f, 0.5f, 1.0f);
  EXPECT_EQ(Last().mode, 10);
  EXPECT_EQ(Last().colour, 10);
  EXPECT_EQ(Last().extra, (15 << 11) | (31 << 5) | 31);

  host.DrawColouredRect(640, 0, 0, 30, 30, 1, 1, 1);
  host.DrawColouredRect(-30, 0, 0, 30, 30, 1, 1, 1);
  host.DrawColouredRect(0, -30, 0, 30, 30, 1, 1, 1);
  host.DrawColouredRect(0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 2.0f, -1.0f, std::nanf(""));
  EXPECT_EQ(Overlays(), 3);
  EXPECT_EQ(Last().mode, 640);
  EXPECT_EQ(Last().colour, 480);
  EXPECT_EQ(Last().extra, 0xF800);

  InitColourDepth(0);
  host.DrawColouredRect(0, 0, 0, 1, 1, 1.0f, 1.0f, 0.0f);
  EXPECT_EQ(Last().extra, (31 << 10) | (31 << 5));
}

TEST_F(RendererTest, FinishFrameAddsTheTintThenDrawsOverlaysBackToFront) {
  MemoryTarget t(640, 480);
  PluginTargetScope plugin(&t);
  auto a = SolidSprite(2, 2, 0x0011), b = SolidSprite(2, 2, 0x0022), c = SolidSprite(2, 2, 0x0033);
  host.BeginFrame(0, 0);
  host.SetFrameTint(1.0f, 0.0f, 0.0f);
  host.DrawOverlaySprite(a.get(), 100, 100, 5, 0, 0, 0, 0);
  host.DrawOverlaySprite(b.get(), 99, 99, 50, 0, 0, 0, 0);
  host.DrawOverlaySprite(c.get(), 101, 101, 20, 0, 0, 0, 0);
  host.PrepareFrame();
  host.RenderFrame(&t);
  host.FinishFrame(&t);
  EXPECT_EQ(t.At(0, 0), 0xF800);
  EXPECT_EQ(t.At(639, 479), 0xF800);
  EXPECT_EQ(t.At(99, 99), 0x0022);    // sprites are drawn after the tint
  EXPECT_EQ(t.At(100, 100), 0x0011);  // depth 5 last
  EXPECT_EQ(t.At(102, 102), 0x0033);
  EXPECT_EQ(t.LockCount(), 0);
  EXPECT_TRUE(t.PaddingUntouched());

  // A new frame forgets the tint.
  t.Fill(0x0001);
  host.BeginFrame(0, 0);
  host.FinishFrame(&t);
  EXPECT_EQ(t.At(5, 5), 0x0001);
}

TEST_F(RendererTest, CoverageTestAnswersOneForClearedPixels) {
  EXPECT_EQ(host.IsAreaCovered(0, 0), 1);
  EXPECT_EQ(host.IsAreaCovered(600, 440), 1);
  EXPECT_EQ(host.IsAreaCovered(640, 0), 0);  // empty after clipping
  EXPECT_EQ(host.IsAreaCovered(-64, 0), 0);
  for (int y = 10; y < 74; ++y)
    for (int x = 33; x < 97; ++x) r.Coverage()->Set(x, y);
  EXPECT_EQ(host.IsAreaCovered(33, 10), 0);
  EXPECT_EQ(host.IsAreaCovered(34, 10), 1);
  EXPECT_EQ(host.IsAreaCovered(32, 10), 1);
  EXPECT_EQ(host.IsAreaCovered(33, 11), 1);
}

TEST_F(RendererTest, EdgeSpriteKeepsTheCodesTheTableNames) {
  // A vertical pair of pixels: the top one sees its neighbour below (4), the
  // bottom one above (64). Codes land at column x + height - 1 - y.
  std::vector<uint16_t> px = {7, 7};
  SpritePtr s(ConvertToRunSprite(px.data(), 1, 2));
  SpritePtr none(host.BuildEdgeSprite(s.get()));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->width, 3);
  EXPECT_EQ(none->height, 2);
  EXPECT_TRUE(model::Decode(none.get()).pixels.empty());  // a zeroed table keeps nothing

  r.EdgeCodes()->pairs[4][0] = 1.0f;
  r.EdgeCodes()->pairs[64][1] = 0.5f;
  SpritePtr edge(host.BuildEdgeSprite(s.get()));
  ASSERT_TRUE(edge);
  const auto d = model::Decode(edge.get());
  ASSERT_EQ(d.pixels.size(), 2u);
  EXPECT_EQ(d.pixels[0].x, 1);
  EXPECT_EQ(d.pixels[0].y, 0);
  EXPECT_EQ(d.pixels[0].value, 4);
  EXPECT_EQ(d.pixels[1].x, 0);
  EXPECT_EQ(d.pixels[1].y, 1);
  EXPECT_EQ(d.pixels[1].value, 64);
  EXPECT_EQ(host.BuildEdgeSprite(nullptr), nullptr);

  for (int i = 0; i < 20; ++i) host.AddEdgeEntry(i, 2, 3, 0.5f);
  ASSERT_EQ(r.EdgeCodes()->entries.size(), 20u);
  EXPECT_EQ(r.EdgeCodes()->entries[19].a, 19);
}

// A change of Dark or of the ambient colour between frames: a tile cell and
// an entity entry, each lit by one individual light, build their light lists
// again, so their corners equal those of grids made fresh in the same frame
// (not the old lists merged through the new ramps). Dark changes the unlit
// level of an indoor object; the colour, in level mode 1, the start of an
// outdoor one.
TEST_F(RendererTest, DarkOrColourChangeRebuildsTheIndividualLightLists) {
  std::vector<uint16_t> tile(64 * 64, 0x7BEF);
  auto sprite = SolidSprite(64, 64, 0x7BEF);
  LightRecord light{};
  light.x = -288, light.y = 208, light.z = 0;  // over the first cell's centre (plane z = 0)
  light.red = light.green = light.blue = 0.8f;
  light.individual = 1;
  light.contrast = 1;
  light.id = 77;
  light.point = {200, 30, 0, 0, 0, 0};
  const int savedTime = g_FrameTime, savedX = g_ScreenCentreX, savedY = g_ScreenCentreY;
  g_ScreenCentreX = 320;
  g_ScreenCentreY = 240;
  using Step = void (*)(CWorldRenderer&);
  struct Change {
    const char* what;
    int area;
    Step before, between;
  } changes[] = {
      {"SetDark 1 to 0, indoors", 1, [](CWorldRenderer& h) { h.SetDark(1); }, [](CWorldRenderer& h) { h.SetDark(0); }},
      {"SetLightColour in level mode 1, outdoors", 0,
       [](CWorldRenderer& h) { h.SetLightColour(1, 0.2f, 0.2f, 0.2f); },
       [](CWorldRenderer& h) { h.SetLightColour(1, 0.9f, 0.3f, 0.1f); }}};
  for (const Change& change : changes) {
    CMorvaneWorldRenderer fresh(640, 480, 1, nullptr);
    CWorldRenderer& h = fresh;
    h.ClearShroud();
    change.before(h);
    light.area = change.area;
    for (int frame = 0; frame < 2; ++frame) {
      if (frame == 1) change.between(h);
      g_FrameTime = frame;
      h.BeginFrame(0, 0);
      h.PlaceTile(tile.data(), nullptr, nullptr, 2, 0, 0, change.area, -9999);  // plane z = 0
      LightRecord copy = light;
      h.AddLight0(&copy);
      const int32_t box[6] = {-1000, -1000, 0, 1000, 1000, 1000};  // mode 2 takes p2 as its plane
      h.DrawEntity(sprite.get(), 128, 0, 5, 2, 0x400000, 0, 0, 0, 9, change.area, box[0], box[1], box[2], box[3],
                   box[4], box[5], 0, 0, 255, 0);
      h.PrepareFrame();
    }
    const CTileCell* cell = fresh.Tiles()->CellAt(0, 0);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(fresh.Entities()->EntryCount(), 1);
    const CObjectLightGrid* entity = fresh.Entities()->Entry(0)->Grid();
    CObjectLightGrid cellWant(64, 64, fresh.Lights(), nullptr, nullptr);
    CObjectLightGrid entityWant(64, 64, fresh.Lights(), nullptr, nullptr);
    cellWant.ComputeLit(0, 0, 2, 0, change.area, 0, 0, nullptr, nullptr, 1);
    entityWant.ComputeLit(128, 0, 2, 0, change.area, 0, 0x400000, nullptr, nullptr, 1);
    const LightLevels start = fresh.Lights()->StartLevels(change.area);
    bool lit = false;
    for (int i = 0; i < cellWant.count; ++i)
      for (int lane = 0; lane < 3; ++lane) {
        lit = lit || cellWant.cells[i].lane[lane] > start.lane[lane];
        EXPECT_EQ(cell->Grid()->cells[i].lane[lane], cellWant.cells[i].lane[lane])
            << change.what << ": cell corner " << i << " lane " << lane;
        EXPECT_EQ(entity->cells[i].lane[lane], entityWant.cells[i].lane[lane])
            << change.what << ": entity corner " << i << " lane " << lane;
      }
    EXPECT_TRUE(lit) << change.what << ": the light must reach the cell";
  }
  g_FrameTime = savedTime;
  g_ScreenCentreX = savedX;
  g_ScreenCentreY = savedY;
}

// More than four boxes a frame grow each array by 4 (capacity 8 for five),
// keeping the boxes in order; a frame start empties both lists but keeps
// their arrays, so the next frame's boxes land in the same memory.
TEST_F(RendererTest, OccludersGrowByFourAndAFrameStartKeepsTheirArrays) {
  const COccluderList* list = r.Lights()->occluders;
  ASSERT_NE(list, nullptr);
  auto box = [](int i, int kind) {
    std::vector<int32_t> b(6);
    for (int k = 0; k < 6; ++k) b[static_cast<size_t>(k)] = 100 * kind + 10 * i + k;
    return b;
  };
  host.BeginFrame(0, 0);
  for (int i = 0; i < 5; ++i) {
    host.AddOccluder(box(i, 1).data());
    host.AddOccluder2(box(i, 2).data());
  }
  ASSERT_EQ(list->blockerCount, 5);
  ASSERT_EQ(list->openingCount, 5);
  EXPECT_EQ(list->blockerCapacity, 8);
  EXPECT_EQ(list->openingCapacity, 8);
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(list->blockers[i].v[k], box(i, 1)[static_cast<size_t>(k)]) << i;
      EXPECT_EQ(list->openings[i].v[k], box(i, 2)[static_cast<size_t>(k)]) << i;
    }
  const COccluderList::Box* blockers = list->blockers;
  const COccluderList::Box* openings = list->openings;
  host.BeginFrame(0, 0);
  EXPECT_EQ(list->blockerCount, 0);
  EXPECT_EQ(list->openingCount, 0);
  EXPECT_EQ(list->blockerCapacity, 8);
  EXPECT_EQ(list->openingCapacity, 8);
  host.AddOccluder(box(7, 3).data());
  EXPECT_EQ(list->blockers, blockers);
  EXPECT_EQ(list->openings, openings);
  EXPECT_EQ(list->blockerCount, 1);
  EXPECT_EQ(list->blockers[0].v[0], 370);
  EXPECT_EQ(list->blockerCapacity, 8);
}

// Every operation through the host's interface, in slot order, on a fresh
// object and over a frame: none may fail or touch the target wrongly.
TEST_F(RendererTest, EveryOperationIsCallableThroughTheInterface) {
  MemoryTarget t(640, 480);
  PluginTargetScope plugin(&t);
  auto s = SolidSprite(8, 8, 0x1234);
  int32_t box[6] = {0, 0, 0, 10, 10, 10};
  uint8_t bytes[128] = {};  // the area of size 12 visits 68 cells
  int8_t sbytes[128] = {};
  EntityRecord rec{};
  rec.sprite = s.get();
  rec.opacity = 255;
  int32_t lights[6] = {};
  host.BeginFrame(3, 4);
  host.PlaceTile(nullptr, nullptr, s.get(), 0, 0, 0, 0, -9999);
  host.DrawEntity(s.get(), 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
  host.DrawEntityRecord(&rec, lights, 0);
  host.DrawOverlaySprite(s.get(), 2, 2, 2, 0, 0, 0, 0);
  host.SetFrameTint(0, 0, 0.5f);
  host.QueueEntity(s.get(), 3, 3, 3, 0, 0, 0, 255, 0, 1);
  host.DrawColouredRect(4, 4, 4, 8, 8, 1, 1, 1);
  host.FeedAmbientCell(0.5f);
  host.AddLight0(nullptr);
  host.AddLight1(nullptr);
  host.AddLight2(nullptr);
  host.AddLight3(nullptr);
  host.AddLight4(nullptr);
  host.AddLight5(nullptr);
  host.AddDirtyRect(0, 0, 10, 10);
  host.AddOccluder(box);
  host.AddOccluder2(box);
  host.AddDepthCallback(5, [](CVideoMem*, void*) {}, nullptr);
  host.SetLightDetail(3);
  host.SetTileCellWord(1);
  host.SetDark(1);
  host.SetLightColour(1, 0.5f, 0.5f, 0.5f);
  host.SetEntityCacheMode(1);
  host.SetTileCacheMode(1, 1);
  host.SetEntitySwitch5(1);
  host.SetEntitySwitch0(1);
  host.SetEntitySwitch1(1);
  host.SetEntitySwitch7(1);
  host.SetEntitySwitch3(1);
  host.SetEntitySwitch4(1);
  host.SetEntitySwitch2(1);
  host.SetAmbientWord(1);
  host.SetAmbientScale(1, 0);
  host.SetShroud(1);
  host.SetDebugOutline(1);
  host.SetStoredWordA(1);
  std::vector<uint16_t> depth(640 * 480);
  host.SetDepthOrigin(depth.data(), 1280);
  host.SetDepthOrigin(nullptr, 0);
  host.SetStoredWordB(1);
  host.SetTracing(0);
  host.SetAmbientInterval(3);
  host.SetLightTint(1, 1, 1);
  host.RevealShroud(640, 640, 0, 0, 12);
  host.ClearShroud();
  EXPECT_NE(host.GetShroudCells(), nullptr);
  host.ReadShroudArea(640, 640, 12, nullptr);
  host.WriteShroudArea(bytes, 640, 640, 12);
  host.ApplyShroudArea(sbytes, 640, 640, 12);
  host.QueryShroudRect(0, 0, 64, 64);
  host.GetEntityMemory();
  host.CountTileCells(0);
  host.CountEntities(0);
  host.Nop(1, 2, 3, 4, 5);
  host.DrawSweep(1, 2, 3);
  host.PrepareFrame();
  host.RenderFrame(&t);
  host.FinishFrame(&t);
  EXPECT_EQ(t.At(2, 2), 0x1234);
  EXPECT_EQ(t.At(100, 100), 15);  // the blue tint where no sprite is
  EXPECT_EQ(t.LockCount(), 0);
}

}  // namespace
