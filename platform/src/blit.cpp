// Blits. Each call picks its path once: an unkeyed copy of equal sizes moves
// rows with memmove, a keyed one runs one loop body per depth, a fill sets
// one row per depth and copies it; stretching takes the general path, pixel
// by pixel through the generic accessors. Every path gives the pixels the
// general one would.
#include "blit.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace plat {
namespace {

static_assert(std::endian::native == std::endian::little, "pixels are little-endian in memory");

size_t Offset(int x, int bpp) { return static_cast<size_t>(x) * static_cast<size_t>(bpp); }

// One pixel of `Bpp` bytes as a little-endian value.
template <int Bpp>
uint32_t Load(const uint8_t* p) {
  if constexpr (Bpp == 3) {
    return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
  } else {
    std::conditional_t<Bpp == 1, uint8_t, std::conditional_t<Bpp == 2, uint16_t, uint32_t>> v;
    std::memcpy(&v, p, Bpp);
    return v;
  }
}

template <int Bpp>
void Store(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, Bpp);  // the low bytes, little-endian
}

// Calls `body` with the depth as a constant; false for a depth without one.
template <typename Body>
bool WithDepth(int bpp, Body&& body) {
  switch (bpp) {
    case 1: body(std::integral_constant<int, 1>{}); return true;
    case 2: body(std::integral_constant<int, 2>{}); return true;
    case 3: body(std::integral_constant<int, 3>{}); return true;
    case 4: body(std::integral_constant<int, 4>{}); return true;
    default: return false;
  }
}

// Source pixels outside [lo, hi] over the destination. Source and
// destination do not overlap; the destination is written whole so that the
// loop needs no branch.
template <int Bpp>
void KeyedRow(uint8_t* out, const uint8_t* in, int n, uint32_t lo, uint32_t hi) {
  for (int i = 0; i < n; ++i) {
    const uint32_t v = Load<Bpp>(in + Offset(i, Bpp));
    const uint32_t old = Load<Bpp>(out + Offset(i, Bpp));
    Store<Bpp>(out + Offset(i, Bpp), (v >= lo && v <= hi) ? old : v);
  }
}

// Equal sizes, no key: rows by memmove, bottom up when the target lies below
// the source in the same memory, so that no row is overwritten before read.
void MoveRows(Pixels& dst, const RECT& d, const RECT& cut, const Pixels& src, const RECT& s) {
  const int bpp = dst.bytesPerPixel;
  const size_t bytes = Offset(cut.right - cut.left, bpp);
  const int sx = s.left + (cut.left - d.left), dy = s.top - d.top;
  const bool upward = &src == &dst && d.top > s.top;
  for (int i = 0; i < cut.bottom - cut.top; ++i) {
    const int y = upward ? cut.bottom - 1 - i : cut.top + i;
    std::memmove(dst.Row(y) + Offset(cut.left, bpp), src.Row(y + dy) + Offset(sx, bpp), bytes);
  }
}

// Equal sizes with a key; `src` is not `dst`. False for a depth without a
// loop of its own.
bool KeyedRows(Pixels& dst, const RECT& d, const RECT& cut, const Pixels& src, const RECT& s, const DDCOLORKEY& key) {
  const int bpp = dst.bytesPerPixel;
  const int sx = s.left + (cut.left - d.left), dy = s.top - d.top, n = cut.right - cut.left;
  const uint32_t lo = key.dwColorSpaceLowValue, hi = key.dwColorSpaceHighValue;
  return WithDepth(bpp, [&](auto depth) {
    for (int y = cut.top; y < cut.bottom; ++y)
      KeyedRow<depth()>(dst.Row(y) + Offset(cut.left, bpp), src.Row(y + dy) + Offset(sx, bpp), n, lo, hi);
  });
}

// The general path: any sizes, nearest pixel, per-pixel key test.
void Stretch(Pixels& dst, const RECT& d, const RECT& cut, const Pixels& src, const RECT& sr, const DDCOLORKEY* key) {
  const int bpp = dst.bytesPerPixel;
  const int64_t dw = d.right - d.left, dh = d.bottom - d.top;
  const int64_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  for (int y = cut.top; y < cut.bottom; ++y) {
    const int sy = static_cast<int>(sr.top + (y - d.top) * sh / dh);
    uint8_t* out = dst.Row(y);
    const uint8_t* in = src.Row(sy);
    for (int x = cut.left; x < cut.right; ++x) {
      const int sx = static_cast<int>(sr.left + (x - d.left) * sw / dw);
      const uint32_t v = ReadPixel(in + Offset(sx, bpp), bpp);
      if (key && v >= key->dwColorSpaceLowValue && v <= key->dwColorSpaceHighValue) continue;
      WritePixel(out + Offset(x, bpp), bpp, v);
    }
  }
}

}  // namespace

void BlitCopy(Pixels& dst, const RECT& d, const RECT& cut, const Pixels& srcPixels, const RECT& s,
              const DDCOLORKEY* key) {
  const bool sameSize = d.right - d.left == s.right - s.left && d.bottom - d.top == s.bottom - s.top;
  if (sameSize && !key) return MoveRows(dst, d, cut, srcPixels, s);
  // A keyed or stretched blit within one memory reads from a copy of the
  // source, so overlapping rectangles move as a whole.
  std::unique_ptr<Pixels> temp;
  const Pixels* src = &srcPixels;
  RECT sr = s;
  if (&srcPixels == &dst) {
    temp = std::make_unique<Pixels>(s.right - s.left, s.bottom - s.top, dst.bytesPerPixel);
    for (int y = s.top; y < s.bottom; ++y)
      std::memcpy(temp->Row(y - s.top), srcPixels.Row(y) + Offset(s.left, dst.bytesPerPixel),
                  Offset(s.right - s.left, dst.bytesPerPixel));
    src = temp.get();
    sr = {0, 0, s.right - s.left, s.bottom - s.top};
  }
  if (sameSize && KeyedRows(dst, d, cut, *src, sr, *key)) return;
  Stretch(dst, d, cut, *src, sr, key);
}

void BlitFill(Pixels& dst, const RECT& r, uint32_t value) {
  const int bpp = dst.bytesPerPixel;
  const size_t rowBytes = Offset(r.right - r.left, bpp);
  // The first row is set pixel by pixel, the others copied from it.
  uint8_t* first = dst.Row(r.top) + Offset(r.left, bpp);
  const bool done = WithDepth(bpp, [&](auto depth) {
    for (int x = 0; x < r.right - r.left; ++x) Store<depth()>(first + Offset(x, depth()), value);
  });
  if (!done)
    for (size_t x = 0; x < rowBytes; x += static_cast<size_t>(bpp)) WritePixel(first + x, bpp, value);
  for (int y = r.top + 1; y < r.bottom; ++y) std::memcpy(dst.Row(y) + Offset(r.left, bpp), first, rowBytes);
}

}  // namespace plat
