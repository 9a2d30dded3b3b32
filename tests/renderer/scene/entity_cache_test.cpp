// The entity layer's key cache over several frames: entries found again by
// their 16-byte keys, left alone while nothing changed, replaced when four
// candidates do not fit, evicted after 30 frames without a request, and
// re-lit in their phase of the cache cycle.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "EntityCacheEntry.h"
#include "EntityGroup.h"
#include "ObjectLightGrid.h"
#include "RendererRandom.h"
#include "entity_scene_support.h"

namespace {

using namespace entityscene;

// Grid columns and rows of a sprite of w x h, and the fit of an entry made
// for one sprite for another, from their sizes alone.
int64_t Fit(const RunSprite* entryFor, const RunSprite* want) {
  if (entryFor->totalSize < want->totalSize) return int64_t{want->totalSize} - entryFor->totalSize;
  auto cells = [](int n) { return (n - 1) / 32 + 2; };
  return std::abs(cells(want->height) - cells(entryFor->height)) + std::abs(cells(want->width) - cells(entryFor->width));
}

class EntityCache : public EntityScene {
 protected:
  void Frame(const std::vector<std::pair<const RunSprite*, int32_t*>>& requests, int flags = 0) {
    target.Fill(kMarker);
    Begin();
    int x = 0;
    for (const auto& [s, key] : requests) Lit(s, x += 2, 4, 10, flags, key, 1);
    End();
  }
  // The sprites of the entries under the key with this id.
  std::multiset<const RunSprite*> Sprites(int id) {
    std::multiset<const RunSprite*> s;
    for (int i = 0; i < group.EntryCount(); ++i)
      if (group.Entry(i)->key.id == id) s.insert(group.Entry(i)->sprite);
    return s;
  }
};

// An unchanged second frame draws no entry again: a mark put into an entry's
// shown pixels stays on screen; a request with 0x40000 renders it anew.
TEST_F(EntityCache, AnUnchangedFrameDrawsNoEntryAgain) {
  auto s = Sprite(40, 36, 1);
  int32_t* key = Key(1);
  Frame({{s.get(), key}});
  ASSERT_EQ(group.EntryCount(), 1);
  CEntityCacheEntry& e = *group.Entry(0);
  uint16_t* mark = reinterpret_cast<uint16_t*>(e.first + e.sprite->pixelOffset);
  const uint16_t lit = *mark;
  *mark = 0x1234;
  Model m;
  m.Place(e.Shown(), 2, 4, 0);  // the marked rendition
  Frame({{s.get(), key}});
  ExpectFrame(m, "second frame");
  EXPECT_EQ(*mark, 0x1234);
  Frame({{s.get(), key}}, kEntityRelight);
  EXPECT_EQ(*mark, lit);
}

// Two requests with one key in a frame find the same entry: the second
// request's record is the one drawn.
TEST_F(EntityCache, TheLastOfTwoRequestsForOneEntryIsDrawn) {
  auto s = Sprite(20, 20, 2);
  int32_t* key = Key(1);
  Frame({{s.get(), key}});
  target.Fill(kMarker);
  Begin();
  Lit(s.get(), 10, 10, 10, 0, key, 1);
  Lit(s.get(), 50, 40, 10, kEntityFlipped, key, 1);
  End();
  EXPECT_EQ(group.EntryCount(), 1);
  Model m;
  m.Place(s.get(), 50, 40, kEntityFlipped, Half);
  ExpectFrame(m);
}

// Keys compare as 16 bytes: keys differing only in the fourth word (the
// entity and its shadow) or the third are different entries.
TEST_F(EntityCache, EveryKeyWordCounts) {
  auto s = Sprite(8, 8, 3);
  int32_t* keys[] = {Key(1), Key(1), Key(1), Key(-1, -1)};
  keys[1][2] = 5;
  keys[2][2] = -5;
  Frame({{s.get(), keys[0]}, {s.get(), keys[1]}, {s.get(), keys[2]}, {s.get(), keys[3]}});
  ASSERT_EQ(group.EntryCount(), 4);
  Frame({{s.get(), keys[2]}, {s.get(), keys[0]}, {s.get(), keys[3]}, {s.get(), keys[1]}});
  EXPECT_EQ(group.EntryCount(), 4);
}

// Four entries under one key, none fitting: the worst of them is replaced
// (the first of equally bad ones), and the count stays. With three, a fourth
// is added. A fifth that would fit is never looked at.
TEST_F(EntityCache, FourCandidatesAtMostAndTheWorstReplaced) {
  auto a = Sprite(16, 16, 1), b = Sprite(100, 64, 2), c = Sprite(70, 64, 3), d = Sprite(10, 90, 4),
       fits = Sprite(63, 63, 5), want = SolidSprite(40, 40, 0x0421);
  ASSERT_EQ(Fit(fits.get(), want.get()), 0);
  for (int entries : {3, 4, 5}) {
    int32_t* key = Key(entries);
    std::vector<std::pair<const RunSprite*, int32_t*>> first = {{a.get(), key}, {b.get(), key}, {c.get(), key}};
    if (entries >= 4) first.push_back({d.get(), key});
    if (entries >= 5) first.push_back({fits.get(), key});
    Frame(first);
    ASSERT_EQ(Sprites(entries).size(), static_cast<size_t>(entries));
    Frame({{want.get(), key}});
    const std::multiset<const RunSprite*> now = Sprites(entries);
    EXPECT_EQ(now.count(want.get()), 1u) << entries;
    if (entries == 3) {
      EXPECT_EQ(now.size(), 4u);
      continue;
    }
    // The worst of the first four by the fit rule.
    const RunSprite* worst = nullptr;
    int64_t worstFit = -1;
    for (const RunSprite* s : {a.get(), b.get(), c.get(), d.get()})
      if (Fit(s, want.get()) > worstFit) worstFit = Fit(s, want.get()), worst = s;
    EXPECT_EQ(now.size(), static_cast<size_t>(entries)) << entries;
    EXPECT_EQ(now.count(worst), 0u) << entries;
    if (entries == 5) {
      EXPECT_EQ(now.count(fits.get()), 1u);
    }
    Model m;
    m.Place(want.get(), 2, 4, 0, Half);
    ExpectFrame(m);
  }
}

// An entry is destroyed in the 30th frame pass after the one that last
// requested it; one requested meanwhile lives on.
TEST_F(EntityCache, EntriesGoAfterThirtyFramesWithoutARequest) {
  auto s = Sprite(8, 8, 1);
  int32_t *gone = Key(1), *kept = Key(2);
  Frame({{s.get(), gone}, {s.get(), kept}});
  for (int frame = 1; frame <= 30; ++frame) {
    Frame({{s.get(), kept}});
    EXPECT_EQ(group.EntryCount(), frame < 30 ? 2 : 1) << frame;
  }
  EXPECT_EQ(group.Entry(0)->key.id, 2);
}

// With cache mode 4 each unchanged entry is re-lit once in every 4 frames,
// in a phase of its own; the frame after the mode is set re-renders all.
TEST_F(EntityCache, CacheModeFourRelightsEachEntryOnceInFourFrames) {
  std::vector<SpritePtr> sprites;
  std::vector<std::pair<const RunSprite*, int32_t*>> requests;
  for (int i = 0; i < 8; ++i) {
    sprites.push_back(Sprite(20, 20, i + 1));
    requests.push_back({sprites.back().get(), Key(i)});
  }
  Frame(requests);
  SetRendererRandomState(12345);
  group.SetCacheMode(4);
  EXPECT_EQ(group.CacheMode(), 4);
  for (int i = 0; i < group.EntryCount(); ++i) EXPECT_TRUE(group.Entry(i)->phase >= 0 && group.Entry(i)->phase < 4);
  Frame(requests);  // first frame after the change: everything anew, in phase 0
  while (group.Phase() != 0) Frame(requests);  // to the end of the cycle: phases drawn anew
  std::set<int> drawn;
  for (int i = 0; i < group.EntryCount(); ++i) drawn.insert(group.Entry(i)->phase);
  EXPECT_GT(drawn.size(), 1u);
  std::vector<int> relit(8, 0);
  std::vector<const LightLevels*> was(8);
  auto gridOf = [&](int i) { return group.Entry(i)->Grid()->cells; };
  for (int frame = 0; frame < 8; ++frame) {
    for (int i = 0; i < 8; ++i) was[i] = gridOf(i);
    Frame(requests);
    for (int i = 0; i < 8; ++i) relit[group.Entry(i)->key.id] += gridOf(i) != was[i];  // a render swaps the grid
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(relit[i], 2) << "entry " << i;
}

// Cache modes below 0 count as 0; asking for 0 in the middle of a cycle is
// ignored.
TEST_F(EntityCache, CacheModeArguments) {
  group.SetCacheMode(-3);
  EXPECT_EQ(group.CacheMode(), 0);
  group.SetCacheMode(4);
  Frame({});
  EXPECT_EQ(group.Phase(), 1);
  group.SetCacheMode(0);
  EXPECT_EQ(group.CacheMode(), 4);
  for (int i = 0; i < 3; ++i) Frame({});
  EXPECT_EQ(group.Phase(), 0);
  group.SetCacheMode(0);
  EXPECT_EQ(group.CacheMode(), 0);
}

// The memory figure: 180 and each entry's own figure.
TEST_F(EntityCache, MemoryIsTheLayersAndItsEntries) {
  EXPECT_EQ(group.GetMemory(), 180);
  auto s = Sprite(70, 45, 1), t = Sprite(8, 8, 2);
  Frame({{s.get(), Key(1)}, {t.get(), Key(2)}});
  EXPECT_EQ(group.GetMemory(), 180 + group.Entry(0)->GetMemory() + group.Entry(1)->GetMemory());
  EXPECT_EQ(group.CountEntries(0), 2);
  EXPECT_EQ(group.CountEntries(CEntityCacheEntry::kEntrySurface), 0);
}

}  // namespace
