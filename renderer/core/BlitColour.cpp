// Colour families: premultiplied alpha, glow and coverage tint (plain and
// MMX members, normal orientation) and additive (all orientations), with the
// tint colour that glow and coverage tint use. The MMX members carry each
// channel in a 16-bit lane (8 pixels per SSE2 register): a channel is
// widened to 8 bits, combined with 16-bit products and unsigned saturating
// adds, and taken back from the lane's top bits. A run's last group goes
// through a small buffer, so nothing past the run is read or written.
#include <emmintrin.h>

#include <cstring>

#include "Blit.h"
#include "BlitPixel.h"
#include "Processor.h"

namespace {

// Starts as white in RGB565: the bytes 255, the 5/6/5-bit channels 31, 63 and 31, and the packed
// pixel (31 << 11) + (63 << 5) + 31 = 0xFFFF. This is what SetTintBytes(1, 255, 255, 255) stores.
TintState g_tint{255, 255, 255, 31, 63, 31, 0xFFFF, 0xFFFFFF};

// One alpha-sprite source pixel is four bytes. ByteLanes reads them on x86 little-endian loads, so
// r is byte 0 (shift 0) and a is byte 3 (shift 24).
struct Rgba {
  uint8_t r, g, b, a;
};

// Clamps only from above and lets smaller values through unchanged. The callers use it to saturate
// channel sums at the format's maximum.
template <int N>
inline int Min(int v) {
  return v < N ? v : N;
}

// Lanes of eight pixels: the three channels widened to 8 bits.
template <bool Is565>
struct Wide {
  __m128i r, g, b;
  // Moves each channel into bits 3..7 of its lane, with green in bits 2..7 for RGB565. For
  // example, 565 red 31 becomes 0xF8 (248) and 565 green 63 becomes 0xFC (252).
  static Wide From(__m128i p) {
    const __m128i f8 = _mm_set1_epi16(0xF8);
    if (Is565)
      return {_mm_and_si128(_mm_srli_epi16(p, 8), f8), _mm_and_si128(_mm_srli_epi16(p, 3), _mm_set1_epi16(0xFC)),
              _mm_and_si128(_mm_slli_epi16(p, 3), f8)};
    return {_mm_and_si128(_mm_srli_epi16(p, 7), f8), _mm_and_si128(_mm_srli_epi16(p, 2), f8),
            _mm_and_si128(_mm_slli_epi16(p, 3), f8)};
  }
  // Channels from the lanes' top bits: v >> 11, green of RGB565 v >> 10.
  static __m128i Pack(__m128i r, __m128i g, __m128i b) {
    // A lane holding a channel scaled by 256 keeps its top five bits. For example, 0xF880 >> 11
    // gives 31, and the red result is then moved to the format's red position.
    const __m128i red = _mm_slli_epi16(_mm_srli_epi16(r, 11), PixelFormat<Is565>::kRedShift);
    const __m128i green = _mm_slli_epi16(_mm_srli_epi16(g, Is565 ? 10 : 11), 5);
    return _mm_or_si128(_mm_or_si128(red, green), _mm_srli_epi16(b, 11));
  }
};

// Adds with unsigned 16-bit saturation, so any overflow becomes 0xFFFF and packs as a full channel
// (0xFFFF >> 11 = 31).
inline __m128i AddSat3(__m128i a, __m128i b) {
  return _mm_adds_epu16(_mm_adds_epu16(a, b), _mm_set1_epi16(128));
}

// Bytes `shift` .. shift + 7 of eight 4-byte pixels as 16-bit lanes.
template <int Shift>
inline __m128i ByteLanes(__m128i lo, __m128i hi) {
  const __m128i ff = _mm_set1_epi32(0xFF);
  // Every value is at most 255 after the mask, so the signed pack never saturates. Lanes 0..3 come
  // from lo and lanes 4..7 come from hi.
  return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, Shift), ff), _mm_and_si128(_mm_srli_epi32(hi, Shift), ff));
}

// --- premultiplied alpha --------------------------------------------------
template <bool Is565>
struct Alpha {
  using Src = Rgba;
  // Plain: d x (256 - A) at 8 bits plus the source byte, truncated; a
  // channel above A (input that is not premultiplied) saturates.
  uint16_t One(uint16_t d, Rgba s) const {
    using F = PixelFormat<Is565>;
    // k is the share of the destination that is kept. Alpha 0 gives 256, which keeps the
    // destination whole, and alpha 255 gives 1.
    const int k = 256 - s.a;
    // The destination channel is widened to 8 bits and scaled by k/256. For example, red 31 with
    // alpha 128 gives (31 x 128 x 8) >> 8 = 124; adding s.r = 100 gives 224, and 224 >> 3 = 28.
    const int r8 = (((F::Red(d) * k) << 3) >> 8) + s.r;
    const int g8 = (((F::Green(d) * k) << F::kGreenWiden) >> 8) + s.g;
    const int b8 = (((F::Blue(d) * k) << 3) >> 8) + s.b;
    return F::Pack(Min<31>(r8 >> 3), Min<F::kGreenMax>(g8 >> F::kGreenWiden), Min<31>(b8 >> 3));
  }
  // MMX: 256 S + (256 - A) d8 + 128 per lane, saturated.
  __m128i Eight(__m128i d, const Rgba* s) const {
    // Reads eight Rgba entries (32 bytes). WideRun only calls this with eight readable entries,
    // using its buffer for a short tail.
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4));
    // k is at most 256 and d8 at most 252, so k x d8 ≤ 64512 fits an unsigned 16-bit lane even
    // though mullo keeps only the low half.
    const __m128i k = _mm_sub_epi16(_mm_set1_epi16(256), ByteLanes<24>(lo, hi));
    const Wide<Is565> w = Wide<Is565>::From(d);
    auto lane = [&](__m128i src, __m128i d8) { return AddSat3(_mm_slli_epi16(src, 8), _mm_mullo_epi16(k, d8)); };
    return Wide<Is565>::Pack(lane(ByteLanes<0>(lo, hi), w.r), lane(ByteLanes<8>(lo, hi), w.g),
                             lane(ByteLanes<16>(lo, hi), w.b));
  }
};

// --- glow -------------------------------------------------------------------
template <bool Is565>
struct Glow {
  using Src = uint8_t;
  // Aggregate initialisation copies the tint into each run object. RT_MEMBER builds that object
  // per call, so a later SetTint affects only later calls.
  TintState t;
  // Plain: each channel + (tint channel x i) >> 8, at most the maximum.
  uint16_t One(uint16_t d, uint8_t i) const {
    using F = PixelFormat<Is565>;
    // The tint is already reduced to 5 or 6 bits, so full intensity adds (31 x 255) >> 8 = 30. Red
    // 20 then gives 50, which clamps to 31.
    return F::Pack(Min<31>(((static_cast<int>(t.red) * i) >> 8) + F::Red(d)),
                   Min<F::kGreenMax>(((static_cast<int>(t.green) * i) >> 8) + F::Green(d)),
                   Min<31>(((static_cast<int>(t.blue) * i) >> 8) + F::Blue(d)));
  }
  // MMX: t8 x i + 256 d8 + 128, saturated.
  __m128i Eight(__m128i d, const uint8_t* s) const {
    // Zero-extends eight intensity bytes into 16-bit lanes. t8 x i is at most 255 x 255 = 65025,
    // which still fits a lane.
    const __m128i i = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), _mm_setzero_si128());
    const Wide<Is565> w = Wide<Is565>::From(d);
    auto lane = [&](int t8, __m128i d8) {
      return AddSat3(_mm_mullo_epi16(_mm_set1_epi16(static_cast<short>(t8)), i), _mm_slli_epi16(d8, 8));
    };
    return Wide<Is565>::Pack(lane(t.r, w.r), lane(t.g, w.g), lane(t.b, w.b));
  }
};

// --- coverage tint ----------------------------------------------------------
template <bool Is565>
struct Coverage {
  using Src = uint8_t;
  TintState t;
  // Plain: (d (255 - i) + tint i) >> 8 per channel, at most the maximum.
  uint16_t One(uint16_t d, uint8_t i) const {
    using F = PixelFormat<Is565>;
    // Both ends lose one step. i = 255 gives (31 x 255) >> 8 = 30 rather than the tint's 31, and i
    // = 0 turns red 31 into 30.
    const int j = 255 - i;
    return F::Pack(Min<31>((F::Red(d) * j + static_cast<int>(t.red) * i) >> 8),
                   Min<F::kGreenMax>((F::Green(d) * j + static_cast<int>(t.green) * i) >> 8),
                   Min<31>((F::Blue(d) * j + static_cast<int>(t.blue) * i) >> 8));
  }
  // MMX: max(0, t8 - d8) x i + 256 d8 + 128, saturated: only raises channels.
  __m128i Eight(__m128i d, const uint8_t* s) const {
    const __m128i i = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), _mm_setzero_si128());
    const Wide<Is565> w = Wide<Is565>::From(d);
    auto lane = [&](int t8, __m128i d8) {
      // up is zero wherever the destination already reaches the tint. For example, t8 248, d8 200
      // and i 255 give 48 x 255 + 51200 + 128 = 63568, and 63568 >> 11 = 31.
      const __m128i up = _mm_subs_epu16(_mm_set1_epi16(static_cast<short>(t8)), d8);
      return AddSat3(_mm_mullo_epi16(up, i), _mm_slli_epi16(d8, 8));
    };
    return Wide<Is565>::Pack(lane(t.r, w.r), lane(t.g, w.g), lane(t.b, w.b));
  }
};

// Applies One to each pixel, with destination and source indexed in step.
template <typename Pixel>
struct PlainRun {
  Pixel px;
  void operator()(uint16_t* d, const typename Pixel::Src* s, int n) const {
    for (int i = 0; i < n; ++i) d[i] = px.One(d[i], s[i]);
  }
};

// Handles eight pixels per step, then a tail of one to seven.
template <typename Pixel>
struct WideRun {
  Pixel px;
  void operator()(uint16_t* d, const typename Pixel::Src* s, int n) const {
    for (; n >= 8; n -= 8, d += 8, s += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), px.Eight(v, s));
    }
    if (n == 0) return;
    // Aligned because _mm_load_si128 and _mm_store_si128 require 16-byte alignment.
    alignas(16) uint16_t dt[8] = {};
    // Zeroed so that unused lanes of the tail hold defined values; those lanes are never copied
    // back.
    typename Pixel::Src st[8] = {};
    // Two bytes per destination pixel; only n of the eight are filled and later written back.
    std::memcpy(dt, d, static_cast<size_t>(n) * 2);
    std::memcpy(st, s, static_cast<size_t>(n) * sizeof *s);
    _mm_store_si128(reinterpret_cast<__m128i*>(dt), px.Eight(_mm_load_si128(reinterpret_cast<__m128i*>(dt)), st));
    std::memcpy(d, dt, static_cast<size_t>(n) * 2);
  }
};

template <typename Run>
void WholeTarget(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch, Run run) {
  if (!dst || !sprite) return;
  // Rgba sources (four bytes) pass 2 and byte sources pass 1.
  constexpr int scale = sizeof(typename decltype(run.px)::Src) == 4 ? 2 : 1;
  WalkSpriteRows<typename decltype(run.px)::Src, false, false, scale>(dst, sprite, dstW, x, y, extraPitch,
                                                                      ClipRect{0, 0, dstW, dstH}, run);
}

// --- additive ---------------------------------------------------------------
template <bool Is565>
struct Additive {
  // Adds each channel of two packed pixels and clamps each sum at 31, or at kGreenMax for green.
  static uint16_t AddSat(uint32_t s, uint32_t d) {
    using F = PixelFormat<Is565>;
    return F::Pack(Min<31>(F::Red(s) + F::Red(d)), Min<F::kGreenMax>(F::Green(s) + F::Green(d)),
                   Min<31>(F::Blue(s) + F::Blue(d)));
  }
  // A single pixel is always written, even when the source is black.
  bool operator()(uint16_t s, uint16_t d, uint16_t& out) const {
    out = AddSat(s, d);
    return true;
  }
  // A black pair writes nothing; a pair without any channel's top bit can't
  // overflow and is added whole.
  bool operator()(uint32_t s, uint32_t d, uint32_t& out) const {
    if (s == 0) return false;
    // Lanes applies kTopBits across both 16-bit halves before the test.
    if (((s | d) & Lanes<uint32_t>(PixelFormat<Is565>::kTopBits)) == 0) {
      out = s + d;
      return true;
    }
    // Otherwise each half is added with clamping on its own, and the low pixel stays in bits
    // 0..15.
    out = AddSat(s & 0xFFFF, d & 0xFFFF) | static_cast<uint32_t>(AddSat(s >> 16, d >> 16)) << 16;
    return true;
  }
};

template <bool Mirror, bool Is565>
struct AdditiveRun {
  void operator()(uint16_t* d, const uint16_t* s, int n) const { PairRun<Mirror>(d, d, s, n, Additive<Is565>{}); }
};

// Any non-zero flipV selects the vertically flipped walk. The clip is always the whole target.
template <bool Mirror, bool Is565>
void AdditiveMemberBody(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch,
                        int flipV) {
  if (!dst || !sprite) return;
  AdditiveRun<Mirror, Is565> run;
  const ClipRect clip{0, 0, dstW, dstH};
  if (flipV)
    WalkSpriteRows<uint16_t, Mirror, true>(dst, sprite, dstW, x, y, extraPitch, clip, run);
  else
    WalkSpriteRows<uint16_t, Mirror, false>(dst, sprite, dstW, x, y, extraPitch, clip, run);
}

}  // namespace

// Gives read access to the state that SetTintBytes and SetTint change.
const TintState& CurrentTint() { return g_tint; }

// Stores the bytes, the channels reduced to the format's width, the packed pixel and 0xRRGGBB. For
// example, 565 with 255, 128, 0 gives red 31, green 32, blue 0, pixel 0xFC00 and word 0xFF8000.
void SetTintBytes(int is565, uint8_t r, uint8_t g, uint8_t b) {
  g_tint.r = r;
  g_tint.g = g;
  g_tint.b = b;
  g_tint.red = r >> 3;
  g_tint.green = is565 ? g >> 2 : g >> 3;
  g_tint.blue = b >> 3;
  g_tint.pixel = static_cast<uint16_t>(is565 ? ((r >> 3) << 11) + ((g >> 2) << 5) + (b >> 3)
                                             : ((r >> 3) << 10) + ((g >> 3) << 5) + (b >> 3));
  g_tint.word = (static_cast<uint32_t>(r) << 16) + (static_cast<uint32_t>(g) << 8) + b;
}

// f x 255 + 0.49 truncated; values outside 0 to 1 are held to a byte.
static uint8_t TintByte(float f) {
  // For example, 0.5 gives 127.99, which truncates to 127, and 1.0 gives 255.49, which is held to
  // 255.
  const float v = f * 255.0f + 0.49f;
  // Written as !(v > 0) so that NaN also returns 0.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

// is565 affects only the stored green width and the packed pixel.
void SetTint(int is565, float r, float g, float b) { SetTintBytes(is565, TintByte(r), TintByte(g), TintByte(b)); }

// Defines a seven-argument entry that builds its run object anew on each call, so glow and
// coverage pick up the tint current at that moment.
#define RT_MEMBER(name, run) \
  void name(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch) { \
    WholeTarget(dst, sprite, dstW, dstH, x, y, extraPitch, run);                                       \
  }
RT_MEMBER(BlitAlphaSprite565, PlainRun<Alpha<true>>{})
RT_MEMBER(BlitAlphaSprite555, PlainRun<Alpha<false>>{})
RT_MEMBER(BlitAlphaSprite565MMX, WideRun<Alpha<true>>{})
RT_MEMBER(BlitAlphaSprite555MMX, WideRun<Alpha<false>>{})
RT_MEMBER(BlitGlowSprite565, PlainRun<Glow<true>>{{g_tint}})
RT_MEMBER(BlitGlowSprite555, PlainRun<Glow<false>>{{g_tint}})
RT_MEMBER(BlitGlowSprite565MMX, WideRun<Glow<true>>{{g_tint}})
RT_MEMBER(BlitGlowSprite555MMX, WideRun<Glow<false>>{{g_tint}})
RT_MEMBER(BlitCoverageTint565, PlainRun<Coverage<true>>{{g_tint}})
RT_MEMBER(BlitCoverageTint555, PlainRun<Coverage<false>>{{g_tint}})
RT_MEMBER(BlitCoverageTint565MMX, WideRun<Coverage<true>>{{g_tint}})
RT_MEMBER(BlitCoverageTint555MMX, WideRun<Coverage<false>>{{g_tint}})
#undef RT_MEMBER

namespace {
// g_MMXFlag takes priority, and is565 then picks the format.
SpriteBlitter Choose(int is565, SpriteBlitter p565, SpriteBlitter p555, SpriteBlitter m565, SpriteBlitter m555) {
  if (g_MMXFlag) return is565 ? m565 : m555;
  return is565 ? p565 : p555;
}
}  // namespace

// Forwards the same arguments except is565, which only steers the choice.
void BlitAlphaSprite(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                     int extraPitch) {
  Choose(is565, BlitAlphaSprite565, BlitAlphaSprite555, BlitAlphaSprite565MMX, BlitAlphaSprite555MMX)(
      dst, sprite, dstW, dstH, x, y, extraPitch);
}
// Same dispatch as the alpha family, over the glow members.
void BlitGlowSprite(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                    int extraPitch) {
  Choose(is565, BlitGlowSprite565, BlitGlowSprite555, BlitGlowSprite565MMX, BlitGlowSprite555MMX)(
      dst, sprite, dstW, dstH, x, y, extraPitch);
}
// Same dispatch again, over the coverage tint members.
void BlitCoverageTint(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                      int extraPitch) {
  Choose(is565, BlitCoverageTint565, BlitCoverageTint555, BlitCoverageTint565MMX, BlitCoverageTint555MMX)(
      dst, sprite, dstW, dstH, x, y, extraPitch);
}

// Unmirrored RGB565. flipV is passed on to choose the row order.
void BlitAdditiveSprite565(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch,
                           int flipV) {
  AdditiveMemberBody<false, true>(dst, sprite, dstW, dstH, x, y, extraPitch, flipV);
}
void BlitAdditiveSprite565Mirrored(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                                   int extraPitch, int flipV) {
  AdditiveMemberBody<true, true>(dst, sprite, dstW, dstH, x, y, extraPitch, flipV);
}
void BlitAdditiveSprite555(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch,
                           int flipV) {
  AdditiveMemberBody<false, false>(dst, sprite, dstW, dstH, x, y, extraPitch, flipV);
}
void BlitAdditiveSprite555Mirrored(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                                   int extraPitch, int flipV) {
  AdditiveMemberBody<true, false>(dst, sprite, dstW, dstH, x, y, extraPitch, flipV);
}

void BlitAdditiveSprite(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch,
                        int mirror, int flipV, int is565) {
  // Additive has no separate MMX member; the choice depends only on format and mirror.
  AdditiveMember m = is565 ? (mirror ? BlitAdditiveSprite565Mirrored : BlitAdditiveSprite565)
                           : (mirror ? BlitAdditiveSprite555Mirrored : BlitAdditiveSprite555);
  m(dst, sprite, dstW, dstH, x, y, extraPitch, flipV);
}
