#pragma once
// The triangle rasteriser behind IDirect3DDevice3::DrawPrimitive. It knows
// nothing of objects: the device hands it the target's memory, the texture's
// memory and the states in force, already checked. The rules it follows are
// written at the top of "plat/d3d.h".
#include <cstdint>

#include "plat/d3d.h"
#include "plat/testing.h"

namespace plat {

enum class TargetFormat { Rgb565, Rgb555, Xrgb8888 };

// The format of a render target the rasteriser can write, if it is one.
bool TargetFormatOf(const DDPIXELFORMAT& format, TargetFormat* out);

struct RasterTarget {
  uint8_t* pixels = nullptr;
  int pitch = 0;
  TargetFormat format = TargetFormat::Rgb565;
  // Pixels drawn: [left, right) x [top, bottom), inside the surface.
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct RasterTexture {
  const uint8_t* pixels = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
  int bytesPerPixel = 2;  // 1 to 4
  DWORD red = 0, green = 0, blue = 0, alpha = 0;  // masks
  bool keyed = false;  // has a source colour key
  DWORD keyLow = 0, keyHigh = 0;
};

// Draws `count` (3 to 64) vertices as a strip or fan of `primitive`.
// `texture` may be null (the texture then reads opaque white).
void Rasterise(const RasterTarget& target, const RasterTexture* texture, const PlatD3DStates& states,
               DWORD primitive, const D3DTLVERTEX144* vertices, int count);

}  // namespace plat
