#pragma once
// Shared set-up of the stand-in's tests: a clean stand-in per test, a window
// and a DirectDraw object at a chosen cooperative level.
#include <gtest/gtest.h>

#include "plat/ddraw.h"
#include "plat/testing.h"
#include "plat/window.h"

inline LRESULT TestWindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

class PlatTest : public ::testing::Test {
 protected:
  void SetUp() override { PlatReset(); }
  void TearDown() override {
    // Every test releases what it made: nothing may stay alive or be used after release.
    EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
    EXPECT_EQ(PlatUseAfterReleaseCount(), 0);
    PlatReset();
  }

  HWND MakeWindow(DWORD style, int x, int y, int w, int h) {
    if (PlatWindowClasses().empty()) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = TestWindowProc;
      wc.lpszClassName = "TestClass";
      EXPECT_NE(RegisterClassA(&wc), 0);
    }
    HWND window = CreateWindowExA(0, "TestClass", "Test", style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    return window;
  }

  // A DirectDraw object of device 0 in exclusive full-screen mode with a popup window.
  IDirectDraw* FullScreen() {
    HWND window = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 640, 480);
    IDirectDraw* dd = nullptr;
    EXPECT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    EXPECT_EQ(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    return dd;
  }

  // A DirectDraw object of device 0 at the normal level.
  IDirectDraw* Windowed(HWND window = nullptr) {
    IDirectDraw* dd = nullptr;
    EXPECT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    EXPECT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    return dd;
  }

  static IDirectDrawSurface* Offscreen(IDirectDraw* dd, int w, int h, DWORD memory = DDSCAPS_SYSTEMMEMORY) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = static_cast<DWORD>(w);
    desc.dwHeight = static_cast<DWORD>(h);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | memory;
    IDirectDrawSurface* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
    return s;
  }

  static IDirectDrawSurface* PlainPrimary(IDirectDraw* dd) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
    return s;
  }

  static HRESULT CreateChain(IDirectDraw* dd, IDirectDrawSurface** front, DWORD backs = 1) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = backs;
    desc.ddsCaps.dwCaps = 0x21E;  // primary, flip, complex, back buffer, alpha
    return dd->CreateSurface(&desc, front, nullptr);
  }

  static IDirectDrawSurface* BackOf(IDirectDrawSurface* front) {
    DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
    IDirectDrawSurface* back = nullptr;
    EXPECT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
    return back;
  }

  // Writes `value` to every pixel of the surface through a lock.
  static void Paint(IDirectDrawSurface* s, uint16_t value) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    for (DWORD y = 0; y < d.dwHeight; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch);
      for (DWORD x = 0; x < d.dwWidth; ++x) row[x] = value;
    }
    ASSERT_EQ(s->Unlock(d.lpSurface), DD_OK);
  }

  static void SetPixel(IDirectDrawSurface* s, int x, int y, uint16_t value) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch)[x] = value;
    ASSERT_EQ(s->Unlock(d.lpSurface), DD_OK);
  }

  static uint32_t PixelOf(IDirectDrawSurface* s, int x, int y) {
    PlatImage image;
    EXPECT_TRUE(PlatGetSurfaceImage(s, &image));
    return image.Pixel(x, y);
  }
};
