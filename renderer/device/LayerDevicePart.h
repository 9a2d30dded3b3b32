#pragma once
// The reference plug-in's device part (DevicePart.h): what the display card
// can do, for the hardware-blit paths of the tile and entity layers. Only the
// reference device units include this header.
#include "plat/ddraw.h"

// `surface` is left unset in the probed part: each tile cell's and entity
// cache entry's own copy keeps its surface in it.
struct HardwareCaps {
  IDirectDraw* directDraw;
  IDirectDrawSurface* backSurface;
  int32_t canBlit;       // the device reports DDCAPS_BLT
  int32_t canColourKey;  // DDCAPS_COLORKEY with DDCKEYCAPS_SRCBLT
  IDirectDrawSurface* surface;
};

struct DevicePart {
  HardwareCaps caps;
  uint32_t colourKey;  // the display's, for the entries' keyed surfaces
};
