#pragma once
// A copy of pixels taken by the inspection side: the front buffer, a window's
// client area or a surface, in the pixel format it had.
#include <cstddef>
#include <cstdint>
#include <vector>

struct PlatImage {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;  // 8, 16, 24 or 32
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
  int pitch = 0;  // bytes per row in `pixels` (width x bytes per pixel)
  std::vector<uint8_t> pixels;

  // The little-endian pixel value at (x, y); 0 outside the image.
  uint32_t Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const int bytes = bitsPerPixel / 8;
    const uint8_t* p = pixels.data() + static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * bytes;
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
  }
};
