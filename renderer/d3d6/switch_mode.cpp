// Window, cooperative level, display mode and surfaces of one display mode.
#include "D3D6State.h"
#include "MorvaneDisplay.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"
#include "plat/message_box.h"

namespace {

constexpr DWORD kFullscreenLevel = DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE;

// Sets the exclusive full-screen level first, then the mode at 16 bits per pixel with a default
// refresh rate; it returns 0 on either failure, and a level already set stays set.
int EnterFullScreen(IDirectDraw4* dd, HWND window, int width, int height) {
  if (dd->SetCooperativeLevel(window, kFullscreenLevel) != DD_OK) {
    LogMessage("SetCooperativeLevel fails (fullscreen)");
    return 0;
  }
  if (dd->SetDisplayMode(width, height, 16, 0, 0) != DD_OK) {
    LogMessage("SetDisplayMode fails");
    return 0;
  }
  return 1;
}

// The frame's flipChain tells ReleaseSurfaces whether the back buffer is released along with the
// primary.
void Keep(const DisplaySurfaces& s, int flipChain) {
  g_Frame.primary = s.primary;
  g_Frame.back = s.back;
  g_Frame.flipChain = flipChain;
}

// Full-screen surfaces are kept as a flip chain; when their creation fails nothing is kept.
int FullScreenSurfaces(IDirectDraw4* dd) {
  DisplaySurfaces s;
  if (!CreateFullScreenSurfaces(dd, &s)) {
    LogMessage("CreateFullScreenSurfaces fails");
    return 0;
  }
  Keep(s, 1);
  return 1;
}

}  // namespace

// Needs a size found among the listed modes and the DirectDraw object from MorvaneSwitchDevice.
// Windowed surfaces are kept as no flip chain; if they cannot be made, the user may take the
// full-screen set-up instead. Returns 0 on any failure, without undoing the window or level
// already set.
int SwitchMode(int width, int height, int fullscreen) {
  const int index = FindMode(width, height);
  IDirectDraw4* dd = g_Frame.directDraw;
  if (index < 0 || !dd) return 0;
  LogMessage("Switching to mode %d", index);
  LogMessage("Creating window");
  if (!MorvaneCreateWindow(width, height, fullscreen, g_Frame.windowProc, g_Frame.instance)) return 0;
  HWND window = g_Frame.window;

  LogMessage("Setting Cooperative levels");
  if (fullscreen) {
    if (!EnterFullScreen(dd, window, width, height)) return 0;
  } else if (dd->SetCooperativeLevel(window, DDSCL_NORMAL) != DD_OK) {
    LogMessage("SetCooperativeLevel fails (non fullscreen)");
    return 0;
  }

  LogMessage("Creating Surfaces");
  if (!fullscreen) {
    DisplaySurfaces s;
    if (CreateWindowedSurfaces(dd, window, width, height, &s)) {
      Keep(s, 0);
      return 1;
    }
    if (MessageBoxA(window, "Device apparently cannot render in a window, try fullscreen ?", "Morvane Init",
                    MB_YESNO) != IDYES) {
      LogMessage("CreateWindowedSurfaces fails");
      return 0;
    }
    // The user's Yes: the whole full-screen set-up, in the window at hand.
    if (!EnterFullScreen(dd, window, width, height)) return 0;
  }
  return FullScreenSurfaces(dd);
}

// Releases the kept surfaces, then sets the frame's primary and back to null and flipChain to 0.
void ReleaseSurfaces() {
  DisplaySurfaces s{g_Frame.primary, g_Frame.back};
  // The flip chain's back buffer goes with its front.
  ::ReleaseSurfaces(&s, g_Frame.flipChain != 0);
  Keep(DisplaySurfaces{}, 0);
}
