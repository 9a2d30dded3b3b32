// morva4's entity layer drawing: what differs from the reference drawing is
// the locking (once for the whole frame, every pass and callback inside it;
// a target without pixels skips the frame's entity drawing, callbacks
// included) and that no entry has a surface. What is drawn is checked by the
// layer's own model tests, run over this drawing too.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "EntityGroup.h"
#include "entity_scene_support.h"

namespace {

using namespace entityscene;

// A callback that notes whether the target it is handed is locked.
struct Witness {
  std::vector<bool> locked;
  static void Note(CVideoMem* t, void* self) {
    static_cast<Witness*>(self)->locked.push_back(t->GetSurfacePointer() != nullptr);
  }
};

// Every pass on, callbacks before, between and after the items: the layer
// locks the target once, every callback finds it locked, and it is unlocked
// once at the end.
TEST_F(EntityScene, OneLockHoldsForTheWholeFrame) {
  auto a = Sprite(20, 20, 1), b = Sprite(16, 12, 2);
  Witness w;
  group.SetOutline(1);
  Begin();
  PlaceCells(0, {0, 2});
  Lit(a.get(), 10, 10, 500, kEntityShadow | kEntityBlend50Pass, Key(1));
  Lit(b.get(), 40, 30, 300, 0, Key(2));
  for (int key : {2000000, 400, 300, -2000000}) group.AddCallback(&Witness::Note, key, &w);
  tiles.Prepare();
  group.FramePass();
  tiles.Draw(&target);
  const int locksBefore = target.locks, unlocksBefore = target.unlocks;
  group.Draw(&target);
  EXPECT_EQ(target.locks - locksBefore, 1);
  EXPECT_EQ(target.unlocks - unlocksBefore, 1);
  EXPECT_EQ(target.LockCount(), 0);
  EXPECT_EQ(w.locked, (std::vector<bool>{true, true, true, true}));
}

// A lock that yields no pixels ends the entity drawing at once: nothing is
// drawn, no callback fires, nothing is unlocked. With an empty cache the
// callbacks still fire: they come before the lock.
TEST_F(EntityScene, ATargetWithoutPixelsSkipsTheFramesEntityDrawing) {
  auto a = Sprite(20, 20, 1);
  Witness w;
  Begin();
  Lit(a.get(), 10, 10, 500, 0, Key(1));
  group.AddCallback(&Witness::Note, 600, &w);
  group.AddCallback(&Witness::Note, -2000000, &w);
  target.failLock = true;
  End();
  EXPECT_TRUE(w.locked.empty());
  EXPECT_EQ(target.unlocks, 0);
  Model untouched;
  ExpectFrame(untouched);

  CEntityGroup empty(W, H, &lights, &tiles, &ambient, &shroud, 0, nullptr);
  empty.SetOrigin(0, 0);
  empty.AddCallback(&Witness::Note, 600, &w);
  empty.FramePass();
  empty.Draw(&target);
  EXPECT_EQ(w.locked, (std::vector<bool>{false}));
}

// No entry has a surface: state 0 counts every entry, any other none.
TEST_F(EntityScene, StateZeroCountsEveryEntry) {
  auto a = Sprite(20, 20, 1), b = Sprite(40, 10, 2);
  Begin();
  Lit(a.get(), 10, 10, 500, 0, Key(1));
  Lit(b.get(), 30, 10, 400, kEntityMirrored, Key(2));
  Lit(a.get(), 50, 50, 300, 0, Key(3));
  End();
  ASSERT_EQ(group.EntryCount(), 3);
  EXPECT_EQ(group.CountEntries(0), 3);
  for (int state : {10, 1, -1}) EXPECT_EQ(group.CountEntries(state), 0) << state;
}

}  // namespace
