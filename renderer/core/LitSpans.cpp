// Lit span blitters. The MMX forms keep one channel per 16-bit lane (eight
// pixels per SSE2 register): the channel widened to 8 bits times the level
// (the lane's high byte) plus 128, taken back from bits 9 .. 13 (8 .. 13 for
// RGB565 green). Levels step by (right - left) / 32 per pixel with signed
// saturating adds. A single pixel computes exactly what a lane computes, so
// how a span is cut into groups never shows in the picture, except in the
// unlit-channel spans, whose middle groups shift the unlit channels instead
// (the groups are placed by the pixel's position in its block).
#include "LitSpans.h"

#include <emmintrin.h>

#include <cstring>

#include "Blit.h"

LitSpan LitBlitterTable[16];
int32_t LitIs565 = 1;
int32_t LitUnlitLevel = 32;

namespace {

LightTint g_lightTint{255, 255, 255};

template <bool Is565>
struct Channels {
  static constexpr uint16_t kMask[3] = {0x001F, static_cast<uint16_t>(Is565 ? 0x07E0 : 0x03E0),
                                        static_cast<uint16_t>(Is565 ? 0xF800 : 0x7C00)};
  // Channel c of p widened to 8 bits (c: 0 blue, 1 green, 2 red).
  static uint16_t Widen(uint32_t p, int c) {
    if (c == 0) return static_cast<uint16_t>((p << 3) & 0xF8);
    if (c == 1) return static_cast<uint16_t>(Is565 ? (p >> 3) & 0xFC : (p >> 2) & 0xF8);
    return static_cast<uint16_t>(Is565 ? (p >> 8) & 0xF8 : (p >> 7) & 0xF8);
  }
  // A lane's result put back at the channel's place.
  static uint16_t Back(uint32_t v, int c) {
    if (c == 0) return static_cast<uint16_t>((v >> 9) & 0x1F);
    if (c == 1) return static_cast<uint16_t>(Is565 ? (v >> 3) & 0x07E0 : (v >> 4) & 0x03E0);
    return static_cast<uint16_t>(Is565 ? (v << 2) & 0xF800 : (v << 1) & 0x7C00);
  }
  static __m128i Widen(__m128i p, int c) {
    const __m128i f8 = _mm_set1_epi16(0xF8);
    if (c == 0) return _mm_and_si128(_mm_slli_epi16(p, 3), f8);
    if (c == 1) return Is565 ? _mm_and_si128(_mm_srli_epi16(p, 3), _mm_set1_epi16(0xFC))
                             : _mm_and_si128(_mm_srli_epi16(p, 2), f8);
    return _mm_and_si128(Is565 ? _mm_srli_epi16(p, 8) : _mm_srli_epi16(p, 7), f8);
  }
  static __m128i Back(__m128i v, int c) {
    if (c == 0) return _mm_and_si128(_mm_srli_epi16(v, 9), _mm_set1_epi16(0x1F));
    if (c == 1) return _mm_and_si128(Is565 ? _mm_srli_epi16(v, 3) : _mm_srli_epi16(v, 4), _mm_set1_epi16(kMask[1]));
    return _mm_and_si128(Is565 ? _mm_slli_epi16(v, 2) : _mm_slli_epi16(v, 1), _mm_set1_epi16(kMask[2]));
  }
};

inline int16_t Sat16(int64_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// One channel's 8.8 level along a span: the start (left + offset x step,
// wrapping) and the step ((right - left) / 32, toward zero).
struct Ramp {
  int16_t level = 0, step = 0;
  Ramp() = default;
  Ramp(uint16_t left, uint16_t right, int32_t offset, bool flat) {
    if (!flat) step = static_cast<int16_t>((static_cast<int16_t>(right) - static_cast<int16_t>(left)) / 32);
    level = static_cast<int16_t>(static_cast<uint16_t>(left + static_cast<uint32_t>(offset) * static_cast<uint16_t>(step)));
  }
  uint16_t Now() const { return static_cast<uint16_t>(static_cast<uint16_t>(level) >> 8); }
  // Saturating steps never turn back, so k of them land on the clamped sum.
  void Advance(int64_t k) { level = Sat16(level + k * step); }
  // The levels of the next eight pixels, one per lane.
  __m128i Eight() const {
    return _mm_adds_epi16(_mm_set1_epi16(level), _mm_mullo_epi16(_mm_set1_epi16(step), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)));
  }
};

// The general, unlit-channel and zero-channel spans: channels whose bit is
// in Unlit keep their left level and, in the middle groups, are shifted
// (>> 2 in Dark mode, >> 1 otherwise); channels in Zero become 0.
template <bool Is565, unsigned Unlit, unsigned Zero, bool Dark>
struct Span {
  using C = Channels<Is565>;
  static constexpr int kShift = Dark ? 2 : 1;

  template <bool Middle>
  static uint16_t One(uint32_t p, const Ramp* r) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
      if (Zero & (1u << c)) continue;
      if (Middle && (Unlit & (1u << c)))
        out |= ((p & C::kMask[c]) >> kShift) & C::kMask[c];
      else
        out |= C::Back((C::Widen(p, c) * r[c].Now() + 128u) & 0xFFFF, c);
    }
    return static_cast<uint16_t>(out);
  }

  template <bool Middle>
  static __m128i Eight(__m128i p, const __m128i* level) {
    __m128i out = _mm_setzero_si128();
    for (int c = 0; c < 3; ++c) {
      if (Zero & (1u << c)) continue;
      const __m128i m = _mm_set1_epi16(static_cast<short>(C::kMask[c]));
      if (Middle && (Unlit & (1u << c))) {
        out = _mm_or_si128(out, _mm_and_si128(_mm_srli_epi16(_mm_and_si128(p, m), kShift), m));
      } else {
        const __m128i v = _mm_add_epi16(_mm_mullo_epi16(C::Widen(p, c), _mm_srli_epi16(level[c], 8)),
                                        _mm_set1_epi16(128));
        out = _mm_or_si128(out, C::Back(v, c));
      }
    }
    return out;
  }

  template <bool Middle>
  static void Singles(uint16_t* d, const uint16_t* s, int n, Ramp* r) {
    for (int i = 0; i < n; ++i) {
      d[i] = One<Middle>(s[i], r);
      for (int c = 0; c < 3; ++c) r[c].Advance(1);
    }
  }

  // n pixels by lanes: eight at a time, then four, then 0 to 3 singly (only
  // where the groups don't matter: n is a multiple of 4 in a middle part).
  template <bool Middle>
  static void Lanes(uint16_t* d, const uint16_t* s, int n, Ramp* r) {
    __m128i level[3], step8[3];
    for (int c = 0; c < 3; ++c) {
      level[c] = r[c].Eight();
      step8[c] = _mm_set1_epi16(static_cast<short>(8 * r[c].step));  // |step| <= 2047
    }
    int i = 0;
    for (; i + 8 <= n; i += 8) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), Eight<Middle>(p, level));
      for (int c = 0; c < 3; ++c) level[c] = _mm_adds_epi16(level[c], step8[c]);
    }
    if (i + 4 <= n) {
      const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), Eight<Middle>(p, level));
      i += 4;
    }
    if (i == n && Unlit == 0) return;  // nothing follows: the levels are done with
    for (int c = 0; c < 3; ++c) r[c].Advance(i);
    Singles<Middle>(d + i, s + i, n - i, r);
  }

  static void Run(uint16_t* d, const uint16_t* s, uint32_t leftLo, uint32_t leftHi, uint32_t rightLo,
                  uint32_t rightHi, int32_t count, int32_t offset) {
    if (!d || !s || count <= 0) return;
    const uint16_t left[3] = {static_cast<uint16_t>(leftLo), static_cast<uint16_t>(leftLo >> 16),
                              static_cast<uint16_t>(leftHi)};
    const uint16_t right[3] = {static_cast<uint16_t>(rightLo), static_cast<uint16_t>(rightLo >> 16),
                               static_cast<uint16_t>(rightHi)};
    Ramp r[3];
    for (int c = 0; c < 3; ++c) r[c] = Ramp(left[c], right[c], offset, ((Unlit | Zero) >> c) & 1);
    if (Unlit == 0) return Lanes<false>(d, s, count, r);
    if (count < 8) return Singles<false>(d, s, count, r);
    // Multiply up to a block position that is a multiple of 4, shift the
    // whole groups of 4, multiply the last 0 to 3.
    const int head = static_cast<int>((0u - static_cast<uint32_t>(offset)) & 3u);
    const int middle = (count - head) & ~3;
    Singles<false>(d, s, head, r);
    Lanes<true>(d + head, s + head, middle, r);
    Singles<false>(d + head + middle, s + head + middle, count - head - middle, r);
  }
};

template <bool Is565, unsigned Unlit, unsigned Zero, bool Dark>
void SpanEntry(uint16_t* d, const uint16_t* s, uint32_t a, uint32_t b, uint32_t c, uint32_t e, int32_t n,
               int32_t o) {
  Span<Is565, Unlit, Zero, Dark>::Run(d, s, a, b, c, e, n, o);
}

// --- grey span (no MMX) -------------------------------------------------------
// One level for all three channels from the blue lanes: a 32-bit accumulator
// whose upper 16 bits are level / 2; each pixel is spread into a word with
// gaps between its channels, multiplied once and shifted back by 5.
template <bool Is565>
void Grey(uint16_t* d, const uint16_t* s, uint32_t leftLo, uint32_t, uint32_t rightLo, uint32_t, int32_t count,
          int32_t offset) {
  if (!d || !s || count <= 0) return;
  const int32_t left = static_cast<int16_t>(leftLo), right = static_cast<int16_t>(rightLo);
  const uint32_t step = static_cast<uint32_t>((right - left) / 2) * 8u;
  uint32_t acc = static_cast<uint32_t>(left / 2) * 256u + static_cast<uint32_t>(offset) * step;
  constexpr uint32_t kOuter = Is565 ? 0xF81F : 0x7C1F, kGreen = Is565 ? 0x07E0 : 0x03E0;
  for (int i = 0; i < count; ++i, acc += step) {
    const uint32_t p = s[i];
    const uint32_t spread = (p & kOuter) | ((p & kGreen) << 16);
    const uint32_t v = (spread * (acc >> 16)) >> 5;
    d[i] = static_cast<uint16_t>((v & kOuter) | ((v >> 16) & kGreen));
  }
}

// --- uniform darkeners --------------------------------------------------------
template <bool Is565>
struct Masks {
  static constexpr uint16_t m2 = Is565 ? 0x7BEF : 0x3DEF, m4 = Is565 ? 0x39E7 : 0x1CE7,
                            m8 = Is565 ? 0x18E3 : 0x0C63;
};

// Eighths 1 to 7 of a pixel by shifts and masks; T is a single pixel or four
// pixels in a 64-bit word (the masks keep the lanes apart).
template <bool Is565, int Eighths, typename T>
T Darken(T p) {
  using M = Masks<Is565>;
  constexpr T k2 = static_cast<T>(M::m2 * 0x0001000100010001ull), k4 = static_cast<T>(M::m4 * 0x0001000100010001ull),
              k8 = static_cast<T>(M::m8 * 0x0001000100010001ull);
  switch (Eighths) {
    case 1: return (p >> 3) & k8;
    case 2: return (p >> 2) & k4;
    case 3: return ((p >> 2) & k4) + ((p >> 3) & k8);
    case 4: return (p >> 1) & k2;
    case 5: return ((p >> 1) & k2) + ((p >> 3) & k8);
    case 6: return p - ((p >> 2) & k4);
    default: return p - ((p >> 3) & k8);
  }
}

template <bool Is565, int Eighths>
void Uniform(uint16_t* d, const uint16_t* s, uint32_t, uint32_t, uint32_t, uint32_t, int32_t count, int32_t) {
  if (!d || !s || count <= 0) return;
  int i = 0;
  for (; i < count && (reinterpret_cast<uintptr_t>(d + i) & 7) != 0; ++i) d[i] = Darken<Is565, Eighths, uint16_t>(s[i]);
  for (; i + 4 <= count; i += 4) {
    uint64_t w;
    std::memcpy(&w, s + i, 8);
    w = Darken<Is565, Eighths, uint64_t>(w);
    std::memcpy(d + i, &w, 8);
  }
  for (; i < count; ++i) d[i] = Darken<Is565, Eighths, uint16_t>(s[i]);
}

template <bool Is565>
constexpr LitSpan kUniform[8] = {BlackSpan,           Uniform<Is565, 1>, Uniform<Is565, 2>, Uniform<Is565, 3>,
                                 Uniform<Is565, 4>, Uniform<Is565, 5>, Uniform<Is565, 6>, Uniform<Is565, 7>};

// Entry 7 has every channel at the unlit level: the whole pixel is shifted
// (a quarter in Dark mode, a half otherwise), exactly and at any offset.
template <bool Is565, bool Dark>
constexpr LitSpan kUnlit[8] = {
    SpanEntry<Is565, 0, 0, Dark>, SpanEntry<Is565, 1, 0, Dark>, SpanEntry<Is565, 2, 0, Dark>,
    SpanEntry<Is565, 3, 0, Dark>, SpanEntry<Is565, 4, 0, Dark>, SpanEntry<Is565, 5, 0, Dark>,
    SpanEntry<Is565, 6, 0, Dark>, Uniform<Is565, Dark ? 2 : 4>};
template <bool Is565>
constexpr LitSpan kZero[8] = {SpanEntry<Is565, 0, 0, false>, SpanEntry<Is565, 0, 1, false>,
                              SpanEntry<Is565, 0, 2, false>, SpanEntry<Is565, 0, 3, false>,
                              SpanEntry<Is565, 0, 4, false>, SpanEntry<Is565, 0, 5, false>,
                              SpanEntry<Is565, 0, 6, false>, BlackSpan};

// --- tinted spans (MMX) ---------------------------------------------------------
// Fill false: (c - t) x level + 64 t per lane (from the tint at level 0 to
// the pixel at 64); fill true: t x (64 - level), the source unread.
template <bool Is565, bool Fill>
void Tinted(uint16_t* d, const uint16_t* s, uint32_t left, uint32_t right, int32_t count, int32_t offset) {
  if (!d || (!Fill && !s) || count <= 0) return;
  using C = Channels<Is565>;
  Ramp r(static_cast<uint16_t>(left), static_cast<uint16_t>(right), offset, false);
  const uint16_t tint[3] = {g_lightTint.blue, g_lightTint.green, g_lightTint.red};
  alignas(16) uint16_t t[8];
  while (count > 0) {
    const int n = count >= 8 ? 8 : count;
    const __m128i level = _mm_srli_epi16(r.Eight(), 8);
    __m128i p = _mm_setzero_si128();
    if (!Fill) {
      std::memset(t, 0, sizeof t);
      std::memcpy(t, s, static_cast<size_t>(n) * 2);
      p = _mm_load_si128(reinterpret_cast<const __m128i*>(t));
    }
    __m128i out = _mm_setzero_si128();
    for (int c = 0; c < 3; ++c) {
      const __m128i tc = _mm_set1_epi16(static_cast<short>(tint[c]));
      const __m128i v =
          Fill ? _mm_mullo_epi16(tc, _mm_sub_epi16(_mm_set1_epi16(64), level))
               : _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(C::Widen(p, c), tc), level), _mm_slli_epi16(tc, 6));
      out = _mm_or_si128(out, C::Back(v, c));
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(t), out);
    std::memcpy(d, t, static_cast<size_t>(n) * 2);
    r.Advance(n);
    d += n;
    if (!Fill) s += n;
    count -= n;
  }
}

}  // namespace

void LitSpanGeneral565(uint16_t* d, const uint16_t* s, uint32_t a, uint32_t b, uint32_t c, uint32_t e, int32_t n,
                       int32_t o) {
  Span<true, 0, 0, false>::Run(d, s, a, b, c, e, n, o);
}
void LitSpanGeneral555(uint16_t* d, const uint16_t* s, uint32_t a, uint32_t b, uint32_t c, uint32_t e, int32_t n,
                       int32_t o) {
  Span<false, 0, 0, false>::Run(d, s, a, b, c, e, n, o);
}
void LitSpanGrey565(uint16_t* d, const uint16_t* s, uint32_t a, uint32_t b, uint32_t c, uint32_t e, int32_t n,
                    int32_t o) {
  Grey<true>(d, s, a, b, c, e, n, o);
}
void LitSpanGrey555(uint16_t* d, const uint16_t* s, uint32_t a, uint32_t b, uint32_t c, uint32_t e, int32_t n,
                    int32_t o) {
  Grey<false>(d, s, a, b, c, e, n, o);
}
void BlackSpan(uint16_t* d, const uint16_t*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t count, int32_t) {
  if (d && count > 0) std::memset(d, 0, static_cast<size_t>(count) * 2);
}

void LitSpanTinted565(uint16_t* d, const uint16_t* s, uint32_t l, uint32_t r, int32_t n, int32_t o) {
  Tinted<true, false>(d, s, l, r, n, o);
}
void LitSpanTinted555(uint16_t* d, const uint16_t* s, uint32_t l, uint32_t r, int32_t n, int32_t o) {
  Tinted<false, false>(d, s, l, r, n, o);
}
void LitSpanTintFill565(uint16_t* d, const uint16_t* s, uint32_t l, uint32_t r, int32_t n, int32_t o) {
  Tinted<true, true>(d, s, l, r, n, o);
}
void LitSpanTintFill555(uint16_t* d, const uint16_t* s, uint32_t l, uint32_t r, int32_t n, int32_t o) {
  Tinted<false, true>(d, s, l, r, n, o);
}

void InstallLitBlitters(int dark, int is565, int mmx) {
  LitIs565 = is565;
  LitUnlitLevel = dark ? 16 : 32;
  if (mmx) {
    const LitSpan* unlit = is565 ? (dark ? kUnlit<true, true> : kUnlit<true, false>)
                                 : (dark ? kUnlit<false, true> : kUnlit<false, false>);
    const LitSpan* zero = is565 ? kZero<true> : kZero<false>;
    for (int c = 0; c < 8; ++c) {
      LitBlitterTable[c] = unlit[c];
      LitBlitterTable[8 + c] = zero[c];
    }
    return;
  }
  // Grey light everywhere, the unlit darkener for all channels unlit, and
  // every zero-channel class callable too.
  const LitSpan grey = is565 ? LitSpanGrey565 : LitSpanGrey555;
  for (int c = 0; c < 15; ++c) LitBlitterTable[c] = grey;
  LitBlitterTable[7] = is565 ? kUniform<true>[dark ? 2 : 4] : kUniform<false>[dark ? 2 : 4];
  LitBlitterTable[15] = BlackSpan;
}

LitSpan PickLevelBlitter(int level) {
  if (level >= 61) return nullptr;
  const int eighths = level < 5 ? 0 : (level - 5) / 8 + 1;
  return LitIs565 ? kUniform<true>[eighths] : kUniform<false>[eighths];
}

static uint16_t TintLane(float f) {
  const float v = f * 255.0f + 0.5f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint16_t>(v);
}

void SetLightTint(float red, float green, float blue) {
  g_lightTint = LightTint{TintLane(blue), TintLane(green), TintLane(red)};
}

LightTint CurrentLightTint() { return g_lightTint; }
