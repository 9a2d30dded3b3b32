#pragma once
// A scalar model of the lit spans' 16-bit lane arithmetic (the MMX forms):
// per channel the level steps by (right - left) / 32 from left + offset x
// step; a channel is widened to 8 bits, multiplied by the level's high byte,
// 128 added, and taken back from bits 9 to 13 (8 to 13 for RGB565 green).
// Classes 1 to 6 keep the named channels at their (unlit) left level and
// scale them by a shift in the middle groups; class 7 shifts every pixel
// whole; 9 to 14 force channels to 0.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "blend_oracle.h"

namespace oracle {

inline int16_t Sat16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Channel c (0 blue, 1 green, 2 red) widened to 8 bits, and a lane put back.
inline int Widen(Format f, uint16_t p, int c) {
  if (c == 0) return f.b(p) << 3;
  if (c == 1) return f.g(p) << (f.is565 ? 2 : 3);
  return f.r(p) << 3;
}
inline int Back(Format f, uint16_t v, int c) { return (c == 1 && f.is565) ? (v >> 8) & 63 : (v >> 9) & 31; }

struct Levels {
  uint16_t left[3], right[3];
  uint32_t lo(const uint16_t* l) const { return l[0] | static_cast<uint32_t>(l[1]) << 16; }
  uint32_t hi(const uint16_t* l) const { return l[2] | 0xABCD0000u; }  // the spare lane is ignored
};

// Class 7 (all three channels unlit): (p >> 2) & 0x39E7 in Dark mode,
// (p >> 1) & 0x7BEF otherwise (0x1CE7 and 0x3DEF for RGB555), every pixel.
inline uint16_t ModelUnlitShift(Format f, bool dark, uint16_t p) {
  const uint16_t mask = dark ? (f.is565 ? 0x39E7 : 0x1CE7) : (f.is565 ? 0x7BEF : 0x3DEF);
  return static_cast<uint16_t>((p >> (dark ? 2 : 1)) & mask);
}

// The span of block class `cls` (0 general, 1..7 unlit channels, 9..14 zero
// channels, 15 black) as the lanes compute it.
inline std::vector<uint16_t> ModelSpan(Format f, int cls, bool dark, const Levels& lv, const std::vector<uint16_t>& src,
                                       int offset) {
  if (cls == 15) return std::vector<uint16_t>(src.size(), 0);
  if (cls == 8) cls = 0;
  if (cls == 7) {
    std::vector<uint16_t> out;
    for (uint16_t p : src) out.push_back(ModelUnlitShift(f, dark, p));
    return out;
  }
  const int count = static_cast<int>(src.size());
  const int unlit = cls < 8 ? cls : 0, zero = cls > 8 ? cls - 8 : 0;
  int16_t level[3], step[3];
  for (int c = 0; c < 3; ++c) {
    const bool flat = ((unlit | zero) >> c) & 1;
    step[c] = flat ? 0 : static_cast<int16_t>((static_cast<int16_t>(lv.right[c]) - static_cast<int16_t>(lv.left[c])) / 32);
    level[c] = static_cast<int16_t>(static_cast<uint16_t>(lv.left[c] + offset * step[c]));
  }
  const int head = (4 - offset % 4) % 4;
  const int groups = count < 8 ? 0 : (count - head) / 4;
  std::vector<uint16_t> out;
  for (int i = 0; i < count; ++i) {
    const bool middle = i >= head && i < head + 4 * groups;
    const uint16_t p = src[static_cast<size_t>(i)];
    int ch[3];
    for (int c = 0; c < 3; ++c) {
      if ((zero >> c) & 1)
        ch[c] = 0;
      else if (middle && ((unlit >> c) & 1))
        ch[c] = (c == 0 ? f.b(p) : c == 1 ? f.g(p) : f.r(p)) >> (dark ? 2 : 1);
      else
        ch[c] = Back(f, static_cast<uint16_t>(Widen(f, p, c) * (static_cast<uint16_t>(level[c]) >> 8) + 128), c);
      level[c] = Sat16(level[c] + step[c]);
    }
    out.push_back(f.pack(ch[2], ch[1], ch[0]));
  }
  return out;
}

// The tinted (ambient) spans: one level per pixel (the left and right 8.8
// levels broadcast to the three channels), each channel moved from the tint
// t towards its own value c: lane (c - t) x level + 64 t; the fill form
// writes t x (64 - level). Taken back as the general span does, without a
// rounding term. `tint` is blue, green, red.
inline std::vector<uint16_t> ModelTinted(Format f, const int* tint, bool fill, uint16_t left, uint16_t right,
                                         const std::vector<uint16_t>& src, int offset) {
  const int16_t step = static_cast<int16_t>((static_cast<int16_t>(right) - static_cast<int16_t>(left)) / 32);
  int16_t level = static_cast<int16_t>(static_cast<uint16_t>(left + offset * step));
  std::vector<uint16_t> out;
  for (uint16_t p : src) {
    const int l = static_cast<uint16_t>(level) >> 8;
    int ch[3];
    for (int c = 0; c < 3; ++c) {
      const int v = fill ? tint[c] * (64 - l) : (Widen(f, p, c) - tint[c]) * l + tint[c] * 64;
      ch[c] = Back(f, static_cast<uint16_t>(v), c);
    }
    out.push_back(f.pack(ch[2], ch[1], ch[0]));
    level = Sat16(level + step);
  }
  return out;
}

}  // namespace oracle
