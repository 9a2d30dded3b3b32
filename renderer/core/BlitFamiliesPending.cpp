// Entry points of the blending families whose pixel work is not in this
// library yet. They keep their real signatures so that callers are final;
// until the families exist they draw nothing (never a wrong picture). The
// tint state is kept already, since its contents are fixed.
#include "Blit.h"

void BlitBlend50Clipped(uint16_t*, const RunSprite*, int, int, int, int, int, int, int, int, int, int, int) {}
void BlitAlphaSprite(uint16_t*, const RunSprite*, int, int, int, int, int, int) {}
void BlitGlowSprite(uint16_t*, const RunSprite*, int, int, int, int, int, int) {}
void BlitCoverageTint(uint16_t*, const RunSprite*, int, int, int, int, int, int) {}
void BlitAdditiveSprite(uint16_t*, const RunSprite*, int, int, int, int, int, int, int, int) {}

// The lit-blitter table comes with the lit span blitters; until then there is
// nothing to install.
void InstallLitBlitters(int, int, int) {}

namespace {
struct TintState {
  uint8_t r = 255, g = 255, b = 255;
  uint32_t red = 31, green = 63, blue = 31;
  uint16_t pixel = 0xFFFF;
  uint32_t word = 0xFFFFFF;
} g_tint;
}  // namespace

void SetTintBytes(int is565, uint8_t r, uint8_t g, uint8_t b) {
  g_tint.r = r;
  g_tint.g = g;
  g_tint.b = b;
  g_tint.red = r >> 3;
  g_tint.green = is565 ? g >> 2 : g >> 3;
  g_tint.blue = b >> 3;
  g_tint.pixel = static_cast<uint16_t>(is565 ? ((r >> 3) << 11) + ((g >> 2) << 5) + (b >> 3)
                                             : ((r >> 3) << 10) + ((g >> 3) << 5) + (b >> 3));
  g_tint.word = (static_cast<uint32_t>(r) << 16) + (static_cast<uint32_t>(g) << 8) + b;
}

static uint8_t TintByte(float f) {
  const float v = f * 255.0f + 0.49f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

void SetTint(int is565, float r, float g, float b) { SetTintBytes(is565, TintByte(r), TintByte(g), TintByte(b)); }

void SetLightTint(float, float, float) {}
