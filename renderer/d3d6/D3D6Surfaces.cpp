/*
 * Creates the two kinds of display surface set and presents the back buffer. Full-screen creation
 * asks for a complex flip chain and then fetches its attached back buffer. Windowed creation makes
 * a separate primary, an off-screen video-memory back buffer and a clipper bound to the window.
 * Every failing step releases what was already made and clears the DisplaySurfaces, so callers get
 * either both pointers or neither. ReleaseSurfaces must be told which kind was made, because the
 * back buffer is released on its own only in the windowed case.
 */
#include "D3D6Surfaces.h"

#include "MorvaneLog.h"
#include "plat/window.h"

int CreateFullScreenSurfaces(IDirectDraw4* dd, DisplaySurfaces* out) {
  LogMessage("CreateFullScreenSurfaces :");
  LogMessage("Calling CreateSurface");
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = 1;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
  // On failure out->back is left untouched, and the primary is cleared in case CreateSurface wrote
  // a value before failing.
  if (dd->CreateSurface(&desc, &out->primary, nullptr) != DD_OK || !out->primary) {
    out->primary = nullptr;
    return 0;
  }
  LogMessage("Calling GetAttachedSurface");
  DDSCAPS2 caps{};
  caps.dwCaps = DDSCAPS_BACKBUFFER;
  // As in ReleaseSurfaces with fullscreen set, only the primary is released here, never the back
  // buffer separately.
  if (out->primary->GetAttachedSurface(&caps, &out->back) != DD_OK || !out->back) {
    out->primary->Release();
    *out = DisplaySurfaces{};
    return 0;
  }
  LogMessage("Ok");
  return 1;
}

namespace {

// Shared cleanup for every windowed step: it releases whichever of the two surfaces exists, clears
// both and always returns 0 for the caller to pass on.
int WindowedFailure(DisplaySurfaces* out) {
  LogMessage("CreateWindowedSurface : failure");
  if (out->back) out->back->Release();
  if (out->primary) out->primary->Release();
  *out = DisplaySurfaces{};
  return 0;
}

}  // namespace

int CreateWindowedSurfaces(IDirectDraw4* dd, HWND window, int width, int height, DisplaySurfaces* out) {
  LogMessage("CreateWindowedSurfaces : ");
  LogMessage("Calling CreateSurface");
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
  if (dd->CreateSurface(&desc, &out->primary, nullptr) != DD_OK || !out->primary) return WindowedFailure(out);
  LogMessage("Calling CreateSurface (2)");
  desc = DDSURFACEDESC2{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = static_cast<DWORD>(width);
  desc.dwHeight = static_cast<DWORD>(height);
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE;
  if (dd->CreateSurface(&desc, &out->back, nullptr) != DD_OK || !out->back) return WindowedFailure(out);
  LogMessage("Calling CreateClipper");
  IDirectDrawClipper* clipper = nullptr;
  // From here on both surfaces exist, so each later failure goes through WindowedFailure to
  // release both.
  if (dd->CreateClipper(0, &clipper, nullptr) != DD_OK || !clipper) return WindowedFailure(out);
  LogMessage("Calling SetHWnd");
  bool ok = clipper->SetHWnd(0, window) == DD_OK;
  if (ok) {
    LogMessage("Calling SetClipper");
    ok = out->back->SetClipper(clipper) == DD_OK;
  }
  LogMessage("Calling lpClipper->Release");
  // Released on both paths, so a failing SetHWnd or SetClipper does not keep the clipper alive.
  clipper->Release();  // the back buffer keeps its own reference
  if (!ok) return WindowedFailure(out);
  LogMessage("Ok");
  return 1;
}

// fullscreen must match how the surfaces were made; passing true for a windowed set leaves the
// windowed back buffer unreleased.
void ReleaseSurfaces(DisplaySurfaces* surfaces, bool fullscreen) {
  if (surfaces->primary) surfaces->primary->Release();
  if (!fullscreen && surfaces->back) surfaces->back->Release();
  *surfaces = DisplaySurfaces{};
}

namespace {

// One presentation attempt with no retry; PresentFrame handles a lost surface.
HRESULT PresentOnce(const DisplaySurfaces& s, HWND window, int resX, int resY, bool fullscreen) {
  if (fullscreen) return s.primary->Flip(nullptr, DDFLIP_WAIT);
  RECT client{};
  GetClientRect(window, &client);
  POINT topLeft{client.left, client.top};
  ClientToScreen(window, &topLeft);
  // The target spans resX x resY pixels from the client area's screen position, not the client
  // rectangle's own size, so it matches the back buffer.
  RECT target{topLeft.x, topLeft.y, topLeft.x + resX, topLeft.y + resY};
  // The primary has no clipper: a window partly off the screen shows the
  // part on it, the copy of the whole would be refused.
  DDSURFACEDESC2 screen{};
  screen.dwSize = sizeof screen;
  if (s.primary->GetSurfaceDesc(&screen) == DD_OK) {
    const LONG width = static_cast<LONG>(screen.dwWidth), height = static_cast<LONG>(screen.dwHeight);
    RECT source{0, 0, resX, resY};
    // Each edge that leaves the screen is pulled in and the source shrinks by the same amount.
    // Example: topLeft.x = -40 with resX 640 gives target.left 0 and source.left 40, so columns 40
    // to 639 are copied.
    if (target.left < 0) source.left -= target.left, target.left = 0;
    if (target.top < 0) source.top -= target.top, target.top = 0;
    if (target.right > width) source.right -= target.right - width, target.right = width;
    if (target.bottom > height) source.bottom -= target.bottom - height, target.bottom = height;
    if (target.left >= target.right || target.top >= target.bottom) return DD_OK;  // nothing on the screen
    return s.primary->Blt(&target, s.back, &source, DDBLT_WAIT, nullptr);
  }
  // Without the screen size the whole back buffer is copied with no clipping.
  return s.primary->Blt(&target, s.back, nullptr, DDBLT_WAIT, nullptr);
}

}  // namespace

HRESULT PresentFrame(const DisplaySurfaces& s, HWND window, int resX, int resY, bool fullscreen) {
  if (!s.primary || !s.back) return DDERR_NOTINITIALIZED;
  HRESULT hr = PresentOnce(s, window, resX, resY, fullscreen);
  // Only a lost surface gets the single retry; any other error is returned at once.
  if (hr == DDERR_SURFACELOST) {
    s.primary->Restore();
    LogMessage("lpFrontBuffer->Restore () called");
    hr = PresentOnce(s, window, resX, resY, fullscreen);
  }
  if (hr != DD_OK && fullscreen) LogMessage("Warning : lpFrontBuffer->Flip fails");
  return hr;
}
