#pragma once
// The display surfaces of the Direct3D plug-in and their presentation. Full
// screen: a flip chain whose back buffer is the device's render target.
// Windowed: a primary and an off-screen video-memory back buffer with the
// window's clipper, copied to the client area at every frame's end.
#include "plat/d3d.h"

struct DisplaySurfaces {
  IDirectDrawSurface4* primary = nullptr;
  IDirectDrawSurface4* back = nullptr;
};

// 1 with both surfaces made, 0 (nothing kept) otherwise; each step logged.
int CreateFullScreenSurfaces(IDirectDraw4* dd, DisplaySurfaces* out);
int CreateWindowedSurfaces(IDirectDraw4* dd, HWND window, int width, int height, DisplaySurfaces* out);
// Releases the primary, and the back buffer unless the flip chain owns it.
void ReleaseSurfaces(DisplaySurfaces* surfaces, bool fullscreen);

// Shows the back buffer: a flip in full screen, else a copy of resX x resY
// pixels to the client area's top-left corner. A lost primary is restored
// once and the presentation tried again. The last call's result.
HRESULT PresentFrame(const DisplaySurfaces& surfaces, HWND window, int resX, int resY, bool fullscreen);
