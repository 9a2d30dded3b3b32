#pragma once
// The rasteriser's 16 pixels in 16-bit lanes, compiled twice and chosen at
// run time: for AVX2 (raster_16px_16bit_avx2.cpp) and for AVX-512BW/VL
// (raster_16px_16bit_avx512.cpp), where the same body gets twice the
// registers, and masked loads and stores draw row ends and keyed texels
// without touching the pixels they skip. How a block reaches the target is
// the one thing the two builds do differently: each unit hands PickBody16 its
// own store policy (WholeStores below, MaskedStores in the AVX-512 unit).
// Everything here sits in an unnamed namespace, so each unit keeps its own
// copy built for its own processor.
//
// It takes exact triangles whose numerators fit 32 bits (see Exact in
// raster_parts.h) on an RGB565 or RGB555 target, with a texture of two
// bytes a texel (point-sampled, or linearly filtered: raster_16px_16bit_filter.h) or
// none. These are the plug-in's cells, keyed or not, blended or not, its
// shroud, and its overlays scaled with filtering.
//
// Every channel, texel and product of the rules fits 16 bits, so a register
// holds sixteen pixels: twice the 8-pixel path's work per instruction. Only
// the numerators need 32 bits; they are computed in two registers, pixels
// 0-3 and 8-11 in one and 4-7 and 12-15 in the other, so that one pack puts
// the sixteen 16-bit results in pixel order. At texels 1:1 the sixteen texels
// are one load, and the sixteen target pixels always are. Every operation is
// the integer form of the plain path's, so both give the same bits. One body
// (Block) is instantiated per target format, sampler, blend switch and colour
// operation; the other states are switched on per block.
#include <immintrin.h>

#include <cstring>

#include "raster_lanes.h"

namespace plat::raster {
namespace {

using V = __m256i;

// Everything a block calls is inlined into it: the lanes stay in registers.
#define W16_INLINE inline __attribute__((always_inline))

W16_INLINE V Set(int v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
W16_INLINE V Add(V a, V b) { return _mm256_add_epi16(a, b); }
W16_INLINE V And(V a, V b) { return _mm256_and_si256(a, b); }
W16_INLINE V Or(V a, V b) { return _mm256_or_si256(a, b); }
W16_INLINE V Not(V a) { return _mm256_xor_si256(a, _mm256_set1_epi32(-1)); }
W16_INLINE V Zero() { return _mm256_setzero_si256(); }

// (a b + 127) / 255 for a and b in [0, 255], as the plain path's Mod:
// (x + (x >> 8)) >> 8 of x = a b + 128 (below 2^16) is the high half of x 257.
W16_INLINE V Mod(V a, V b) { return _mm256_mulhi_epu16(Add(_mm256_mullo_epi16(a, b), Set(128)), Set(257)); }

// The rules on sixteen 16-bit lanes (raster_lanes.h).
struct Ops16 {
  using V = __m256i;
  W16_INLINE static V Set(int v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
  W16_INLINE static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
  W16_INLINE static V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
  W16_INLINE static V Min(V a, V b) { return _mm256_min_epi16(a, b); }
  W16_INLINE static V Not(V a) { return _mm256_xor_si256(a, _mm256_set1_epi32(-1)); }
  W16_INLINE static V Zero() { return _mm256_setzero_si256(); }
  W16_INLINE static V Greater(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
  W16_INLINE static V Equal(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
  W16_INLINE static V Mod(V a, V b) { return raster::Mod(a, b); }
};
using Rules = LaneRules<Ops16>;

// Sixteen colours, one register per channel.
struct Rgba {
  V r, g, b, a;
};

// ---------------------------------------------------------------------------
// Target pixels: red 5 bits at bit R, green G bits at bit 5, blue 5 bits at 0.

template <int R, int G>
struct Pixels16 {
  // A channel of `bits` (5 or 6) widened to 8 by bit replication.
  W16_INLINE static V Widen(V c, int bits) {
    return Or(_mm256_slli_epi16(c, 8 - bits), _mm256_srli_epi16(c, 2 * bits - 8));
  }
  W16_INLINE static Rgba Channels(V v) {
    const V r = And(_mm256_srli_epi16(v, R), Set(31)), g = And(_mm256_srli_epi16(v, 5), Set((1 << G) - 1));
    return {Widen(r, 5), Widen(g, G), Widen(And(v, Set(31)), 5), Zero()};
  }
  W16_INLINE static V Raw(const Rgba& c) {
    return Or(Or(_mm256_slli_epi16(_mm256_srli_epi16(c.r, 3), R), _mm256_slli_epi16(_mm256_srli_epi16(c.g, 8 - G), 5)),
              _mm256_srli_epi16(c.b, 3));
  }
};

template <TargetFormat F>
struct Pixels;

template <>
struct Pixels<TargetFormat::Rgb565> : Pixels16<11, 6> {};

template <>
struct Pixels<TargetFormat::Rgb555> : Pixels16<10, 5> {};

// ---------------------------------------------------------------------------
// Texels: decoded by the format's masks with bit replication as a multiply:
// c bits b wide, repeated n = ceil(8 / b) times, is c x rep with
// rep = 1 + 2^b + ... + 2^((n - 1) b), below 2^(n b) <= 2^15; its top 8 bits
// are the channel. A channel wider than 8 bits keeps its top 8 (rep 1). A
// missing colour reads 0, a missing alpha 255. Bits of a mask above the
// texel's 16 read 0, as they do on the plain path.

struct Decoder {
  __m128i shift[4], down[4];
  V mask[4], rep[4];
  bool hasAlpha;

  // Filled in place: a returned copy is stored narrow and read back wide, which stalls.
  void Fill(const Texture& t) {
    for (int i = 0; i < 4; ++i) {
      const DWORD m = t.masks[i];
      const auto [s, bits, r, d] = CodeOf(m);
      shift[i] = _mm_cvtsi32_si128(s);
      down[i] = _mm_cvtsi32_si128(d);
      mask[i] = Set(static_cast<int>((m >> s) & 0xFFFF));
      rep[i] = Set(r);
    }
    hasAlpha = t.masks[3] != 0;
  }
  W16_INLINE V Channel(V raw, int i) const {
    const V c = And(_mm256_srl_epi16(raw, shift[i]), mask[i]);
    return _mm256_srl_epi16(_mm256_mullo_epi16(c, rep[i]), down[i]);
  }
  // Alpha only where the stage reads the texture's (`alpha`).
  W16_INLINE Rgba Decode(V raw, bool alpha) const {
    return {Channel(raw, 0), Channel(raw, 1), Channel(raw, 2), alpha && hasAlpha ? Channel(raw, 3) : Set(255)};
  }
};

// RGB565 texels, the plug-in's own texture format, widened by shifts of
// fixed counts: the same bits as the Decoder's, with its registers left to
// the block (a body of its own, `T565`, is built for them).
W16_INLINE Rgba Decode565(V raw) {
  return {Or(_mm256_slli_epi16(_mm256_srli_epi16(raw, 11), 3), _mm256_srli_epi16(raw, 13)),
          Or(And(_mm256_srli_epi16(raw, 3), Set(0xFC)), And(_mm256_srli_epi16(raw, 9), Set(3))),
          Or(And(_mm256_slli_epi16(raw, 3), Set(0xF8)), And(_mm256_srli_epi16(raw, 2), Set(7))), Set(255)};
}

inline bool Is565(const Texture& t) {
  return t.bpp == 2 && t.masks[0] == 0xF800 && t.masks[1] == 0x07E0 && t.masks[2] == 0x001F && t.masks[3] == 0;
}

// ---------------------------------------------------------------------------
// One triangle's constants.

// Copies, not pointers: the target stores could alias anything reached
// through a pointer, which would be read again for every block.
struct Setup {
  Context c;
  PlatD3DStates st;
  Texture t;
  bool diffuse;  // interpolated; else constant
  Rgba constant;
  // Numerator lanes r g b a u v: at (xmin, ymin), steps by a pixel, by a row and by a block.
  V base, stepX, stepY, step16;
  // The same of u and v, for the texture row and the row-wise spans.
  int32_t uBase, vBase, uStepX, vStepX, uStepY, vStepY;
  // Each attribute's step times the pixels of the two halves, and its shift.
  V rampLow[6], rampHigh[6];
  __m128i shift[6];
  int uShift, vShift;
  Decoder dec;
  // The colour key cut to 16 bits; `keyed` is false where no texel can match.
  V keyLow, keyHigh;
  bool keyed;
  V alphaRef;
  int64_t textureBytes;
  // u advances one texel a pixel and v not at all: a block's texels lie side by side in one texture row.
  bool rowwise;
  bool reverse;  // u goes back one texel a pixel and v stays: a mirrored row-wise span
  bool texAlpha;  // the alpha operation reads the texture's alpha
};

W16_INLINE V Set32(int v) { return _mm256_set1_epi32(v); }
// The low 32 bits of six numerator terms in lanes 0 to 5: NumeratorsOf's
// wrapping arithmetic done in registers, so that no record is stored narrow
// and read back wide (which stalls).
W16_INLINE V Low32(const int64_t v[6]) {
  return _mm256_setr_epi32(static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                           static_cast<int32_t>(v[3]), static_cast<int32_t>(v[4]), static_cast<int32_t>(v[5]), 0, 0);
}
W16_INLINE V Mix(V d1, V d2, int64_t e1, int64_t e2) {
  return _mm256_add_epi32(_mm256_mullo_epi32(d1, Set32(static_cast<int32_t>(e1))),
                          _mm256_mullo_epi32(d2, Set32(static_cast<int32_t>(e2))));
}

Setup SetupOf(const Context& c, const Interp& in, const Exact& x, const Rows& r, bool uv) {
  Setup s;  // every field a triangle reads is set below; nothing else is cleared
  s.c = c;
  s.st = *c.states;
  s.t = uv ? *c.texture : Texture{};
  s.diffuse = c.needDiffuse && !in.constDiffuse;
  s.constant = {Set(in.diffuse[0]), Set(in.diffuse[1]), Set(in.diffuse[2]), Set(in.diffuse[3])};
  const V d1 = Low32(x.d1), d2 = Low32(x.d2);
  s.base = _mm256_add_epi32(Low32(x.k), Mix(d1, d2, EdgeAt(r.e1, r.xmin, r.ymin), EdgeAt(r.e2, r.xmin, r.ymin)));
  s.stepX = Mix(d1, d2, EdgeStepX(r.e1), EdgeStepX(r.e2));
  s.stepY = Mix(d1, d2, EdgeStepY(r.e1), EdgeStepY(r.e2));
  s.step16 = _mm256_slli_epi32(s.stepX, 4);
  s.uBase = _mm256_extract_epi32(s.base, 4);
  s.vBase = _mm256_extract_epi32(s.base, 5);
  s.uStepX = _mm256_extract_epi32(s.stepX, 4);
  s.vStepX = _mm256_extract_epi32(s.stepX, 5);
  s.uStepY = _mm256_extract_epi32(s.stepY, 4);
  s.vStepY = _mm256_extract_epi32(s.stepY, 5);
  for (int i = 0; i < 6; ++i) {
    if (i < 4 ? !s.diffuse : !uv) continue;  // not read
    const V step = _mm256_permutevar8x32_epi32(s.stepX, Set32(i));
    s.rampLow[i] = _mm256_mullo_epi32(step, _mm256_setr_epi32(0, 1, 2, 3, 8, 9, 10, 11));
    s.rampHigh[i] = _mm256_mullo_epi32(step, _mm256_setr_epi32(4, 5, 6, 7, 12, 13, 14, 15));
    s.shift[i] = _mm_cvtsi32_si128(x.shift[i]);
  }
  s.uShift = x.shift[4];
  s.vShift = x.shift[5];
  s.keyed = false;
  if (uv) {
    s.dec.Fill(s.t);
    s.textureBytes = static_cast<int64_t>(s.t.pitch) * s.t.height;
    s.keyed = s.t.keyed && s.t.keyLow <= 0xFFFF && s.t.keyLow <= s.t.keyHigh;
    s.keyLow = Set(static_cast<int>(s.t.keyLow & 0xFFFF));
    s.keyHigh = Set(static_cast<int>(s.t.keyHigh < 0xFFFF ? s.t.keyHigh : 0xFFFF));
  }
  s.rowwise = uv && s.vStepX == 0 && s.uStepX == 1 << x.shift[4];
  s.reverse = uv && s.vStepX == 0 && s.uStepX == -(1 << x.shift[4]);
  const PlatD3DStates& st = *c.states;
  const bool one = c.alphaOp != D3DTOP_SELECTARG2, two = c.alphaOp != D3DTOP_SELECTARG1;
  s.texAlpha = c.needAlpha && !c.stageOff && c.alphaOp != D3DTOP_DISABLE &&
               ((one && st.alphaArg1 == D3DTA_TEXTURE) || (two && st.alphaArg2 == D3DTA_TEXTURE));
  s.alphaRef = Set(static_cast<int>(st.alphaRef < 256 ? st.alphaRef : 256));
  return s;
}

// One axis's taps for one numerator n over 2^shift, as whole numbers: x = n
// - half, both texels clamped, the weight, and whether the nearest texel is
// the second (the linear filter's row of a block, raster_16px_16bit_filter.h).
struct Tap1 {
  int i0, i1, w;
  bool far;
};

W16_INLINE Tap1 TapOf(int32_t n, int shift, int size) {
  const int64_t half = int64_t{1} << (shift - 1), x = n - half, i = x >> shift, f = x & ((int64_t{1} << shift) - 1);
  const auto clamp = [size](int64_t v) { return static_cast<int>(v < 0 ? 0 : v >= size ? size - 1 : v); };
  return {clamp(i), clamp(i + 1), static_cast<int>((f * 256 + half) >> shift), f >= half};
}

// Where a block starts: its first pixel's numerators, with u and v apart for
// the texel row of a row-wise span.
struct Cursor {
  V at;  // r g b a u v in 32-bit lanes 0 to 5
  uint32_t u;
  int64_t texRow;  // byte offset of the texture row of a row-wise span
  Tap1 y{};        // the filter's texture rows where v is constant along the row

  W16_INLINE void Next(const Setup& s) {
    at = _mm256_add_epi32(at, s.step16);
    u += static_cast<uint32_t>(s.uStepX) << 4;
  }
  W16_INLINE void Back(const Setup& s, int pixels) {
    at = _mm256_sub_epi32(at, _mm256_mullo_epi32(s.stepX, Set32(pixels)));
    u -= static_cast<uint32_t>(s.uStepX) * static_cast<uint32_t>(pixels);
  }
};

// The numerators at the first pixel of the previous row's span, moved down a
// row and along it to the next span's first pixel: a span's edge moves a
// pixel or none from row to row in the cells drawn most, an add each, so
// the row costs no vector multiply. (Wrapping 32-bit sums: the same bits as
// the product.)
struct RowStart {
  V at;
  uint32_t u, v;  // u at pixel dx, v at the triangle's xmin
  int dx = 0;     // counted from the triangle's xmin

  static RowStart Of(const Setup& s) {
    return {s.base, static_cast<uint32_t>(s.uBase), static_cast<uint32_t>(s.vBase)};
  }
  W16_INLINE void Next(const Setup& s) {
    at = _mm256_add_epi32(at, s.stepY);
    u += static_cast<uint32_t>(s.uStepY);
    v += static_cast<uint32_t>(s.vStepY);
  }
  W16_INLINE void MoveTo(const Setup& s, int to) {
    const int d = to - dx;
    if (d == 0) return;
    dx = to;
    u += static_cast<uint32_t>(s.uStepX) * static_cast<uint32_t>(d);
    if (d == 1)
      at = _mm256_add_epi32(at, s.stepX);
    else if (d == -1)
      at = _mm256_sub_epi32(at, s.stepX);
    else
      at = _mm256_add_epi32(at, _mm256_mullo_epi32(s.stepX, Set32(d)));
  }
};

// The cursor at pixel `dx` of the row, counted from the triangle's xmin;
// `linear` also works out the filter's texture rows for the whole row.
template <bool Linear>
W16_INLINE Cursor CursorAt(const Setup& s, RowStart& r, int dx) {
  r.MoveTo(s, dx);
  Cursor k;
  k.at = r.at;
  k.u = r.u;
  k.texRow = 0;
  if constexpr (Linear) {
    if (s.vStepX == 0) k.y = TapOf(static_cast<int32_t>(r.v), s.vShift, s.t.height);
  } else if (s.rowwise || s.reverse) {  // v is constant along the row
    int row = static_cast<int32_t>(r.v) >> s.vShift;
    row = row < 0 ? 0 : row >= s.t.height ? s.t.height - 1 : row;
    k.texRow = static_cast<int64_t>(row) * s.t.pitch;
  }
  return k;
}

// Attribute i of the sixteen pixels, shifted down and packed to 16 bits.
W16_INLINE V Attribute(const Setup& s, const Cursor& k, int i) {
  const V n = _mm256_permutevar8x32_epi32(k.at, Set32(i));
  const V low = _mm256_sra_epi32(_mm256_add_epi32(n, s.rampLow[i]), s.shift[i]);
  const V high = _mm256_sra_epi32(_mm256_add_epi32(n, s.rampHigh[i]), s.shift[i]);
  return _mm256_packs_epi32(low, high);
}

// ---------------------------------------------------------------------------
// Sampling.

// clamp(n >> shift, 0, size - 1) of attribute i's numerators in one half.
W16_INLINE V Index(const Setup& s, V n, int i, int size) {
  const V at = _mm256_sra_epi32(n, s.shift[i]);
  return _mm256_min_epi32(_mm256_max_epi32(at, Zero()), Set32(size - 1));
}

// The texels of one half (32-bit lanes), two bytes each read as four: the
// row padding holds the other two (see WideFits).
W16_INLINE V Gather(const Setup& s, const Cursor& k, const V* ramp) {
  const V u = _mm256_add_epi32(_mm256_permutevar8x32_epi32(k.at, Set32(4)), ramp[4]);
  const V v = _mm256_add_epi32(_mm256_permutevar8x32_epi32(k.at, Set32(5)), ramp[5]);
  const V offset = _mm256_add_epi32(_mm256_mullo_epi32(Index(s, v, 5, s.t.height), Set32(s.t.pitch)),
                                    _mm256_slli_epi32(Index(s, u, 4, s.t.width), 1));
  return And(_mm256_i32gather_epi32(reinterpret_cast<const int*>(s.t.pixels), offset, 1), Set32(0xFFFF));
}

// The sixteen texels of a load, last first.
W16_INLINE V Reversed(V v) {
  const V words = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1,  //
                                   14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
  return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, words), 0x4E);
}

// The sixteen raw texels, of which lanes `from` to `to` - 1 are drawn. A
// block of a row-wise span (or of a mirrored one, walking left) whose drawn
// lanes read inside the texture row is one load, where the whole load lies
// inside the texture: the other lanes read whatever is there and are not
// drawn. Other blocks gather.
W16_INLINE V Texels(const Setup& s, const Cursor& k, int from, int to) {
  if (s.rowwise || s.reverse) {
    const int first = static_cast<int32_t>(k.u) >> s.uShift;
    const int low = s.rowwise ? first + from : first - (to - 1), high = s.rowwise ? first + to - 1 : first - from;
    const int64_t at = k.texRow + 2 * int64_t{s.rowwise ? first : first - 15};
    if (low >= 0 && high < s.t.width && at >= 0 && at + 32 <= s.textureBytes) {
      const V v = _mm256_loadu_si256(reinterpret_cast<const V*>(s.t.pixels + at));
      return s.rowwise ? v : Reversed(v);
    }
  }
  return _mm256_packus_epi32(Gather(s, k, s.rampLow), Gather(s, k, s.rampHigh));
}

// All ones where the texel is the colour key (unsigned compares by min and max).
W16_INLINE V KeyedMask(const Setup& s, V raw) {
  return And(_mm256_cmpeq_epi16(_mm256_max_epu16(raw, s.keyLow), raw), _mm256_cmpeq_epi16(_mm256_min_epu16(raw, s.keyHigh), raw));
}

#include "raster_16px_16bit_filter.h"

// The texel of each pixel; `kill` gains the keyed ones.
template <Sampler S, bool T565 = false>
W16_INLINE Rgba Sample(const Setup& s, const Cursor& k, int from, int to, V* kill) {
  if constexpr (S == Sampler::None) {
    return {Set(255), Set(255), Set(255), Set(255)};
  } else if constexpr (S == Sampler::Linear) {
    return Filtered(s, k, from, to, kill);
  } else {
    const V raw = Texels(s, k, from, to);
    if (s.keyed) *kill = Or(*kill, KeyedMask(s, raw));
    if constexpr (T565) return Decode565(raw);
    return s.dec.Decode(raw, s.texAlpha);
  }
}

// The four channels share one shift; inside the triangle each is a weighted
// mean of the corners' 0 to 255, so no clamp is needed. Alpha only where
// something reads it (`alpha`).
W16_INLINE Rgba DiffuseOf(const Setup& s, const Cursor& k, bool alpha) {
  // Member by member: a copy of the whole record goes through memory in halves.
  if (!s.diffuse) return {s.constant.r, s.constant.g, s.constant.b, s.constant.a};
  return {Attribute(s, k, 0), Attribute(s, k, 1), Attribute(s, k, 2), alpha ? Attribute(s, k, 3) : Zero()};
}

// ---------------------------------------------------------------------------
// Stage, alpha test, blending.


// How a block reaches the target: each unit supplies one, with
//   kSkipsLanes: its accesses can leave lanes untouched, so a row end is one
//     block of the lanes it draws, wherever the row ends;
//   Write<P, Blending>(st, src, kill, out): `src` blended over the target's
//     pixels where asked and stored, lanes in `kill` keeping the target's.
// The AVX2 one: whole-register accesses, the kept lanes blended back from the
// target's pixels, which must therefore all lie inside the surface.
struct WholeStores {
  static constexpr bool kSkipsLanes = false;

  template <class P, bool Blending>
  W16_INLINE static void Write(const PlatD3DStates& st, Rgba& src, V kill, uint8_t* out) {
    const bool keepSome = !_mm256_testz_si256(kill, kill);
    V old = Zero();
    if (Blending || keepSome) old = _mm256_loadu_si256(reinterpret_cast<const V*>(out));
    if constexpr (Blending) {
      const Rgba t = P::Channels(old);
      src = Rules::Blend(st, src, t);
    }
    V raw = P::Raw(src);
    if (keepSome) raw = _mm256_blendv_epi8(raw, old, kill);
    _mm256_storeu_si256(reinterpret_cast<V*>(out), raw);
  }
};

// Sixteen pixels at `out`; lanes in `kill` (and the keyed and alpha-tested
// ones) keep the target's pixel.
template <class Stores, TargetFormat F, Sampler S, bool Blending, Colour C, bool T565 = false>
W16_INLINE void Block(const Setup& s, const Cursor& k, uint8_t* out, V kill, int from = 0, int to = 16) {
  const PlatD3DStates& st = s.st;
  const Rgba tex = Sample<S, T565>(s, k, from, to, &kill);
  const Rgba d = DiffuseOf(s, k, s.c.needAlpha);
  Rgba src = Rules::Stage<C>(st, tex, d);
  if (s.c.needAlpha) {
    src.a = Rules::Alpha(s.c, st, tex.a, d.a);
    if (st.alphaTestEnable) kill = Or(kill, Not(Rules::Passes(st.alphaFunc, src.a, s.alphaRef)));
  }
  Stores::template Write<Pixels<F>, Blending>(st, src, kill, out);
}

// All ones in lanes below `count` (0 to 16).
W16_INLINE V First(int count) {
  return _mm256_cmpgt_epi16(Set(count), _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// The last `count` (1 to 15) pixels of a row that starts at byte `start` of
// its surface row of `pitch` bytes, `out` at the first of them. A whole block
// is drawn with the lanes outside the row keeping the target's pixels:
// stores of unchanged values inside the surface row, from `out` where it has
// room, else ending at the row's end. Only a surface narrower than a block
// needs the copy. Stores that skip lanes simply skip those.
template <class Stores, TargetFormat F, Sampler S, bool Blending, Colour C, bool T565 = false>
W16_INLINE void Tail(const Setup& s, Cursor k, uint8_t* out, size_t start, size_t pitch, int total, int count) {
  if constexpr (Stores::kSkipsLanes) {
    Block<Stores, F, S, Blending, C, T565>(s, k, out, Not(First(count)), 0, count);
  } else {
    const int before = 16 - count;
    if (start + 2 * static_cast<size_t>(total) + 2 * static_cast<size_t>(before) <= pitch) {
      Block<Stores, F, S, Blending, C, T565>(s, k, out, Not(First(count)), 0, count);
    } else if (start + 2 * static_cast<size_t>(total) >= 32) {
      k.Back(s, before);
      Block<Stores, F, S, Blending, C, T565>(s, k, out - 2 * before, First(before), before, 16);
    } else {
      alignas(32) uint8_t part[32] = {};
      std::memcpy(part, out, 2 * static_cast<size_t>(count));
      Block<Stores, F, S, Blending, C, T565>(s, k, part, Zero(), 0, count);
      std::memcpy(out, part, 2 * static_cast<size_t>(count));
    }
  }
}

template <class Stores, TargetFormat F, Sampler S, bool Blending, Colour C, bool T565 = false>
void WideSpan16(const Context& c, const Interp& in, const Exact& x, const Rows& rows) {
  if constexpr (S == Sampler::Point && !T565) {
    if (Is565(*c.texture)) return WideSpan16<Stores, F, S, Blending, C, true>(c, in, x, rows);
  }
  const Setup s = SetupOf(c, in, x, rows, S != Sampler::None);
  RowStart row = RowStart::Of(s);
  uint8_t* line = rows.pixels + static_cast<size_t>(rows.ymin) * rows.pitch;
  for (RowWalker rw(rows); !rw.Done(); rw.Next(), row.Next(s), line += rows.pitch) {
    int64_t lo, hi;
    rw.Span(&lo, &hi);
    if (lo > hi) continue;
    Cursor k = CursorAt<S == Sampler::Linear>(s, row, static_cast<int>(lo - rows.xmin));
    const size_t start = static_cast<size_t>(lo) * 2;
    uint8_t* out = line + start;
    const int total = static_cast<int>(hi - lo + 1);
    int count = total;
    for (; count >= 16; count -= 16, out += 32, k.Next(s)) Block<Stores, F, S, Blending, C, T565>(s, k, out, Zero());
    if (count == 0) continue;
    if (!Stores::kSkipsLanes && !Blending && total >= 16) {
      // The last sixteen again: without blending a pixel drawn twice comes out the same.
      k.Back(s, 16 - count);
      Block<Stores, F, S, Blending, C, T565>(s, k, out - 2 * (16 - count), Zero());
    } else {
      Tail<Stores, F, S, Blending, C, T565>(s, k, out, start, rows.pitch, total, count);
    }
  }
}

template <class Stores, TargetFormat F, Sampler S, bool B>
SpanFn PickColour(Colour c) {
  switch (c) {
    case Colour::Modulate: return WideSpan16<Stores, F, S, B, Colour::Modulate>;
    case Colour::AddSmooth: return WideSpan16<Stores, F, S, B, Colour::AddSmooth>;
    case Colour::Off: return WideSpan16<Stores, F, S, B, Colour::Off>;
    default: return WideSpan16<Stores, F, S, B, Colour::Any>;
  }
}

template <class Stores, TargetFormat F>
SpanFn PickFor(Sampler s, bool blend, Colour c) {
  switch (s) {
    case Sampler::None: return blend ? PickColour<Stores, F, Sampler::None, true>(c) : PickColour<Stores, F, Sampler::None, false>(c);
    case Sampler::Point: return blend ? PickColour<Stores, F, Sampler::Point, true>(c) : PickColour<Stores, F, Sampler::Point, false>(c);
    case Sampler::Linear: return blend ? PickColour<Stores, F, Sampler::Linear, true>(c) : PickColour<Stores, F, Sampler::Linear, false>(c);
  }
  return nullptr;
}

// The body for a draw with the unit's `Stores`, null outside the triangles above.
template <class Stores>
SpanFn PickBody16(TargetFormat f, Sampler s, bool blend, Colour c) {
  switch (f) {
    case TargetFormat::Rgb565: return PickFor<Stores, TargetFormat::Rgb565>(s, blend, c);
    case TargetFormat::Rgb555: return PickFor<Stores, TargetFormat::Rgb555>(s, blend, c);
    case TargetFormat::Xrgb8888: return nullptr;
  }
  return nullptr;
}

}  // namespace
}  // namespace plat::raster
