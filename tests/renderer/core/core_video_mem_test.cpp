/*
 * Tests CSystemVideoMem and CBackBufferVideoMem against the platform's emulated DirectDraw. Lock
 * and Unlock nest by a count, and only the outermost pair reaches the surface, which the
 * platform's lock and unlock counters confirm. WriteRect and ReadRect clip the rectangle to the
 * target but keep the caller's buffer row length; results are checked by reading the surface image
 * back. Injected platform failures drive the lost-surface, still-drawing and failed-creation
 * paths.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Processor.h"
#include "VideoMem.h"
#include "plat/cpu.h"
#include "plat/testing.h"

namespace {

class VideoMemTest : public ::testing::Test {
 protected:
  // Each test starts from a reset platform, so counters, injected failures and live-object counts
  // begin fresh.
  void SetUp() override {
    PlatReset();
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  }
  void TearDown() override {
    if (dd) dd->Release();
    PlatReset();
  }
  // Reads through the platform's image of the surface rather than through a lock, so the check
  // never adds a lock of its own.
  uint16_t SurfacePixel(IDirectDrawSurface* s, int x, int y) {
    PlatImage img;
    EXPECT_TRUE(PlatGetSurfaceImage(s, &img));
    return static_cast<uint16_t>(img.Pixel(x, y));
  }
  IDirectDraw* dd = nullptr;
};

TEST_F(VideoMemTest, NestedLocksReachTheSurfaceOnlyAtTheOutermostLevel) {
  CSystemVideoMem t(40, 30, dd);
  ASSERT_NE(t.Surface(), nullptr);
  EXPECT_EQ(t.PixelAddress(0, 0), nullptr);
  EXPECT_EQ(t.GetPitch(), 0);
  PlatResetCounters();
  t.Lock();
  t.Lock();
  ASSERT_NE(t.GetSurfacePointer(), nullptr);
  EXPECT_GE(t.GetPitch(), 80);
  // Pixels are 2 bytes wide, so (3, 2) lies 2 pitches plus 6 bytes past the base.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(t.PixelAddress(3, 2)),
            static_cast<uint8_t*>(t.GetSurfacePointer()) + 2 * t.GetPitch() + 6);
  t.Unlock();
  EXPECT_NE(t.GetSurfacePointer(), nullptr);
  t.Unlock();
  EXPECT_EQ(t.GetSurfacePointer(), nullptr);
  // A third Unlock with nothing held must leave the count at zero rather than negative.
  t.Unlock();
  EXPECT_EQ(t.LockCount(), 0);
  EXPECT_EQ(PlatGetCounters().lock, 1u);
  EXPECT_EQ(PlatGetCounters().unlock, 1u);
}

TEST_F(VideoMemTest, WholeTargetTransferRoundTripsThroughThePitch) {
  CSystemVideoMem t(37, 11, dd);  // odd width: rows are padded
  std::vector<uint16_t> in(37 * 11), out(37 * 11, 0);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint16_t>(i * 977 + 1);
  for (int mmx = 0; mmx < 2; ++mmx) {
    g_MMXFlag = mmx;
    // Width and height of -1 select the whole target; both MMX settings must give the same result.
    t.WriteRect(in.data(), 0, 0, -1, -1);
    EXPECT_EQ(SurfacePixel(t.Surface(), 36, 10), in[10 * 37 + 36]);
    EXPECT_EQ(SurfacePixel(t.Surface(), 0, 1), in[37]);
    t.ReadRect(out.data(), 0, 0, -1, -1);
    EXPECT_EQ(out, in);
  }
  g_MMXFlag = 0;
  EXPECT_EQ(t.LockCount(), 0);
}

TEST_F(VideoMemTest, ClippedRectanglesKeepTheBufferRowLength) {
  CSystemVideoMem t(40, 30, dd);
  std::vector<uint16_t> clear(40 * 30, 0);
  t.WriteRect(clear.data(), 0, 0, 40, 30);
  // 30 wide at x = -10: 20 pixels per row, taken from 10 pixels into each row.
  std::vector<uint16_t> buf(30 * 4);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 30; ++i) buf[j * 30 + i] = static_cast<uint16_t>(1000 * (j + 1) + i);
  // Row -1 is cut, so surface row j gets buffer row j + 1 from column 10 on; for example, (0, 0)
  // gets 2000 + 10.
  t.WriteRect(buf.data(), -10, -1, 30, 4);  // also one row cut at the top
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(SurfacePixel(t.Surface(), 0, j), 1000 * (j + 2) + 10);
    EXPECT_EQ(SurfacePixel(t.Surface(), 19, j), 1000 * (j + 2) + 29);
    EXPECT_EQ(SurfacePixel(t.Surface(), 20, j), 0);
  }
  EXPECT_EQ(SurfacePixel(t.Surface(), 0, 3), 0);
  // The right and bottom edges cut too.
  t.WriteRect(buf.data(), 35, 28, 30, 4);
  // Only columns 35..39 and rows 28..29 remain, so (39, 29) is buffer row 1, column 4, which is
  // 2004.
  EXPECT_EQ(SurfacePixel(t.Surface(), 39, 29), 2004);
  std::vector<uint16_t> back(30 * 4, 0xEEEE);
  t.ReadRect(back.data(), 35, 28, 30, 4);
  // ReadRect fills only the clipped 5 x 2 part at the buffer's 30-pixel stride; index 5 and row 2
  // keep the 0xEEEE filler.
  EXPECT_EQ(back[0], 1000);
  EXPECT_EQ(back[4], 1004);
  EXPECT_EQ(back[5], 0xEEEE);
  EXPECT_EQ(back[30], 2000);
  EXPECT_EQ(back[60], 0xEEEE);
}

TEST_F(VideoMemTest, RectanglesOutsideTheTargetCopyNothing) {
  CSystemVideoMem t(40, 30, dd);
  std::vector<uint16_t> buf(16, 0x1234);
  t.Lock();
  // Each rectangle is wholly outside; {-4, 0} covers columns -4..-1 only.
  for (auto [x, y] : {std::pair{40, 0}, {0, 30}, {-4, 0}, {0, -4}, {1000000, -1000000}})
    t.WriteRect(buf.data(), x, y, 4, 4);
  t.WriteRect(nullptr, 0, 0, 4, 4);
  t.WriteRect(buf.data(), 0, 0, 0, 4);
  // None of the rejected writes may leave an extra lock behind; the outer lock stays the only one.
  EXPECT_EQ(t.LockCount(), 1);
  t.Unlock();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(SurfacePixel(t.Surface(), x, y), 0);
}

TEST_F(VideoMemTest, ALostSurfaceIsRestoredOncePerLock) {
  CSystemVideoMem t(8, 8, dd);
  PlatLoseSurface(t.Surface());
  PlatResetCounters();
  t.Lock();
  EXPECT_NE(t.GetSurfacePointer(), nullptr);
  EXPECT_EQ(PlatGetCounters().restore, 1u);
  t.Unlock();

  // Lost again right after the restore: no pixels, and the lock isn't counted.
  PlatFailNext(PlatFail::Lock, DDERR_SURFACELOST, 2);
  // Two failures use up the first lock and its retry after the single restore, so this lock gives
  // up.
  t.Lock();
  EXPECT_EQ(t.GetSurfacePointer(), nullptr);
  EXPECT_EQ(t.GetPitch(), 0);
  EXPECT_EQ(t.LockCount(), 0);
  std::vector<uint16_t> buf(64, 7);
  t.WriteRect(buf.data(), 0, 0, 8, 8);  // draws nothing
  EXPECT_EQ(t.LockCount(), 0);
  t.Lock();  // restored by the next lock
  EXPECT_NE(t.GetSurfacePointer(), nullptr);
  t.Unlock();
}

TEST_F(VideoMemTest, StillDrawingIsWaitedForButNotForever) {
  CSystemVideoMem t(8, 8, dd);
  // Fifty still-drawing answers are within the retry limit and are waited through.
  PlatFailNext(PlatFail::Lock, DDERR_WASSTILLDRAWING, 50);
  t.Lock();
  EXPECT_NE(t.GetSurfacePointer(), nullptr);
  t.Unlock();
  PlatFailNext(PlatFail::Lock, DDERR_WASSTILLDRAWING, CSurfaceVideoMem::kStillDrawingRetries + 5);
  t.Lock();
  EXPECT_EQ(t.GetSurfacePointer(), nullptr);
  EXPECT_EQ(t.LockCount(), 0);
  PlatClearFailures();
  // A generic error gets no retry; the Unlock that follows must not drive the count negative.
  PlatFailNext(PlatFail::Lock, DDERR_GENERIC);
  t.Lock();
  EXPECT_EQ(t.GetSurfacePointer(), nullptr);
  t.Unlock();
  EXPECT_EQ(t.LockCount(), 0);
  t.Lock();
  EXPECT_NE(t.GetSurfacePointer(), nullptr);
  t.Unlock();
}

TEST_F(VideoMemTest, WithoutASurfaceNothingLocks) {
  // Surface creation fails, so every lock is a no-op, while the size still comes from the
  // constructor.
  PlatFailNext(PlatFail::CreateOffscreenSurface, DDERR_OUTOFMEMORY);
  CSystemVideoMem t(8, 8, dd);
  EXPECT_EQ(t.Surface(), nullptr);
  t.Lock();
  EXPECT_EQ(t.GetSurfacePointer(), nullptr);
  t.Unlock();
  std::vector<uint16_t> buf(64, 7);
  t.WriteRect(buf.data(), 0, 0, 8, 8);
  EXPECT_EQ(t.GetWidth(), 8);
  EXPECT_EQ(t.GetHeight(), 8);
  CBackBufferVideoMem b(8, 8, nullptr);
  b.Lock();
  b.Unlock();
  EXPECT_EQ(b.LockCount(), 0);
}

TEST_F(VideoMemTest, OwnedSurfaceIsReleasedAndABorrowedOneIsNot) {
  const int before = PlatGetLiveObjects().surfaces;
  {
    CSystemVideoMem t(8, 8, dd);
    EXPECT_EQ(PlatGetLiveObjects().surfaces, before + 1);
    t.Lock();
    // The target is deleted while locked twice; the live-surface count shows its owned surface was
    // released.
    t.Lock();  // still locked when deleted: unlocked first
  }
  EXPECT_EQ(PlatGetLiveObjects().surfaces, before);

  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = 8;
  desc.dwHeight = 8;
  desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY;
  IDirectDrawSurface* s = nullptr;
  ASSERT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
  {
    CBackBufferVideoMem b(8, 8, s);
    b.Lock();
  }
  EXPECT_EQ(PlatGetLiveObjects().surfaces, before + 1);
  DDSURFACEDESC2 again{};
  again.dwSize = sizeof again;
  // The borrowed surface survives its wrapper, and only locks if the wrapper unlocked it on
  // destruction.
  EXPECT_EQ(s->Lock(nullptr, &again, DDLOCK_WAIT, nullptr), DD_OK);  // was unlocked
  s->Unlock(nullptr);
  s->Release();
  EXPECT_EQ(PlatUseAfterReleaseCount(), 0);
}

TEST(HasMMXTest, FollowsTheProcessorAnswer) {
  // The answer follows the platform's MMX switch.
  PlatSetMmxOff(true);
  EXPECT_EQ(HasMMX(), 0);
  PlatSetMmxOff(false);
  EXPECT_EQ(HasMMX(), 1);  // every x86-64 processor has it
}

}  // namespace
