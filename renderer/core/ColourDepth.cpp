/*
 * Holds the global colour-depth pair and packs float colours into 16-bit pixels.
 */
#include "ColourDepth.h"

ColourDepthPair g_ColourDepth;

void InitColourDepth(int is565) {
  g_ColourDepth.is565 = is565 ? 1 : 0;
  g_ColourDepth.greenMax = is565 ? 63 : 31;
}

// Scaling 0.5 with max 31 gives 15.5, which is truncated to 15.
static int32_t Scale(float v, int max) {
  const float s = v * static_cast<float>(max);
  if (!(s > 0.0f)) return 0;  // also NaN
  if (s >= static_cast<float>(max)) return max;
  return static_cast<int32_t>(s);
}

uint16_t PackColour(int is565, float r, float g, float b) {
  if (is565) return static_cast<uint16_t>((Scale(r, 31) << 11) + (Scale(g, 63) << 5) + Scale(b, 31));
  return static_cast<uint16_t>((Scale(r, 31) << 10) + (Scale(g, 31) << 5) + Scale(b, 31));
}
