#pragma once
// Lit span blitters: copy a span of 16-bit pixels multiplied by light levels
// interpolated along a 32-pixel block. Levels are 8.8 values (level x 256),
// one 16-bit lane per channel: blue, green, red, spare, passed as two 32-bit
// words (blue | green << 16, red | spare << 16). The level of a pixel is its
// lane >> 8; a channel c becomes about c x level / 64.
//
// The tables are process-wide: InstallLitBlitters fills them for a lighting
// mode, format and processor path, and every later draw reads them.
#include <cstdint>

// destination, source, left levels (two words), right levels (two words),
// count, offset of the first pixel in its block (0 .. 31).
using LitSpan = void (*)(uint16_t* dst, const uint16_t* src, uint32_t leftLo, uint32_t leftHi, uint32_t rightLo,
                         uint32_t rightHi, int32_t count, int32_t offset);
// The ambient spans: one 8.8 level for all three channels at each edge.
using TintSpan = void (*)(uint16_t* dst, const uint16_t* src, uint32_t left, uint32_t right, int32_t count,
                          int32_t offset);

// Indexed by block class: bits 1 blue, 2 green, 4 red; 1 to 7 those
// channels at the unlit level, 9 to 14 those channels 0, 15 black.
extern LitSpan LitBlitterTable[16];
extern int32_t LitIs565;
extern int32_t LitUnlitLevel;  // 16 in Dark mode, else 32

void InstallLitBlitters(int dark, int is565, int mmx);
// A span that darkens uniformly to level (0 .. 63), or null for no change.
LitSpan PickLevelBlitter(int level);
void SetLightTint(float red, float green, float blue);

// The general span (entries 0 and 8 with MMX) and the plain grey span.
void LitSpanGeneral565(uint16_t*, const uint16_t*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t);
void LitSpanGeneral555(uint16_t*, const uint16_t*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t);
void LitSpanGrey565(uint16_t*, const uint16_t*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t);
void LitSpanGrey555(uint16_t*, const uint16_t*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t);
void BlackSpan(uint16_t*, const uint16_t*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t);

// Tinted spans: from the light tint towards the pixel's own colour by the
// level; the fill forms ignore the source and write the tint darkened.
void LitSpanTinted565(uint16_t*, const uint16_t*, uint32_t, uint32_t, int32_t, int32_t);
void LitSpanTinted555(uint16_t*, const uint16_t*, uint32_t, uint32_t, int32_t, int32_t);
void LitSpanTintFill565(uint16_t*, const uint16_t*, uint32_t, uint32_t, int32_t, int32_t);
void LitSpanTintFill555(uint16_t*, const uint16_t*, uint32_t, uint32_t, int32_t, int32_t);

// The tint lanes last set: blue, green, red (0 .. 255).
struct LightTint {
  uint16_t blue, green, red;
};
LightTint CurrentLightTint();
