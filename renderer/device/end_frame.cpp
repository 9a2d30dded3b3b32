/*
 * Presents the finished frame: a flip when the surfaces form a flip chain, otherwise a copy of the
 * back surface onto the window's screen rectangle, with any failure logged and the result
 * returned.
 */
#include "DirectDrawDevice.h"
#include "MorvaneDevice.h"
#include "MorvaneState.h"

int32_t DllMorvaneEndFrame(void) {
  IDirectDrawSurface* primary = g_Frame.primary;
  // After an apply that failed once the surfaces were gone: nothing to show.
  if (!primary || !g_Frame.back) return DDERR_NOTINITIALIZED;
  if (g_Frame.flipChain) return primary->Flip(nullptr, DDFLIP_WAIT);

  RECT client{};
  GetClientRect(g_Frame.window, &client);
  POINT topLeft{client.left, client.top};
  POINT bottomRight{client.right, client.bottom};
  // The primary takes screen coordinates, so the client corners are converted; a client area of
  // 0,0-640,480 in a window at 100,50 becomes 100,50-740,530.
  ClientToScreen(g_Frame.window, &topLeft);
  ClientToScreen(g_Frame.window, &bottomRight);
  const RECT screen{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};

  HRESULT hr;
  if (g_Frame.current.Fullscreen) {
    hr = primary->BltFast(0, 0, g_Frame.back, FullScreenPresentSource(&screen), 0);
    if (hr != DD_OK) LogPresentFailure("lpDDSPrimary->BltFast", hr);
  } else {
    hr = primary->Blt(&screen, g_Frame.back, nullptr, DDBLT_ASYNC, nullptr);
    if (hr != DD_OK) LogPresentFailure("lpDDSPrimary->Blt", hr);
  }
  return hr;
}
