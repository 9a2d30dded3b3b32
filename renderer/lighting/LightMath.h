#pragma once
// Small arithmetic shared by the lights, the grids, the ambient field and the
// shroud map. Host values reach all of them unchecked, so every float to
// integer conversion and every product of coordinates is defined here.
#include <cmath>
#include <cstdint>

// Truncation toward zero; NaN, infinities and values outside the 32-bit range
// give INT32_MIN, as the processor's own truncating conversion does.
inline int32_t TruncToInt(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The level of a value: integer part of v + 0.5 (v already scaled by 63).
inline int32_t RoundLevel(float scaled) { return TruncToInt(scaled + 0.5f); }

// A level used as an index into a 64-entry ramp or darkening row.
inline int ClampIndex(int32_t level) { return level < 0 ? 0 : level > 63 ? 63 : level; }

// Wrapping 32-bit results of 64-bit sums and products.
inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

inline int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// 1 / v in single precision, with the infinity of the processor for 0.
inline float Reciprocal(float v) { return v == 0.0f ? std::copysign(HUGE_VALF, v) : 1.0f / v; }

// The distance approximation of three absolute differences: the largest
// x 61591, the middle x 25513, the smallest x 19576, over 65536 (toward zero).
inline int64_t ApproxDistance(int64_t a, int64_t b, int64_t c) {
  if (a < b) { const int64_t t = a; a = b; b = t; }
  if (b < c) { const int64_t t = b; b = c; c = t; }
  if (a < b) { const int64_t t = a; a = b; b = t; }
  return (a * 61591 + b * 25513 + c * 19576) / 65536;
}
