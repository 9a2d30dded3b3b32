#pragma once
// The stage, alpha-test and blend rules on whole registers of lanes, written
// once for both wide bodies: raster_8px_32bit.h (32-bit lanes) and
// raster_16px_16bit.h (16-bit lanes). `L` gives the lane width's operations:
// Set, Add, Sub, Min, Not, Zero, Greater, Equal and Mod, the rule's
// (a b + 127) / 255. Included only by the units built for AVX2 or AVX-512.
#include "raster_parts.h"

namespace plat::raster {
namespace {

template <class L>
struct LaneRules {
  using V = typename L::V;
#define LANES_INLINE __attribute__((always_inline)) static

  LANES_INLINE V Op(DWORD op, V x1, V x2, V diffuse) {
    switch (op) {
      case D3DTOP_SELECTARG1: return x1;
      case D3DTOP_SELECTARG2: return x2;
      case D3DTOP_MODULATE: return L::Mod(x1, x2);
      case D3DTOP_ADDSMOOTH: return AddSmooth(x1, x2);
      default: return diffuse;  // DISABLE
    }
  }

  LANES_INLINE V AddSmooth(V a, V b) { return L::Min(L::Set(255), L::Sub(L::Add(a, b), L::Mod(a, b))); }

  LANES_INLINE V Arg(DWORD which, V texture, V diffuse) { return which == D3DTA_TEXTURE ? texture : diffuse; }

  // All ones where the alpha test passes; `ref` is ALPHAREF cut to 256, which
  // compares with 8-bit alphas as the full value does.
  LANES_INLINE V Passes(DWORD func, V a, V ref) {
    switch (func) {
      case D3DCMP_NEVER: return L::Zero();
      case D3DCMP_LESS: return L::Greater(ref, a);
      case D3DCMP_EQUAL: return L::Equal(a, ref);
      case D3DCMP_LESSEQUAL: return L::Not(L::Greater(a, ref));
      case D3DCMP_GREATER: return L::Greater(a, ref);
      case D3DCMP_NOTEQUAL: return L::Not(L::Equal(a, ref));
      case D3DCMP_GREATEREQUAL: return L::Not(L::Greater(ref, a));
      default: return L::Set(-1);  // ALWAYS
    }
  }

  LANES_INLINE V Factor(DWORD f, V channel, V alpha) {
    switch (f) {
      case D3DBLEND_ONE: return L::Set(255);
      case D3DBLEND_SRCALPHA: return alpha;
      case D3DBLEND_INVSRCALPHA: return L::Sub(L::Set(255), alpha);
      case D3DBLEND_SRCCOLOR: return channel;
      default: return L::Zero();  // ZERO
    }
  }

  // One colour channel of the stage from texture `t` and diffuse `d`.
  template <Colour C>
  LANES_INLINE V ColourChannel(const PlatD3DStates& st, V t, V d) {
    if constexpr (C == Colour::Modulate) {
      return L::Mod(t, d);
    } else if constexpr (C == Colour::AddSmooth) {
      return AddSmooth(t, d);
    } else if constexpr (C == Colour::Off) {
      return d;
    } else {
      return Op(st.colorOp, Arg(st.colorArg1, t, d), Arg(st.colorArg2, t, d), d);
    }
  }

  // The stage's alpha from the texture's `ta` and the diffuse `da`.
  LANES_INLINE V Alpha(const Context& c, const PlatD3DStates& st, V ta, V da) {
    if (c.stageOff) return da;
    return Op(c.alphaOp, Arg(st.alphaArg1, ta, da), Arg(st.alphaArg2, ta, da), da);
  }

  // One channel of source `s` over target `t` by factors `fs` and `fd`.
  LANES_INLINE V Mix(V s, V t, V fs, V fd) { return L::Min(L::Set(255), L::Add(L::Mod(s, fs), L::Mod(t, fd))); }

  // One channel of source `s` blended over target `t`.
  LANES_INLINE V BlendChannel(const PlatD3DStates& st, V s, V t, V alpha) {
    return Mix(s, t, Factor(st.srcBlend, s, alpha), Factor(st.destBlend, s, alpha));
  }

  // The stage's colour of texels `t` and diffuse colours `d`, alpha still 0.
  template <Colour C, class Rgba>
  LANES_INLINE Rgba Stage(const PlatD3DStates& st, const Rgba& t, const Rgba& d) {
    return {ColourChannel<C>(st, t.r, d.r), ColourChannel<C>(st, t.g, d.g), ColourChannel<C>(st, t.b, d.b), L::Zero()};
  }

  // Source colours `s` (with their alpha) blended over target colours `t`.
  // Only SRCCOLOR differs from channel to channel: other factors are picked
  // once for the three.
  template <class Rgba>
  LANES_INLINE Rgba Blend(const PlatD3DStates& st, const Rgba& s, const Rgba& t) {
    if (st.srcBlend != D3DBLEND_SRCCOLOR && st.destBlend != D3DBLEND_SRCCOLOR) {
      const V fs = Factor(st.srcBlend, s.a, s.a), fd = Factor(st.destBlend, s.a, s.a);
      return {Mix(s.r, t.r, fs, fd), Mix(s.g, t.g, fs, fd), Mix(s.b, t.b, fs, fd), s.a};
    }
    return {BlendChannel(st, s.r, t.r, s.a), BlendChannel(st, s.g, t.g, s.a), BlendChannel(st, s.b, t.b, s.a), s.a};
  }
#undef LANES_INLINE
};

}  // namespace
}  // namespace plat::raster
