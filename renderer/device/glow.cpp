// The glow exports drawn with the processor.
#include "ColourDepth.h"
#include "Glow.h"
#include "Morvane.h"

void DllMorvaneGlowDrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour, int32_t /*width0*/,
                            int32_t width1, CVideoMem* target) {
  GlowLine(x0, y0, x1, y1, colour, width1, target);
}

void DllMorvaneGlowDrawQuad(int32_t x0, int32_t y0, uint16_t c0, int32_t x1, int32_t y1, uint16_t c1, int32_t x2,
                            int32_t y2, uint16_t c2, int32_t x3, int32_t y3, uint16_t c3, int32_t mode) {
  // Always the plug-in's own render target, in the display's format.
  auto* target = reinterpret_cast<CVideoMem*>(DllMorvaneGetInfo(kMorvaneInfoRenderTarget));
  GlowQuad(target, g_ColourDepth.is565, x0, y0, c0, x1, y1, c1, x2, y2, c2, x3, y3, c3, mode);
}

void DllMorvaneGlowDrawSquare(int32_t, int32_t, int32_t, int32_t, uint16_t, float, float) {}
