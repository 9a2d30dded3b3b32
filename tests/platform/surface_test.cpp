/*
 * Tests the platform's emulated DirectDraw surfaces through their COM-style interface: locks,
 * blits, colour keys, flip chains, clippers, loss and restore, memory limits, gamma control and
 * device contexts. Each test gets a DirectDraw object from the fixture, makes surfaces, drives
 * calls and checks two things: the return codes, and state the interface cannot show, read through
 * platform hooks such as PlatGetCounters, PlatLiveSurfaces and PlatGetFrontBuffer. PlatFailNext
 * makes the next matching calls answer with a chosen error, so error paths can be reached on
 * demand. Surfaces are released before the DirectDraw object that made them. Tests that provoke
 * use after release end with PlatReset.
 */
#include <cstring>
#include <vector>

#include "fixture.h"
#include "plat/gdi.h"

namespace {

using SurfaceTest = PlatTest;

TEST_F(SurfaceTest, LockGivesPixelsWithAPitchWiderThanTheRow) {
  IDirectDraw* dd = Windowed();
  IDirectDrawSurface* s = Offscreen(dd, 30, 4);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(d.dwWidth, 30u);
  EXPECT_EQ(d.dwHeight, 4u);
  // A 30-pixel row of 16-bit pixels takes 60 bytes, so the pitch must be larger and a multiple of
  // 8; the smallest pitch that passes is 64.
  EXPECT_GT(d.lPitch, 60);
  EXPECT_EQ(d.lPitch % 8, 0);
  ASSERT_NE(d.lpSurface, nullptr);
  // The display's format, as no pixel format was given.
  EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u);
  EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, 0x7E0u);
  EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
  auto* base = static_cast<uint8_t*>(d.lpSurface);
  // Row 2 starts at base + 2 * lPitch, and index 29 of that row as 16-bit pixels is its last
  // pixel. After the unlock, PixelOf must find the value at (29, 2), which shows the pitch was
  // honoured.
  reinterpret_cast<uint16_t*>(base + 2 * d.lPitch)[29] = 0xABCD;
  ASSERT_EQ(s->Unlock(nullptr), DD_OK);
  EXPECT_EQ(PixelOf(s, 29, 2), 0xABCDu);

  // A locked rectangle starts at its own first pixel.
  RECT r = {29, 2, 30, 3};
  // The rectangle {29, 2, 30, 3} is half-open and holds one pixel, so lpSurface points straight at
  // (29, 2) and reads the value just written.
  ASSERT_EQ(s->Lock(&r, &d, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(*static_cast<uint16_t*>(d.lpSurface), 0xABCD);
  s->Unlock(nullptr);
  RECT outside = {25, 0, 31, 1};
  // A right edge of 31 passes the width of 30, so the whole lock is refused; it is not clipped.
  EXPECT_EQ(s->Lock(&outside, &d, DDLOCK_WAIT, nullptr), DDERR_INVALIDRECT);
  // Unlock without a lock, and a description without its size, are refused.
  EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
  DDSURFACEDESC2 zeroed{};
  // The zeroed description has dwSize 0, so the lock call rejects it.
  EXPECT_EQ(s->Lock(nullptr, &zeroed, DDLOCK_WAIT, nullptr), DDERR_INVALIDPARAMS);
  s->Release();
  dd->Release();
}

TEST_F(SurfaceTest, LockedSurfaceRefusesASecondLockAndEveryBlit) {
  IDirectDraw* dd = Windowed();
  IDirectDrawSurface* a = Offscreen(dd, 8, 8);
  IDirectDrawSurface* b = Offscreen(dd, 8, 8);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  ASSERT_EQ(a->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  DDSURFACEDESC2 d2{};
  d2.dwSize = sizeof d2;
  // The surface is still locked from the first call, so a second lock on it is refused as busy.
  EXPECT_EQ(a->Lock(nullptr, &d2, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  // A locked surface is refused in every blit role: as the destination of a fill, as the source of
  // Blt, and on either side of BltFast.
  EXPECT_EQ(a->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DDERR_SURFACEBUSY);
  EXPECT_EQ(b->Blt(nullptr, a, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);  // as source
  EXPECT_EQ(a->BltFast(0, 0, b, nullptr, DDBLTFAST_WAIT), DDERR_SURFACEBUSY);
  EXPECT_EQ(b->BltFast(0, 0, a, nullptr, DDBLTFAST_WAIT), DDERR_SURFACEBUSY);
  // This unlock passes the locked pointer; the other tests pass null, and both are accepted.
  a->Unlock(d.lpSurface);
  EXPECT_EQ(b->Blt(nullptr, a, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  // None of the refused calls above raised the blit counter, so this one copy brings it to 1.
  EXPECT_EQ(PlatGetCounters().blt, 1u);
  a->Release();
  b->Release();
  dd->Release();
}

TEST_F(SurfaceTest, ColourFillCoversTheRectangleOnly) {
  IDirectDraw* dd = Windowed();
  IDirectDrawSurface* s = Offscreen(dd, 10, 10);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0xF81F;
  RECT r = {2, 3, 5, 7};
  ASSERT_EQ(s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  // The rectangle {2, 3, 5, 7} is half-open, so it covers x 2 to 4 and y 3 to 6, which is 3 × 4 =
  // 12 pixels. Every other pixel keeps the zero the new surface started with.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(PixelOf(s, x, y), (x >= 2 && x < 5 && y >= 3 && y < 7) ? 0xF81Fu : 0u) << x << "," << y;
  EXPECT_EQ(PlatGetCounters().bltColorFill, 1u);
  // A fill needs its effects record with the size set.
  fx.dwSize = 0;
  // A fill is refused when its effects record has dwSize 0, and also when there is no record at
  // all.
  EXPECT_EQ(s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDPARAMS);
  EXPECT_EQ(s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL, nullptr), DDERR_INVALIDPARAMS);
  // Outside the surface without a clipper.
  fx.dwSize = sizeof fx;
  RECT out = {5, 5, 11, 6};
  // A right edge of 11 passes the width of 10. With no clipper, the fill is refused rather than
  // cut.
  EXPECT_EQ(s->Blt(&out, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDRECT);
  RECT empty = {5, 5, 5, 6};
  // Here left equals right, so the width is zero, and that counts as an invalid rectangle too.
  EXPECT_EQ(s->Blt(&empty, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDRECT);
  s->Release();
  dd->Release();
}

TEST_F(SurfaceTest, CopyStretchAndSourceColourKey) {
  IDirectDraw* dd = Windowed();
  IDirectDrawSurface* src = Offscreen(dd, 4, 2);
  IDirectDrawSurface* dst = Offscreen(dd, 8, 8);
  // Source pixels: value 10 * y + x + 1, one of them magenta.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) SetPixel(src, x, y, static_cast<uint16_t>(10 * y + x + 1));
  // Pixel (1, 0) is replaced by magenta, which serves as the source colour key later on.
  SetPixel(src, 1, 0, 0xF81F);

  // Plain copy to (3, 5).
  RECT to = {3, 5, 7, 7};
  // A null source rectangle means the whole 4 × 2 source. The destination {3, 5, 7, 7} is also 4 ×
  // 2, so dst(x, y) = src(x − 3, y − 5). For example, dst(6, 6) = src(3, 1) = 10 + 3 + 1 = 14.
  ASSERT_EQ(dst->Blt(&to, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(PixelOf(dst, 3, 5), 1u);
  EXPECT_EQ(PixelOf(dst, 4, 5), 0xF81Fu);
  EXPECT_EQ(PixelOf(dst, 6, 6), 14u);
  EXPECT_EQ(PixelOf(dst, 2, 5), 0u);

  // Stretch x2 of the source's right half: nearest pixel.
  RECT from = {2, 0, 4, 2};
  RECT big = {0, 0, 4, 4};
  // The source {2, 0, 4, 2} is 2 × 2 and the destination is 4 × 4, a factor of 2 on each axis.
  // Nearest-pixel sampling maps dst x to src 2 + x / 2 and dst y to y / 2. For example, dst(3, 2)
  // takes src(3, 1) = 10 + 3 + 1 = 14.
  ASSERT_EQ(dst->Blt(&big, src, &from, DDBLT_WAIT, nullptr), DD_OK);
  const uint32_t expected[4][4] = {{3, 3, 4, 4}, {3, 3, 4, 4}, {13, 13, 14, 14}, {13, 13, 14, 14}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelOf(dst, x, y), expected[y][x]) << x << "," << y;
  // Only this scaling blit counts as a stretch; the same-size copy before it did not.
  EXPECT_EQ(PlatGetCounters().bltStretch, 1u);

  // Colour-keyed copy skips the key colour; without a key it is refused.
  RECT whole = {0, 0, 4, 2};
  // DDBLT_KEYSRC needs a source colour key, and none has been set on src yet.
  EXPECT_EQ(dst->Blt(&whole, src, nullptr, DDBLT_WAIT | DDBLT_KEYSRC, nullptr), DDERR_NOCOLORKEY);
  DDCOLORKEY key = {0xF81F, 0xF81F};
  ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0x1234;
  // Filling the whole destination with 0x1234 first makes a keyed-out pixel show as that value
  // instead of as an earlier copy.
  ASSERT_EQ(dst->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  // The destination {0, 0, 4, 2} matches the whole source. src(1, 0) is magenta and equals the
  // key, so it is skipped.
  ASSERT_EQ(dst->Blt(&whole, src, nullptr, DDBLT_WAIT | DDBLT_KEYSRC, nullptr), DD_OK);
  EXPECT_EQ(PixelOf(dst, 0, 0), 1u);
  EXPECT_EQ(PixelOf(dst, 1, 0), 0x1234u);  // keyed out
  EXPECT_EQ(PixelOf(dst, 2, 0), 3u);
  EXPECT_EQ(PlatGetCounters().bltKeySrc, 1u);

  // A source rectangle outside the source is refused.
  RECT bad = {0, 0, 5, 1};
  // A right edge of 5 passes the source width of 4.
  EXPECT_EQ(dst->Blt(nullptr, src, &bad, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
  src->Release();
  dst->Release();
  dd->Release();
}

TEST_F(SurfaceTest, SurfaceMadeWithASourceKeyInItsDescription) {
  IDirectDraw* dd = Windowed();
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = 0x10007;  // caps, height, width, source colour key
  desc.dwWidth = 64;
  desc.dwHeight = 32;
  desc.ddsCaps.dwCaps = 0x840;  // off-screen plain, system memory
  desc.ddckCKSrcBlt = {0xF81F, 0xF81F};
  IDirectDrawSurface* s = nullptr;
  ASSERT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
  DDCOLORKEY key{};
  ASSERT_EQ(s->GetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
  EXPECT_EQ(key.dwColorSpaceLowValue, 0xF81Fu);
  EXPECT_EQ(key.dwColorSpaceHighValue, 0xF81Fu);
  // Only a source key came with the description, so asking for a destination key reports that
  // there is none.
  EXPECT_EQ(s->GetColorKey(DDCKEY_DESTBLT, &key), DDERR_NOCOLORKEY);
  // Without DDCKEY_COLORSPACE the key is one value.
  DDCOLORKEY range = {5, 9};
  // Low 5 and high 9 are given without DDCKEY_COLORSPACE, so the stored key is the single value 5,
  // and the high value reads back as 5, not 9.
  s->SetColorKey(DDCKEY_SRCBLT, &range);
  s->GetColorKey(DDCKEY_SRCBLT, &key);
  EXPECT_EQ(key.dwColorSpaceHighValue, 5u);
  s->Release();
  dd->Release();
}

TEST_F(SurfaceTest, BltFastCopiesWithoutClippingOrStretching) {
  IDirectDraw* dd = Windowed();
  IDirectDrawSurface* src = Offscreen(dd, 4, 4);
  IDirectDrawSurface* dst = Offscreen(dd, 8, 8);
  Paint(src, 7);
  SetPixel(src, 0, 0, 0xF81F);
  DDCOLORKEY key = {0xF81F, 0xF81F};
  src->SetColorKey(DDCKEY_SRCBLT, &key);
  // Without DDBLTFAST_SRCCOLORKEY the source's key is ignored, so magenta lands at (4, 4). The 4 ×
  // 4 source at (4, 4) covers columns and rows 4 to 7, and (3, 3) stays 0.
  ASSERT_EQ(dst->BltFast(4, 4, src, nullptr, DDBLTFAST_WAIT), DD_OK);
  EXPECT_EQ(PixelOf(dst, 4, 4), 0xF81Fu);
  EXPECT_EQ(PixelOf(dst, 7, 7), 7u);
  EXPECT_EQ(PixelOf(dst, 3, 3), 0u);
  RECT part = {1, 1, 3, 3};
  // The part {1, 1, 3, 3} is 2 × 2 and is placed at (0, 0), so dst(1, 1) gets src(2, 2) = 7.
  // dst(2, 2) lies outside the copy and stays 0.
  ASSERT_EQ(dst->BltFast(0, 0, src, &part, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
  EXPECT_EQ(PixelOf(dst, 1, 1), 7u);
  EXPECT_EQ(PixelOf(dst, 2, 2), 0u);
  // This pass has no wait flag but still succeeds. src(0, 0) is the key, so dst(0, 0) keeps the 7
  // left by the previous copy.
  ASSERT_EQ(dst->BltFast(0, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
  EXPECT_EQ(PixelOf(dst, 0, 0), 7u);  // keyed out: what was there stays
  // Past the edge: refused, not clipped.
  EXPECT_EQ(dst->BltFast(5, 0, src, nullptr, DDBLTFAST_WAIT), DDERR_INVALIDRECT);
  // There were three successful BltFast calls, two of them keyed; the refused one is not counted.
  EXPECT_EQ(PlatGetCounters().bltFast, 3u);
  EXPECT_EQ(PlatGetCounters().bltFastKeySrc, 2u);
  src->Release();
  dst->Release();
  dd->Release();
}

TEST_F(SurfaceTest, FlipChainShowsTheBackBufferAfterEachFlip) {
  IDirectDraw* dd = FullScreen();
  ASSERT_EQ(dd->SetDisplayMode(640, 480, 16), DD_OK);
  IDirectDrawSurface* front = nullptr;
  ASSERT_EQ(CreateChain(dd, &front), DD_OK);
  IDirectDrawSurface* back = BackOf(front);
  // A default chain is a front buffer plus one back buffer.
  EXPECT_EQ(PlatGetLiveObjects().surfaces, 2);
  const auto surfaces = PlatLiveSurfaces();
  ASSERT_EQ(surfaces.size(), 2u);
  EXPECT_EQ(surfaces[0].backBufferCount, 1);
  EXPECT_TRUE(surfaces[1].backBuffer);
  EXPECT_EQ(surfaces[1].refs, 2u);  // the chain's and GetAttachedSurface's
  // A chain needs exclusive mode, which FullScreen gives; the windowed test below is refused one.
  EXPECT_TRUE(PlatLiveDirectDraws()[0].exclusive);
  DDSCAPS2 caps{};
  back->GetCaps(&caps);
  EXPECT_TRUE(caps.dwCaps & DDSCAPS_BACKBUFFER);
  front->GetCaps(&caps);
  EXPECT_TRUE(caps.dwCaps & DDSCAPS_PRIMARYSURFACE);
  EXPECT_TRUE(caps.dwCaps & DDSCAPS_FRONTBUFFER);

  Paint(back, 0x07E0);
  PlatImage shown;
  ASSERT_TRUE(PlatGetFrontBuffer(&shown));
  // Painting the back buffer shows nothing until a flip, so the display still reads zero.
  EXPECT_EQ(shown.Pixel(10, 10), 0u);
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  ASSERT_TRUE(PlatGetFrontBuffer(&shown));
  EXPECT_EQ(shown.width, 640);
  EXPECT_EQ(shown.height, 480);
  EXPECT_EQ(shown.bitsPerPixel, 16);
  EXPECT_EQ(shown.greenMask, 0x7E0u);
  // After the flip, the whole 640 × 480 display in the 16-bit 565 format shows the painted green,
  // from corner to corner.
  EXPECT_EQ(shown.Pixel(0, 0), 0x07E0u);
  EXPECT_EQ(shown.Pixel(639, 479), 0x07E0u);
  // The back surface now holds the earlier front buffer.
  EXPECT_EQ(PixelOf(back, 0, 0), 0u);
  Paint(back, 0x001F);
  front->Flip(nullptr, DDFLIP_WAIT);
  PlatGetFrontBuffer(&shown);
  // The second flip swaps the buffers again, so the display shows the 0x001F painted just now.
  EXPECT_EQ(shown.Pixel(5, 5), 0x001Fu);
  EXPECT_EQ(PlatGetCounters().flip, 2u);

  // Only the front of a chain flips; a locked back buffer stops the flip.
  EXPECT_EQ(back->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
  // The lock is on the back buffer, yet the Flip called on the front is the one refused.
  EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACEBUSY);
  back->Unlock(nullptr);

  // Releasing the front releases the chain; the back buffer's reference needs no release.
  EXPECT_EQ(front->Release(), 0u);
  EXPECT_EQ(PlatGetLiveObjects().surfaces, 0);
  // A return of 0 shows that the chain held no lasting reference to the DirectDraw object.
  EXPECT_EQ(dd->Release(), 0u);
}

TEST_F(SurfaceTest, TripleBufferingShowsBuffersInTurn) {
  IDirectDraw* dd = FullScreen();
  IDirectDrawSurface* front = nullptr;
  // The last argument asks for two back buffers, so the chain has three surfaces.
  ASSERT_EQ(CreateChain(dd, &front, 2), DD_OK);
  IDirectDrawSurface* first = BackOf(front);
  // Attached to the first back buffer is the second, to the second the front.
  DDSCAPS2 any{};
  IDirectDrawSurface* second = nullptr;
  ASSERT_EQ(first->GetAttachedSurface(&any, &second), DD_OK);
  IDirectDrawSurface* around = nullptr;
  ASSERT_EQ(second->GetAttachedSurface(&any, &around), DD_OK);
  EXPECT_EQ(around, front);
  // Only around is released here. The references to first and second go away with the chain when
  // front is released, as the live count of 0 at the end shows.
  around->Release();
  Paint(first, 1);
  Paint(second, 2);
  PlatImage shown;
  // Each flip moves the buffers one step round: the first flip shows first (1), the second shows
  // second (2).
  front->Flip(nullptr, DDFLIP_WAIT);
  PlatGetFrontBuffer(&shown);
  EXPECT_EQ(shown.Pixel(0, 0), 1u);
  front->Flip(nullptr, DDFLIP_WAIT);
  PlatGetFrontBuffer(&shown);
  EXPECT_EQ(shown.Pixel(0, 0), 2u);
  EXPECT_EQ(PixelOf(first, 0, 0), 0u);  // the first front buffer came round
  EXPECT_EQ(PlatGetLiveObjects().surfaces, 3);
  front->Release();
  EXPECT_EQ(PlatGetLiveObjects().surfaces, 0);
  dd->Release();
}

TEST_F(SurfaceTest, ChainAndPrimaryRules) {
  IDirectDraw* dd = Windowed(MakeWindow(WS_VISIBLE, 0, 0, 100, 100));
  IDirectDrawSurface* front = nullptr;
  // A windowed object has no exclusive mode, so no flip chain can be made.
  EXPECT_EQ(CreateChain(dd, &front), DDERR_NOEXCLUSIVEMODE);
  IDirectDrawSurface* primary = PlainPrimary(dd);
  // A primary made on its own has no back buffer, so it cannot flip.
  EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);
  // One primary at a time.
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface* second = nullptr;
  EXPECT_EQ(dd->CreateSurface(&desc, &second, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  primary->GetSurfaceDesc(&d);
  EXPECT_EQ(d.dwWidth, 1024u);  // the desktop
  primary->Release();
  // Once the first primary is released, a new one can be made.
  ASSERT_EQ(dd->CreateSurface(&desc, &second, nullptr), DD_OK);
  second->Release();
  // Sizes given to a primary are refused; other surfaces need them.
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = desc.dwHeight = 4;
  // desc still asks for a primary, and adding width and height to it is refused.
  EXPECT_EQ(dd->CreateSurface(&desc, &second, nullptr), DDERR_INVALIDPARAMS);
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  // An off-screen plain surface given only DDSD_CAPS has no size, so it is refused.
  EXPECT_EQ(dd->CreateSurface(&desc, &second, nullptr), DDERR_INVALIDPARAMS);
  dd->Release();
}

TEST_F(SurfaceTest, WindowedPresentationThroughAClipper) {
  HWND window = MakeWindow(WS_VISIBLE, 0, 0, 100, 100);
  RECT r = {0, 0, 64, 48};
  // AdjustWindowRect grows the 64 × 48 client rectangle by the frame and caption, so the resized
  // window has exactly a 64 × 48 client area.
  AdjustWindowRect(&r, WS_VISIBLE, FALSE);
  SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
  IDirectDraw* dd = Windowed(window);
  IDirectDrawSurface* primary = PlainPrimary(dd);
  IDirectDrawClipper* clipper = nullptr;
  ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
  ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
  ASSERT_EQ(primary->SetClipper(clipper), DD_OK);
  // The release returns 1 because the surface keeps its own reference, and the live clipper count
  // confirms it still exists.
  EXPECT_EQ(clipper->Release(), 1u);  // the surface keeps it
  EXPECT_EQ(PlatGetLiveObjects().clippers, 1);

  IDirectDrawSurface* back = Offscreen(dd, 64, 48);
  const auto surfaces = PlatLiveSurfaces();
  ASSERT_EQ(surfaces.size(), 2u);
  EXPECT_TRUE(surfaces[0].primary);
  EXPECT_TRUE(surfaces[0].hasClipper);
  EXPECT_EQ(surfaces[0].clipperWindow, window);
  EXPECT_EQ(surfaces[0].backBufferCount, 0);
  EXPECT_FALSE(surfaces[1].videoMemory);
  EXPECT_EQ(surfaces[1].width, 64);
  const auto objects = PlatLiveDirectDraws();
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].cooperativeFlags, DWORD{DDSCL_NORMAL});
  EXPECT_FALSE(objects[0].exclusive);
  Paint(back, 0xFFFF);
  SetPixel(back, 0, 0, 0x1111);
  SetPixel(back, 63, 47, 0x2222);
  // The client rectangle in screen coordinates, as a plug-in computes it.
  RECT client{};
  GetClientRect(window, &client);
  POINT tl = {client.left, client.top}, br = {client.right, client.bottom};
  ClientToScreen(window, &tl);
  ClientToScreen(window, &br);
  RECT dest = {tl.x, tl.y, br.x, br.y};
  // dest is the client area in screen coordinates and is 64 × 48, the same as back, so the copy is
  // unscaled.
  ASSERT_EQ(primary->Blt(&dest, back, nullptr, DDBLT_ASYNC, nullptr), DD_OK);
  PlatImage screen;
  PlatGetFrontBuffer(&screen);
  // The window sits at screen (0, 0). Its client origin is offset by the frame width across and by
  // the frame plus the caption down, and it shows back's (0, 0). One pixel to the left is frame,
  // which stays 0.
  EXPECT_EQ(screen.Pixel(kPlatFrameWidth, kPlatFrameWidth + kPlatCaptionHeight), 0x1111u);
  EXPECT_EQ(screen.Pixel(kPlatFrameWidth - 1, kPlatFrameWidth + kPlatCaptionHeight), 0u);
  PlatImage view;
  ASSERT_TRUE(PlatGetWindowImage(window, &view));
  EXPECT_EQ(view.width, 64);
  EXPECT_EQ(view.height, 48);
  EXPECT_EQ(view.Pixel(0, 0), 0x1111u);
  EXPECT_EQ(view.Pixel(63, 47), 0x2222u);
  EXPECT_EQ(view.Pixel(30, 30), 0xFFFFu);

  // A rectangle larger than the client area is cut to it.
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0x0F0F;
  RECT all = {0, 0, 1024, 768};
  // The rectangle {0, 0, 1024, 768} spans the whole desktop. The clipper cuts it to the client
  // area, so the frame at (0, 0) and the point (100, 100) outside the window stay 0.
  ASSERT_EQ(primary->Blt(&all, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  PlatGetFrontBuffer(&screen);
  EXPECT_EQ(screen.Pixel(0, 0), 0u);
  EXPECT_EQ(screen.Pixel(100, 100), 0u);
  EXPECT_EQ(screen.Pixel(10, 30), 0x0F0Fu);
  // BltFast does not clip: refused on a surface with a clipper.
  EXPECT_EQ(primary->BltFast(0, 0, back, nullptr, 0), DDERR_BLTFASTCANTCLIP);

  // A minimised window shows nothing; the blit still succeeds.
  fx.dwFillColor = 0x7777;
  // CloseWindow minimises the window. The later fill reports success but changes nothing on
  // screen, which keeps 0x0F0F.
  CloseWindow(window);
  ASSERT_EQ(primary->Blt(&all, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  PlatGetFrontBuffer(&screen);
  EXPECT_EQ(screen.Pixel(10, 30), 0x0F0Fu);

  back->Release();
  EXPECT_EQ(primary->Release(), 0u);  // releases the clipper with it
  EXPECT_EQ(PlatGetLiveObjects().clippers, 0);
  dd->Release();
}

TEST_F(SurfaceTest, StillDrawingAndLostSurfacesAsALockLoopMeetsThem) {
  IDirectDraw* dd = Windowed();
  IDirectDrawSurface* s = Offscreen(dd, 8, 8);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  // The next three Lock calls answer DDERR_WASSTILLDRAWING and the fourth really locks, so the
  // retry loop runs exactly four times.
  PlatFailNext(PlatFail::Lock, DDERR_WASSTILLDRAWING, 3);
  int tries = 0;
  HRESULT hr;
  do {
    ++tries;
    hr = s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
  } while (hr == DDERR_WASSTILLDRAWING);
  EXPECT_EQ(hr, DD_OK);
  EXPECT_EQ(tries, 4);
  s->Unlock(nullptr);

  // An injected loss makes the surface lost until it is restored.
  PlatFailNext(PlatFail::Lock, DDERR_SURFACELOST);
  // A lost surface injected on Lock marks the surface itself lost. IsLost and later locks agree
  // until Restore, and a lost surface is refused as a blit source as well.
  EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
  EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
  IDirectDrawSurface* other = Offscreen(dd, 8, 8);
  EXPECT_EQ(other->Blt(nullptr, s, nullptr, 0, nullptr), DDERR_SURFACELOST);
  ASSERT_EQ(s->Restore(), DD_OK);
  EXPECT_EQ(s->IsLost(), DD_OK);
  ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  s->Unlock(nullptr);
  // The counter shows the single successful Restore so far.
  EXPECT_EQ(PlatGetCounters().restore, 1u);

  // A restore can fail too.
  PlatLoseSurface(s);
  PlatFailNext(PlatFail::Restore, DDERR_WRONGMODE);
  EXPECT_EQ(s->Restore(), DDERR_WRONGMODE);
  // The injected failure covers one Restore only, so the next attempt succeeds.
  EXPECT_EQ(s->Restore(), DD_OK);
  other->Release();
  s->Release();
  dd->Release();
}

TEST_F(SurfaceTest, ModeChangeLosesVideoSurfacesButNotSystemMemory) {
  IDirectDraw* dd = FullScreen();
  ASSERT_EQ(dd->SetDisplayMode(800, 600, 16), DD_OK);
  IDirectDrawSurface* front = nullptr;
  ASSERT_EQ(CreateChain(dd, &front), DD_OK);
  IDirectDrawSurface* back = BackOf(front);
  IDirectDrawSurface* video = Offscreen(dd, 8, 8, DDSCAPS_VIDEOMEMORY);
  IDirectDrawSurface* system = Offscreen(dd, 8, 8);
  // Changing the mode loses the chain and the video-memory surface, while the system-memory
  // surface survives.
  ASSERT_EQ(dd->SetDisplayMode(640, 480, 16), DD_OK);
  EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(system->IsLost(), DD_OK);
  EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
  // The chain was made for 800 x 600: it can't come back in 640 x 480 ...
  EXPECT_EQ(front->Restore(), DDERR_WRONGMODE);
  // A plain video surface is not tied to the mode, so it restores at once.
  EXPECT_EQ(video->Restore(), DD_OK);
  // ... but can once the mode is back.
  ASSERT_EQ(dd->SetDisplayMode(800, 600, 16), DD_OK);
  // Restoring the back buffer brings the front back with it, as the front's IsLost then shows.
  ASSERT_EQ(back->Restore(), DD_OK);
  EXPECT_EQ(front->IsLost(), DD_OK);
  Paint(back, 0x4321);
  ASSERT_EQ(front->Flip(nullptr, 0), DD_OK);
  PlatImage shown;
  PlatGetFrontBuffer(&shown);
  EXPECT_EQ(shown.width, 800);
  EXPECT_EQ(shown.Pixel(799, 599), 0x4321u);

  // Another program takes the display.
  PlatLoseSurfaces();
  EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(system->IsLost(), DD_OK);
  EXPECT_EQ(front->Restore(), DD_OK);
  video->Release();
  system->Release();
  front->Release();
  dd->Release();
}

TEST_F(SurfaceTest, InjectedSurfaceFailures) {
  IDirectDraw* dd = FullScreen();
  IDirectDrawSurface* s = nullptr;
  // The chain fails, the plain primary is still possible (the renderer's fall-back).
  PlatFailNext(PlatFail::CreateFlipChain, DDERR_OUTOFVIDEOMEMORY);
  // A failed chain leaves the out pointer null.
  EXPECT_EQ(CreateChain(dd, &s), DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(s, nullptr);
  IDirectDrawSurface* primary = PlainPrimary(dd);
  PlatFailNext(PlatFail::CreateOffscreenSurface, DDERR_OUTOFMEMORY);
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = desc.dwHeight = 64;
  desc.ddsCaps.dwCaps = 0x840;
  EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DDERR_OUTOFMEMORY);
  // The injected failure covers a single creation, so the same request succeeds the second time.
  ASSERT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);

  PlatFailNext(PlatFail::Blt, DDERR_SURFACELOST);
  EXPECT_EQ(primary->Blt(nullptr, s, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
  EXPECT_EQ(primary->IsLost(), DD_OK);  // only the answer was injected
  PlatFailNext(PlatFail::BltFast, DDERR_GENERIC);
  EXPECT_EQ(primary->BltFast(0, 0, s, nullptr, 0), DDERR_GENERIC);
  // Only one BltFast was set to fail.
  EXPECT_EQ(primary->BltFast(0, 0, s, nullptr, 0), DD_OK);
  PlatFailNext(PlatFail::Flip, DDERR_SURFACELOST);
  // A plain primary would answer DDERR_NOTFLIPPABLE, so getting the injected error shows that
  // injection is checked before the flip rules.
  EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_SURFACELOST);

  PlatFailNext(PlatFail::CreateClipper, DDERR_OUTOFMEMORY);
  IDirectDrawClipper* clipper = nullptr;
  EXPECT_EQ(dd->CreateClipper(0, &clipper, nullptr), DDERR_OUTOFMEMORY);
  // A failed clipper creation leaves the out pointer null.
  EXPECT_EQ(clipper, nullptr);
  PlatFailNext(PlatFail::GetAttachedSurface, DDERR_NOTFOUND);
  DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
  IDirectDrawSurface* back = nullptr;
  EXPECT_EQ(primary->GetAttachedSurface(&caps, &back), DDERR_NOTFOUND);
  EXPECT_EQ(primary->GetAttachedSurface(&caps, &back), DDERR_NOTFOUND);  // a plain primary has none
  s->Release();
  primary->Release();
  dd->Release();
}

TEST_F(SurfaceTest, VideoMemoryRunsOutSystemMemoryDoesNot) {
  PlatDeviceConfig small = PlatDefaultDevice();
  small.videoMemory = 64 * 1024;
  // The platform is reset to a device with 64 KB of video memory, and GetCaps reports all of it
  // free.
  PlatReset({small});
  IDirectDraw* dd = Windowed();
  DDCAPS caps{};
  caps.dwSize = sizeof caps;
  dd->GetCaps(&caps, nullptr);
  EXPECT_EQ(caps.dwVidMemFree, 64u * 1024);
  // At 2 bytes per pixel, 128 × 128 × 2 = 32768 bytes. With overhead this leaves less than 32 KB
  // free.
  IDirectDrawSurface* video = Offscreen(dd, 128, 128, DDSCAPS_VIDEOMEMORY);  // about 33 KB
  dd->GetCaps(&caps, nullptr);
  EXPECT_LT(caps.dwVidMemFree, 32u * 1024);
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = desc.dwHeight = 128;
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD;
  IDirectDrawSurface* more = nullptr;
  // A second 128 × 128 surface needs 32 KB and does not fit in what is left.
  EXPECT_EQ(dd->CreateSurface(&desc, &more, nullptr), DDERR_OUTOFVIDEOMEMORY);
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
  ASSERT_EQ(dd->CreateSurface(&desc, &more, nullptr), DD_OK);
  // Freed video memory can be used again.
  video->Release();
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY;
  IDirectDrawSurface* again = nullptr;
  ASSERT_EQ(dd->CreateSurface(&desc, &again, nullptr), DD_OK);
  // Absurd sizes are refused, not attempted.
  desc.dwWidth = desc.dwHeight = 16384;
  desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY;
  IDirectDrawSurface* huge = nullptr;
  // At 2 bytes per pixel, 16384 × 16384 is 512 MiB, and the request is answered as out of memory.
  // A width of 16385 passes the width limit, and a width of 0 is invalid.
  EXPECT_EQ(dd->CreateSurface(&desc, &huge, nullptr), DDERR_OUTOFMEMORY);
  desc.dwWidth = 16385;
  EXPECT_EQ(dd->CreateSurface(&desc, &huge, nullptr), DDERR_TOOBIGWIDTH);
  desc.dwWidth = 0;
  EXPECT_EQ(dd->CreateSurface(&desc, &huge, nullptr), DDERR_INVALIDPARAMS);
  again->Release();
  more->Release();
  dd->Release();
}

TEST_F(SurfaceTest, GammaRampGoesToTheDevice) {
  IDirectDraw* dd = Windowed();
  IDirectDrawSurface* primary = PlainPrimary(dd);
  IDirectDrawGammaControl* gamma = nullptr;
  ASSERT_EQ(primary->QueryInterface(IID_IDirectDrawGammaControl, reinterpret_cast<void**>(&gamma)), S_OK);
  EXPECT_EQ(PlatGetLiveObjects().gammaControls, 1);
  DDGAMMARAMP ramp{};
  ASSERT_EQ(gamma->GetGammaRamp(0, &ramp), DD_OK);
  EXPECT_EQ(ramp.red[255], 65535);  // identity before any ramp
  // No ramp has reached the device yet, so the platform has none to report.
  EXPECT_FALSE(PlatGetGammaRamp(&ramp));
  // Entry i becomes i × 100. Entry 255 becomes 25500, which still fits in a WORD, and green[200]
  // becomes 20000.
  for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<WORD>(i * 100);
  PlatFailNext(PlatFail::SetGammaRamp, DDERR_GENERIC);
  EXPECT_EQ(gamma->SetGammaRamp(0, &ramp), DDERR_GENERIC);
  // A failed SetGammaRamp does not reach the device.
  EXPECT_FALSE(PlatGetGammaRamp(&ramp));
  ASSERT_EQ(gamma->SetGammaRamp(0, &ramp), DD_OK);
  DDGAMMARAMP seen{};
  ASSERT_TRUE(PlatGetGammaRamp(&seen));
  EXPECT_EQ(seen.green[200], 20000);
  EXPECT_EQ(PlatGetCounters().setGammaRamp, 1u);
  // The control holds its surface: the surface lives until both are released.
  EXPECT_EQ(primary->Release(), 1u);
  EXPECT_EQ(PlatGetLiveObjects().surfaces, 1);
  EXPECT_EQ(gamma->Release(), 0u);
  EXPECT_EQ(PlatGetLiveObjects().Total(), 1);  // the DirectDraw object
  // Only a primary has gamma control.
  IDirectDrawSurface* s = Offscreen(dd, 4, 4);
  void* none = nullptr;
  // An off-screen surface has no gamma control, so asking for one answers E_NOINTERFACE.
  EXPECT_EQ(s->QueryInterface(IID_IDirectDrawGammaControl, &none), E_NOINTERFACE);
  s->Release();
  dd->Release();
}

TEST_F(SurfaceTest, UseOfAReleasedSurfaceIsAnErrorNotACrash) {
  IDirectDraw* dd = FullScreen();
  IDirectDrawSurface* front = nullptr;
  ASSERT_EQ(CreateChain(dd, &front), DD_OK);
  IDirectDrawSurface* back = BackOf(front);
  IDirectDrawSurface* s = Offscreen(dd, 4, 4);
  front->Release();
  // The back buffer went with the chain.
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  // Releasing the front took the back buffer with it, so the back pointer now names a released
  // object.
  EXPECT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_INVALIDOBJECT);
  EXPECT_EQ(s->Blt(nullptr, back, nullptr, 0, nullptr), DDERR_INVALIDOBJECT);
  s->Release();
  // s has just been released, so this Unlock is the third recorded use after release.
  EXPECT_EQ(s->Unlock(nullptr), DDERR_INVALIDOBJECT);
  ASSERT_EQ(PlatUseAfterReleaseCount(), 3);
  // Uses are recorded by call name in the order they happen, and a source-side use is marked as
  // such.
  EXPECT_EQ(PlatUseAfterReleaseCalls()[0], "IDirectDrawSurface::Lock");
  EXPECT_EQ(PlatUseAfterReleaseCalls()[1], "IDirectDrawSurface::Blt (source)");
  dd->Release();
  PlatReset();  // the fixture checks for none
}

TEST_F(SurfaceTest, SurfacesOfOtherDepthsAndDeviceContexts) {
  IDirectDraw* dd = Windowed();
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = 4;
  desc.dwHeight = 2;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
  desc.ddpfPixelFormat.dwRGBBitCount = 32;
  desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
  desc.ddpfPixelFormat.dwGBitMask = 0xFF00;
  desc.ddpfPixelFormat.dwBBitMask = 0xFF;
  IDirectDrawSurface* wide = nullptr;
  ASSERT_EQ(dd->CreateSurface(&desc, &wide, nullptr), DD_OK);
  IDirectDrawSurface* narrow = Offscreen(dd, 4, 2);
  // No blit between depths.
  EXPECT_EQ(narrow->Blt(nullptr, wide, nullptr, 0, nullptr), DDERR_UNSUPPORTED);

  // The graphics interface converts: RGB565 white-ish and pure channels to 8-8-8.
  SetPixel(narrow, 0, 0, 0xF800);
  SetPixel(narrow, 1, 0, 0x07E0);
  SetPixel(narrow, 2, 0, 0x001F);
  SetPixel(narrow, 3, 1, 0x8410);
  HDC from = nullptr, to = nullptr;
  // Each surface gives out one device context at a time.
  ASSERT_EQ(narrow->GetDC(&from), DD_OK);
  ASSERT_EQ(wide->GetDC(&to), DD_OK);
  HDC again = nullptr;
  // A second GetDC while the first context is still held is refused.
  EXPECT_EQ(wide->GetDC(&again), DDERR_DCALREADYCREATED);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  // A surface whose device context is out cannot be locked.
  EXPECT_EQ(wide->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACEBUSY);
  ASSERT_TRUE(BitBlt(to, 0, 0, 4, 2, from, 0, 0, SRCCOPY));
  // Only the SRCCOPY raster operation is accepted; any other makes BitBlt return false.
  EXPECT_FALSE(BitBlt(to, 0, 0, 4, 2, from, 0, 0, 0x42));
  ASSERT_EQ(narrow->ReleaseDC(from), DD_OK);
  ASSERT_EQ(wide->ReleaseDC(to), DD_OK);
  // Both contexts were released, so the same copy now fails.
  EXPECT_FALSE(BitBlt(to, 0, 0, 4, 2, from, 0, 0, SRCCOPY));  // released contexts
  // A full 5-bit red 11111 widens to 11111111 = 0xFF, and the same holds for each pure channel.
  EXPECT_EQ(PixelOf(wide, 0, 0), 0xFF0000u);
  EXPECT_EQ(PixelOf(wide, 1, 0), 0x00FF00u);
  EXPECT_EQ(PixelOf(wide, 2, 0), 0x0000FFu);
  EXPECT_EQ(PixelOf(wide, 3, 1), 0x848284u);  // 16/31, 32/63, 16/31 widened by bit repetition
  wide->Release();
  narrow->Release();
  dd->Release();
}

TEST_F(SurfaceTest, ReleasedShellsStayBoundedAndRecentOnesStillReportUses) {
  IDirectDraw* dd = Windowed();
  // Hours of mode switches in small: many times the shells kept.
  for (int i = 0; i < 6000; ++i) Offscreen(dd, 4, 4)->Release();
  // After 6000 releases the kept shells number between 1024 and 2048, so older ones are discarded.
  EXPECT_GE(PlatReleasedShellCount(), 1024);
  EXPECT_LE(PlatReleasedShellCount(), 2048);
  // Every one of the last 1024 released still answers as destroyed.
  std::vector<IDirectDrawSurface*> recent;
  for (int i = 0; i < 1024; ++i) recent.push_back(Offscreen(dd, 4, 4));
  for (IDirectDrawSurface* s : recent) s->Release();
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  // Each of the 1024 most recent shells answers DDERR_INVALIDOBJECT, and each such call is
  // counted.
  for (IDirectDrawSurface* s : recent) EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_INVALIDOBJECT);
  EXPECT_EQ(PlatUseAfterReleaseCount(), 1024);
  EXPECT_EQ(PlatGetLiveObjects().Total(), 1);  // the DirectDraw object
  dd->Release();
  // A reset destroys any number at once; nothing is freed before the next
  // object is made, so a plug-in that then releases what it held still meets
  // the shells.
  std::vector<IDirectDrawSurface*> held;
  dd = Windowed();
  for (int i = 0; i < 3000; ++i) held.push_back(Offscreen(dd, 4, 4));
  // The reset destroys all 3000 held surfaces at once.
  PlatReset();
  // Releasing a surface destroyed by the reset returns 0.
  for (IDirectDrawSurface* s : held) EXPECT_EQ(s->Release(), 0u);
  EXPECT_EQ(dd->Release(), 0u);
  EXPECT_EQ(PlatUseAfterReleaseCount(), 0);  // a reset's shells answer quietly
  PlatReset();  // the fixture checks for no use after release
}

}  // namespace
