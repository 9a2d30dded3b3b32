#pragma once
// Pixel-level pieces the blending families share: the two 16-bit formats,
// 32-bit pair loads and stores, the pair scheme of a run (an odd first pixel
// alone, then pairs, low half = left column), and clip rectangles cut to the
// target.
#include <cstdint>
#include <cstring>

#include "SpriteWalk.h"

template <bool Is565>
struct PixelFormat {
  static constexpr uint16_t kHalf = Is565 ? 0x7BEF : 0x3DEF;     // keeps channels apart after >> 1
  static constexpr uint16_t kQuarter = Is565 ? 0x39E7 : 0x1CE7;  // after >> 2
  static constexpr uint16_t kTopBits = Is565 ? 0x8410 : 0x4210;  // the top bit of every channel
  static constexpr int kRedShift = Is565 ? 11 : 10;
  static constexpr int kGreenMax = Is565 ? 63 : 31;
  static constexpr int kGreenWiden = Is565 ? 2 : 3;  // green channel to 8 bits
  static int Red(uint32_t p) { return static_cast<int>(p >> kRedShift) & 31; }
  static int Green(uint32_t p) { return static_cast<int>(p >> 5) & kGreenMax; }
  static int Blue(uint32_t p) { return static_cast<int>(p) & 31; }
  static uint16_t Pack(int r, int g, int b) { return static_cast<uint16_t>((r << kRedShift) | (g << 5) | b); }
};

// A 16-bit mask in both halves of a pair.
template <typename T>
constexpr T Lanes(uint16_t m) {
  return sizeof(T) == 4 ? static_cast<T>(m * 0x10001u) : static_cast<T>(m);
}

inline uint32_t LoadPair(const uint16_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StorePair(uint16_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint32_t SwapHalves(uint32_t v) { return (v >> 16) | (v << 16); }

// Runs a pixel rule over a run of n pixels the pair way. `rule(s, k, out)`
// takes the sprite value and the other operand (uint16_t for a single pixel,
// uint32_t for a pair) and returns whether `out` is written. `other` is the
// other operand's pixel under dst[0] (the target itself, or a background)
// and moves with dst. Mirrored: dst is the rightmost column, each source pair
// is swapped and meets the current column and the one to its left.
template <bool Mirror, typename Rule>
inline void PairRun(uint16_t* d, const uint16_t* other, const uint16_t* s, int n, const Rule& rule) {
  constexpr int dir = Mirror ? -1 : 1;
  if (n & 1) {
    uint16_t out;
    if (rule(s[0], other[0], out)) d[0] = out;
    ++s;
    d += dir;
    other += dir;
    --n;
  }
  const int back = Mirror ? 1 : 0;
  for (; n > 0; n -= 2, s += 2, d += 2 * dir, other += 2 * dir) {
    uint32_t sp = LoadPair(s);
    if (Mirror) sp = SwapHalves(sp);
    uint32_t out;
    if (rule(sp, LoadPair(other - back), out)) StorePair(d - back, out);
  }
}

// A clip rectangle with -1 for right or bottom standing for the target's
// edge, cut to the target so that a wrong caller can't write outside it.
inline ClipRect CutToTarget(int dstW, int dstH, int left, int top, int right, int bottom) {
  if (right == -1) right = dstW;
  if (bottom == -1) bottom = dstH;
  ClipRect c{left > 0 ? left : 0, top > 0 ? top : 0, right < dstW ? right : dstW, bottom < dstH ? bottom : dstH};
  return c;
}

inline ClipRect Intersect(ClipRect a, ClipRect b) {
  return ClipRect{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                  a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}
