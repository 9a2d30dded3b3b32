/*
 * Draws run-encoded sprites of 16-bit pixels onto a target, in four orientations, and zeroes the
 * pixels a sprite's runs cover. Each entry point passes WalkSprite a clip of the whole target and
 * a run functor, and WalkSprite calls that functor with a destination, the source pixels and a run
 * length. The Mirrored template flag goes with CopyRunMirrored, which takes the destination as the
 * run's rightmost column and writes the pixels in reverse. ChooseOpaqueBlitter picks one of the
 * four blitters from two flag bits. Clearing uses ZeroRow's wide form when g_MMXFlag is set.
 */
#include "Blit.h"

#include "Processor.h"
#include "SpriteWalk.h"

namespace {

inline ClipRect WholeTarget(int dstW, int dstH) { return ClipRect{0, 0, dstW, dstH}; }

struct CopyRun {
  // A run of n pixels is 2n bytes, so the byte count is computed in size_t before CopyRow gets it.
  void operator()(uint16_t* d, const uint16_t* s, int n) const { CopyRow(d, s, static_cast<size_t>(n) * 2); }
};

// Mirrored runs: source pixel i goes to the column i to the left of the
// run's rightmost one. Like the row copy, short runs go by size class with
// overlapping pieces, each reversed in a register, and long runs by blocks
// of eight pixels and a last block that may overlap the one before.
namespace mirror {

using rowcopy::V;

// The low shuffle reverses lanes 0 to 3 and the high shuffle reverses lanes 4 to 7. Swapping the
// two 64-bit halves then finishes the job, so lanes a..h come out as h..a.
inline V Reverse8(V v) {
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
  v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
  return _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
}
// Swapping the 32-bit halves and then the 16-bit halves inside each one turns pixels 0 1 2 3 into
// 3 2 1 0.
inline uint64_t Reverse4(uint64_t x) {
  x = (x >> 32) | (x << 32);
  return ((x >> 16) & 0x0000FFFF0000FFFFull) | ((x & 0x0000FFFF0000FFFFull) << 16);
}
inline uint32_t Reverse2(uint32_t x) { return (x >> 16) | (x << 16); }

inline V Load8(const uint16_t* s) { return rowcopy::Load16(reinterpret_cast<const uint8_t*>(s)); }
inline void Store8(uint16_t* d, V v) { rowcopy::Store16(reinterpret_cast<uint8_t*>(d), Reverse8(v)); }

// left is the run's leftmost column, which takes the last source pixel.
inline void Under8(uint16_t* left, const uint16_t* s, int n) {
  auto* d = reinterpret_cast<uint8_t*>(left);
  auto* b = reinterpret_cast<const uint8_t*>(s);
  const size_t bytes = static_cast<size_t>(n) * 2;
  if (n >= 4) {
    // Source pixel i belongs at left + n - 1 - i. For n = 6, the first word (source 0 to 3)
    // reversed fills columns 2 to 5, and the last word (source 2 to 5) reversed fills columns 0 to
    // 3. Columns 2 and 3 get the same values twice.
    const uint64_t first = rowcopy::LoadWord<uint64_t>(b), last = rowcopy::LoadWord<uint64_t>(b + bytes - 8);
    rowcopy::StoreWord(d + bytes - 8, Reverse4(first));
    rowcopy::StoreWord(d, Reverse4(last));
  } else if (n >= 2) {
    // This is the same scheme with 32-bit words for 2 or 3 pixels. For n = 2 the two words cover
    // the same pixels.
    const uint32_t first = rowcopy::LoadWord<uint32_t>(b), last = rowcopy::LoadWord<uint32_t>(b + bytes - 4);
    rowcopy::StoreWord(d + bytes - 4, Reverse2(first));
    rowcopy::StoreWord(d, Reverse2(last));
  } else if (n == 1) {
    *left = *s;
  }
}

// 8 <= n <= 16.
inline void From8To16(uint16_t* left, const uint16_t* s, int n) {
  // The two eight-pixel pieces overlap when n < 16. Both are loaded before either is stored.
  const V first = Load8(s), last = Load8(s + n - 8);
  Store8(left + n - 8, first);
  Store8(left, last);
}

// 16 <= n <= 64: four 16-pixel pieces at 0, h, n - 16 - h and n - 16.
inline void From16To64(uint16_t* left, const uint16_t* s, int n) {
  // h is at most 16, so no gap between pieces exceeds 16 pixels. For n = 40: h = 12, giving
  // offsets 0, 12, 12, 24. For n = 64: h = 16, giving offsets 0, 16, 32, 48.
  const int half = (n - 16) >> 1;
  const int h = half < 16 ? half : 16;
  const int k[4] = {0, h, n - 16 - h, n - 16};
  V lo[4], hi[4];
  for (int i = 0; i < 4; ++i) {
    lo[i] = Load8(s + k[i]);
    hi[i] = Load8(s + k[i] + 8);
  }
  for (int i = 0; i < 4; ++i) {
    // The piece at k covers destination columns n - k - 16 to n - k - 1. Its low eight pixels go
    // to the right end of that span, reversed.
    Store8(left + n - k[i] - 8, lo[i]);
    Store8(left + n - k[i] - 16, hi[i]);
  }
}

// n > 64.
inline void Long(uint16_t* left, const uint16_t* s, int n) {
  // The loop covers source blocks starting below n - 8. For n = 70 it covers source 0 to 63, and
  // the last block (source 62 to 69) lands on columns 0 to 7, rewriting columns 6 and 7 with the
  // same values.
  const V last = Load8(s + n - 8);
  for (int k = 0; k < n - 8; k += 8) Store8(left + n - k - 8, Load8(s + k));
  Store8(left, last);
}

}  // namespace mirror

struct CopyRunMirrored {
  // d is the run's rightmost column.
  void operator()(uint16_t* d, const uint16_t* s, int n) const {
    // If d is at column 20 and n = 5, left is column 16.
    uint16_t* const left = d - (n - 1);
    if (n < 8) return mirror::Under8(left, s, n);
    if (n <= 16) return mirror::From8To16(left, s, n);
    if (n <= 64) return mirror::From16To64(left, s, n);
    mirror::Long(left, s, n);
  }
};

struct ClearRun {
  bool wide;
  // The source pointer is ignored; only the 2n bytes at d are zeroed.
  void operator()(uint16_t* d, const uint16_t*, int n) const { ZeroRow(d, static_cast<size_t>(n) * 2, wide); }
};

}  // namespace

void BlitOpaque(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch) {
  WalkSprite<uint16_t, false, false>(dst, sprite, dstW, x, y, extraPitch, WholeTarget(dstW, dstH), CopyRun{});
}

void BlitOpaqueMirrored(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                        int extraPitch) {
  WalkSprite<uint16_t, true, false>(dst, sprite, dstW, x, y, extraPitch, WholeTarget(dstW, dstH),
                                    CopyRunMirrored{});
}

void BlitOpaqueFlipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                       int extraPitch) {
  WalkSprite<uint16_t, false, true>(dst, sprite, dstW, x, y, extraPitch, WholeTarget(dstW, dstH), CopyRun{});
}

void BlitOpaqueMirroredFlipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                               int extraPitch) {
  WalkSprite<uint16_t, true, true>(dst, sprite, dstW, x, y, extraPitch, WholeTarget(dstW, dstH),
                                   CopyRunMirrored{});
}

void ClearSpriteRuns(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch) {
  // When g_MMXFlag is set, the call goes to the variant that passes wide = true to ZeroRow.
  // Otherwise wide is false.
  if (g_MMXFlag) return ClearSpriteRunsMMX(dst, sprite, dstW, dstH, x, y, extraPitch);
  WalkSprite<uint16_t, false, false>(dst, sprite, dstW, x, y, extraPitch, WholeTarget(dstW, dstH),
                                     ClearRun{false});
}

void ClearSpriteRunsMMX(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                        int extraPitch) {
  WalkSprite<uint16_t, false, false>(dst, sprite, dstW, x, y, extraPitch, WholeTarget(dstW, dstH),
                                     ClearRun{true});
}

OpaqueBlitter ChooseOpaqueBlitter(int flags) {
  // Only bits 32 (mirror) and 64 (flip) count. For example, flags 96 select
  // BlitOpaqueMirroredFlipped.
  const bool mirror = flags & 32, flip = flags & 64;
  if (mirror && flip) return BlitOpaqueMirroredFlipped;
  if (mirror) return BlitOpaqueMirrored;
  if (flip) return BlitOpaqueFlipped;
  return BlitOpaque;
}
