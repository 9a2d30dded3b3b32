#pragma once
// Test-side reference for run-length sprites: a decoder written straight from
// the byte layout (independent of the renderer's own walkers), a placer that
// puts decoded pixels into a target the plain way, and image builders.
#include <cstdint>
#include <cstring>
#include <vector>

#include "MorvaneRender.h"

namespace model {

struct Pixel {
  int x, y;
  uint16_t value;
};

struct Decoded {
  int width = 0, height = 0;
  std::vector<Pixel> pixels;
};

inline int16_t I16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Reads a 16-bit sprite: row field = offset from the pixel data.
inline Decoded Decode(const RunSprite* sprite) {
  const auto* b = reinterpret_cast<const uint8_t*>(sprite);
  Decoded d;
  d.width = I16(b + 8);
  d.height = I16(b + 10);
  const uint32_t pixelOffset = U32(b + 4);
  size_t at = 12;
  for (int y = 0; y < d.height; ++y) {
    const int n = I16(b + at);
    const uint32_t field = U32(b + at + 2);
    size_t p = pixelOffset + field;
    for (int i = 0; i < n; ++i) {
      const int rx = I16(b + at + 6 + 4 * i), len = I16(b + at + 8 + 4 * i);
      for (int k = 0; k < len; ++k, p += 2) {
        uint16_t v;
        std::memcpy(&v, b + p, 2);
        d.pixels.push_back({rx + k, y, v});
      }
    }
    at += 8 + 4 * n;
  }
  return d;
}

struct Target {
  int w, h, extra;
  std::vector<uint16_t> px;
  Target(int w_, int h_, int extra_) : w(w_), h(h_), extra(extra_), px(static_cast<size_t>(w_ + extra_) * h_) {
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint16_t>(0x8000u | (i * 7919u & 0x7FFFu));
  }
  uint16_t& at(int x, int y) { return px[static_cast<size_t>(y) * (w + extra) + x]; }
};

// Places a decoded sprite: sprite pixel (sx, sy) lands on column x + sx
// (mirrored: x + width - 1 - sx) and row y + sy (flipped: y + height - 1 - sy),
// inside the clip rectangle only.
inline void Place(Target& t, const Decoded& d, int x, int y, bool mirror, bool flip, bool clear, int left = 0,
                  int top = 0, int right = -1, int bottom = -1) {
  if (right < 0) right = t.w;
  if (bottom < 0) bottom = t.h;
  for (const Pixel& p : d.pixels) {
    const int cx = x + (mirror ? d.width - 1 - p.x : p.x);
    const int cy = y + (flip ? d.height - 1 - p.y : p.y);
    if (cx < left || cx >= right || cy < top || cy >= bottom) continue;
    t.at(cx, cy) = clear ? 0 : p.value;
  }
}

// A deterministic image with runs of many lengths (1, odd, long enough for
// the wide copy path), gaps, and a fully transparent row.
inline std::vector<uint16_t> MakeImage(int w, int h, unsigned seed) {
  static const int runs[] = {1, 3, 2, 25, 1, 5, 30, 7, 24, 4, 1, 50};
  static const int gaps[] = {1, 2, 4, 3, 1, 6};
  std::vector<uint16_t> img(static_cast<size_t>(w) * h, 0);
  unsigned r = seed;
  for (int y = 0; y < h; ++y) {
    if (y == h / 2 && h > 2) continue;  // transparent row
    int x = static_cast<int>(r % 3);
    while (x < w) {
      r = r * 1103515245u + 12345u;
      int len = runs[(r >> 8) % (sizeof runs / sizeof *runs)];
      for (int k = 0; k < len && x < w; ++k, ++x) img[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(0x0100 + y * 97 + x);
      x += gaps[(r >> 16) % (sizeof gaps / sizeof *gaps)];
    }
  }
  return img;
}

}  // namespace model
