#pragma once
// The rasteriser's 8 pixels in 32-bit lanes, compiled twice and chosen at
// run time: for AVX2 (raster_8px_32bit_avx2.cpp) and for AVX-512BW/VL
// (raster_8px_32bit_avx512.cpp), where the same body gets twice the
// registers. Everything here sits in an unnamed namespace, so each unit
// keeps its own copy built for its own processor.
//
// It draws exact triangles (see Exact in raster_parts.h) whose numerators fit
// 32 bits on an XRGB8888 target, with a texture of two bytes a texel or
// none (16-bit targets take the 16-pixel body, raster_16px_16bit.h).
// Eight neighbouring pixels of a row go through each step together, one
// 32-bit lane per pixel and a register per channel; every operation is the
// integer form of the plain path's, so both give the same bits. One body
// (Block) is instantiated per target format, sampler, blend switch and
// colour operation; the other states are switched on per block.
#include <immintrin.h>

#include <cstring>

#include "raster_lanes.h"

namespace plat::raster {
namespace {

using V = __m256i;

// Everything a block calls is inlined into it: the lanes stay in registers.
#define WIDE_INLINE inline __attribute__((always_inline))

WIDE_INLINE V Set(int v) { return _mm256_set1_epi32(v); }
WIDE_INLINE V Add(V a, V b) { return _mm256_add_epi32(a, b); }
WIDE_INLINE V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
WIDE_INLINE V And(V a, V b) { return _mm256_and_si256(a, b); }
WIDE_INLINE V Or(V a, V b) { return _mm256_or_si256(a, b); }
WIDE_INLINE V Min(V a, V b) { return _mm256_min_epi32(a, b); }
WIDE_INLINE V Clamp(V a, int lo, int hi) { return Min(_mm256_max_epi32(a, Set(lo)), Set(hi)); }
WIDE_INLINE V Not(V a) { return _mm256_xor_si256(a, Set(-1)); }
// Products of lanes below 2^16 whose product is too (the high halves are zero).
WIDE_INLINE V Mul16(V a, V b) { return _mm256_mullo_epi16(a, b); }

// (a b + 127) / 255 on every lane, a and b in [0, 255], as the plain path's Mod.
// (x + (x >> 8)) >> 8 of x = a b + 128 is (x 257) >> 16: the high half of a 16-bit product.
WIDE_INLINE V Mod(V a, V b) { return _mm256_mulhi_epu16(Add(Mul16(a, b), Set(128)), Set(257)); }

// The rules on eight 32-bit lanes (raster_lanes.h).
struct Ops8 {
  using V = __m256i;
  WIDE_INLINE static V Set(int v) { return _mm256_set1_epi32(v); }
  WIDE_INLINE static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
  WIDE_INLINE static V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
  WIDE_INLINE static V Min(V a, V b) { return _mm256_min_epi32(a, b); }
  WIDE_INLINE static V Not(V a) { return _mm256_xor_si256(a, Set(-1)); }
  WIDE_INLINE static V Zero() { return _mm256_setzero_si256(); }
  WIDE_INLINE static V Greater(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
  WIDE_INLINE static V Equal(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  WIDE_INLINE static V Mod(V a, V b) { return raster::Mod(a, b); }
};
using Rules = LaneRules<Ops8>;

// Eight colours, one register per channel.
struct Rgba {
  V r, g, b, a;
};

// ---------------------------------------------------------------------------
// Target pixels.

template <TargetFormat F>
struct Pixels8;

template <>
struct Pixels8<TargetFormat::Xrgb8888> {
  static constexpr int kBytes = 4;
  WIDE_INLINE static V First(int count) { return _mm256_cmpgt_epi32(Set(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)); }
  WIDE_INLINE static V LoadPart(const uint8_t* p, int count) {
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), First(count));
  }
  WIDE_INLINE static void StorePart(uint8_t* p, V v, int count) {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), First(count), v);
  }
  WIDE_INLINE static V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
  WIDE_INLINE static void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
  WIDE_INLINE static Rgba Channels(V v) {
    return {And(_mm256_srli_epi32(v, 16), Set(255)), And(_mm256_srli_epi32(v, 8), Set(255)), And(v, Set(255)), Set(0)};
  }
  WIDE_INLINE static V Raw(const Rgba& c) { return Or(Or(_mm256_slli_epi32(c.r, 16), _mm256_slli_epi32(c.g, 8)), c.b); }
};

// ---------------------------------------------------------------------------
// Texels: two bytes each, decoded by the format's masks with bit replication
// as a multiply: c bits b wide, repeated n = ceil(8 / b) times, is c x rep
// with rep = 1 + 2^b + ... + 2^((n - 1) b); its top 8 bits are the channel.
// A channel wider than 8 bits keeps its top 8 (rep 1); either way the result
// is below 256. A missing colour reads 0, a missing alpha 255.

struct Decoder8 {
  V shift[4], mask[4], rep[4], down[4];
  bool hasAlpha;

  static Decoder8 Of(const Texture& t) {
    Decoder8 d;
    for (int i = 0; i < 4; ++i) {
      const DWORD m = t.masks[i];
      const auto [s, bits, rep, down] = CodeOf(m);
      d.shift[i] = _mm256_set1_epi32(s);
      d.mask[i] = Set(static_cast<int>(m >> s));
      d.rep[i] = Set(rep);
      d.down[i] = Set(down);
    }
    d.hasAlpha = t.masks[3] != 0;
    return d;
  }
  WIDE_INLINE V Channel(V raw, int i) const {
    const V c = And(_mm256_srlv_epi32(raw, shift[i]), mask[i]);
    return _mm256_srlv_epi32(Mul16(c, rep[i]), down[i]);
  }
  // Alpha only where the stage reads the texture's (`alpha`).
  WIDE_INLINE Rgba Decode(V raw, bool alpha) const {
    return {Channel(raw, 0), Channel(raw, 1), Channel(raw, 2), alpha && hasAlpha ? Channel(raw, 3) : Set(255)};
  }
};

// floor(x / 2^shift) of x = u W - 0.5 (as a numerator) for the linear
// filter's left texel, and its weight round(frac x 256), computed as the
// plain path does with 64 bits: (frac 256 + 2^(shift - 1)) >> shift, which
// for shift >= 9 is (frac + 2^(shift - 9)) >> (shift - 8).
struct Tap8 {
  V half, low, up, add, down;
  static Tap8 Of(int shift) {
    const bool wide = shift >= 9;
    return {Set(1 << (shift - 1)), Set((1 << shift) - 1), _mm256_set1_epi32(wide ? 0 : 8),
            Set(wide ? 1 << (shift - 9) : 1 << (shift - 1)), _mm256_set1_epi32(wide ? shift - 8 : shift)};
  }
};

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
  // Numerators at (xmin, ymin) and their steps by a pixel and by a row, r g b a u v in lanes 0 to 5.
  V base, stepX, stepY;
  V ramp[6], step8[6], step1[6];
  __m128i shift[6];
  Decoder8 dec;
  Tap8 tu, tv;
  V keyLow, keyHigh, alphaRef;
  int width, height;
  // u advances one texel a pixel and v not at all: a block's texels lie side by side in one texture row.
  bool rowwise;
  bool texAlpha;  // the alpha operation reads the texture's alpha
};

WIDE_INLINE V Lane(V v, int i) { return _mm256_permutevar8x32_epi32(v, Set(i)); }

Setup SetupOf(const Context& c, const Interp& in, const Exact& x, const Rows& r, bool uv) {
  Setup s;  // every field a triangle reads is set below; nothing else is cleared
  s.c = c;
  s.st = *c.states;
  s.t = uv ? *c.texture : Texture{};
  s.diffuse = c.needDiffuse && !in.constDiffuse;
  s.constant = {Set(in.diffuse[0]), Set(in.diffuse[1]), Set(in.diffuse[2]), Set(in.diffuse[3])};
  const Numerators n = NumeratorsOf(x, r);
  alignas(32) int32_t base[8] = {}, sx[8] = {}, sy[8] = {};
  for (int i = 0; i < 6; ++i) {
    base[i] = n.base[i];
    sx[i] = n.stepX[i];
    sy[i] = n.stepY[i];
    s.ramp[i] = _mm256_mullo_epi32(Set(sx[i]), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    s.step8[i] = Set(static_cast<int32_t>(static_cast<uint32_t>(sx[i]) << 3));
    s.step1[i] = Set(sx[i]);
    s.shift[i] = _mm_cvtsi32_si128(x.shift[i]);
  }
  s.base = _mm256_load_si256(reinterpret_cast<const V*>(base));
  s.stepX = _mm256_load_si256(reinterpret_cast<const V*>(sx));
  s.stepY = _mm256_load_si256(reinterpret_cast<const V*>(sy));
  if (uv) {
    s.dec = Decoder8::Of(s.t);
    s.tu = Tap8::Of(x.shift[4]);
    s.tv = Tap8::Of(x.shift[5]);
    s.keyLow = Set(static_cast<int>(s.t.keyLow < 65536 ? s.t.keyLow : 65536));
    s.keyHigh = Set(static_cast<int>(s.t.keyHigh < 65535 ? s.t.keyHigh : 65535));
    s.width = s.t.width;
    s.height = s.t.height;
  }
  s.rowwise = uv && sx[5] == 0 && sx[4] == 1 << x.shift[4];
  const PlatD3DStates& st = *c.states;
  const bool one = c.alphaOp != D3DTOP_SELECTARG2, two = c.alphaOp != D3DTOP_SELECTARG1;
  s.texAlpha = c.needAlpha && !c.stageOff && c.alphaOp != D3DTOP_DISABLE &&
               ((one && st.alphaArg1 == D3DTA_TEXTURE) || (two && st.alphaArg2 == D3DTA_TEXTURE));
  s.alphaRef = Set(static_cast<int>(s.st.alphaRef < 256 ? s.st.alphaRef : 256));
  return s;
}

// The numerators of one block, stepped by eight pixels after each. All six
// are stepped whether read or not: fixed loops keep them in registers.
struct Lanes8 {
  V n[6];
  WIDE_INLINE void Next(const Setup& s) {
    for (int i = 0; i < 6; ++i) n[i] = Add(n[i], s.step8[i]);
  }
  WIDE_INLINE void Back(const Setup& s, int pixels) {
    const V k = Set(pixels);
    for (int i = 0; i < 6; ++i) n[i] = Sub(n[i], _mm256_mullo_epi32(s.step1[i], k));
  }
};

// ---------------------------------------------------------------------------
// Sampling.

WIDE_INLINE V Gather(const Setup& s, V i, V j) {
  const V offset = Add(_mm256_mullo_epi32(j, Set(s.t.pitch)), _mm256_slli_epi32(i, 1));
  return And(_mm256_i32gather_epi32(reinterpret_cast<const int*>(s.t.pixels), offset, 1), Set(0xFFFF));
}

// The texels at columns clamp(i) and rows clamp(j); whole blocks of a row
// (see Setup::rowwise) wholly inside the texture are read by one load.
WIDE_INLINE V Texels(const Setup& s, V i, V j) {
  const int first = _mm256_cvtsi256_si32(i);
  if (s.rowwise && first >= 0 && first <= s.width - 8) {
    const int row = _mm256_cvtsi256_si32(Clamp(j, 0, s.height - 1));
    const uint8_t* p = s.t.pixels + static_cast<size_t>(row) * static_cast<size_t>(s.t.pitch) + 2 * static_cast<size_t>(first);
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  return Gather(s, Clamp(i, 0, s.width - 1), Clamp(j, 0, s.height - 1));
}

// All ones where the texel is the colour key.
WIDE_INLINE V KeyedMask(const Setup& s, V raw) {
  return And(_mm256_cmpgt_epi32(raw, Sub(s.keyLow, Set(1))), _mm256_cmpgt_epi32(Add(s.keyHigh, Set(1)), raw));
}

struct Taps8 {
  V i0, i1, w;  // i1 = i0 + 1, both unclamped
};

WIDE_INLINE Taps8 TapsOf(const Tap8& t, V n, __m128i shift) {
  const V x = Sub(n, t.half);
  const V i = _mm256_sra_epi32(x, shift), frac = And(x, t.low);
  const V w = _mm256_srlv_epi32(Add(_mm256_sllv_epi32(frac, t.up), t.add), t.down);
  return {i, Add(i, Set(1)), w};
}

// (h0 (256 - w) + h1 w + 32768) >> 16 of the row sums, each channel.
WIDE_INLINE V FilterChannel(V c00, V c10, V c01, V c11, V wx, V wy) {
  const V ix = Sub(Set(256), wx), iy = Sub(Set(256), wy);
  const V h0 = Add(Mul16(c00, ix), Mul16(c10, wx)), h1 = Add(Mul16(c01, ix), Mul16(c11, wx));
  const V sum = Add(Add(_mm256_mullo_epi32(h0, iy), _mm256_mullo_epi32(h1, wy)), Set(32768));
  return _mm256_srli_epi32(sum, 16);
}

// The texel of each pixel; `kill` gains the keyed ones.
template <Sampler S>
WIDE_INLINE Rgba Sample(const Setup& s, const Lanes8& l, V* kill) {
  if constexpr (S == Sampler::None) {
    return {Set(255), Set(255), Set(255), Set(255)};
  } else {
    const auto nearest = [&]() __attribute__((always_inline)) {
      return Texels(s, _mm256_sra_epi32(l.n[4], s.shift[4]), _mm256_sra_epi32(l.n[5], s.shift[5]));
    };
    if constexpr (S == Sampler::Point) {
      const V raw = nearest();
      if (s.t.keyed) *kill = Or(*kill, KeyedMask(s, raw));
      return s.dec.Decode(raw, s.texAlpha);
    } else {
      if (s.t.keyed) *kill = Or(*kill, KeyedMask(s, nearest()));
      const Taps8 x = TapsOf(s.tu, l.n[4], s.shift[4]), y = TapsOf(s.tv, l.n[5], s.shift[5]);
      // A neighbour of weight 0 everywhere is not read: its stand-in is multiplied by 0.
      const bool across = !_mm256_testz_si256(x.w, x.w), down = !_mm256_testz_si256(y.w, y.w);
      const Rgba c00 = s.dec.Decode(Texels(s, x.i0, y.i0), s.texAlpha);
      const Rgba c10 = across ? s.dec.Decode(Texels(s, x.i1, y.i0), s.texAlpha) : c00;
      const Rgba c01 = down ? s.dec.Decode(Texels(s, x.i0, y.i1), s.texAlpha) : c00;
      const Rgba c11 = across && down ? s.dec.Decode(Texels(s, x.i1, y.i1), s.texAlpha) : across ? c10 : c01;
      if (!across && !down) return c00;  // (c 65536 + 32768) >> 16 = c
      return {FilterChannel(c00.r, c10.r, c01.r, c11.r, x.w, y.w), FilterChannel(c00.g, c10.g, c01.g, c11.g, x.w, y.w),
              FilterChannel(c00.b, c10.b, c01.b, c11.b, x.w, y.w),
              s.texAlpha ? FilterChannel(c00.a, c10.a, c01.a, c11.a, x.w, y.w) : Set(255)};
    }
  }
}

WIDE_INLINE Rgba DiffuseOf(const Setup& s, const Lanes8& l) {
  if (!s.diffuse) return s.constant;
  // The four channels share one shift; inside the triangle each is a weighted
  // mean of the corners' 0 to 255, so no clamp is needed.
  const __m128i sh = s.shift[0];
  return {_mm256_sra_epi32(l.n[0], sh), _mm256_sra_epi32(l.n[1], sh), _mm256_sra_epi32(l.n[2], sh),
          _mm256_sra_epi32(l.n[3], sh)};
}

// ---------------------------------------------------------------------------
// Stage, alpha test, blending.


// Eight pixels from `out`, or with `Part` the first `count` of them; lanes
// in `kill` keep the target's pixel.
template <TargetFormat F, Sampler S, bool Blending, Colour C, bool Part>
WIDE_INLINE void Block(const Setup& s, const Lanes8& l, uint8_t* out, int count) {
  using P = Pixels8<F>;
  const PlatD3DStates& st = s.st;
  V kill = _mm256_setzero_si256();
  const Rgba tex = Sample<S>(s, l, &kill);
  const Rgba d = DiffuseOf(s, l);
  Rgba src = Rules::Stage<C>(st, tex, d);
  if (s.c.needAlpha) {
    src.a = Rules::Alpha(s.c, st, tex.a, d.a);
    if (st.alphaTestEnable) kill = Or(kill, Not(Rules::Passes(st.alphaFunc, src.a, s.alphaRef)));
  }
  const bool keepSome = !_mm256_testz_si256(kill, kill);
  V old = _mm256_setzero_si256();
  if (Blending || keepSome) old = Part ? P::LoadPart(out, count) : P::Load(out);
  if constexpr (Blending) {
    const Rgba t = P::Channels(old);
    src = Rules::Blend(st, src, t);
  }
  V raw = P::Raw(src);
  if (keepSome) raw = _mm256_blendv_epi8(raw, old, kill);
  if constexpr (Part) {
    P::StorePart(out, raw, count);
  } else {
    P::Store(out, raw);
  }
}

template <TargetFormat F, Sampler S, bool Blending, Colour C>
void WideSpan(const Context& c, const Interp& in, const Exact& x, const Rows& rows) {
  using P = Pixels8<F>;
  const Setup s = SetupOf(c, in, x, rows, S != Sampler::None);
  for (RowWalker rw(rows); !rw.Done(); rw.Next()) {
    int64_t lo, hi;
    rw.Span(&lo, &hi);
    if (lo > hi) continue;
    const V at = Add(Add(s.base, _mm256_mullo_epi32(s.stepY, Set(static_cast<int>(rw.Y() - rows.ymin)))),
                     _mm256_mullo_epi32(s.stepX, Set(static_cast<int>(lo - rows.xmin))));
    Lanes8 l;
    for (int i = 0; i < 6; ++i) l.n[i] = Add(Lane(at, i), s.ramp[i]);
    uint8_t* out = rows.pixels + static_cast<size_t>(rw.Y()) * rows.pitch + static_cast<size_t>(lo) * P::kBytes;
    // The next row starts near here: ask for its pixels while this row is drawn.
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(out) + rows.pitch), _MM_HINT_T0);
    const int total = static_cast<int>(hi - lo + 1);
    int count = total;
    for (; count >= 8; count -= 8, out += 8 * P::kBytes, l.Next(s)) Block<F, S, Blending, C, false>(s, l, out, 8);
    if (count > 0 && !Blending && total >= 8) {
      // The last eight again: without blending a pixel drawn twice comes out the same.
      l.Back(s, 8 - count);
      Block<F, S, Blending, C, false>(s, l, out - (8 - count) * P::kBytes, 8);
    } else if (count > 0) {
      Block<F, S, Blending, C, true>(s, l, out, count);
    }
  }
}

template <TargetFormat F, Sampler S, bool B>
SpanFn PickColour(Colour c) {
  switch (c) {
    case Colour::Modulate: return WideSpan<F, S, B, Colour::Modulate>;
    case Colour::AddSmooth: return WideSpan<F, S, B, Colour::AddSmooth>;
    case Colour::Off: return WideSpan<F, S, B, Colour::Off>;
    default: return WideSpan<F, S, B, Colour::Any>;
  }
}

template <TargetFormat F, Sampler S>
SpanFn PickBlend(bool blend, Colour c) {
  return blend ? PickColour<F, S, true>(c) : PickColour<F, S, false>(c);
}

template <TargetFormat F>
SpanFn PickFor(Sampler s, bool blend, Colour c) {
  switch (s) {
    case Sampler::None: return PickBlend<F, Sampler::None>(blend, c);
    case Sampler::Point: return PickBlend<F, Sampler::Point>(blend, c);
    case Sampler::Linear: return PickBlend<F, Sampler::Linear>(blend, c);
  }
  return nullptr;
}

// The body for a draw, null on a 16-bit target.
inline SpanFn PickBody8(TargetFormat f, Sampler s, bool blend, Colour c) {
  return f == TargetFormat::Xrgb8888 ? PickFor<TargetFormat::Xrgb8888>(s, blend, c) : nullptr;
}

}  // namespace
}  // namespace plat::raster
