#pragma once
// Texture pixel formats of the Direct3D cache: the search over the device's
// formats, the per-channel shifts and scales of formats the uploads don't
// know by name, and the mask helpers they rest on.
#include <cstdint>

#include "plat/d3d.h"

// Format codes of the three chosen formats.
enum TextureFormatCode : int32_t {
  kTex565 = 0,
  kTex555 = 1,
  kTex1555 = 2,
  kTex4444 = 4,
  kTexGeneric = 5,
};

// One search: bit count 0 any, > 0 exactly, < 0 at least its magnitude; a
// non-zero mask must match exactly, a zero one wants at least the minimum
// number of bits.
struct TextureFormatRequest {
  int32_t bitCount;
  DWORD redMask, greenMask, blueMask, alphaMask;
  int32_t minRed, minGreen, minBlue, minAlpha;
  int32_t found;
  DDPIXELFORMAT format;
};

// A source channel of `bits` bits goes into a mask as (v >> scale) << shift;
// a negative scale widens the channel (v << -scale).
struct ChannelFit {
  int32_t shift = 0;
  int32_t scale = 0;
  uint32_t Apply(uint32_t v) const {
    const uint32_t fitted = scale >= 0 ? v >> scale : v << -scale;
    return fitted << shift;
  }
};

// What the uploads need to know of the three chosen formats.
struct TextureFormatSet {
  int32_t code16 = kTexGeneric;    // tiles and 16-bit sprites
  int32_t codeAlpha = kTexGeneric; // 8-bit (alpha and grey) sprites: always code16
  int32_t codeArgb = kTexGeneric;  // sprites of red, green, blue, alpha bytes
  DDPIXELFORMAT format16{}, formatAlpha{}, formatArgb{};
  ChannelFit red16, green16, blue16;  // generic 16-bit format, from 5-6-5 sources
  int32_t bits16 = 16;
  ChannelFit alpha8;  // alpha format, from 8-bit alpha levels
  int32_t bitsAlpha = 16;
  ChannelFit argbRed, argbGreen, argbBlue, argbAlpha;  // from bytes
  int32_t bitsArgb = 16;

  // The alpha format's texel with every colour bit set (white).
  uint16_t AlphaWhite() const { return static_cast<uint16_t>(~formatAlpha.dwRGBAlphaBitMask & 0xFFFFu); }
};

int CountBits(uint32_t mask);
// Shift = zero bits below the lowest set bit, scale = sourceBits minus the run
// of set bits from there. Mask 0 gives shift 0 and scale sourceBits.
void MaskShiftScale(int sourceBits, uint32_t mask, int32_t* scale, int32_t* shift);
ChannelFit FitChannel(int sourceBits, uint32_t mask);

// EnumTextureFormats callback: accepts the first format that fits the
// request (a TextureFormatRequest*) and stops.
HRESULT TextureFormatCallback(DDPIXELFORMAT* format, void* request);
void LogPixelFormatMasks(const DDPIXELFORMAT& format);

// Runs the three searches against the device and logs them. A search that
// finds nothing ends the process with its message.
TextureFormatSet FindTextureFormats(IDirect3DDevice3* device, bool useAlphaBit);
