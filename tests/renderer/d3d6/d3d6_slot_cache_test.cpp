// The per-pool slot cache: hits, frames, halves, overflow and forgetting.
#include "TextureSlotCache.h"
#include "d3d6_support.h"

namespace {

// Only the addresses are used, as 64 distinct cache keys.
int g_images[64];

// Requests image `i` once; true when it had to be uploaded.
bool Request(TextureSlotCache& cache, int i, int32_t subkey = 1, int* slot = nullptr) {
  // The -1 start means a Lookup that leaves the flag unset counts as no upload.
  int needsUpload = -1;
  const int s = cache.Lookup(&g_images[i], subkey, &needsUpload);
  if (slot) *slot = s;
  return needsUpload == 1;
}

}  // namespace

// In single-buffer mode, the image uploads on frame 0 only. In double-buffer mode each half must
// receive it once, so it uploads on frames 0 and 1 and hits from frame 2.
TEST(D3D6SlotCache, AnImageOfEveryFrameIsAHitFromTheSecondOrThirdFrame) {
  for (bool doubleBuffer : {false, true}) {
    TextureSlotCache cache(8, doubleBuffer);
    std::vector<bool> uploads;
    for (int frame = 0; frame < 5; ++frame) {
      uploads.push_back(Request(cache, 0));
      EXPECT_FALSE(Request(cache, 0)) << "the same image twice in one frame";
      cache.EndOfFrame();
    }
    const std::vector<bool> expected =
        doubleBuffer ? std::vector<bool>{true, true, false, false, false} : std::vector<bool>{true, false, false, false, false};
    EXPECT_EQ(uploads, expected) << "double buffer " << doubleBuffer;
  }
}

// With 8 slots double-buffered, each half has 4. Frame 0 uses slots 0 to 3, frame 1 uses 4 to 7,
// and frame 2 returns to slot 0, where image 0 is still cached.
TEST(D3D6SlotCache, HalvesAlternateAndKeepTheOtherHalfsImages) {
  TextureSlotCache cache(8, true);
  EXPECT_EQ(cache.ActiveCount(), 4);
  int slot = -1;
  Request(cache, 0, 1, &slot);
  EXPECT_EQ(slot, 0);
  cache.EndOfFrame();
  EXPECT_EQ(cache.HalfStart(), 4);
  Request(cache, 1, 1, &slot);
  EXPECT_EQ(slot, 4);
  cache.EndOfFrame();
  EXPECT_FALSE(Request(cache, 0, 1, &slot)) << "image 0 survived the frame of the other half";
  EXPECT_EQ(slot, 0);
}

// Once the 4 slots are full, images 4, 5 and 6 each get slot 0 and upload every time. Image 0,
// whose slot they overwrote, must then upload again.
TEST(D3D6SlotCache, OverflowSharesTheHalfsFirstSlotAndUploadsEachTime) {
  TextureSlotCache cache(4, false);
  int slot = -1;
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(Request(cache, i, 1, &slot));
    EXPECT_EQ(slot, i);
  }
  for (int i = 4; i < 7; ++i) {
    EXPECT_TRUE(Request(cache, i, 1, &slot));
    EXPECT_EQ(slot, 0);
  }
  EXPECT_TRUE(Request(cache, 0, 1, &slot)) << "image 0 was overwritten by the overflow";
}

// Image 0 fills four cells, one for each subkey 4096 to 4099. Forget drops all four but leaves
// image 1's cell for 4096. Clear then drops that cell too.
TEST(D3D6SlotCache, ForgetDropsEveryCellOfAnImage) {
  TextureSlotCache cache(16, false);
  for (int32_t sub = 4096; sub < 4100; ++sub) Request(cache, 0, sub);
  Request(cache, 1, 4096);
  cache.EndOfFrame();
  cache.Forget(&g_images[0]);
  for (int32_t sub = 4096; sub < 4100; ++sub) EXPECT_TRUE(Request(cache, 0, sub)) << sub;
  EXPECT_FALSE(Request(cache, 1, 4096));
  EXPECT_TRUE(Request(cache, 1, 4097)) << "another subkey is another cell";
  cache.Clear();
  EXPECT_TRUE(Request(cache, 1, 4096));
}

// A null key, a pool of 0 slots, or a doubled pool of 1 slot (halves of 1 / 2 = 0) all give slot
// -1.
TEST(D3D6SlotCache, NullKeysAndEmptyPoolsGiveNoSlot) {
  TextureSlotCache cache(8, false);
  int needsUpload = 0;
  EXPECT_EQ(cache.Lookup(nullptr, 1, &needsUpload), -1);
  TextureSlotCache empty(0, false);
  EXPECT_EQ(empty.Lookup(&g_images[0], 1, &needsUpload), -1);
  TextureSlotCache one(1, true);  // a half of none
  EXPECT_EQ(one.Lookup(&g_images[0], 1, &needsUpload), -1);
}
