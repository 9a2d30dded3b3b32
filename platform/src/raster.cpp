// The triangle rasteriser: exact integer coverage by rows of spans, then one
// pixel body per target format, sampler and blend switch (the template
// below), with the stage operations chosen at run time.
#include "raster.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace plat {
namespace {

constexpr double kMaxCoordinate = 67108864.0;  // 2^26 pixels: edge products stay inside 64 bits

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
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

// Decoded texels of 8- and 16-bit formats, one table per format met so far.
struct Lut {
  int bytesPerPixel;
  DWORD masks[4];
  std::vector<uint32_t> argb;
};

const uint32_t* LutFor(const RasterTexture& t) {
  if (t.bytesPerPixel > 2) return nullptr;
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
  l->argb.resize(size_t{1} << (8 * t.bytesPerPixel));
  for (size_t i = 0; i < l->argb.size(); ++i) l->argb[i] = d.Decode(static_cast<uint32_t>(i));
  luts->push_back(std::move(l));
  return luts->back()->argb.data();
}

struct Texture {
  const uint8_t* pixels;
  int pitch, width, height, bpp;
  double fw, fh;
  const uint32_t* lut;
  Decoder decoder;
  bool keyed;
  uint32_t keyLow, keyHigh;

  uint32_t Raw(int i, int j) const {
    const uint8_t* p = pixels + static_cast<size_t>(j) * static_cast<size_t>(pitch) + static_cast<size_t>(i) * bpp;
    if (bpp == 2) {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    uint32_t v = 0;
    for (int k = 0; k < bpp; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
    return v;
  }
  uint32_t Argb(uint32_t raw) const { return lut ? lut[raw] : decoder.Decode(raw); }
  bool Keyed(uint32_t raw) const { return keyed && raw >= keyLow && raw <= keyHigh; }
};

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

inline uint32_t Filter(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, int wx, int wy) {
  const uint32_t k00 = static_cast<uint32_t>((256 - wx) * (256 - wy)), k10 = static_cast<uint32_t>(wx * (256 - wy));
  const uint32_t k01 = static_cast<uint32_t>((256 - wx) * wy), k11 = static_cast<uint32_t>(wx * wy);
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    const uint32_t sum = ((c00 >> s) & 255) * k00 + ((c10 >> s) & 255) * k10 + ((c01 >> s) & 255) * k01 +
                         ((c11 >> s) & 255) * k11 + 32768;
    out |= (sum >> 16) << s;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Stage, alpha test, blending.

inline int Mod(int a, int b) { return (a * b + 127) / 255; }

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

inline int Blend(int s, int t, int fs, int fd) { return std::min(255, (s * fs + 127) / 255 + (t * fd + 127) / 255); }

// ---------------------------------------------------------------------------
// Target pixels.

template <TargetFormat F>
struct Pixel;

template <>
struct Pixel<TargetFormat::Rgb565> {
  static constexpr int kBytes = 2;
  static void Load(const uint8_t* p, int* r, int* g, int* b) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    const int r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
    *r = r5 << 3 | r5 >> 2;
    *g = g6 << 2 | g6 >> 4;
    *b = b5 << 3 | b5 >> 2;
  }
  static void Store(uint8_t* p, int r, int g, int b) {
    const uint16_t v = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    std::memcpy(p, &v, 2);
  }
};

template <>
struct Pixel<TargetFormat::Rgb555> {
  static constexpr int kBytes = 2;
  static void Load(const uint8_t* p, int* r, int* g, int* b) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    const int r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
    *r = r5 << 3 | r5 >> 2;
    *g = g5 << 3 | g5 >> 2;
    *b = b5 << 3 | b5 >> 2;
  }
  static void Store(uint8_t* p, int r, int g, int b) {
    const uint16_t v = static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
    std::memcpy(p, &v, 2);
  }
};

template <>
struct Pixel<TargetFormat::Xrgb8888> {
  static constexpr int kBytes = 4;
  static void Load(const uint8_t* p, int* r, int* g, int* b) {
    *b = p[0];
    *g = p[1];
    *r = p[2];
  }
  static void Store(uint8_t* p, int r, int g, int b) {
    const uint32_t v = static_cast<uint32_t>(r << 16 | g << 8 | b);
    std::memcpy(p, &v, 4);
  }
};

// ---------------------------------------------------------------------------
// One triangle's interpolation set-up.

enum class Sampler { None, Point, Linear };

struct Interp {
  double invA;
  double base[6], d1[6], d2[6];  // r, g, b, a, u, v
  bool constDiffuse;
  int diffuse[4];
};


struct Context {
  const PlatD3DStates* states;
  const Texture* texture;
  bool needDiffuse;
  bool needAlpha;  // read by the alpha test or the blend factors
  bool stageOff;   // colour operation DISABLE
  DWORD alphaOp;
};

// The colour operation, fixed at compile time for the pairs the Direct3D
// plug-in draws with: texture with diffuse (either order) modulated or added
// smoothly, or the stage off; anything else runs through Op().
enum class Colour { Any, Modulate, AddSmooth, Off };

template <Colour C>
inline void ColourOf(const Context& c, const int tex[4], const int d[4], int s[4]) {
  if constexpr (C == Colour::Modulate) {
    for (int i = 0; i < 3; ++i) s[i] = Mod(tex[i], d[i]);
  } else if constexpr (C == Colour::AddSmooth) {
    for (int i = 0; i < 3; ++i) s[i] = std::min(255, tex[i] + d[i] - Mod(tex[i], d[i]));
  } else if constexpr (C == Colour::Off) {
    for (int i = 0; i < 3; ++i) s[i] = d[i];
  } else {
    const PlatD3DStates& st = *c.states;
    for (int i = 0; i < 3; ++i)
      s[i] = Op(st.colorOp, Arg(st.colorArg1, tex[i], d[i]), Arg(st.colorArg2, tex[i], d[i]), d[i]);
  }
}

template <TargetFormat F, Sampler S, bool Blending, Colour C>
void Span(const Context& context, const Interp& interp, uint8_t* out, int count, int64_t e1, int64_t e2, int64_t s1,
          int64_t s2) {
  // Local copies: the pixel stores through `out` could otherwise alias them all.
  const Context c = context;
  const Interp in = interp;
  const PlatD3DStates st = *c.states;
  const Texture t = S != Sampler::None ? *c.texture : Texture{};
  // Only SRCCOLOR differs from channel to channel.
  const bool perChannel = st.srcBlend == D3DBLEND_SRCCOLOR || st.destBlend == D3DBLEND_SRCCOLOR;
  for (int k = 0; k < count; ++k, out += Pixel<F>::kBytes, e1 += s1, e2 += s2) {
    // Two attributes per register, each lane computed exactly as the scalar rule.
    const __m128d w1 = _mm_set1_pd(static_cast<double>(e1) * in.invA);
    const __m128d w2 = _mm_set1_pd(static_cast<double>(e2) * in.invA);
    auto at = [&](int i) {
      return _mm_add_pd(_mm_add_pd(_mm_loadu_pd(in.base + i), _mm_mul_pd(w1, _mm_loadu_pd(in.d1 + i))),
                        _mm_mul_pd(w2, _mm_loadu_pd(in.d2 + i)));
    };
    int d[4] = {in.diffuse[0], in.diffuse[1], in.diffuse[2], in.diffuse[3]};
    if (c.needDiffuse && !in.constDiffuse) {
      // clamp(floor(x + 0.5), 0, 255) on both lanes: truncation is floor once clamped to
      // be positive, and diffuse values are never NaN.
      const __m128d half = _mm_set1_pd(0.5), zero = _mm_setzero_pd(), top = _mm_set1_pd(255.0);
      const __m128i rg = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(_mm_add_pd(at(0), half), zero), top));
      const __m128i ba = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(_mm_add_pd(at(2), half), zero), top));
      d[0] = _mm_cvtsi128_si32(rg);
      d[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(rg, 1));
      d[2] = _mm_cvtsi128_si32(ba);
      d[3] = _mm_cvtsi128_si32(_mm_shuffle_epi32(ba, 1));
    }
    uint32_t texel = 0xFFFFFFFFu;
    if constexpr (S != Sampler::None) {
      const __m128d uv = _mm_mul_pd(at(4), _mm_set_pd(t.fh, t.fw));
      const double u = _mm_cvtsd_f64(uv), v = _mm_cvtsd_f64(_mm_unpackhi_pd(uv, uv));
      const uint32_t nearest = t.Raw(PointIndex(u, t.width), PointIndex(v, t.height));
      if (t.Keyed(nearest)) continue;
      if constexpr (S == Sampler::Point) {
        texel = t.Argb(nearest);
      } else {
        const LinearTap x = LinearIndex(u, t.width), y = LinearIndex(v, t.height);
        texel = Filter(t.Argb(t.Raw(x.i0, y.i0)), t.Argb(t.Raw(x.i1, y.i0)), t.Argb(t.Raw(x.i0, y.i1)),
                       t.Argb(t.Raw(x.i1, y.i1)), x.w, y.w);
      }
    }
    const int tex[4] = {static_cast<int>(texel >> 16 & 255), static_cast<int>(texel >> 8 & 255),
                        static_cast<int>(texel & 255), static_cast<int>(texel >> 24)};
    int s[4];
    ColourOf<C>(c, tex, d, s);
    s[3] = 255;
    if (c.needAlpha) {
      s[3] = c.stageOff ? d[3]
                        : Op(c.alphaOp, Arg(st.alphaArg1, tex[3], d[3]), Arg(st.alphaArg2, tex[3], d[3]), d[3]);
      if (st.alphaTestEnable && !AlphaPasses(st.alphaFunc, static_cast<uint32_t>(s[3]), st.alphaRef)) continue;
    }
    if constexpr (Blending) {
      int t[3];
      Pixel<F>::Load(out, &t[0], &t[1], &t[2]);
      if (perChannel) {
        for (int i = 0; i < 3; ++i)
          s[i] = Blend(s[i], t[i], Factor(st.srcBlend, s[i], s[3]), Factor(st.destBlend, s[i], s[3]));
      } else {
        const int fs = Factor(st.srcBlend, 0, s[3]), fd = Factor(st.destBlend, 0, s[3]);
        for (int i = 0; i < 3; ++i) s[i] = Blend(s[i], t[i], fs, fd);
      }
    }
    Pixel<F>::Store(out, s[0], s[1], s[2]);
  }
}

using SpanFn = void (*)(const Context&, const Interp&, uint8_t*, int, int64_t, int64_t, int64_t, int64_t);

template <TargetFormat F, Sampler S, bool B>
SpanFn PickColour(Colour c) {
  switch (c) {
    case Colour::Modulate: return Span<F, S, B, Colour::Modulate>;
    case Colour::AddSmooth: return Span<F, S, B, Colour::AddSmooth>;
    case Colour::Off: return Span<F, S, B, Colour::Off>;
    default: return Span<F, S, B, Colour::Any>;
  }
}

template <TargetFormat F>
SpanFn PickFor(Sampler s, bool blend, Colour c) {
  switch (s) {
    case Sampler::None: return blend ? PickColour<F, Sampler::None, true>(c) : PickColour<F, Sampler::None, false>(c);
    case Sampler::Point: return blend ? PickColour<F, Sampler::Point, true>(c) : PickColour<F, Sampler::Point, false>(c);
    case Sampler::Linear:
      return blend ? PickColour<F, Sampler::Linear, true>(c) : PickColour<F, Sampler::Linear, false>(c);
  }
  return nullptr;
}

SpanFn Pick(TargetFormat f, Sampler s, bool blend, Colour c) {
  switch (f) {
    case TargetFormat::Rgb565: return PickFor<TargetFormat::Rgb565>(s, blend, c);
    case TargetFormat::Rgb555: return PickFor<TargetFormat::Rgb555>(s, blend, c);
    case TargetFormat::Xrgb8888: return PickFor<TargetFormat::Xrgb8888>(s, blend, c);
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

// ---------------------------------------------------------------------------
// Coverage.

struct Vert {
  int64_t x, y;  // 1/16 pixel
  double attr[6];
};

struct Edge {
  int64_t ax, ay, dx, dy;
  int64_t bias;  // 0 for a top or left edge: a centre on it is inside
  int64_t At(int64_t px, int64_t py) const { return dx * (16 * py - ay) - dy * (16 * px - ax); }
  int64_t StepX() const { return -16 * dy; }
};

Edge EdgeOf(const Vert& a, const Vert& b) {
  Edge e{a.x, a.y, b.x - a.x, b.y - a.y, 1};
  if (e.dy < 0 || (e.dy == 0 && e.dx > 0)) e.bias = 0;
  return e;
}

// Narrows [*lo, *hi] to the pixels of row py inside edge e (E >= bias).
void Narrow(const Edge& e, int64_t py, int64_t* lo, int64_t* hi) {
  const int64_t base = e.At(*lo, py), s = e.StepX();
  if (s == 0) {
    if (base < e.bias) *hi = *lo - 1;
  } else if (s > 0) {
    *lo += std::max<int64_t>(0, CeilDiv(e.bias - base, s));
  } else {
    const int64_t n = FloorDiv(base - e.bias, -s);
    *hi = std::min(*hi, *lo + n);
  }
}

struct Frame {
  const RasterTarget* target;
  SpanFn span;
  int bytes;
  const Context* context;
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
  for (int64_t py = ymin; py <= ymax; ++py) {
    int64_t lo = xmin, hi = xmax;
    Narrow(e0, py, &lo, &hi);
    if (lo > hi) continue;
    Narrow(e1, py, &lo, &hi);
    if (lo > hi) continue;
    Narrow(e2, py, &lo, &hi);
    if (lo > hi) continue;
    uint8_t* out = t.pixels + static_cast<size_t>(py) * static_cast<size_t>(t.pitch) + static_cast<size_t>(lo) * f.bytes;
    f.span(*f.context, in, out, static_cast<int>(hi - lo + 1), e1.At(lo, py), e2.At(lo, py), e1.StepX(),
           e2.StepX());
  }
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

bool Uses(DWORD op, DWORD a1, DWORD a2, DWORD which) {
  if (op == D3DTOP_DISABLE) return which == D3DTA_DIFFUSE;
  const bool one = op != D3DTOP_SELECTARG2, two = op != D3DTOP_SELECTARG1;
  auto is = [&](DWORD a) { return which == D3DTA_TEXTURE ? a == D3DTA_TEXTURE : a != D3DTA_TEXTURE; };
  return (one && is(a1)) || (two && is(a2));
}

}  // namespace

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
           DecoderOf(*texture), states.colorKeyEnable != 0 && texture->keyed, texture->keyLow, texture->keyHigh};
    sampler = states.magFilter == D3DTFG_LINEAR ? Sampler::Linear : Sampler::Point;
  }
  const bool blend = states.alphaBlendEnable != 0;
  Context c{&states, &tex, true, true, stageOff, alphaOp};
  c.needAlpha = states.alphaTestEnable || (blend && (BlendReadsAlpha(states.srcBlend) || BlendReadsAlpha(states.destBlend)));
  c.needDiffuse = stageOff || Uses(states.colorOp, states.colorArg1, states.colorArg2, D3DTA_DIFFUSE) ||
                  (c.needAlpha && (Uses(alphaOp, states.alphaArg1, states.alphaArg2, D3DTA_DIFFUSE) ||
                                   alphaOp == D3DTOP_DISABLE));
  const Frame f{&target, Pick(target.format, sampler, blend, ColourKind(states)),
                target.format == TargetFormat::Xrgb8888 ? 4 : 2, &c};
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
