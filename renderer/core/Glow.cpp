#include "Glow.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <emmintrin.h>

#include "ColourDepth.h"
#include "MorvaneRender.h"

namespace {

int OutCode(int64_t x, int64_t y, int64_t w, int64_t h) {
  int code = 0;
  if (y > h - 1) code |= 1;
  if (y < 0) code |= 2;
  if (x > w - 1) code |= 4;
  if (x < 0) code |= 8;
  return code;
}

struct Channels {
  int r, g, b;
};

Channels Split(uint16_t c, int is565) {
  if (is565) return {c >> 11, (c >> 5) & 63, c & 31};
  return {(c >> 10) & 31, (c >> 5) & 31, c & 31};
}

uint16_t Pack(int r, int g, int b, int is565) {
  return static_cast<uint16_t>(is565 ? (r << 11) | (g << 5) | b : (r << 10) | (g << 5) | b);
}

int Clamp(int v, int max) { return v < 0 ? 0 : (v > max ? max : v); }

}  // namespace

namespace {

// The clip in 64-bit coordinates with 128-bit products, so that no end point
// the host can pass overflows. Each step puts one end point on a border, and
// every point is moved at most once per border, so the loop is bounded.
int ClipLine64(int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1, int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) return 0;
  using Wide = __int128;
  const Wide dx = Wide{x1} - x0, dy = Wide{y1} - y0;
  int c0 = OutCode(x0, y0, w, h), c1 = OutCode(x1, y1, w, h);
  for (int step = 0; step < 16; ++step) {
    if ((c0 | c1) == 0) return 1;
    if (c0 & c1) return 0;
    if (c0 == 0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      std::swap(c0, c1);
    }
    if (c0 & 1) {
      if (dy == 0) return 0;
      x0 = static_cast<int64_t>(x0 + (Wide{h} - 1 - y0) * dx / dy);
      y0 = h - 1;
    } else if (c0 & 2) {
      if (dy == 0) return 0;
      x0 = static_cast<int64_t>(x0 - Wide{y0} * dx / dy);
      y0 = 0;
    } else if (c0 & 4) {
      if (dx == 0) return 0;
      y0 = static_cast<int64_t>(y0 + (Wide{w} - 1 - x0) * dy / dx);
      x0 = w - 1;
    } else {
      if (dx == 0) return 0;
      y0 = static_cast<int64_t>(y0 - Wide{x0} * dy / dx);
      x0 = 0;
    }
    c0 = OutCode(x0, y0, w, h);
  }
  return 0;
}

}  // namespace

int ClipGlowLine(int* px0, int* py0, int* px1, int* py1, int w, int h) {
  int64_t x0 = *px0, y0 = *py0, x1 = *px1, y1 = *py1;
  if (!ClipLine64(x0, y0, x1, y1, w, h)) return 0;
  *px0 = static_cast<int>(x0);
  *py0 = static_cast<int>(y0);
  *px1 = static_cast<int>(x1);
  *py1 = static_cast<int>(y1);
  return 1;
}

void DrawGlowLine(int x0, int y0, int x1, int y1, uint16_t colour, int width, CVideoMem* target) {
  if (!target) return;
  const int is565 = g_ColourDepth.is565, greenMax = g_ColourDepth.greenMax;
  const Channels c = Split(colour, is565);
  const int half = width > 1 ? width / 2 : 0;
  const float divisor = half > 0 ? static_cast<float>(half) : 1.0f;
  const float incR = static_cast<float>(c.r) / divisor, incG = static_cast<float>(c.g) / divisor,
              incB = static_cast<float>(c.b) / divisor;

  target->Lock();
  auto* base = static_cast<uint8_t*>(target->GetSurfacePointer());
  if (!base) return;
  const int pitch = target->GetPitch(), W = target->GetWidth(), H = target->GetHeight();

  auto addAt = [&](int px, int py, float r, float g, float b) {
    if (px < 0 || py < 0 || px >= W || py >= H) return;
    auto* p = reinterpret_cast<uint16_t*>(base + static_cast<ptrdiff_t>(py) * pitch) + px;
    const Channels d = Split(*p, is565);
    *p = Pack(Clamp(d.r + static_cast<int>(r), 31), Clamp(d.g + static_cast<int>(g), greenMax),
              Clamp(d.b + static_cast<int>(b), 31), is565);
  };
  // One span across the line: rising to the centre, falling after it.
  auto span = [&](int centre, auto place) {
    float r = 0, g = 0, b = 0;
    for (int k = centre - half; k <= centre + half; ++k) {
      if (k <= centre) {
        r += incR;
        g += incG;
        b += incB;
      } else {
        r -= incR;
        g -= incG;
        b -= incB;
      }
      place(k, r, g, b);
    }
  };

  const int64_t adx = std::llabs(static_cast<int64_t>(x1) - x0), ady = std::llabs(static_cast<int64_t>(y1) - y0);
  if (ady > adx) {
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const float step = static_cast<float>(static_cast<int64_t>(x1) - x0) / static_cast<float>(static_cast<int64_t>(y1) - y0);
    float x = static_cast<float>(x0);
    for (int y = y0; y <= y1; ++y, x += step)
      span(static_cast<int>(x), [&](int k, float r, float g, float b) { addAt(k, y, r, g, b); });
  } else {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const float step =
        x1 != x0 ? static_cast<float>(static_cast<int64_t>(y1) - y0) / static_cast<float>(static_cast<int64_t>(x1) - x0)
                 : 0.0f;
    float y = static_cast<float>(y0);
    for (int x = x0; x <= x1; ++x, y += step)
      span(static_cast<int>(y), [&](int k, float r, float g, float b) { addAt(x, k, r, g, b); });
  }
  target->Unlock();
}

void GlowLine(int x0, int y0, int x1, int y1, uint16_t colour, int width, CVideoMem* target) {
  if (!target) return;
  if (width < 0) width = 0;
  const int m = width / 2 + 2;
  const int64_t areaW = static_cast<int64_t>(target->GetWidth()) - 2 * static_cast<int64_t>(m);
  const int64_t areaH = static_cast<int64_t>(target->GetHeight()) - 2 * static_cast<int64_t>(m);
  if (areaW <= 0 || areaH <= 0) return;
  int64_t ax0 = static_cast<int64_t>(x0) - m, ay0 = static_cast<int64_t>(y0) - m;
  int64_t ax1 = static_cast<int64_t>(x1) - m, ay1 = static_cast<int64_t>(y1) - m;
  if (!ClipLine64(ax0, ay0, ax1, ay1, areaW, areaH)) return;
  DrawGlowLine(static_cast<int>(ax0 + m), static_cast<int>(ay0 + m), static_cast<int>(ax1 + m),
               static_cast<int>(ay1 + m), colour, width, target);
}

namespace {

// Channel layout of a format: where each channel sits and how far a shift
// left puts its top bit at bit 15.
struct Layout {
  int rShift, gShift, bShift;  // position of the channel's lowest bit
  int rBits, gBits, bBits;
};
constexpr Layout kLayout565{11, 5, 0, 5, 6, 5};
constexpr Layout kLayout555{10, 5, 0, 5, 5, 5};

inline __m128i Channel(__m128i px, int shift, int bits) {
  return _mm_and_si128(_mm_srl_epi16(px, _mm_cvtsi32_si128(shift)), _mm_set1_epi16(static_cast<short>((1 << bits) - 1)));
}

// Eight pixels: each channel multiplied by the colour's and shifted down by
// its width (>> 5, green >> 6 in RGB565).
inline __m128i Multiply8(__m128i px, const Layout& l, __m128i cr, __m128i cg, __m128i cb) {
  const __m128i r = _mm_srli_epi16(_mm_mullo_epi16(Channel(px, l.rShift, l.rBits), cr), 5);
  const __m128i g = _mm_srl_epi16(_mm_mullo_epi16(Channel(px, l.gShift, l.gBits), cg), _mm_cvtsi32_si128(l.gBits));
  const __m128i b = _mm_srli_epi16(_mm_mullo_epi16(Channel(px, l.bShift, l.bBits), cb), 5);
  return _mm_or_si128(_mm_or_si128(_mm_sll_epi16(r, _mm_cvtsi32_si128(l.rShift)),
                                   _mm_sll_epi16(g, _mm_cvtsi32_si128(l.gShift))),
                      b);
}

// Eight pixels: each channel moved to the top of its lane, added with
// unsigned saturation, and moved back; a sum past the channel's maximum thus
// stays at the maximum, exactly as the per-channel clamp does.
inline __m128i AddSaturating8(__m128i px, const Layout& l, const __m128i top[3]) {
  __m128i out = _mm_setzero_si128();
  const int shifts[3] = {l.rShift, l.gShift, l.bShift};
  const int bits[3] = {l.rBits, l.gBits, l.bBits};
  for (int c = 0; c < 3; ++c) {
    const __m128i up = _mm_cvtsi32_si128(16 - bits[c]);
    const __m128i v = _mm_sll_epi16(Channel(px, shifts[c], bits[c]), up);
    const __m128i sum = _mm_srl_epi16(_mm_adds_epu16(v, top[c]), up);
    out = _mm_or_si128(out, _mm_sll_epi16(sum, _mm_cvtsi32_si128(shifts[c])));
  }
  return out;
}

}  // namespace

void GlowMultiplyPixels(uint16_t* px, size_t count, uint16_t colour, int is565) {
  const Channels c = Split(colour, is565);
  const Layout& l = is565 ? kLayout565 : kLayout555;
  const __m128i cr = _mm_set1_epi16(static_cast<short>(c.r)), cg = _mm_set1_epi16(static_cast<short>(c.g)),
                cb = _mm_set1_epi16(static_cast<short>(c.b));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), Multiply8(v, l, cr, cg, cb));
  }
  const int greenShift = is565 ? 6 : 5;
  for (; i < count; ++i) {
    const Channels d = Split(px[i], is565);
    px[i] = Pack((d.r * c.r) >> 5, (d.g * c.g) >> greenShift, (d.b * c.b) >> 5, is565);
  }
}

namespace {

// One pixel, saturating per channel.
inline uint16_t AddSaturating(uint16_t d, const Channels& c, int is565) {
  const Channels p = Split(d, is565);
  const int gmax = is565 ? 63 : 31;
  const int r = p.r + c.r, g = p.g + c.g, b = p.b + c.b;
  return Pack(r > 31 ? 31 : r, g > gmax ? gmax : g, b > 31 ? 31 : b, is565);
}

}  // namespace

void GlowAddPixels(uint16_t* px, size_t count, uint16_t colour, int is565) {
  const Channels c = Split(colour, is565);
  const Layout& l = is565 ? kLayout565 : kLayout555;
  // Every pixel gets each channel of the colour added, clamped at the
  // channel's maximum; eight pixels per step, the rest one by one (the last
  // pixel of an odd count included).
  const __m128i top[3] = {_mm_set1_epi16(static_cast<short>(c.r << (16 - l.rBits))),
                          _mm_set1_epi16(static_cast<short>(c.g << (16 - l.gBits))),
                          _mm_set1_epi16(static_cast<short>(c.b << (16 - l.bBits)))};
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), AddSaturating8(v, l, top));
  }
  for (; i < count; ++i) px[i] = AddSaturating(px[i], c, is565);
}

void GlowQuad(CVideoMem* target, int is565, int x0, int y0, uint16_t c0, int x1, int, uint16_t c1, int, int y2,
              uint16_t c2, int, int, uint16_t c3, int mode) {
  if (!target) return;
  const int W = target->GetWidth(), H = target->GetHeight();
  if (W <= 0 || H <= 0 || (mode != -1 && mode != 2)) return;
  // Held locked across the read and the write, so that a buffer that could
  // not be read is never written back.
  target->Lock();
  if (!target->GetSurfacePointer()) return;
  struct Unlocker {
    CVideoMem* t;
    ~Unlocker() { t->Unlock(); }
  } unlock{target};
  if (mode == -1) {
    // Clip the box to the target before anything is allocated.
    int64_t left = x0, top = y0, right = static_cast<int64_t>(x1), bottom = static_cast<int64_t>(y2);
    if (right - left <= 0 || bottom - top <= 0) return;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > W) right = W;
    if (bottom > H) bottom = H;
    if (right <= left || bottom <= top) return;
    const int w = static_cast<int>(right - left), h = static_cast<int>(bottom - top);
    std::unique_ptr<uint16_t[]> buf(new (std::nothrow) uint16_t[static_cast<size_t>(w) * h]);
    if (!buf) return;
    target->ReadRect(buf.get(), static_cast<int>(left), static_cast<int>(top), w, h);
    GlowMultiplyPixels(buf.get(), static_cast<size_t>(w) * h, c0, is565);
    target->WriteRect(buf.get(), static_cast<int>(left), static_cast<int>(top), w, h);
  } else if (mode == 2) {
    if (c0 != c1 || c0 != c2 || c0 != c3) return;
    const size_t count = static_cast<size_t>(W) * H;
    std::unique_ptr<uint16_t[]> buf(new (std::nothrow) uint16_t[count]);
    if (!buf) return;
    target->ReadRect(buf.get(), 0, 0, W, H);
    GlowAddPixels(buf.get(), count, c0, is565);
    target->WriteRect(buf.get(), 0, 0, W, H);
  }
}
