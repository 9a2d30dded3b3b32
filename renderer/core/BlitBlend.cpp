// Translucent blends (25, 50 and 75 % of the sprite over the target) and the
// cell-reference families, which take the other colour of the blend from the
// clean 64 x 64 background of the cell instead of from the target, and the
// cell shadows, which use only the sprite's shape. Every member is one
// instantiation of a walk over the runs with a per-pixel rule; the rules work
// on single pixels and on 32-bit pairs alike (masks keep the halves apart).
#include <emmintrin.h>

#include "Blit.h"
#include "BlitPixel.h"
#include "Processor.h"

namespace {

// The shift moves each channel's low bit into its neighbour's top bit. The kHalf mask, which Lanes
// repeats into every 16-bit lane of a pair, clears those bits again.
template <bool Is565>
struct Half {
  template <typename T>
  static T Of(T v) {
    return static_cast<T>((v >> 1) & Lanes<T>(PixelFormat<Is565>::kHalf));
  }
};
// The same with a shift of 2 and the kQuarter mask, giving floor(c / 4) per channel.
template <bool Is565>
struct Quarter {
  template <typename T>
  static T Of(T v) {
    return static_cast<T>((v >> 2) & Lanes<T>(PixelFormat<Is565>::kQuarter));
  }
};

// 50 %: each channel floor(s / 2) + floor(k / 2).
template <bool Is565>
struct Blend50 {
  // Channel values 31 and 30 give 15 + 15 = 30. Because each halving drops a bit, the sum never
  // carries into the next channel.
  template <typename T>
  bool operator()(T s, T k, T& out) const {
    out = static_cast<T>(Half<Is565>::Of(s) + Half<Is565>::Of(k));
    return true;
  }
};

// 50 %, leaving a pixel or pair alone where it already equals the sprite.
template <bool Is565>
struct Blend50KeepEqual {
  // A false return leaves the destination as it was. Blending equal values would clear each odd
  // channel's low bit, so skipping keeps them exact.
  template <typename T>
  bool operator()(T s, T k, T& out) const {
    if (s == k) return false;
    return Blend50<Is565>{}(s, k, out);
  }
};

// 50 %, leaving a pair alone when its two halved terms are equal; a single
// pixel is always written.
template <bool Is565>
struct Blend50KeepEqualHalves {
  // sizeof(T) == 4 picks out the pair path, so only pairs can be skipped.
  template <typename T>
  bool operator()(T s, T k, T& out) const {
    const T a = Half<Is565>::Of(s), b = Half<Is565>::Of(k);
    if (sizeof(T) == 4 && a == b) return false;
    out = static_cast<T>(a + b);
    return true;
  }
};

// 25 % sprite: k - floor(k / 4) + floor(s / 4) per channel.
template <bool Is565>
struct Blend25 {
  // With k = 20 and s = 0 the channel is 20 - 5 + 0 = 15; with s = 31 and k = 0 it is 7. floor(k /
  // 4) never exceeds k, so the subtraction never borrows across channels.
  template <typename T>
  bool operator()(T s, T k, T& out) const {
    out = static_cast<T>(k - Quarter<Is565>::Of(k) + Quarter<Is565>::Of(s));
    return true;
  }
};

// 75 % sprite: the same with sprite and other exchanged.
template <bool Is565>
struct Blend75 {
  template <typename T>
  bool operator()(T s, T k, T& out) const {
    // With s = 20 and k = 0 the channel is 15.
    out = static_cast<T>(s - Quarter<Is565>::Of(s) + Quarter<Is565>::Of(k));
    return true;
  }
};

// The blend over what the target holds.
template <bool Mirror, typename Rule>
struct OverTarget {
  // The destination and the other colour are the same pointer, so each pixel is blended with what
  // it overwrites.
  void operator()(uint16_t* d, const uint16_t* s, int n) const { PairRun<Mirror>(d, d, s, n, Rule{}); }
};

// Where the cell background pixel under a target pixel lies: the row's first
// pixel and the background index of that row's column 0.
struct CellPlace {
  const uint16_t* cell;
  int cellX, cellY;
  const uint16_t* line = nullptr;
  ptrdiff_t rowBase = 0;
  // rowBase is the cell index of target column 0 on row ty. With cellX = 128, cellY = 64 and ty =
  // 70 it is 6 * 64 - 128 = 256, so target column 130 maps to index 386, which is row 6, column 2
  // of the cell.
  void Row(const uint16_t* l, int ty) {
    line = l;
    rowBase = static_cast<ptrdiff_t>(ty - cellY) * 64 - cellX;
  }
  // Only valid after Row has been given the current row's first pixel and its target row; d - line
  // is the target column.
  const uint16_t* Under(const uint16_t* d) const { return cell + (rowBase + (d - line)); }
};

template <bool Mirror, typename Rule>
struct OverCell {
  CellPlace at;
  void Row(const uint16_t* l, int ty) { at.Row(l, ty); }
  // The other colour comes from the cell under d, not from the target.
  void operator()(uint16_t* d, const uint16_t* s, int n) const { PairRun<Mirror>(d, at.Under(d), s, n, Rule{}); }
};

using BlendFn = void (*)(uint16_t*, const RunSprite*, int, int, int, int, int, int, int, int, int, int);

template <bool Mirror, bool Flip, typename Op>
void Walk(uint16_t* dst, const RunSprite* sprite, int dstW, int x, int y, int extraPitch, ClipRect clip, Op op,
          SquashWalk squash = {}) {
  // A null target or sprite draws nothing.
  if (!dst || !sprite) return;
  WalkSpriteRows<uint16_t, Mirror, Flip>(dst, sprite, dstW, x, y, extraPitch, clip, op, squash);
}

// Convention C: one body per rule, mirroring and format; flipV at run time.
template <template <bool> class Rule, bool Mirror, bool Is565>
void Clipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch, int flipV,
             int clipLeft, int clipTop, int clipRight, int clipBottom) {
  const ClipRect clip = CutToTarget(dstW, dstH, clipLeft, clipTop, clipRight, clipBottom);
  // Rule<Is565> fixes the format at compile time, so the op carries no state.
  const OverTarget<Mirror, Rule<Is565>> op;
  if (flipV)
    Walk<Mirror, true>(dst, sprite, dstW, x, y, extraPitch, clip, op);
  else
    Walk<Mirror, false>(dst, sprite, dstW, x, y, extraPitch, clip, op);
}

template <template <bool> class Rule, bool Mirror, bool Flip, bool Is565>
void WholeTarget(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch) {
  // The whole target is the clip.
  Walk<Mirror, Flip>(dst, sprite, dstW, x, y, extraPitch, ClipRect{0, 0, dstW, dstH},
                     OverTarget<Mirror, Rule<Is565>>{});
}

template <template <bool> class Rule, bool Mirror, bool Flip>
void WholeTargetDispatch(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                         int extraPitch) {
  // is565 picks a compiled format once per call, not once per pixel.
  if (is565)
    WholeTarget<Rule, Mirror, Flip, true>(dst, sprite, dstW, dstH, x, y, extraPitch);
  else
    WholeTarget<Rule, Mirror, Flip, false>(dst, sprite, dstW, dstH, x, y, extraPitch);
}

// ---------------------------------------------------------------------------
// Cell families. The clip rectangle is cut to the target and to the cell's
// square, so the background is never read outside its 64 x 64 pixels.
ClipRect CellClip(int dstW, int dstH, int cellX, int cellY, int l, int t, int r, int b) {
  // cellX = 128 and cellY = 64 limit drawing to columns 128 to 191 and rows 64 to 127, whatever
  // rectangle the caller gives.
  return Intersect(CutToTarget(dstW, dstH, l, t, r, b), ClipRect{cellX, cellY, cellX + 64, cellY + 64});
}

template <template <bool> class Rule, bool Mirror, bool Flip, bool Is565>
void CellBlend(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, const uint16_t* cell, int cellX,
               int cellY, int squash, int x, int y, int extraPitch, int clipLeft, int clipTop, int clipRight,
               int clipBottom) {
  // A null cell draws nothing, since every pixel's other colour would come from it.
  if (!cell) return;
  const ClipRect clip = CellClip(dstW, dstH, cellX, cellY, clipLeft, clipTop, clipRight, clipBottom);
  // Each call builds a fresh OverCell that holds the cell and its offset.
  Walk<Mirror, Flip>(dst, sprite, dstW, x, y, extraPitch, clip, OverCell<Mirror, Rule<Is565>>{{cell, cellX, cellY}},
                     SquashWalk{squash != 0, true});
}

template <bool Mirror, bool Flip>
void CellBlend50Dispatch(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, const uint16_t* cell,
                         int cellX, int cellY, int is565, int squash, int x, int y, int extraPitch, int l, int t,
                         int r, int b) {
  // Only the 50 % cell family picks its format here; the 75 % family goes through named format
  // members.
  if (is565)
    CellBlend<Blend50, Mirror, Flip, true>(dst, sprite, dstW, dstH, cell, cellX, cellY, squash, x, y, extraPitch, l,
                                           t, r, b);
  else
    CellBlend<Blend50, Mirror, Flip, false>(dst, sprite, dstW, dstH, cell, cellX, cellY, squash, x, y, extraPitch, l,
                                            t, r, b);
}

// Shadow: the background under each covered pixel at a quarter (level 0) or
// half (level 1) of its brightness, or black. The sprite's pixels are never
// read, so a mirrored run is just the column range it covers.
template <bool Is565>
void ShadowPixels(uint16_t* d, const uint16_t* k, int n, int level, bool wide) {
  // Any level other than 0 and 1 clears the run, 2 bytes per pixel.
  if (level != 0 && level != 1) return ZeroRow(d, static_cast<size_t>(n) * 2, false);
  const int shift = level == 0 ? 2 : 1;
  const uint16_t mask = level == 0 ? PixelFormat<Is565>::kQuarter : PixelFormat<Is565>::kHalf;
  // Shifts every channel down, then masks off the bits that crossed channel boundaries.
  auto one = [&](int i) { d[i] = static_cast<uint16_t>((k[i] >> shift) & mask); };
  int i = 0;
  if (wide) {
    // Single pixels are done until d reaches an 8-byte boundary. Then come unaligned SSE2 steps of
    // 8 pixels, one step of 4 if that many remain, and single pixels for the rest; n = 15 with d
    // aligned gives 8, then 4, then 3 singles.
    for (; i < n && (reinterpret_cast<uintptr_t>(d + i) & 7) != 0; ++i) one(i);
    // Four and eight pixels per step (the processor's 8-byte groups, two at a time).
    const __m128i m = _mm_set1_epi16(static_cast<short>(mask));
    // _mm_srl_epi16 shifts every 16-bit lane by this one count.
    const __m128i count = _mm_cvtsi32_si128(shift);
    for (; i + 8 <= n; i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_and_si128(_mm_srl_epi16(v, count), m));
    }
    if (i + 4 <= n) {
      const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k + i));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_and_si128(_mm_srl_epi16(v, count), m));
      i += 4;
    }
    for (; i < n; ++i) one(i);
    return;
  }
  // An odd count takes one pixel first and then pairs; mask * 0x10001 copies the mask into both
  // halves. n = 5 gives pixel 0, then pairs 1-2 and 3-4.
  if (n & 1) one(i++);
  const uint32_t m2 = mask * 0x10001u;
  for (; i < n; i += 2) StorePair(d + i, (LoadPair(k + i) >> shift) & m2);
}

template <bool Mirror, bool Is565>
struct ShadowOverCell {
  CellPlace at;
  int level;
  bool wide;
  void Row(const uint16_t* l, int ty) { at.Row(l, ty); }
  void operator()(uint16_t* d, const uint16_t*, int n) const {
    // For a mirrored run d is its rightmost pixel, so n = 4 at column 20 shades columns 17 to 20
    // from the left.
    uint16_t* start = Mirror ? d - (n - 1) : d;
    ShadowPixels<Is565>(start, at.Under(start), n, level, wide);
  }
};

template <bool Mirror, bool Flip, bool Is565>
void CellShadow(uint16_t* dst, const RunSprite* sprite, int dstW, const uint16_t* cell, int cellX, int cellY, int squash, int level, int x, int y, int extraPitch, ClipRect clip) {
  // wide follows g_MMXFlag as read at each call.
  const ShadowOverCell<Mirror, Is565> op{{cell, cellX, cellY}, level, g_MMXFlag != 0};
  Walk<Mirror, Flip>(dst, sprite, dstW, x, y, extraPitch, clip, op, SquashWalk{squash != 0, false});
}

template <bool Mirror, bool Flip>
void CellShadowDispatch(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, const uint16_t* cell, int cellX,
                        int cellY, int is565, int squash, int level, int x, int y, int extraPitch, int l, int t,
                        int r, int b) {
  // A null cell returns before any clipping.
  if (!cell) return;
  const ClipRect clip = CellClip(dstW, dstH, cellX, cellY, l, t, r, b);
  if (is565)
    CellShadow<Mirror, Flip, true>(dst, sprite, dstW, cell, cellX, cellY, squash, level, x, y, extraPitch,
                                   clip);
  else
    CellShadow<Mirror, Flip, false>(dst, sprite, dstW, cell, cellX, cellY, squash, level, x, y, extraPitch,
                                    clip);
}

}  // namespace

// ---------------------------------------------------------------------------
// 50 % over the whole target.
void BlitBlend50(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                 int extraPitch) {
  WholeTargetDispatch<Blend50KeepEqual, false, false>(dst, sprite, dstW, dstH, is565, x, y, extraPitch);
}
void BlitBlend50Mirrored(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                         int extraPitch) {
  WholeTargetDispatch<Blend50KeepEqualHalves, true, false>(dst, sprite, dstW, dstH, is565, x, y, extraPitch);
}
void BlitBlend50Flipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                        int extraPitch) {
  WholeTargetDispatch<Blend50KeepEqual, false, true>(dst, sprite, dstW, dstH, is565, x, y, extraPitch);
}
void BlitBlend50MirroredFlipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                                int extraPitch) {
  WholeTargetDispatch<Blend50KeepEqualHalves, true, true>(dst, sprite, dstW, dstH, is565, x, y, extraPitch);
}

// Convention C.
#define RT_CLIPPED_ARGS                                                                                   \
  uint16_t *dst, const RunSprite *sprite, int dstW, int dstH, int x, int y, int extraPitch, int flipV, int l, \
      int t, int r, int b
#define RT_CLIPPED_PASS dst, sprite, dstW, dstH, x, y, extraPitch, flipV, l, t, r, b

// The conditional picks one of two instantiations of the same type and then calls it once with the
// shared arguments.
void BlitBlend50Clipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                        int extraPitch, int flipV, int l, int t, int r, int b) {
  (is565 ? Clipped<Blend50, false, true> : Clipped<Blend50, false, false>)(RT_CLIPPED_PASS);
}
void BlitBlend50ClippedMirrored(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                                int extraPitch, int flipV, int l, int t, int r, int b) {
  (is565 ? Clipped<Blend50, true, true> : Clipped<Blend50, true, false>)(RT_CLIPPED_PASS);
}

void BlitBlend25Clipped565(RT_CLIPPED_ARGS) { Clipped<Blend25, false, true>(RT_CLIPPED_PASS); }
void BlitBlend25Clipped555(RT_CLIPPED_ARGS) { Clipped<Blend25, false, false>(RT_CLIPPED_PASS); }
void BlitBlend25ClippedMirrored565(RT_CLIPPED_ARGS) { Clipped<Blend25, true, true>(RT_CLIPPED_PASS); }
void BlitBlend25ClippedMirrored555(RT_CLIPPED_ARGS) { Clipped<Blend25, true, false>(RT_CLIPPED_PASS); }
void BlitBlend75Clipped565(RT_CLIPPED_ARGS) { Clipped<Blend75, false, true>(RT_CLIPPED_PASS); }
void BlitBlend75Clipped555(RT_CLIPPED_ARGS) { Clipped<Blend75, false, false>(RT_CLIPPED_PASS); }
void BlitBlend75ClippedMirrored565(RT_CLIPPED_ARGS) { Clipped<Blend75, true, true>(RT_CLIPPED_PASS); }
void BlitBlend75ClippedMirrored555(RT_CLIPPED_ARGS) { Clipped<Blend75, true, false>(RT_CLIPPED_PASS); }

// The 25 and 75 % families dispatch through named format members, so each member can also be
// called directly.
void BlitBlend25Clipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                        int extraPitch, int flipV, int l, int t, int r, int b) {
  (is565 ? BlitBlend25Clipped565 : BlitBlend25Clipped555)(RT_CLIPPED_PASS);
}
void BlitBlend25ClippedMirrored(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                                int extraPitch, int flipV, int l, int t, int r, int b) {
  (is565 ? BlitBlend25ClippedMirrored565 : BlitBlend25ClippedMirrored555)(RT_CLIPPED_PASS);
}
void BlitBlend75Clipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                        int extraPitch, int flipV, int l, int t, int r, int b) {
  (is565 ? BlitBlend75Clipped565 : BlitBlend75Clipped555)(RT_CLIPPED_PASS);
}
void BlitBlend75ClippedMirrored(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                                int extraPitch, int flipV, int l, int t, int r, int b) {
  (is565 ? BlitBlend75ClippedMirrored565 : BlitBlend75ClippedMirrored555)(RT_CLIPPED_PASS);
}
#undef RT_CLIPPED_ARGS
#undef RT_CLIPPED_PASS

TranslucentBlitter ChooseTranslucentBlitter(int opacity, int mirror) {
  // Opacity 160 and up takes 75 %, 96 to 159 takes 50 % and 32 to 95 takes 25 %, so 128 gives the
  // 50 % member; values above 255 also take 75 %.
  if (opacity >= 160) return mirror ? BlitBlend75ClippedMirrored : BlitBlend75Clipped;
  if (opacity >= 96) return mirror ? BlitBlend50ClippedMirrored : BlitBlend50Clipped;
  if (opacity >= 32) return mirror ? BlitBlend25ClippedMirrored : BlitBlend25Clipped;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Cell families (conventions D and E).
#define RT_CELL_ARGS                                                                                      \
  uint16_t *dst, const RunSprite *sprite, int dstW, int dstH, const uint16_t *cell, int cellX, int cellY,   \
      int squash, int x, int y, int extraPitch, int l, int t, int r, int b
#define RT_CELL_PASS dst, sprite, dstW, dstH, cell, cellX, cellY, squash, x, y, extraPitch, l, t, r, b
#define RT_CELL_DISPATCH_ARGS                                                                             \
  uint16_t *dst, const RunSprite *sprite, int dstW, int dstH, const uint16_t *cell, int cellX, int cellY,   \
      int is565, int squash, int x, int y, int extraPitch, int l, int t, int r, int b

// The 50 % cell blend uses the plain rule and writes every covered pixel, unlike BlitBlend50.
void BlitCellBlend50(RT_CELL_DISPATCH_ARGS) {
  CellBlend50Dispatch<false, false>(dst, sprite, dstW, dstH, cell, cellX, cellY, is565, squash, x, y, extraPitch, l,
                                    t, r, b);
}
void BlitCellBlend50Mirrored(RT_CELL_DISPATCH_ARGS) {
  CellBlend50Dispatch<true, false>(dst, sprite, dstW, dstH, cell, cellX, cellY, is565, squash, x, y, extraPitch, l,
                                   t, r, b);
}
void BlitCellBlend50Flipped(RT_CELL_DISPATCH_ARGS) {
  CellBlend50Dispatch<false, true>(dst, sprite, dstW, dstH, cell, cellX, cellY, is565, squash, x, y, extraPitch, l,
                                   t, r, b);
}
void BlitCellBlend50MirroredFlipped(RT_CELL_DISPATCH_ARGS) {
  CellBlend50Dispatch<true, true>(dst, sprite, dstW, dstH, cell, cellX, cellY, is565, squash, x, y, extraPitch, l,
                                  t, r, b);
}

// Format, mirroring and flipping are fixed at compile time; squash still varies per call.
void BlitCellBlend75_565(RT_CELL_ARGS) { CellBlend<Blend75, false, false, true>(RT_CELL_PASS); }
void BlitCellBlend75_555(RT_CELL_ARGS) { CellBlend<Blend75, false, false, false>(RT_CELL_PASS); }
void BlitCellBlend75Mirrored565(RT_CELL_ARGS) { CellBlend<Blend75, true, false, true>(RT_CELL_PASS); }
void BlitCellBlend75Mirrored555(RT_CELL_ARGS) { CellBlend<Blend75, true, false, false>(RT_CELL_PASS); }
void BlitCellBlend75Flipped565(RT_CELL_ARGS) { CellBlend<Blend75, false, true, true>(RT_CELL_PASS); }
void BlitCellBlend75Flipped555(RT_CELL_ARGS) { CellBlend<Blend75, false, true, false>(RT_CELL_PASS); }
void BlitCellBlend75MirroredFlipped565(RT_CELL_ARGS) { CellBlend<Blend75, true, true, true>(RT_CELL_PASS); }
void BlitCellBlend75MirroredFlipped555(RT_CELL_ARGS) { CellBlend<Blend75, true, true, false>(RT_CELL_PASS); }

// The dispatcher only chooses the format member; is565 is not passed on.
void BlitCellBlend75(RT_CELL_DISPATCH_ARGS) {
  (is565 ? BlitCellBlend75_565 : BlitCellBlend75_555)(RT_CELL_PASS);
}
void BlitCellBlend75Mirrored(RT_CELL_DISPATCH_ARGS) {
  (is565 ? BlitCellBlend75Mirrored565 : BlitCellBlend75Mirrored555)(RT_CELL_PASS);
}
void BlitCellBlend75Flipped(RT_CELL_DISPATCH_ARGS) {
  (is565 ? BlitCellBlend75Flipped565 : BlitCellBlend75Flipped555)(RT_CELL_PASS);
}
void BlitCellBlend75MirroredFlipped(RT_CELL_DISPATCH_ARGS) {
  (is565 ? BlitCellBlend75MirroredFlipped565 : BlitCellBlend75MirroredFlipped555)(RT_CELL_PASS);
}

#define RT_SHADOW_ARGS                                                                                    \
  uint16_t *dst, const RunSprite *sprite, int dstW, int dstH, const uint16_t *cell, int cellX, int cellY,   \
      int is565, int squash, int level, int x, int y, int extraPitch, int l, int t, int r, int b
#define RT_SHADOW_PASS dst, sprite, dstW, dstH, cell, cellX, cellY, is565, squash, level, x, y, extraPitch, l, t, r, b

// The null-cell check sits in the dispatch, and the level check in ShadowPixels.
void BlitCellShadow(RT_SHADOW_ARGS) { CellShadowDispatch<false, false>(RT_SHADOW_PASS); }
void BlitCellShadowMirrored(RT_SHADOW_ARGS) { CellShadowDispatch<true, false>(RT_SHADOW_PASS); }
void BlitCellShadowFlipped(RT_SHADOW_ARGS) { CellShadowDispatch<false, true>(RT_SHADOW_PASS); }
void BlitCellShadowMirroredFlipped(RT_SHADOW_ARGS) { CellShadowDispatch<true, true>(RT_SHADOW_PASS); }
