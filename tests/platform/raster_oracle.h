#pragma once
// An independent, slow model of the Direct3D stand-in's drawing rules: every
// pixel of the viewport is tested against every triangle by its edge
// functions, then shaded channel by channel. Tests compare whole images.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "plat/d3d.h"
#include "plat/testing.h"

namespace oracle {

// Pixels are stored row by row with no padding; at does not check bounds.
struct Image {  // raw pixel values of a target or texture
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t& at(int x, int y) { return px[size_t(y * w + x)]; }
  uint32_t at(int x, int y) const { return px[size_t(y * w + x)]; }
};

// Channel masks of a pixel format; a zero alpha mask means the format has no alpha.
struct Format {
  uint32_t r, g, b, a;
};

// Converts the channel under mask to 0..255. A channel of 8 bits or more keeps its top 8 bits, a
// narrower one has its bits repeated. For example, 5-bit 10000 becomes 10000100 (0x84) and 6-bit
// 100000 becomes 10000010 (0x82).
inline int Expand(uint32_t value, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0, bits = 0;
  while (!((mask >> shift) & 1)) ++shift;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
  // shift is the mask's lowest set bit and bits its run of ones, so c is the channel's raw value.
  const uint32_t c = (value & mask) >> shift;
  if (bits >= 8) return int(c >> (bits - 8));
  // Repeat the bit pattern from the top down, as many times as it takes.
  int out = 0;
  // Output bit 7 takes the channel's top bit and each lower one the next bit down, wrapping after
  // the channel's last bit.
  for (int bit = 7; bit >= 0; --bit) out |= int((c >> ((bits - 1) - ((7 - bit) % bits))) & 1) << bit;
  return out;
}

struct Rgba {
  int c[4];  // r, g, b, a
};

inline Rgba Decode(uint32_t v, const Format& f) {
  // A format without an alpha mask decodes as fully opaque.
  return {{Expand(v, f.r), Expand(v, f.g), Expand(v, f.b), f.a ? Expand(v, f.a) : 255}};
}

// Keeps the top bits of each 8-bit channel for the mask and drops the rest; alpha is not written.
inline uint32_t Encode(const Rgba& p, const Format& f) {
  auto put = [](int c8, uint32_t mask) -> uint32_t {
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
    // For example, 255 into a 5-bit field at shift 11 gives 31 << 11.
    return (uint32_t(c8) >> (8 - bits)) << shift;
  };
  return put(p.c[0], f.r) | put(p.c[1], f.g) | put(p.c[2], f.b);
}

// A texture; when keyed, raw texel values in [low, high] are the color-key range.
struct Tex {
  Image image;
  Format format;
  bool keyed = false;
  uint32_t low = 0, high = 0;
};

struct Tri {
  // x and y are in 1/16 pixel; a holds each vertex's red, green, blue, alpha, u and v.
  int64_t x[3], y[3];
  double a[3][6];  // r, g, b, a, u, v
};

// Product of two 0..255 values scaled back to 0..255 and rounded, e.g. 255 and 128 give 32767 /
// 255 = 128.
inline int Mod(int a, int b) { return (a * b + 127) / 255; }

// Texture stage operation on one channel. Any op other than the three named falls through to the
// add-smooth rule.
inline int Op(DWORD op, int x1, int x2) {
  if (op == D3DTOP_SELECTARG1) return x1;
  if (op == D3DTOP_SELECTARG2) return x2;
  if (op == D3DTOP_MODULATE) return Mod(x1, x2);
  // x1 + x2 minus their product, capped at 255: 128 and 128 give 256 - 64 = 192.
  return std::min(255, x1 + x2 - Mod(x1, x2));  // ADDSMOOTH
}

inline bool Cmp(DWORD f, int a, int ref) {
  switch (f) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return a < ref;
    case D3DCMP_EQUAL: return a == ref;
    case D3DCMP_LESSEQUAL: return a <= ref;
    case D3DCMP_GREATER: return a > ref;
    case D3DCMP_NOTEQUAL: return a != ref;
    case D3DCMP_GREATEREQUAL: return a >= ref;
    // Any other function, D3DCMP_ALWAYS included, passes.
    default: return true;
  }
}

// Blend factor out of 255; any factor not listed uses the source channel itself.
inline int Fac(DWORD f, int channel, int alpha) {
  switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCALPHA: return alpha;
    case D3DBLEND_INVSRCALPHA: return 255 - alpha;
    default: return channel;  // SRCCOLOR
  }
}

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Shades one covered pixel; false when it is discarded.
inline bool Shade(const PlatD3DStates& s, const Tex* t, const double at[6], uint32_t old, const Format& out,
                  uint32_t* result) {
  Rgba d;
  // Interpolated diffuse rounded to the nearest integer and clamped to 0..255.
  for (int i = 0; i < 4; ++i) d.c[i] = Clamp(int(std::floor(at[i] + 0.5)), 0, 255);
  Rgba tex = {{255, 255, 255, 255}};
  if (t) {
    const int W = t->image.w, H = t->image.h;
    const double fu = at[4] * W, fv = at[5] * H;
    // Nearest texel: u scaled by the width, floored and clamped to the edges; a NaN coordinate
    // takes texel 0.
    const int pi = std::isnan(fu) ? 0 : int(std::clamp(std::floor(fu), 0.0, double(W - 1)));
    const int pj = std::isnan(fv) ? 0 : int(std::clamp(std::floor(fv), 0.0, double(H - 1)));
    const uint32_t raw = t->image.at(pi, pj);
    // The key is tested on the nearest texel even under linear filtering, and a keyed pixel is
    // dropped without touching the target.
    if (s.colorKeyEnable && t->keyed && raw >= t->low && raw <= t->high) return false;
    if (s.magFilter == D3DTFG_LINEAR) {
      const double x = fu - 0.5, y = fv - 0.5;
      const double fx = std::floor(x), fy = std::floor(y);
      // Linear filtering samples around texel centers, hence the half texel; fractions become
      // weights of 0..256.
      const int wx = int(std::floor((x - fx) * 256 + 0.5)), wy = int(std::floor((y - fy) * 256 + 0.5));
      const int i0 = Clamp(int(fx), 0, W - 1), i1 = Clamp(int(fx) + 1, 0, W - 1);
      const int j0 = Clamp(int(fy), 0, H - 1), j1 = Clamp(int(fy) + 1, 0, H - 1);
      const Rgba c00 = Decode(t->image.at(i0, j0), t->format), c10 = Decode(t->image.at(i1, j0), t->format);
      const Rgba c01 = Decode(t->image.at(i0, j1), t->format), c11 = Decode(t->image.at(i1, j1), t->format);
      // The four weights sum to 65536, so adding 32768 and shifting right by 16 rounds the
      // weighted mean.
      for (int i = 0; i < 4; ++i)
        tex.c[i] = (c00.c[i] * (256 - wx) * (256 - wy) + c10.c[i] * wx * (256 - wy) + c01.c[i] * (256 - wx) * wy +
                    c11.c[i] * wx * wy + 32768) >> 16;
    } else {
      tex = Decode(raw, t->format);
    }
  }
  // Every argument other than D3DTA_TEXTURE is the diffuse color.
  auto arg = [&](DWORD which, int i) { return which == D3DTA_TEXTURE ? tex.c[i] : d.c[i]; };
  Rgba src = d;
  // With the color stage disabled the pixel keeps its diffuse color and alpha, whatever the alpha
  // stage says.
  if (s.colorOp != D3DTOP_DISABLE) {
    for (int i = 0; i < 3; ++i) src.c[i] = Op(s.colorOp, arg(s.colorArg1, i), arg(s.colorArg2, i));
    src.c[3] = s.alphaOp == D3DTOP_DISABLE ? d.c[3] : Op(s.alphaOp, arg(s.alphaArg1, 3), arg(s.alphaArg2, 3));
  }
  // The alpha test uses the stage's output alpha against alphaRef.
  if (s.alphaTestEnable && !Cmp(s.alphaFunc, src.c[3], int(s.alphaRef))) return false;
  // Blending reads the target's old pixel; each term is rounded on its own and the sum is capped
  // at 255.
  if (s.alphaBlendEnable) {
    const Rgba dst = Decode(old, out);
    for (int i = 0; i < 3; ++i)
      src.c[i] = std::min(255, (src.c[i] * Fac(s.srcBlend, src.c[i], src.c[3]) + 127) / 255 +
                                   (dst.c[i] * Fac(s.destBlend, src.c[i], src.c[3]) + 127) / 255);
  }
  *result = Encode(src, out);
  return true;
}

// An edge lying exactly on a pixel sample counts as inside only for these directions, so pixels on
// an edge shared by two triangles are drawn once.
inline bool TopLeft(int64_t dx, int64_t dy) { return dy < 0 || (dy == 0 && dx > 0); }

// Draws one triangle into `target` inside [0, clipW) x [0, clipH).
inline void Triangle(Image& target, const Format& out, Tri t, bool reversed, const PlatD3DStates& s, const Tex* tex) {
  // Twice the signed area in 1/16 units; its sign gives the winding and it divides the edge
  // functions below.
  int64_t A = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.y[1] - t.y[0]) * (t.x[2] - t.x[0]);
  // Triangles with no area draw nothing.
  if (A == 0) return;
  // reversed flips the winding of odd strip triangles, so culling sees the order the strip
  // intends.
  const int64_t wind = reversed ? -A : A;
  if ((s.cullMode == D3DCULL_CW && wind > 0) || (s.cullMode == D3DCULL_CCW && wind < 0)) return;
  // The winding is made positive so the inside tests below need one sign; attributes move with
  // their vertices.
  if (A < 0) {
    std::swap(t.x[1], t.x[2]);
    std::swap(t.y[1], t.y[2]);
    for (int i = 0; i < 6; ++i) std::swap(t.a[1][i], t.a[2][i]);
    A = -A;
  }
  // Every pixel of the target is tested; each sample is at the pixel's integer corner, 16 * px in
  // fixed point.
  for (int py = 0; py < target.h; ++py)
    for (int px = 0; px < target.w; ++px) {
      int64_t E[3];
      bool in = true;
      for (int k = 0; k < 3; ++k) {
        const int a = (k + 1) % 3, b = (k + 2) % 3;  // edge opposite vertex k
        const int64_t dx = t.x[b] - t.x[a], dy = t.y[b] - t.y[a];
        // Edge function of the edge opposite vertex k; inside the triangle it is non-negative and
        // proportional to vertex k's weight.
        E[k] = dx * (16 * py - t.y[a]) - dy * (16 * px - t.x[a]);
        if (E[k] < 0 || (E[k] == 0 && !TopLeft(dx, dy))) in = false;
      }
      if (!in) continue;
      // E[1] / A and E[2] / A are the weights of vertices 1 and 2; vertex 0's follows from their
      // sum.
      const double w1 = double(E[1]) * (1.0 / double(A)), w2 = double(E[2]) * (1.0 / double(A));
      double at[6];
      for (int i = 0; i < 6; ++i) at[i] = t.a[0][i] + w1 * (t.a[1][i] - t.a[0][i]) + w2 * (t.a[2][i] - t.a[0][i]);
      uint32_t v;
      if (Shade(s, tex, at, target.at(px, py), out, &v)) target.at(px, py) = v;
    }
}

// Rounds screen positions to 1/16 pixel. Color channels come from the ARGB diffuse: red from bits
// 16..23, blue from the low byte, alpha from the top byte.
inline Tri TriOf(const D3DTLVERTEX144& a, const D3DTLVERTEX144& b, const D3DTLVERTEX144& c) {
  Tri t;
  const D3DTLVERTEX144* v[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    t.x[i] = int64_t(std::floor(double(v[i]->sx) * 16 + 0.5));
    t.y[i] = int64_t(std::floor(double(v[i]->sy) * 16 + 0.5));
    const double attr[6] = {double(v[i]->diffuse >> 16 & 255), double(v[i]->diffuse >> 8 & 255),
                            double(v[i]->diffuse & 255), double(v[i]->diffuse >> 24), v[i]->tu, v[i]->tv};
    std::copy(attr, attr + 6, t.a[i]);
  }
  return t;
}

// Draws every triangle of the primitive in order into target, which also supplies old pixels for
// blending.
inline void Draw(Image& target, const Format& out, DWORD type, const std::vector<D3DTLVERTEX144>& v,
                 const PlatD3DStates& s, const Tex* tex) {
  // Fewer than three vertices draw nothing; n vertices give n - 2 triangles.
  for (size_t k = 0; k + 2 < v.size(); ++k) {
    // A fan shares vertex 0; every other type takes three consecutive vertices.
    const size_t a = type == D3DPT_TRIANGLEFAN ? 0 : k;
    Triangle(target, out, TriOf(v[a], v[k + 1], v[k + 2]), type == D3DPT_TRIANGLESTRIP && (k & 1), s, tex);
  }
}

}  // namespace oracle
