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

// What a switch makes: the render target and the primary surface are
// released (in that order) on every way out, unless handed to the frame.
// The back surface is the chain's or the target's, so it is never released
// by itself.
class SwitchSurfaces {
 public:
  SwitchSurfaces() = default;
  SwitchSurfaces(const SwitchSurfaces&) = delete;
  SwitchSurfaces& operator=(const SwitchSurfaces&) = delete;
  ~SwitchSurfaces() {
    delete target;
    if (primary) primary->Release();
  }

  // The frame's state takes them; nothing is released here any more.
  void HandOver() {
    g_Frame.primary = primary;
    g_Frame.back = back;
    g_Frame.target = target;
    primary = nullptr;
    target = nullptr;
  }

  IDirectDrawSurface* primary = nullptr;
  IDirectDrawSurface* back = nullptr;
  CVideoMem* target = nullptr;
};

// The cooperative level, and in full screen the display mode; a window needs
// a 16-bit desktop. 1/0 with the failure logged.
int SetLevelAndMode(IDirectDraw* directDraw, HWND window, int width, int height, int fullscreen) {
  if (fullscreen) {
    if (FAILED(directDraw->SetCooperativeLevel(window, kFullscreenLevel))) {
      LogMessage("Morvane: SetCooperativeLevel fails");
      return 0;
    }
    if (FAILED(directDraw->SetDisplayMode(width, height, 16))) {
      LogMessage("Morvane: SetDisplayMode fails");
      return 0;
    }
    return 1;
  }
  if (FAILED(directDraw->SetCooperativeLevel(window, kWindowedLevel))) {
    LogMessage("Morvane: SetCooperativeLevel fails");
    return 0;
  }
  // In a window the pixels go to the desktop as they are: it must hold 16-bit ones.
  DDSURFACEDESC2 mode{};
  mode.dwSize = sizeof mode;
  if (FAILED(directDraw->GetDisplayMode(&mode)) || mode.ddpfPixelFormat.dwRGBBitCount != 16) {
    LogMessage("Morvane: the desktop is not in 16-bit colour, can't run in a window");
    return 0;
  }
  return 1;
}

// Full screen: a primary with one back buffer, else a plain primary; in a
// window a plain primary. Sets the flip-chain flag. 1/0.
int CreatePrimary(IDirectDraw* directDraw, int fullscreen, SwitchSurfaces* made) {
  g_Frame.flipChain = 0;
  if (fullscreen) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps = kFlipChainCaps;
    if (SUCCEEDED(directDraw->CreateSurface(&desc, &made->primary, nullptr)) && made->primary) {
      DDSCAPS2 caps{};
      caps.dwCaps = DDSCAPS_BACKBUFFER;
      if (FAILED(made->primary->GetAttachedSurface(&caps, &made->back)) || !made->back) {
        LogMessage("Morvane: Can't get attached surface");
        return 0;
      }
      g_Frame.flipChain = 1;
      return 1;
    }
    made->primary = nullptr;
  }
  // A primary the call did not make is not the switch's to release.
  if (FAILED(CreatePlainPrimary(directDraw, &made->primary)) || !made->primary) {
    made->primary = nullptr;
    LogMessage("Morvane: Can't create primary surface");
    return 0;
  }
  return 1;
}

// A window's clipper, on the window and the primary; 1/0.
int AttachClipper(IDirectDraw* directDraw, HWND window, IDirectDrawSurface* primary) {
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
  if (failure) LogMessage("%s", failure);
  return failure ? 0 : 1;
}

// The render target: the chain's back buffer, or a system-memory surface
// that the end of the frame copies to the screen, which is then the back
// surface. 1/0.
int CreateTarget(IDirectDraw* directDraw, int width, int height, SwitchSurfaces* made) {
  if (g_Frame.flipChain) {
    made->target = new CBackBufferVideoMem(width, height, made->back);
    return 1;
  }
  auto* system = new CSystemVideoMem(width, height, directDraw);
  made->target = system;
  made->back = system->Surface();
  if (!made->back) {
    LogMessage("Morvane: Can't create the back buffer");
    return 0;
  }
  return 1;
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
  if (!SetLevelAndMode(directDraw, window, width, height, fullscreen)) return 0;

  SwitchSurfaces made;
  if (!CreatePrimary(directDraw, fullscreen, &made)) return 0;
  if (!fullscreen && !AttachClipper(directDraw, window, made.primary)) return 0;
  if (!CreateTarget(directDraw, width, height, &made)) return 0;

  DDSURFACEDESC2 mode{};
  mode.dwSize = sizeof mode;
  if (FAILED(directDraw->GetDisplayMode(&mode))) {
    LogMessage("Morvane: GetDisplayMode fails");
    return 0;
  }
  made.HandOver();
  g_Frame.rgb565 = mode.ddpfPixelFormat.dwGBitMask == 0x7E0 ? 1 : 0;
  LogMessage(g_Frame.rgb565 ? "Pixelformat is RGB565" : "Pixelformat is RGB555");
  MorvaneSetColourKey();
  return 1;
}
