// The triangle rasteriser. Coverage is exact integer edge functions; each
// row's covered span comes from the slanted edges stepped from row to row
// with a quotient and remainder (RowWalker; horizontal and vertical edges
// are worked out once), so no row divides. Three paths then
// colour the span, all giving the same bits:
// - general: the rule's double formula per pixel (DoubleWalker), for any
//   triangle;
// - exact: for a triangle where that formula provably rounds nowhere (a
//   power-of-two area and attributes on a coarse binary grid, ExactOf, which
//   is how the plug-in draws its cells), integer numerators stepped along the
//   row (ExactWalker);
// - wide (raster_8px_32bit.h, raster_16px_16bit.h): the exact numerators
//   in 32-bit lanes with AVX2, where they fit 32 bits and the texture has
//   two bytes a texel or none; sixteen pixels at a time in 16-bit lanes on a
//   16-bit target, eight in 32-bit lanes on a 32-bit one. Chosen when the
//   processor has AVX2 (each body also built for AVX-512BW/VL, used where it
//   has those); the test override that hides MMX hides them all, and a second
//   one hides AVX-512, so tests run every path.
// The general and exact paths share one pixel body per target format,
// sampler, blend switch and colour operation (the Pixels template below);
// colours travel packed as 0xAARRGGBB, four channels at once (SSE2).
#include "raster.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "plat/cpu.h"
#include "raster_parts.h"

namespace plat::raster {
namespace {

constexpr double kMaxCoordinate = 67108864.0;  // 2^26 pixels: edge products stay inside 64 bits

int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

bool Snap(float f, int64_t* out) {
  if (!std::isfinite(f)) return false;
  const double d = f;
  if (std::fabs(d) > kMaxCoordinate) return false;
  *out = static_cast<int64_t>(std::floor(d * 16.0 + 0.5));
  return true;
}

// ---------------------------------------------------------------------------
// Texels.

struct Channel {
  int shift = 0;
  int bits = 0;
};

Channel ChannelOf(DWORD mask) {
  if (!mask) return {};
  const int shift = __builtin_ctz(mask);
  return {shift, 32 - __builtin_clz(mask) - shift};
}

// A channel value of `bits` bits widened to 8 by bit replication.
uint32_t Widen(uint32_t c, int bits) {
  if (bits == 0) return 0;
  if (bits >= 8) return (c >> (bits - 8)) & 0xFF;
  uint32_t r = 0;
  int filled = 0;
  while (filled < 8) {
    r = (r << bits) | c;
    filled += bits;
  }
  return (r >> (filled - 8)) & 0xFF;
}

struct Decoder {
  Channel r, g, b, a;
  DWORD rm = 0, gm = 0, bm = 0, am = 0;

  // Packed 0xAARRGGBB.
  uint32_t Decode(uint32_t raw) const {
    const uint32_t alpha = am ? Widen((raw & am) >> a.shift, a.bits) : 255u;
    return alpha << 24 | Widen((raw & rm) >> r.shift, r.bits) << 16 | Widen((raw & gm) >> g.shift, g.bits) << 8 |
           Widen((raw & bm) >> b.shift, b.bits);
  }
};

Decoder DecoderOf(const RasterTexture& t) {
  Decoder d;
  d.rm = t.red;
  d.gm = t.green;
  d.bm = t.blue;
  d.am = t.alpha;
  d.r = ChannelOf(t.red);
  d.g = ChannelOf(t.green);
  d.b = ChannelOf(t.blue);
  d.a = ChannelOf(t.alpha);
  return d;
}

// Decoded texels, one table of 256 entries per byte of a texel, per format
// met so far: decoding moves every bit of a texel on its own (masks and bit
// replication), so a texel decodes as the OR of its bytes' entries. Small
// enough to stay in the first-level cache, unlike one entry per texel value.
struct Lut {
  int bytesPerPixel;
  DWORD masks[4];
  std::vector<uint32_t> argb;
};

const uint32_t* LutFor(const RasterTexture& t) {
  static auto* luts = new std::vector<std::unique_ptr<Lut>>;
  for (auto& l : *luts)
    if (l->bytesPerPixel == t.bytesPerPixel && l->masks[0] == t.red && l->masks[1] == t.green &&
        l->masks[2] == t.blue && l->masks[3] == t.alpha)
      return l->argb.data();
  auto l = std::make_unique<Lut>();
  l->bytesPerPixel = t.bytesPerPixel;
  l->masks[0] = t.red;
  l->masks[1] = t.green;
  l->masks[2] = t.blue;
  l->masks[3] = t.alpha;
  const Decoder d = DecoderOf(t);
  l->argb.resize(static_cast<size_t>(256 * t.bytesPerPixel));
  for (size_t i = 0; i < l->argb.size(); ++i)
    l->argb[i] = d.Decode(static_cast<uint32_t>(i % 256) << (8 * (i / 256)));
  luts->push_back(std::move(l));
  return luts->back()->argb.data();
}

}  // namespace

uint32_t Texture::Raw(int i, int j) const {
  const uint8_t* row = pixels + static_cast<size_t>(j) * static_cast<size_t>(pitch);
  if (bpp == 2) {  // the plug-in's texture formats
    uint16_t v;
    std::memcpy(&v, row + 2 * static_cast<size_t>(i), 2);
    return v;
  }
  const uint8_t* p = row + static_cast<size_t>(i) * static_cast<size_t>(bpp);
  uint32_t v = 0;
  for (int k = 0; k < bpp; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
  return v;
}

uint32_t Texture::Argb(uint32_t raw) const {
  if (bpp == 2) return lut[raw & 255] | lut[256 + (raw >> 8 & 255)];
  uint32_t argb = lut[raw & 255];
  for (int k = 1; k < bpp; ++k) argb |= lut[256 * k + (raw >> (8 * k) & 255)];
  return argb;
}

bool Texture::Keyed(uint32_t raw) const { return keyed && raw >= keyLow && raw <= keyHigh; }

namespace {

// clamp(floor(x), 0, n - 1), NaN reading 0.
inline int PointIndex(double x, int n) {
  if (!(x >= 0.0)) return 0;
  if (x >= n) return n - 1;
  return static_cast<int>(x);
}

struct LinearTap {
  int i0, i1, w;
};

inline LinearTap LinearIndex(double x, int n) {
  x -= 0.5;
  // Beyond -1 and n both neighbours clamp to the same edge texel.
  if (!(x >= -1.0)) x = -1.0;
  if (x > n) x = n;
  // floor by truncation (x is small now); the weight lies in [0, 256.5) before truncation.
  int i = static_cast<int>(x);
  if (x < i) --i;
  const int w = static_cast<int>((x - i) * 256.0 + 0.5);
  return {std::clamp(i, 0, n - 1), std::clamp(i + 1, 0, n - 1), w};
}

// ---------------------------------------------------------------------------
// Stage, alpha test, blending.

// (a b + 127) / 255 without the division; equal for every 0 <= a, b <= 255
// (checked over all of them once).
inline int Mod(int a, int b) {
  const int x = a * b + 128;
  return (x + (x >> 8)) >> 8;
}

inline int Op(DWORD op, int x1, int x2, int diffuse) {
  switch (op) {
    case D3DTOP_SELECTARG1: return x1;
    case D3DTOP_SELECTARG2: return x2;
    case D3DTOP_MODULATE: return Mod(x1, x2);
    case D3DTOP_ADDSMOOTH: return std::min(255, x1 + x2 - Mod(x1, x2));
    default: return diffuse;  // DISABLE
  }
}

inline int Arg(DWORD which, int texture, int diffuse) { return which == D3DTA_TEXTURE ? texture : diffuse; }

inline bool AlphaPasses(DWORD func, uint32_t alpha, uint32_t ref) {
  switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return alpha < ref;
    case D3DCMP_EQUAL: return alpha == ref;
    case D3DCMP_LESSEQUAL: return alpha <= ref;
    case D3DCMP_GREATER: return alpha > ref;
    case D3DCMP_NOTEQUAL: return alpha != ref;
    case D3DCMP_GREATEREQUAL: return alpha >= ref;
    default: return true;  // ALWAYS
  }
}

inline int Factor(DWORD f, int channel, int alpha) {
  switch (f) {
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCALPHA: return alpha;
    case D3DBLEND_INVSRCALPHA: return 255 - alpha;
    case D3DBLEND_SRCCOLOR: return channel;
    default: return 0;  // ZERO
  }
}

inline int Blend(int s, int t, int fs, int fd) { return std::min(255, Mod(s, fs) + Mod(t, fd)); }

// ---------------------------------------------------------------------------
// Target pixels, read and written as packed 0xAARRGGBB colours.

template <TargetFormat F>
struct Pixel;

template <>
struct Pixel<TargetFormat::Rgb565> {
  static constexpr int kBytes = 2;
  static uint32_t Load(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    const uint32_t r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
    return (r5 << 3 | r5 >> 2) << 16 | (g6 << 2 | g6 >> 4) << 8 | (b5 << 3 | b5 >> 2);
  }
  static void Store(uint8_t* p, uint32_t argb) {
    const auto v = static_cast<uint16_t>((argb >> 8 & 0xF800) | (argb >> 5 & 0x07E0) | (argb >> 3 & 0x1F));
    std::memcpy(p, &v, 2);
  }
};

template <>
struct Pixel<TargetFormat::Rgb555> {
  static constexpr int kBytes = 2;
  static uint32_t Load(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    const uint32_t r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
    return (r5 << 3 | r5 >> 2) << 16 | (g5 << 3 | g5 >> 2) << 8 | (b5 << 3 | b5 >> 2);
  }
  static void Store(uint8_t* p, uint32_t argb) {
    const auto v = static_cast<uint16_t>((argb >> 9 & 0x7C00) | (argb >> 6 & 0x03E0) | (argb >> 3 & 0x1F));
    std::memcpy(p, &v, 2);
  }
};

template <>
struct Pixel<TargetFormat::Xrgb8888> {
  static constexpr int kBytes = 4;
  static uint32_t Load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v & 0xFFFFFF;
  }
  static void Store(uint8_t* p, uint32_t argb) {
    const uint32_t v = argb & 0xFFFFFF;
    std::memcpy(p, &v, 4);
  }
};

// Packed colours as four 16-bit lanes (b, g, r, a) and back, saturating at 255.
inline __m128i Lanes(uint32_t argb) {
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(argb)), _mm_setzero_si128());
}
inline uint32_t Packed(__m128i lanes) { return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes))); }
// Mod() on every lane.
inline __m128i ModLanes(__m128i a, __m128i b) {
  const __m128i x = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}
// The bilinear sum of four packed texels, all channels at once. The sum
// h0 (256 - wy) + h1 wy of the row sums h0 = c00 (256 - wx) + c10 wx and
// h1 (each below 2^16) is taken as 256 (high bytes) + (low bytes) to stay in
// 16-bit multiplies; it equals the four-product sum exactly.
inline uint32_t Filter(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, int wx, int wy) {
  const __m128i x = _mm_set1_epi32(wx << 16 | (256 - wx)), y = _mm_set1_epi32(wy << 16 | (256 - wy));
  const __m128i h0 = _mm_madd_epi16(_mm_unpacklo_epi16(Lanes(c00), Lanes(c10)), x);
  const __m128i h1 = _mm_madd_epi16(_mm_unpacklo_epi16(Lanes(c01), Lanes(c11)), x);
  const __m128i low = _mm_set1_epi32(255);
  const __m128i high = _mm_madd_epi16(_mm_or_si128(_mm_srli_epi32(h0, 8), _mm_slli_epi32(_mm_srli_epi32(h1, 8), 16)), y);
  const __m128i rest = _mm_madd_epi16(_mm_or_si128(_mm_and_si128(h0, low), _mm_slli_epi32(_mm_and_si128(h1, low), 16)), y);
  const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(high, 8), rest), _mm_set1_epi32(32768));
  const __m128i words = _mm_packs_epi32(_mm_srli_epi32(sum, 16), _mm_setzero_si128());
  return Packed(words);
}

inline int ChannelOf(uint32_t argb, int i) {  // r, g, b, a for i = 0 to 3
  static constexpr int kShift[4] = {16, 8, 0, 24};
  return static_cast<int>(argb >> kShift[i] & 255);
}
inline uint32_t PackedOf(const int c[4]) {
  return static_cast<uint32_t>(c[3]) << 24 | static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 |
         static_cast<uint32_t>(c[2]);
}

// ---------------------------------------------------------------------------
// One triangle's interpolation set-up.

// Attributes by the rule's double-precision formula, pixel by pixel.
struct DoubleWalker {
  const Interp* in;
  int64_t e1, e2, s1, s2;

  static DoubleWalker Make(const Interp& in, const Exact&, int64_t e1, int64_t e2, int64_t s1, int64_t s2) {
    return {&in, e1, e2, s1, s2};
  }

  template <bool Uv>
  void Next(bool) {
    e1 += s1;
    e2 += s2;
  }
  __m128d At(int i, __m128d w1, __m128d w2) const {
    return _mm_add_pd(_mm_add_pd(_mm_loadu_pd(in->base + i), _mm_mul_pd(w1, _mm_loadu_pd(in->d1 + i))),
                      _mm_mul_pd(w2, _mm_loadu_pd(in->d2 + i)));
  }
  __m128d W1() const { return _mm_set1_pd(static_cast<double>(e1) * in->invA); }
  __m128d W2() const { return _mm_set1_pd(static_cast<double>(e2) * in->invA); }
  // clamp(floor(x + 0.5), 0, 255) on both lanes: truncation is floor once clamped to
  // be positive, and diffuse values are never NaN.
  uint32_t Diffuse() const {
    int d[4];
    const __m128d w1 = W1(), w2 = W2();
    const __m128d half = _mm_set1_pd(0.5), zero = _mm_setzero_pd(), top = _mm_set1_pd(255.0);
    const __m128i rg = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(_mm_add_pd(At(0, w1, w2), half), zero), top));
    const __m128i ba = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(_mm_add_pd(At(2, w1, w2), half), zero), top));
    d[0] = _mm_cvtsi128_si32(rg);
    d[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(rg, 1));
    d[2] = _mm_cvtsi128_si32(ba);
    d[3] = _mm_cvtsi128_si32(_mm_shuffle_epi32(ba, 1));
    return PackedOf(d);
  }
  // u W and v H.
  void Uv(double fw, double fh, double* u, double* v) const {
    const __m128d uv = _mm_mul_pd(At(4, W1(), W2()), _mm_set_pd(fh, fw));
    *u = _mm_cvtsd_f64(uv);
    *v = _mm_cvtsd_f64(_mm_unpackhi_pd(uv, uv));
  }
  void Point(int w, int h, int* i, int* j) const {
    double u, v;
    Uv(w, h, &u, &v);
    *i = PointIndex(u, w);
    *j = PointIndex(v, h);
  }
  void Linear(int w, int h, int* i, int* j, LinearTap* x, LinearTap* y) const {
    double u, v;
    Uv(w, h, &u, &v);
    *i = PointIndex(u, w);
    *j = PointIndex(v, h);
    *x = LinearIndex(u, w);
    *y = LinearIndex(v, h);
  }
};

// Attributes from the exact numerators (only for triangles where Exact::ok).
struct ExactWalker {
  __m128i bg, ra, bgStep, raStep;  // diffuse numerators in 64-bit lanes: (b, g), (r, a)
  __m128i diffuseShift;
  int64_t u, v, uStep, vStep;
  int uShift, vShift;

  static ExactWalker Make(const Interp&, const Exact& x, int64_t e1, int64_t e2, int64_t s1, int64_t s2) {
    // Wrapping arithmetic: the true values fit, the products on the way need not.
    auto lin = [&](int i, uint64_t a, uint64_t b, uint64_t k) {
      return static_cast<int64_t>(k + a * static_cast<uint64_t>(x.d1[i]) + b * static_cast<uint64_t>(x.d2[i]));
    };
    int64_t n[6], step[6];
    for (int i = 0; i < 6; ++i) {
      n[i] = lin(i, e1, e2, x.k[i]);
      step[i] = lin(i, s1, s2, 0);
    }
    return {_mm_set_epi64x(n[1], n[2]), _mm_set_epi64x(n[3], n[0]), _mm_set_epi64x(step[1], step[2]),
            _mm_set_epi64x(step[3], step[0]), _mm_cvtsi32_si128(x.shift[0]), n[4], n[5], step[4], step[5],
            x.shift[4], x.shift[5]};
  }
  // Steps only what the span reads: the diffuse numerators when `diffuse`, u and v when `Uv`.
  template <bool Uv>
  void Next(bool diffuse) {
    if (diffuse) {
      bg = _mm_add_epi64(bg, bgStep);
      ra = _mm_add_epi64(ra, raStep);
    }
    if constexpr (Uv) {
      u = static_cast<int64_t>(static_cast<uint64_t>(u) + static_cast<uint64_t>(uStep));
      v = static_cast<int64_t>(static_cast<uint64_t>(v) + static_cast<uint64_t>(vStep));
    }
  }
  // The four channels share one shift; inside the triangle each lies in [0, 255].
  uint32_t Diffuse() const {
    const __m128i b_g = _mm_srl_epi64(bg, diffuseShift), r_a = _mm_srl_epi64(ra, diffuseShift);
    const __m128i bgra =
        _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(b_g), _mm_castsi128_ps(r_a), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i words = _mm_packs_epi32(bgra, bgra);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
  }
  void Point(int w, int h, int* i, int* j) const {
    *i = static_cast<int>(std::clamp<int64_t>(u >> uShift, 0, w - 1));
    *j = static_cast<int>(std::clamp<int64_t>(v >> vShift, 0, h - 1));
  }
  // x = u W - 0.5 as x 2^shift: floor and the rounded 1/256 weight by shifts and masks.
  static LinearTap Tap(int64_t n, int shift, int size) {
    const int64_t half = int64_t{1} << (shift - 1), x = n - half;
    const int64_t i = x >> shift, frac = x & ((int64_t{1} << shift) - 1);
    return {static_cast<int>(std::clamp<int64_t>(i, 0, size - 1)), static_cast<int>(std::clamp<int64_t>(i + 1, 0, size - 1)),
            static_cast<int>((frac * 256 + half) >> shift)};
  }
  void Linear(int w, int h, int* i, int* j, LinearTap* x, LinearTap* y) const {
    Point(w, h, i, j);
    *x = Tap(u, uShift, w);
    *y = Tap(v, vShift, h);
  }
};

// ---------------------------------------------------------------------------
// Coverage.

struct Vert {
  int64_t x, y;  // 1/16 pixel
  double attr[6];
};

Edge EdgeOf(const Vert& a, const Vert& b) {
  Edge e{a.x, a.y, b.x - a.x, b.y - a.y, 1};
  if (e.dy < 0 || (e.dy == 0 && e.dx > 0)) e.bias = 0;
  return e;
}

template <Colour C>
inline uint32_t ColourOf(const Context& c, uint32_t texel, uint32_t d) {
  if constexpr (C == Colour::Modulate) {
    return Packed(ModLanes(Lanes(texel), Lanes(d)));
  } else if constexpr (C == Colour::AddSmooth) {
    const __m128i t = Lanes(texel), dd = Lanes(d);
    return Packed(_mm_sub_epi16(_mm_add_epi16(t, dd), ModLanes(t, dd)));  // saturates at 255
  } else if constexpr (C == Colour::Off) {
    return d;
  } else {
    const PlatD3DStates& st = *c.states;
    int s[4] = {0, 0, 0, 255};
    for (int i = 0; i < 3; ++i) {
      const int ti = ChannelOf(texel, i), di = ChannelOf(d, i);
      s[i] = Op(st.colorOp, Arg(st.colorArg1, ti, di), Arg(st.colorArg2, ti, di), di);
    }
    return PackedOf(s);
  }
}

// The blend of source `s` (its alpha in the top byte) over target `t`.
inline uint32_t BlendOf(const Context& c, const PlatD3DStates& st, bool perChannel, uint32_t s, uint32_t t) {
  const int alpha = static_cast<int>(s >> 24);
  if (perChannel) {
    int out[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      const int si = ChannelOf(s, i);
      out[i] = Blend(si, ChannelOf(t, i), Factor(st.srcBlend, si, alpha), Factor(st.destBlend, si, alpha));
    }
    return PackedOf(out);
  }
  const __m128i fs = _mm_set1_epi16(static_cast<int16_t>(c.srcFactor[0] + c.srcFactor[1] * alpha));
  const __m128i fd = _mm_set1_epi16(static_cast<int16_t>(c.destFactor[0] + c.destFactor[1] * alpha));
  return Packed(_mm_add_epi16(ModLanes(Lanes(s), fs), ModLanes(Lanes(t), fd)));  // saturates at 255
}

// One row of `count` pixels from `out`; `d` is the diffuse colour when it is constant.
template <TargetFormat F, Sampler S, bool Blending, Colour C, class Walker>
inline void Pixels(const Context& c, const PlatD3DStates& st, const Texture& t, bool diffuse, bool perChannel, Walker w,
                   uint32_t d, uint8_t* out, int count) {
  for (int k = 0; k < count; ++k, out += Pixel<F>::kBytes, w.template Next<S != Sampler::None>(diffuse)) {
    if (diffuse) d = w.Diffuse();
    uint32_t texel = 0xFFFFFFFFu;
    if constexpr (S == Sampler::Point) {
      int i, j;
      w.Point(t.width, t.height, &i, &j);
      const uint32_t nearest = t.Raw(i, j);
      if (t.Keyed(nearest)) continue;
      texel = t.Argb(nearest);
    } else if constexpr (S == Sampler::Linear) {
      int i, j;
      LinearTap x, y;
      w.Linear(t.width, t.height, &i, &j, &x, &y);
      if (t.Keyed(t.Raw(i, j))) continue;
      texel = Filter(t.Argb(t.Raw(x.i0, y.i0)), t.Argb(t.Raw(x.i1, y.i0)), t.Argb(t.Raw(x.i0, y.i1)),
                     t.Argb(t.Raw(x.i1, y.i1)), x.w, y.w);
    }
    uint32_t s = ColourOf<C>(c, texel, d);
    if (c.needAlpha) {
      const int ta = static_cast<int>(texel >> 24), da = static_cast<int>(d >> 24);
      const int a = c.stageOff ? da : Op(c.alphaOp, Arg(st.alphaArg1, ta, da), Arg(st.alphaArg2, ta, da), da);
      if (st.alphaTestEnable && !AlphaPasses(st.alphaFunc, static_cast<uint32_t>(a), st.alphaRef)) continue;
      s = (s & 0xFFFFFF) | static_cast<uint32_t>(a) << 24;
    }
    if constexpr (Blending) s = BlendOf(c, st, perChannel, s, Pixel<F>::Load(out));
    Pixel<F>::Store(out, s);
  }
}


// One triangle, row by row; `Walker` yields the attributes (by the double
// formula or by exact numerators), everything after is shared.
template <TargetFormat F, Sampler S, bool Blending, Colour C, class Walker>
void Span(const Context& context, const Interp& interp, const Exact& exact, const Rows& rows) {
  // Local copies: the pixel stores could otherwise alias them all.
  const Context c = context;
  const PlatD3DStates st = *c.states;
  const Texture t = S != Sampler::None ? *c.texture : Texture{};
  const bool diffuse = c.needDiffuse && !interp.constDiffuse;
  uint32_t d = PackedOf(interp.diffuse);
  // Only SRCCOLOR differs from channel to channel.
  const bool perChannel = st.srcBlend == D3DBLEND_SRCCOLOR || st.destBlend == D3DBLEND_SRCCOLOR;
  const Rows r = rows;
  for (RowWalker rw(r); !rw.Done(); rw.Next()) {
    int64_t lo, hi;
    rw.Span(&lo, &hi);
    if (lo > hi) continue;
    const int64_t py = rw.Y();
    uint8_t* out = r.pixels + static_cast<size_t>(py) * r.pitch + static_cast<size_t>(lo) * Pixel<F>::kBytes;
    Walker w = Walker::Make(interp, exact, EdgeAt(r.e1, lo, py), EdgeAt(r.e2, lo, py), EdgeStepX(r.e1),
                            EdgeStepX(r.e2));
    Pixels<F, S, Blending, C, Walker>(c, st, t, diffuse, perChannel, w, d, out, static_cast<int>(hi - lo + 1));
  }
}

template <class W, TargetFormat F, Sampler S, bool B>
SpanFn PickColour(Colour c) {
  switch (c) {
    case Colour::Modulate: return Span<F, S, B, Colour::Modulate, W>;
    case Colour::AddSmooth: return Span<F, S, B, Colour::AddSmooth, W>;
    case Colour::Off: return Span<F, S, B, Colour::Off, W>;
    default: return Span<F, S, B, Colour::Any, W>;
  }
}

template <class W, TargetFormat F, Sampler S>
SpanFn PickBlend(bool blend, Colour c) {
  return blend ? PickColour<W, F, S, true>(c) : PickColour<W, F, S, false>(c);
}

template <class W, TargetFormat F>
SpanFn PickFor(Sampler s, bool blend, Colour c) {
  switch (s) {
    case Sampler::None: return PickBlend<W, F, Sampler::None>(blend, c);
    case Sampler::Point: return PickBlend<W, F, Sampler::Point>(blend, c);
    case Sampler::Linear: return PickBlend<W, F, Sampler::Linear>(blend, c);
  }
  return nullptr;
}

template <class W>
SpanFn Pick(TargetFormat f, Sampler s, bool blend, Colour c) {
  switch (f) {
    case TargetFormat::Rgb565: return PickFor<W, TargetFormat::Rgb565>(s, blend, c);
    case TargetFormat::Rgb555: return PickFor<W, TargetFormat::Rgb555>(s, blend, c);
    case TargetFormat::Xrgb8888: return PickFor<W, TargetFormat::Xrgb8888>(s, blend, c);
  }
  return nullptr;
}

Colour ColourKind(const PlatD3DStates& s) {
  if (s.colorOp == D3DTOP_DISABLE) return Colour::Off;
  const bool texDiffuse = (s.colorArg1 == D3DTA_TEXTURE) != (s.colorArg2 == D3DTA_TEXTURE);
  if (texDiffuse && s.colorOp == D3DTOP_MODULATE) return Colour::Modulate;
  if (texDiffuse && s.colorOp == D3DTOP_ADDSMOOTH) return Colour::AddSmooth;
  return Colour::Any;
}

bool BlendReadsAlpha(DWORD f) { return f == D3DBLEND_SRCALPHA || f == D3DBLEND_INVSRCALPHA; }

struct Frame {
  const RasterTarget* target;
  SpanFn span;
  SpanFn exactSpan;
  SpanFn wideSpan;  // null where the 8-pixel path does not apply
  const Context* context;
  bool needUv;
};

void SetUp(const Vert& v0, const Vert& v1, const Vert& v2, int64_t area, Interp* in) {
  in->invA = 1.0 / static_cast<double>(area);
  for (int i = 0; i < 6; ++i) {
    in->base[i] = v0.attr[i];
    in->d1[i] = v1.attr[i] - v0.attr[i];
    in->d2[i] = v2.attr[i] - v0.attr[i];
  }
  in->constDiffuse = true;
  for (int i = 0; i < 4; ++i) {
    in->diffuse[i] = static_cast<int>(v0.attr[i]);
    if (in->d1[i] != 0.0 || in->d2[i] != 0.0) in->constDiffuse = false;
  }
}

// The binary grid of d: d = m 2^-*frac with m an integer, |d| < 2^*mag.
// False for infinities and NaN.
bool GridOf(double d, int* frac, int* mag) {
  if (d == 0.0) return true;
  const auto bits = std::bit_cast<uint64_t>(d);
  const int field = static_cast<int>(bits >> 52 & 0x7FF);
  if (field == 0x7FF) return false;
  // d = m 2^(field - 1075) with m the 53-bit significand (2^52 implied unless subnormal); as frexp's
  // exponent e = field - 1022 (d below 2^e), m 2^-ctz(m) is the odd integer.
  const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (field ? uint64_t{1} << 52 : 0);
  const int e = field ? field - 1022 : -1021 - (__builtin_clzll(m) - 11);
  *frac = std::max(*frac, 1075 - std::max(field, 1) - __builtin_ctzll(m));
  *mag = std::max(*mag, e);
  return true;
}

// d 2^n, exactly (d on the grid of 2^-n, so the product is a whole number of at most 53 bits).
int64_t Scaled(double d, int n) {
  return static_cast<int64_t>(d * std::bit_cast<double>(static_cast<uint64_t>(1023 + n) << 52));
}

// Whether every value attribute i's numerators take inside the triangle
// fits 32 bits, from the corners' (which bound the others: each is a
// weighted mean of them), and its shift is below 30.
inline void Fits32(int i, int log2A, Exact* x) {
  const int64_t a = int64_t{1} << log2A, limit = int64_t{1} << 30;
  for (int64_t n : {x->k[i], x->k[i] + a * x->d1[i], x->k[i] + a * x->d2[i]})
    if (n <= -limit || n >= limit) x->fits32 = false;
  if (x->shift[i] > 29) x->fits32 = false;
}

// Exact numerators of colour channel i, rounded: floor(v + 0.5) =
// (2 n + A) >> (log2A + 1). The channels are whole numbers from 0 to 255,
// differences below 2^8, so every double operation of the rule keeps all
// its bits inside 53 while 8 + 1 + log2A + 5 <= 52.
inline bool ExactColour(const Interp& in, int i, int log2A, Exact* x) {
  if (log2A > 38) return false;
  const int64_t a = int64_t{1} << log2A;
  x->k[i] = 2 * static_cast<int64_t>(in.base[i]) * a + a;
  x->d1[i] = 2 * static_cast<int64_t>(in.d1[i]);
  x->d2[i] = 2 * static_cast<int64_t>(in.d2[i]);
  x->shift[i] = log2A + 1;
  Fits32(i, log2A, x);
  return true;
}

// Exact numerators of u (i 4) or v (i 5) scaled by `scale` (the texture's
// side), read through a shift of frac + log2(A) bits.
bool ExactAttr(const Interp& in, int i, int log2A, int64_t scale, Exact* x) {
  int frac = 0, mag = 0;
  if (!GridOf(in.base[i], &frac, &mag) || !GridOf(in.d1[i], &frac, &mag) || !GridOf(in.d2[i], &frac, &mag)) return false;
  frac = std::max(frac, 1 - log2A);  // a bit after the point: u W - 0.5 stays on the grid
  const int scaleBits = 64 - __builtin_clzll(static_cast<uint64_t>(scale));
  // With the sums below 4 x 2^mag, every double operation of the rule (weights, products, sums,
  // scaling by W or H, the -0.5 and +0.5, the 1/256 weights) keeps all its bits inside 53.
  if (mag + scaleBits + frac + log2A + 5 > 52) return false;
  const int64_t k = Scaled(in.base[i], frac) * scale;
  const int64_t d1 = Scaled(in.d1[i], frac) * scale;
  const int64_t d2 = Scaled(in.d2[i], frac) * scale;
  x->k[i] = k << log2A;
  x->d1[i] = d1;
  x->d2[i] = d2;
  x->shift[i] = log2A + frac;
  Fits32(i, log2A, x);
  return true;
}

Exact ExactOf(const Interp& in, int64_t area, const Context& c, bool needUv) {
  Exact x;
  // Every attribute is set, read or not (the wide paths load all six); no
  // value-initialisation, which compiles to a slow string store.
  for (int i = 0; i < 6; ++i) x.k[i] = x.d1[i] = x.d2[i] = x.shift[i] = 0;
  if ((area & (area - 1)) != 0) return x;
  const int log2A = __builtin_ctzll(static_cast<uint64_t>(area));
  x.fits32 = true;
  if (c.needDiffuse && !in.constDiffuse)
    for (int i = 0; i < 4; ++i)
      if (!ExactColour(in, i, log2A, &x)) return x;
  if (needUv && (!ExactAttr(in, 4, log2A, c.texture->width, &x) || !ExactAttr(in, 5, log2A, c.texture->height, &x)))
    return x;
  x.ok = true;
  return x;
}

void Triangle(const Frame& f, Vert v0, Vert v1, Vert v2, bool reversed) {
  int64_t area = (v1.x - v0.x) * (v2.y - v0.y) - (v1.y - v0.y) * (v2.x - v0.x);
  if (area == 0) return;
  const int64_t winding = reversed ? -area : area;
  const DWORD cull = f.context->states->cullMode;
  if ((cull == D3DCULL_CW && winding > 0) || (cull == D3DCULL_CCW && winding < 0)) return;
  if (area < 0) {
    std::swap(v1, v2);
    area = -area;
  }
  const RasterTarget& t = *f.target;
  const int64_t xmin = std::max<int64_t>(t.left, CeilDiv(std::min({v0.x, v1.x, v2.x}), 16));
  const int64_t xmax = std::min<int64_t>(t.right - 1, FloorDiv(std::max({v0.x, v1.x, v2.x}), 16));
  const int64_t ymin = std::max<int64_t>(t.top, CeilDiv(std::min({v0.y, v1.y, v2.y}), 16));
  const int64_t ymax = std::min<int64_t>(t.bottom - 1, FloorDiv(std::max({v0.y, v1.y, v2.y}), 16));
  if (xmin > xmax || ymin > ymax) return;
  const Edge e0 = EdgeOf(v1, v2), e1 = EdgeOf(v2, v0), e2 = EdgeOf(v0, v1);
  Interp in;
  SetUp(v0, v1, v2, area, &in);
  const Exact exact = ExactOf(in, area, *f.context, f.needUv);
  const Rows rows{e0, e1, e2, xmin, xmax, ymin, ymax, t.pixels, static_cast<size_t>(t.pitch)};
  const SpanFn span = !exact.ok ? f.span : exact.fits32 && f.wideSpan ? f.wideSpan : f.exactSpan;
  span(*f.context, in, exact, rows);
}

bool VertOf(const D3DTLVERTEX144& v, Vert* out) {
  if (!Snap(v.sx, &out->x) || !Snap(v.sy, &out->y)) return false;
  out->attr[0] = v.diffuse >> 16 & 255;
  out->attr[1] = v.diffuse >> 8 & 255;
  out->attr[2] = v.diffuse & 255;
  out->attr[3] = v.diffuse >> 24;
  out->attr[4] = v.tu;
  out->attr[5] = v.tv;
  return true;
}

// The 8-pixel path reads two bytes a texel four at a time (the padding of a
// row takes the other two), in byte offsets of 32 bits; the processor
// override that hides MMX keeps every draw on the plain path.
bool WideFits(Sampler s, const Texture& t) {
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;  // and the system saves its registers
  }();
  if (!avx2 || PlatMmxOff()) return false;
  if (s == Sampler::None) return true;
  return t.bpp == 2 && t.pitch >= 2 * t.width + 2 && static_cast<int64_t>(t.pitch) * t.height < (int64_t{1} << 30);
}

// The wide body for a draw: sixteen pixels a block in 16-bit lanes where the
// target has 16-bit pixels, eight in 32-bit lanes otherwise.
SpanFn WidePick(TargetFormat f, Sampler s, bool blend, Colour c) {
  static const bool has512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  }();
  const bool avx512 = has512 && !PlatAvx512Off();
  // Untextured 16-pixel draws (the shroud) measured no faster with AVX-512.
  if (f != TargetFormat::Xrgb8888)
    return avx512 && s != Sampler::None ? PickWide16Avx512(f, s, blend, c) : PickWide16(f, s, blend, c);
  return avx512 ? PickWideAvx512(f, s, blend, c) : PickWide(f, s, blend, c);
}

bool Uses(DWORD op, DWORD a1, DWORD a2, DWORD which) {
  if (op == D3DTOP_DISABLE) return which == D3DTA_DIFFUSE;
  const bool one = op != D3DTOP_SELECTARG2, two = op != D3DTOP_SELECTARG1;
  auto is = [&](DWORD a) { return which == D3DTA_TEXTURE ? a == D3DTA_TEXTURE : a != D3DTA_TEXTURE; };
  return (one && is(a1)) || (two && is(a2));
}

}  // namespace
}  // namespace plat::raster

namespace plat {

using namespace raster;

bool TargetFormatOf(const DDPIXELFORMAT& f, TargetFormat* out) {
  if (!(f.dwFlags & DDPF_RGB)) return false;
  if (f.dwRGBBitCount == 16 && f.dwRBitMask == 0xF800 && f.dwGBitMask == 0x07E0 && f.dwBBitMask == 0x001F) {
    *out = TargetFormat::Rgb565;
  } else if (f.dwRGBBitCount == 16 && f.dwRBitMask == 0x7C00 && f.dwGBitMask == 0x03E0 && f.dwBBitMask == 0x001F) {
    *out = TargetFormat::Rgb555;
  } else if (f.dwRGBBitCount == 32 && f.dwRBitMask == 0xFF0000 && f.dwGBitMask == 0xFF00 && f.dwBBitMask == 0xFF) {
    *out = TargetFormat::Xrgb8888;
  } else {
    return false;
  }
  return true;
}

void Rasterise(const RasterTarget& target, const RasterTexture* texture, const PlatD3DStates& states,
               DWORD primitive, const D3DTLVERTEX144* vertices, int count) {
  if (target.left >= target.right || target.top >= target.bottom) return;
  const bool stageOff = states.colorOp == D3DTOP_DISABLE;
  const DWORD alphaOp = states.alphaOp;
  const bool wantsTexture =
      !stageOff && (Uses(states.colorOp, states.colorArg1, states.colorArg2, D3DTA_TEXTURE) ||
                    Uses(alphaOp, states.alphaArg1, states.alphaArg2, D3DTA_TEXTURE) ||
                    (states.colorKeyEnable && texture && texture->keyed));
  Texture tex{};
  Sampler sampler = Sampler::None;
  if (texture && texture->width > 0 && texture->height > 0 && (wantsTexture || states.colorKeyEnable)) {
    tex = {texture->pixels, texture->pitch, texture->width, texture->height, texture->bytesPerPixel,
           static_cast<double>(texture->width), static_cast<double>(texture->height), LutFor(*texture),
           states.colorKeyEnable != 0 && texture->keyed, texture->keyLow, texture->keyHigh,
           {texture->red, texture->green, texture->blue, texture->alpha}};
    sampler = states.magFilter == D3DTFG_LINEAR ? Sampler::Linear : Sampler::Point;
  }
  const bool blend = states.alphaBlendEnable != 0;
  Context c{&states, &tex, true, true, stageOff, alphaOp, {}, {}};
  for (auto [f, k] : {std::pair{states.srcBlend, c.srcFactor}, std::pair{states.destBlend, c.destFactor}}) {
    k[0] = Factor(f, 0, 0);
    k[1] = Factor(f, 0, 1) - k[0];
  }
  c.needAlpha = states.alphaTestEnable || (blend && (BlendReadsAlpha(states.srcBlend) || BlendReadsAlpha(states.destBlend)));
  c.needDiffuse = stageOff || Uses(states.colorOp, states.colorArg1, states.colorArg2, D3DTA_DIFFUSE) ||
                  (c.needAlpha && (Uses(alphaOp, states.alphaArg1, states.alphaArg2, D3DTA_DIFFUSE) ||
                                   alphaOp == D3DTOP_DISABLE));
  const Colour colour = ColourKind(states);
  const Frame f{&target,
                Pick<DoubleWalker>(target.format, sampler, blend, colour),
                Pick<ExactWalker>(target.format, sampler, blend, colour),
                WideFits(sampler, tex) ? WidePick(target.format, sampler, blend, colour) : nullptr,
                &c,
                sampler != Sampler::None};
  Vert v[64];
  bool valid[64];
  for (int i = 0; i < count; ++i) valid[i] = VertOf(vertices[i], &v[i]);
  for (int k = 0; k + 2 < count; ++k) {
    const int a = primitive == D3DPT_TRIANGLEFAN ? 0 : k, b = k + 1, cc = k + 2;
    if (!valid[a] || !valid[b] || !valid[cc]) continue;
    Triangle(f, v[a], v[b], v[cc], primitive == D3DPT_TRIANGLESTRIP && (k & 1));
  }
}

}  // namespace plat
