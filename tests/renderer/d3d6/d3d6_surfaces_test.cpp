// Display surfaces of the Direct3D plug-in and the presentation of a frame.
#include "D3D6Surfaces.h"
#include "d3d6_support.h"
#include "plat/window.h"

namespace {

// Hands every message to the default procedure, so the test window needs no message handling of
// its own.
LRESULT WindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Registers the class on each call. On later calls the class is already registered, so
// RegisterClassA fails there, but the window is still created by the class name.
HWND PopupWindow(int x, int y, int w, int h) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.lpszClassName = "D3D6Test";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "D3D6Test", "Test", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(window, nullptr);
  return window;
}

// Weights x and y differently, so a pixel copied from the wrong row or column reads back as
// another value. For example, (1, 0) gives 0x0824 and (0, 1) gives 0x08A2.
uint16_t Pattern(int x, int y) { return uint16_t(0x0821 + x * 3 + y * 129); }

void Fill(IDirectDrawSurface4* s, int w, int h) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  // Rows are addressed through the lPitch that Lock returns, not through w, because a surface row
  // may be wider than w 16-bit pixels.
  ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch)[x] = Pattern(x, y);
  s->Unlock(nullptr);
}

}  // namespace

TEST(D3D6Surfaces, WindowedPresentationCopiesResXByResYToTheClientArea) {
  PlatReset();
  IDirectDraw4* dd = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  HWND window = PopupWindow(100, 50, 300, 200);
  ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
  DisplaySurfaces s;
  ASSERT_EQ(CreateWindowedSurfaces(dd, window, 160, 120, &s), 1);
  Fill(s.back, 160, 120);
  // The front buffer is captured before presenting, so pixels outside the copied rectangle can be
  // checked as unchanged.
  PlatImage before;
  PlatGetFrontBuffer(&before);
  EXPECT_EQ(PresentFrame(s, window, 160, 120, false), DD_OK);
  PlatImage front;
  ASSERT_TRUE(PlatGetFrontBuffer(&front));
  // Scans 10 pixels past the 160 x 120 copy on the right and at the bottom, so a copy larger than
  // the back buffer's extent would show.
  for (int y = 0; y < 130; ++y)
    for (int x = 0; x < 170; ++x) {
      const bool inside = x < 160 && y < 120;
      ASSERT_EQ(front.Pixel(100 + x, 50 + y), inside ? Pattern(x, y) : before.Pixel(100 + x, 50 + y)) << x << "," << y;
    }
  // A lost primary is restored once and the copy made again.
  PlatLoseSurface(s.primary);
  // Counters are cleared here so the restore count below covers this one presentation only.
  PlatResetCounters();
  EXPECT_EQ(PresentFrame(s, window, 160, 120, false), DD_OK);
  EXPECT_EQ(PlatGetCounters().restore, 1u);
  EXPECT_EQ(D3D6LogLines().back(), "lpFrontBuffer->Restore () called");
  ReleaseSurfaces(&s, false);
  dd->Release();
  // No live surfaces after ReleaseSurfaces and the final Release means the primary and the back
  // buffer were both dropped.
  EXPECT_EQ(PlatGetLiveObjects().surfaces, 0) << PlatDescribeLiveObjects();
}

TEST(D3D6Surfaces, FullScreenPresentationFlips) {
  PlatReset();
  IDirectDraw4* dd = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  HWND window = PopupWindow(0, 0, 640, 480);
  ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
  ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
  DisplaySurfaces s;
  ASSERT_EQ(CreateFullScreenSurfaces(dd, &s), 1);
  Fill(s.back, 640, 480);
  EXPECT_EQ(PresentFrame(s, window, 640, 480, true), DD_OK);
  PlatImage front;
  ASSERT_TRUE(PlatGetFrontBuffer(&front));
  // Opposite corners of the 640 x 480 mode show that the flip brought the whole back buffer to the
  // front.
  EXPECT_EQ(front.Pixel(0, 0), Pattern(0, 0));
  EXPECT_EQ(front.Pixel(639, 479), Pattern(639, 479));
  // The next Flip fails; PresentFrame returns that error unchanged and logs a warning.
  PlatFailNext(PlatFail::Flip, DDERR_GENERIC);
  EXPECT_EQ(PresentFrame(s, window, 640, 480, true), DDERR_GENERIC);
  EXPECT_EQ(D3D6LogLines().back(), "Warning : lpFrontBuffer->Flip fails");
  ReleaseSurfaces(&s, true);
  dd->Release();
  EXPECT_EQ(PlatGetLiveObjects().surfaces, 0) << PlatDescribeLiveObjects();
}

TEST(D3D6Surfaces, AFailedWindowedSetUpKeepsNothing) {
  // Each pass fails a different step of the windowed set-up, from the primary to attaching the
  // clipper, and expects the same outcome.
  for (PlatFail fail : {PlatFail::CreatePlainPrimary, PlatFail::CreateOffscreenSurface, PlatFail::CreateClipper,
                        PlatFail::SetHWnd, PlatFail::SetClipper}) {
    PlatReset();
    IDirectDraw4* dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    HWND window = PopupWindow(0, 0, 320, 240);
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    PlatFailNext(fail, DDERR_GENERIC);
    DisplaySurfaces s;
    EXPECT_EQ(CreateWindowedSurfaces(dd, window, 320, 240, &s), 0) << int(fail);
    EXPECT_EQ(D3D6LogLines().back(), "CreateWindowedSurface : failure");
    EXPECT_EQ(s.primary, nullptr);
    // A set whose creation failed refuses to present rather than touching null surfaces.
    EXPECT_EQ(PresentFrame(s, window, 320, 240, false), DDERR_NOTINITIALIZED);
    dd->Release();
    // Total() is checked rather than surfaces alone, so a clipper left behind by a late failure
    // also counts.
    EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
  }
}
