// The entity layer under what a host may do: callbacks that call back into
// the layer while it draws, positions and offsets at the ends of the 32-bit
// range, the largest sprites, and the depth map it writes inside the frame's
// dirty rectangles.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DepthBuffer.h"
#include "EntityCacheEntry.h"
#include "EntityGroup.h"
#include "HostCallback.h"
#include "entity_scene_support.h"

namespace {

using namespace entityscene;

// A callback that does everything a host could do to the layer in the middle
// of its drawing: more requests and callbacks (enough to move every list),
// a frame pass, a new cache mode, a new frame's origin, a nested draw.
class Meddler {
 public:
  Meddler(CEntityGroup& group, const RunSprite* sprite) : group_(group), sprite_(sprite) {}
  static void Run(CVideoMem* target, void* self) { static_cast<Meddler*>(self)->Meddle(target); }
  int calls = 0, lateCalls = 0, insideSeen = 0;

 private:
  void Meddle(CVideoMem* target) {
    ++calls;
    insideSeen += InsideHostCallback() ? 1 : 0;
    int32_t key[4] = {555, 0, 0, 0};
    for (int i = 0; i < 100; ++i) {
      key[1] = i;
      EntityRecord r{const_cast<RunSprite*>(sprite_), i, i, key, 0, 2, 0, 0, 0, -i, 255, 0, 0};
      group_.QueueForDraw(&r, nullptr);
      group_.Queue(&r, 0);
      group_.AddCallback(&Meddler::Late, 1000000 - i, this);
    }
    group_.FramePass();
    group_.SetCacheMode(4);
    group_.SetOrigin(3, 3);
    group_.Draw(target);
    group_.MarkLightingStale();
  }
  static void Late(CVideoMem*, void* self) { ++static_cast<Meddler*>(self)->lateCalls; }

  CEntityGroup& group_;
  const RunSprite* sprite_;
};

// The drawing walks the items and callbacks it had when it began; what a
// callback adds counts from a later frame, and the frame is the one without
// the meddling.
TEST_F(EntityScene, CallbacksThatCallBackIntoTheLayerChangeNothingOfTheFrame) {
  auto a = Sprite(30, 30, 1), b = Sprite(25, 20, 2), c = Sprite(12, 12, 3);
  Meddler meddler(group, c.get());
  for (int round = 0; round < 2; ++round) {
    target.Fill(kMarker);
    Frame f = Begin();
    Lit(a.get(), 10, 10, 300, 0, Key(1));
    Lit(b.get(), 20, 20, 200, kEntityMirrored, Key(2));
    Plain(c.get(), 50, 5, 250, 0);
    group.AddCallback(&Meddler::Run, 260, &meddler);
    f.Paint(100, 0, 0, 8, 8, 0x0B0B);
    End();
    Model m;
    m.Place(a.get(), 10, 10, 0);
    m.Place(c.get(), 50, 5, 0);
    m.Place(b.get(), 20, 20, kEntityMirrored);
    m.Fill(0, 0, 8, 8, 0x0B0B);
    ExpectFrame(m, round ? "second round" : "first round");
  }
  EXPECT_EQ(meddler.calls, 2);
  EXPECT_EQ(meddler.insideSeen, 2);
  EXPECT_EQ(meddler.lateCalls, 0);
  EXPECT_FALSE(InsideHostCallback());
}

// Positions, offsets and depths at the ends of the 32-bit range: nothing is
// drawn outside the target, nothing wraps onto it, and the callbacks keep
// their order.
TEST_F(EntityScene, ExtremePositionsAndOffsetsStayOffScreen) {
  auto s = Sprite(40, 40, 4);
  struct Case {
    int x, y, baseOffset, reflectionOffset, depth;
  } cases[] = {
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},  {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN},
      {INT_MAX - 20, 10, INT_MAX, 0, 0},              {10, INT_MAX - 20, 0, INT_MAX, 0},
      {-30, -30, INT_MIN, INT_MIN, INT_MAX},          {10, 10, INT_MIN, INT_MAX, INT_MIN},
  };
  int id = 0;
  for (const Case& c : cases) {
    target.Fill(kMarker);
    Frame f = Begin();
    PlaceCells(0, {0, 1, 2, 3, 4, 5});
    EntityRecord r = Record(s.get(), c.x, c.y, c.depth, kEntityShadow | kEntitySquashed, Key(++id));
    r.baseOffset = c.baseOffset;
    r.reflectionOffset = c.reflectionOffset;
    group.QueueForDraw(&r, nullptr);
    r.flags = 0;
    group.Queue(&r, 1);
    f.Paint(INT_MIN, 0, 0, 1, 1, 0x0C0C);
    End();
    EXPECT_TRUE(target.PaddingUntouched());
    EXPECT_EQ(target.At(0, 0), 0x0C0C);
  }
}

// The largest sprite a RunSprite can hold (32767 x 32767, every row empty):
// its entry is made and drawn without a pixel outside the target.
TEST_F(EntityScene, TheLargestSpriteIsHandledWithinItsBuffers) {
  const int side = 32767;
  std::vector<uint8_t> bytes(12 + static_cast<size_t>(side) * 8, 0);
  auto* s = reinterpret_cast<RunSprite*>(bytes.data());
  s->totalSize = static_cast<uint32_t>(bytes.size());
  s->pixelOffset = static_cast<uint32_t>(bytes.size());
  s->width = side;
  s->height = side;
  ASSERT_TRUE(CheckRunSprite(s, bytes.size(), 2));
  for (int reference : {0, 1}) {
    target.Fill(kMarker);
    Begin();
    Lit(s, -100, -100, 10, kEntityShadow | kEntityBlend50Pass, Key(reference), reference);
    End();
    Model none;
    ExpectFrame(none);
    EXPECT_TRUE(target.PaddingUntouched());
  }
}

// The depth map: each matched entry that is not a cover tile, alpha, glow,
// shadow-pass-only, additive or coverage sprite writes
// its plane's depth under its pixels, inside the dirty rectangles only;
// queued records write none.
TEST_F(EntityScene, TheDepthMapInsideTheDirtyRectangles) {
  CDepthBuffer depth(W, H);
  group.SetDepthBuffer(&depth);
  auto a = Sprite(40, 30, 1), b = Sprite(30, 40, 2), c = Sprite(20, 20, 3);
  constexpr uint16_t kOld = 0xDDDD;
  std::fill(depth.Pixels(), depth.Pixels() + W * H, kOld);
  depth.Reset();
  depth.AddDirtyRect(0, 0, 60, 50);
  depth.AddDirtyRect(100, 60, 150, 110);
  Begin();
  auto lit = [&](const RunSprite* s, int x, int y, int flags, int mode, int value, int id) {
    EntityRecord r = Record(s, x, y, 10, flags, Key(id));
    r.mode = mode;
    r.modeValue = value;
    group.QueueForDraw(&r, nullptr);
  };
  lit(a.get(), 10, 10, 0, 2, 1234, 1);                 // constant 1234
  lit(b.get(), 40, 30, kEntityMirrored, 0, 7, 2);      // 2 x (col - W / 2 - 7)
  lit(c.get(), 110, 70, kEntityFlipped, 1, -3, 3);     // 2 x (H / 2 - row + 3)
  lit(c.get(), 120, 80, kEntityGlow, 2, 99, 4);        // never written
  lit(c.get(), 5, 5, kEntityCoverTile, 2, 98, 5);      // cover tiles neither
  Plain(c.get(), 30, 0, 10, 0);                        // nor queued records
  End();

  std::vector<uint16_t> want(static_cast<size_t>(W) * H, kOld);
  auto inDirty = [](int x, int y) { return (x < 60 && y < 50) || (x >= 100 && x < 150 && y >= 60 && y < 110); };
  auto put = [&](const RunSprite* s, int x, int y, int flags, auto value) {
    const model::Decoded d = model::Decode(s);
    for (const model::Pixel& p : d.pixels) {
      const int cx = x + (flags & kEntityMirrored ? d.width - 1 - p.x : p.x);
      const int cy = y + (flags & kEntityFlipped ? d.height - 1 - p.y : p.y);
      if (cx >= 0 && cy >= 0 && cx < W && cy < H && inDirty(cx, cy))
        want[static_cast<size_t>(cy) * W + cx] = static_cast<uint16_t>(value(cx, cy));
    }
  };
  // Entries are written farthest first, in the order the cache holds equal depths.
  put(a.get(), 10, 10, 0, [](int, int) { return 1234; });
  put(b.get(), 40, 30, kEntityMirrored, [](int x, int) { return 2 * (x - W / 2 - 7); });
  put(c.get(), 110, 70, kEntityFlipped, [](int, int y) { return 2 * (H / 2 - y + 3); });
  int wrong = 0;
  for (int i = 0; i < W * H; ++i)
    if (depth.Pixels()[i] != want[static_cast<size_t>(i)] && ++wrong <= 5)
      ADD_FAILURE() << "depth at " << i % W << "," << i / W << ": " << depth.Pixels()[i] << " want "
                    << want[static_cast<size_t>(i)];
  EXPECT_EQ(wrong, 0);

  // Without dirty rectangles the map is left alone.
  std::vector<uint16_t> before(depth.Pixels(), depth.Pixels() + W * H);
  depth.Reset();
  Begin();
  lit(a.get(), 10, 10, 0, 2, 4321, 1);
  End();
  EXPECT_EQ(std::memcmp(before.data(), depth.Pixels(), before.size() * 2), 0);
}

}  // namespace

namespace {

using namespace entityscene;

class EntityQueueing : public EntityScene {
 protected:
  // The shroud covers every map column from screen x 128 on (a rectangle
  // is judged by the cells of its corners: columns up to (right - 1) / 64 + 1).
  void CoverRight() {
    for (int r = 0; r < CShroudMap::kRows; ++r)
      for (int c = 2; c < CShroudMap::kColumns; ++c) shroud.Cells()[r * CShroudMap::kColumns + c] = 15;
  }
  const CEntityCacheEntry* Find(int id, int part = 0) const {
    for (int i = 0; i < group.EntryCount(); ++i)
      if (group.Entry(i)->key.id == id && group.Entry(i)->key.part == part) return group.Entry(i);
    return nullptr;
  }
};

// Under a partly covered shroud a cover tile that casts a shadow is dropped,
// any other record loses its shadow bit; wholly covered records are dropped
// (plain records only with their shroud test on).
TEST_F(EntityQueueing, ThePartlyCoveredShroudTakesShadowsAway) {
  CoverRight();
  auto s = SolidSprite(40, 20, 0x1111);
  Begin();
  Lit(s.get(), 100, 10, 10, kEntityCoverTile | kEntityShadow, Key(1));  // partly covered
  Lit(s.get(), 100, 40, 10, kEntityCoverTile, Key(2));
  Lit(s.get(), 100, 70, 10, kEntityShadow | kEntityMirrored, Key(3));
  Lit(s.get(), 0, 90, 10, kEntityShadow, Key(4));                         // wholly revealed
  Lit(s.get(), 140, 90, 10, 0, Key(5));                                   // wholly covered
  group.FramePass();
  EXPECT_EQ(Find(1), nullptr);
  ASSERT_NE(Find(2), nullptr);
  EXPECT_EQ(Find(2)->record.flags, kEntityCoverTile);
  ASSERT_NE(Find(3), nullptr);
  EXPECT_EQ(Find(3)->record.flags, kEntityMirrored);
  ASSERT_NE(Find(4), nullptr);
  EXPECT_EQ(Find(4)->record.flags, kEntityShadow);
  EXPECT_EQ(Find(5), nullptr);
  EXPECT_EQ(group.EntryCount(), 3);

  EntityRecord r = Record(s.get(), 140, 10, 10, 0);
  group.Queue(&r, 1);  // wholly covered, tested: dropped
  group.Queue(&r, 0);
  r.x = 100;
  group.Queue(&r, 1);  // partly covered: kept
  EXPECT_EQ(group.QueuedCount(), 2);
}

// Where the fog casts shadows (MMX, level mode 0, outdoors, fog under the
// shadow's rectangle) a record with 0x8 becomes two requests: the entity
// without 0x8 (key word 3 = 0), and its shadow (key word 3 = -1): opacity
// 128, 0x100 cleared, 0x10000 | 0x2, depth 100000, and plane mode 8 with
// alternate rows when squashed, else mode 1 at 0. A cover tile gives only its
// shadow. The caller's record and key stay as they were.
TEST_F(EntityQueueing, TheFogSplitsOffShadowRecords) {
  g_MMXFlag = 1;  // given back by the fixture
  auto s = SolidSprite(40, 20, 0x1111);
  int32_t* keys[] = {Key(1), Key(2), Key(3), Key(4)};
  keys[0][3] = 77;
  struct Case {
    int flags, reference;
    bool entity, shadow;
    int mode, modeValue, alternate;
  } cases[] = {
      {kEntityShadow | kEntityBlend50Pass, 0, true, true, 1, 0, 0},
      {kEntityShadow | kEntitySquashed | kEntityMirrored, 0, true, true, 8, 5, 1},
      {kEntityCoverTile | kEntityShadow, 0, false, true, 1, 0, 0},
      {kEntityShadow, 1, true, false, 2, 5, 0},  // indoors: no split
  };
  Begin();
  ambient.BeginFrame(0, 0);
  for (int i = 0; i < ambient.count; ++i) ambient.Feed(1.0f);
  for (int i = 0; i < 4; ++i) {
    EntityRecord r = Record(s.get(), 10 + 30 * i, 10, 500, cases[i].flags, keys[i]);
    r.modeValue = 5;
    r.reference = cases[i].reference;
    r.opacity = 200;
    const EntityRecord before = r;
    group.QueueForDraw(&r, nullptr);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
  }
  EXPECT_EQ(keys[0][3], 77);
  group.FramePass();
  for (int i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    const CEntityCacheEntry* entity = Find(i + 1, 0);
    const CEntityCacheEntry* shadow = Find(i + 1, -1);
    ASSERT_EQ(entity != nullptr, c.entity) << i;
    ASSERT_EQ(shadow != nullptr, c.shadow) << i;
    if (entity) {
      EXPECT_EQ(entity->record.flags, c.shadow ? c.flags & ~kEntityShadow : c.flags) << i;
      EXPECT_EQ(entity->record.depth, 500);
      EXPECT_EQ(entity->record.opacity, 200);
      EXPECT_EQ(entity->shadowMark, 0);
    }
    if (shadow) {
      const int want = (c.flags & ~(kEntityShadow | kEntityBlend50Pass)) | kEntityShadowRecord | kEntityMainPass |
                       (c.alternate ? kEntityNewEntry : 0);
      EXPECT_EQ(shadow->record.flags, want) << i;
      EXPECT_EQ(shadow->record.opacity, 128);
      EXPECT_EQ(shadow->record.depth, 100000);
      EXPECT_EQ(shadow->record.mode, c.mode);
      EXPECT_EQ(shadow->record.modeValue, c.modeValue);
      EXPECT_EQ(shadow->alternateRows, c.alternate);
      EXPECT_EQ(shadow->shadowMark, 1);
    }
  }
}

}  // namespace
