#pragma once
// What the rasteriser's five translation units share: raster.cpp (set-up,
// coverage and the plain per-pixel path, for any processor) and the two
// builds of each wide body: 8 pixels in 32-bit lanes
// (raster_8px_32bit_avx2.cpp, raster_8px_32bit_avx512.cpp) and 16 pixels in
// 16-bit lanes (raster_16px_16bit_avx2.cpp, raster_16px_16bit_avx512.cpp).
// The records below are plain data; the little code they all need sits in an
// unnamed namespace, so each unit has its own copy built for its own
// processor and the linker can never hand the plain path an AVX2 or AVX-512
// body.
#include <algorithm>
#include <cstdint>

#include "raster.h"

namespace plat::raster {

enum class Sampler { None, Point, Linear };

// The colour operation, fixed at compile time for the pairs the Direct3D
// plug-in draws with: texture with diffuse (either order) modulated or added
// smoothly, or the stage off; anything else runs through the general form.
enum class Colour { Any, Modulate, AddSmooth, Off };

struct Texture {
  const uint8_t* pixels;
  int pitch, width, height, bpp;
  double fw, fh;
  const uint32_t* lut;
  bool keyed;
  uint32_t keyLow, keyHigh;
  DWORD masks[4];  // r, g, b, a

  // The plain path's texel reads (raster.cpp).
  uint32_t Raw(int i, int j) const;
  uint32_t Argb(uint32_t raw) const;
  bool Keyed(uint32_t raw) const;
};

// One triangle's attributes (r, g, b, a, u, v) for the double formula.
struct Interp {
  double invA;
  double base[6], d1[6], d2[6];
  bool constDiffuse;
  int diffuse[4];
};

// The same attributes as integer numerators, when every double operation of
// the rule is provably exact for this triangle (a power-of-two area and
// attributes on a coarse enough binary grid; see ExactOf). The rule's result
// is then the exact rational one, and an attribute at a pixel is
// n = k + E1 d1 + E2 d2 read through a shift: no rounding is left to
// reproduce, and stepping n along a row is exact. `fits32`: every value n
// takes inside the triangle lies within +-2^30, so 32-bit lanes hold it.
struct Exact {
  bool ok = false;
  bool fits32 = false;
  int64_t k[6], d1[6], d2[6];
  int shift[6];  // diffuse: n >> shift is the rounded channel; u, v: n >> shift is floor(u W), floor(v H)
};

// E(px, py) = dx (16 py - ay) - dy (16 px - ax), in 1/256 pixel units.
struct Edge {
  int64_t ax, ay, dx, dy;
  int64_t bias;  // 0 for a top or left edge: a centre on it is inside
};

// The covered rows of one triangle, cut to the target.
struct Rows {
  Edge e0, e1, e2;
  int64_t xmin, xmax, ymin, ymax;
  uint8_t* pixels;
  size_t pitch;
};

struct Context {
  const PlatD3DStates* states;
  const Texture* texture;
  bool needDiffuse;
  bool needAlpha;  // read by the alpha test or the blend factors
  bool stageOff;   // colour operation DISABLE
  DWORD alphaOp;
  // The blend factors other than SRCCOLOR as k[0] + k[1] x source alpha.
  int srcFactor[2], destFactor[2];
};

// Draws one triangle's rows.
using SpanFn = void (*)(const Context&, const Interp&, const Exact&, const Rows&);

// The 8-pixel body for exact triangles whose numerators fit 32 bits, with a
// texture of 2 bytes a texel or none, on a 32-bit target; null without AVX2
// or on a 16-bit target. (raster_8px_32bit_avx2.cpp)
SpanFn PickWide(TargetFormat f, Sampler s, bool blend, Colour c);
// The same built for AVX-512BW/VL. (raster_8px_32bit_avx512.cpp)
SpanFn PickWideAvx512(TargetFormat f, Sampler s, bool blend, Colour c);

// The 16-pixel body for the same triangles on a 16-bit target.
// (raster_16px_16bit_avx2.cpp)
SpanFn PickWide16(TargetFormat f, Sampler s, bool blend, Colour c);
// The same built for AVX-512BW/VL. (raster_16px_16bit_avx512.cpp)
SpanFn PickWide16Avx512(TargetFormat f, Sampler s, bool blend, Colour c);

namespace {

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

inline int64_t EdgeAt(const Edge& e, int64_t px, int64_t py) { return e.dx * (16 * py - e.ay) - e.dy * (16 * px - e.ax); }
inline int64_t EdgeStepX(const Edge& e) { return -16 * e.dy; }
inline int64_t EdgeStepY(const Edge& e) { return 16 * e.dx; }

// The exact numerators (r g b a u v) of a triangle at (xmin, ymin) and their
// steps by a pixel and by a row, cut to 32 bits for the wide paths. Wrapping
// arithmetic: the values read inside the triangle fit 32 bits (Exact::fits32),
// the products on the way need not.
struct Numerators {
  int32_t base[6], stepX[6], stepY[6];
};

inline Numerators NumeratorsOf(const Exact& x, const Rows& r) {
  Numerators n{};
  const auto e1 = static_cast<uint64_t>(EdgeAt(r.e1, r.xmin, r.ymin)), e2 = static_cast<uint64_t>(EdgeAt(r.e2, r.xmin, r.ymin));
  const auto x1 = static_cast<uint64_t>(EdgeStepX(r.e1)), x2 = static_cast<uint64_t>(EdgeStepX(r.e2));
  const auto y1 = static_cast<uint64_t>(EdgeStepY(r.e1)), y2 = static_cast<uint64_t>(EdgeStepY(r.e2));
  for (int i = 0; i < 6; ++i) {
    const auto d1 = static_cast<uint64_t>(x.d1[i]), d2 = static_cast<uint64_t>(x.d2[i]);
    n.base[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x.k[i]) + d1 * e1 + d2 * e2));
    n.stepX[i] = static_cast<int32_t>(static_cast<uint32_t>(d1 * x1 + d2 * x2));
    n.stepY[i] = static_cast<int32_t>(static_cast<uint32_t>(d1 * y1 + d2 * y2));
  }
  return n;
}

// How the wide paths widen a texture channel of `mask` to 8 bits: c, the
// bits at `shift`, `bits` wide, times `rep` (c repeated to 8 bits or more),
// shifted down by `down`; a channel wider than 8 bits keeps its top 8
// (rep 1). A missing channel has rep 0.
struct ChannelCode {
  int shift, bits, rep, down;
};

inline ChannelCode CodeOf(DWORD m) {
  const int s = m ? __builtin_ctz(m) : 0, bits = m ? 32 - __builtin_clz(m) - s : 0;
  ChannelCode c{s, bits, bits > 8 ? 1 : 0, bits > 8 ? bits - 8 : 0};
  if (bits > 0 && bits <= 8) {
    int n = 0;
    for (; n * bits < 8; ++n) c.rep |= 1 << (n * bits);
    c.down = n * bits - 8;
  }
  return c;
}

// floor(n / d) for n growing by a fixed amount per row, with one division at
// the start: quotient and remainder carry like a line drawer's error term.
class Stepped {
 public:
  Stepped() = default;
  Stepped(int64_t n, int64_t d, int64_t dn) : d_(d) {
    q_ = FloorDiv(n, d);
    r_ = n - q_ * d;
    dq_ = FloorDiv(dn, d);
    dr_ = dn - dq_ * d;
  }
  int64_t Floor() const { return q_; }
  int64_t Ceil() const { return q_ + (r_ != 0); }
  void Next() {
    q_ += dq_;
    r_ += dr_;
    if (r_ >= d_) {
      r_ -= d_;
      ++q_;
    }
  }

 private:
  int64_t q_ = 0, r_ = 0, dq_ = 0, dr_ = 0, d_ = 1;
};

// The covered span of every row of a triangle, row after row, without a
// division per row. Only slanted edges are stepped: a horizontal edge keeps
// whole rows in or out, so it becomes a range of rows, and a vertical one
// bounds every row alike, so it narrows the span once.
class RowWalker {
 public:
  explicit RowWalker(const Rows& r) : xmin_(r.xmin), py_(r.ymin), ymax_(r.ymax), last_(r.ymax), hi_(r.xmax - r.xmin) {
    for (const Edge* e : {&r.e0, &r.e1, &r.e2}) {
      const int64_t sx = EdgeStepX(*e), sy = EdgeStepY(*e), at = EdgeAt(*e, r.xmin, r.ymin);
      if (sx == 0) {  // E = at + (py - ymin) sy >= bias on whole rows
        if (sy > 0) first_ = std::max(first_, r.ymin - FloorDiv(at - e->bias, sy));
        if (sy < 0) last_ = std::min(last_, r.ymin + FloorDiv(at - e->bias, -sy));
        if (sy == 0 && at < e->bias) first_ = INT64_MAX;
      } else if (sy == 0) {  // E = at + dx sx >= bias on every row alike
        if (sx > 0) lo_ = std::max(lo_, -FloorDiv(at - e->bias, sx));
        if (sx < 0) hi_ = std::min(hi_, FloorDiv(at - e->bias, -sx));
      } else if (sx > 0) {  // first pixel: xmin + ceil((bias - E) / sx)
        Place(Stepped(e->bias - at, sx, -sy), true);
      } else {  // last pixel: xmin + floor((E - bias) / -sx)
        Place(Stepped(at - e->bias, -sx, sy), false);
      }
    }
  }
  bool Done() const { return py_ > ymax_; }
  int64_t Y() const { return py_; }
  // This row's covered pixels [*lo, *hi]; empty when *lo > *hi.
  void Span(int64_t* lo, int64_t* hi) const {
    int64_t a = lo_, b = hi_;
    if (leftOn_) a = std::max(a, left_.Ceil());
    if (rightOn_) b = std::min(b, right_.Floor());
    if (extraOn_) {
      if (extraLeft_)
        a = std::max(a, extra_.Ceil());
      else
        b = std::min(b, extra_.Floor());
    }
    if (py_ < first_ || py_ > last_) b = a - 1;
    *lo = xmin_ + a;
    *hi = xmin_ + b;
  }
  void Next() {
    if (leftOn_) left_.Next();
    if (rightOn_) right_.Next();
    if (extraOn_) extra_.Next();
    ++py_;
  }

 private:
  int64_t xmin_, py_, ymax_;
  int64_t first_ = INT64_MIN, last_;  // the rows the horizontal edges leave
  int64_t lo_ = 0, hi_;               // the span the vertical edges leave, from xmin
  // The slanted edges bounding the span on the left and on the right: most
  // triangles have at most one a side, kept apart from the rare second one
  // so that the common rows step no array. The three edges' dy sum to 0, so
  // one side never has all three.
  Stepped left_, right_, extra_;
  bool leftOn_ = false, rightOn_ = false, extraOn_ = false, extraLeft_ = false;

  void Place(const Stepped& s, bool left) {
    bool& on = left ? leftOn_ : rightOn_;
    if (!on) {
      (left ? left_ : right_) = s;
      on = true;
    } else {
      extra_ = s;
      extraOn_ = true;
      extraLeft_ = left;
    }
  }
};

}  // namespace
}  // namespace plat::raster
