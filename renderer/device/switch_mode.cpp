#include "MorvaneCore.h"
#include "DirectDrawDevice.h"
#include "MorvaneDevice.h"
#include "MorvaneDisplay.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"

namespace {

constexpr DWORD kFullscreenLevel = DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_NOWINDOWCHANGES | DDSCL_EXCLUSIVE;
constexpr DWORD kWindowedLevel = DDSCL_NORMAL | DDSCL_ALLOWREBOOT | DDSCL_NOWINDOWCHANGES;
constexpr DWORD kFlipChainCaps =
    DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_BACKBUFFER | DDSCAPS_ALPHA;

HRESULT CreatePlainPrimary(IDirectDraw* directDraw, IDirectDrawSurface** primary) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  return directDraw->CreateSurface(&desc, primary, nullptr);
}


}  // namespace

int SwitchMode(int width, int height, int fullscreen) {
  const int index = FindMode(width, height);
  IDirectDraw* directDraw = g_Frame.directDraw;
  if (index < 0 || !directDraw) return 0;
  LogMessage("Switching to mode %d", index);
  g_ScreenCentreX = width / 2;
  g_ScreenCentreY = height / 2;

  if (!MorvaneCreateWindow(width, height, fullscreen, g_Frame.windowProc, g_Frame.instance)) return 0;
  HWND window = g_Frame.window;

  DDSURFACEDESC2 mode{};
  mode.dwSize = sizeof mode;
  if (fullscreen) {
    if (FAILED(directDraw->SetCooperativeLevel(window, kFullscreenLevel))) {
      LogMessage("Morvane: SetCooperativeLevel fails");
      return 0;
    }
    if (FAILED(directDraw->SetDisplayMode(width, height, 16))) {
      LogMessage("Morvane: SetDisplayMode fails");
      return 0;
    }
  } else {
    if (FAILED(directDraw->SetCooperativeLevel(window, kWindowedLevel))) {
      LogMessage("Morvane: SetCooperativeLevel fails");
      return 0;
    }
    // In a window the pixels go to the desktop as they are: it must hold 16-bit ones.
    if (FAILED(directDraw->GetDisplayMode(&mode)) || mode.ddpfPixelFormat.dwRGBBitCount != 16) {
      LogMessage("Morvane: the desktop is not in 16-bit colour, can't run in a window");
      return 0;
    }
  }

  // Surfaces.
  g_Frame.flipChain = 0;
  IDirectDrawSurface* primary = nullptr;
  IDirectDrawSurface* back = nullptr;
  if (fullscreen) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps = kFlipChainCaps;
    if (SUCCEEDED(directDraw->CreateSurface(&desc, &primary, nullptr)) && primary) {
      DDSCAPS2 caps{};
      caps.dwCaps = DDSCAPS_BACKBUFFER;
      if (FAILED(primary->GetAttachedSurface(&caps, &back)) || !back) {
        LogMessage("Morvane: Can't get attached surface");
        primary->Release();
        return 0;
      }
      g_Frame.flipChain = 1;
    } else {
      primary = nullptr;
    }
  }
  if (!primary && (FAILED(CreatePlainPrimary(directDraw, &primary)) || !primary)) {
    LogMessage("Morvane: Can't create primary surface");
    return 0;
  }

  if (!fullscreen) {
    IDirectDrawClipper* clipper = nullptr;
    const char* failure = nullptr;
    if (FAILED(directDraw->CreateClipper(0, &clipper, nullptr)) || !clipper)
      failure = "Morvane: Can't create lpClipper";
    else if (FAILED(clipper->SetHWnd(0, window)))
      failure = "Morvane: SetHWnd fails on lpClipper";
    else if (FAILED(primary->SetClipper(clipper)))
      failure = "Morvane: SetClipper fails";
    // The surface keeps its own reference to the clipper.
    if (clipper) clipper->Release();
    if (failure) {
      LogMessage("%s", failure);
      primary->Release();
      return 0;
    }
  }

  // The render target: the chain's back buffer, or a system-memory surface
  // that the end of the frame copies to the screen.
  CVideoMem* target;
  if (g_Frame.flipChain) {
    target = new CBackBufferVideoMem(width, height, back);
  } else {
    auto* system = new CSystemVideoMem(width, height, directDraw);
    target = system;
    back = system->Surface();
    if (!back) {
      LogMessage("Morvane: Can't create the back buffer");
      delete target;
      primary->Release();
      return 0;
    }
  }

  if (FAILED(directDraw->GetDisplayMode(&mode))) {
    LogMessage("Morvane: GetDisplayMode fails");
    delete target;
    primary->Release();
    return 0;
  }
  g_Frame.primary = primary;
  g_Frame.back = back;
  g_Frame.target = target;
  g_Frame.rgb565 = mode.ddpfPixelFormat.dwGBitMask == 0x7E0 ? 1 : 0;
  LogMessage(g_Frame.rgb565 ? "Pixelformat is RGB565" : "Pixelformat is RGB555");
  MorvaneSetColourKey();
  return 1;
}
