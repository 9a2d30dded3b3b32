#pragma once
// The colour-depth pair: a copy of the display's RGB565 flag and the green
// maximum (63 for RGB565, 31 for RGB555), set once the display mode is known.
// Read by the glow line, the glow quad and the coloured rectangles.
#include <cstdint>

struct ColourDepthPair {
  int32_t is565 = 1;
  int32_t greenMax = 63;
};
extern ColourDepthPair g_ColourDepth;

void InitColourDepth(int is565);

// r, g, b in 0 .. 1 packed into a 16-bit pixel of the format: each channel
// is truncated toward zero after scaling (values outside 0 .. 1 are held at
// the ends).
uint16_t PackColour(int is565, float r, float g, float b);
