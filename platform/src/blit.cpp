// Blits. Each call picks its path once: an unkeyed copy of equal sizes moves
// rows with memmove, a keyed one runs one loop body per depth, a fill sets
// one row per depth and copies it; stretching takes the general path, pixel
// by pixel through the generic accessors. Every path gives the pixels the
// general one would.
#include "blit.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace plat {
namespace {

static_assert(std::endian::native == std::endian::little, "pixels are little-endian in memory");

size_t Offset(int x, int bpp) { return static_cast<size_t>(x) * static_cast<size_t>(bpp); }

// The largest pixel value of a depth.
uint32_t Largest(int bpp) { return bpp >= 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1; }

// A 24-bit pixel as a little-endian value.
uint32_t Load3(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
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

// Source pixels whose value less `lo` exceeds `span` (those outside the key
// [lo, lo + span], which lies within the depth's values) over the
// destination. Source and destination do not overlap. The destination is
// written whole, with a mask instead of a branch, and the arithmetic stays
// in the word's width, so that the loop runs on full vectors.
template <int Bpp>
void KeyedRow(uint8_t* __restrict out, const uint8_t* __restrict in, int n, uint32_t lo, uint32_t span) {
  if constexpr (Bpp == 3) {
    for (int i = 0; i < n; ++i) {
      const uint32_t v = Load3(in + Offset(i, 3));
      if (v - lo > span) Store<3>(out + Offset(i, 3), v);
    }
  } else {
    using Word = std::conditional_t<Bpp == 1, uint8_t, std::conditional_t<Bpp == 2, uint16_t, uint32_t>>;
    using Alias [[gnu::may_alias]] = Word;
    auto* to = reinterpret_cast<Alias*>(out);
    const auto* from = reinterpret_cast<const Alias*>(in);
    const Word low = static_cast<Word>(lo), width = static_cast<Word>(span);
    for (int i = 0; i < n; ++i) {
      const Word v = from[i];
      const Word keep = static_cast<Word>(v - low) > width ? static_cast<Word>(~Word{0}) : Word{0};
      to[i] = static_cast<Word>((v & keep) | (to[i] & ~keep));
    }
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

// Equal sizes with a key that holds values of the depth (see BlitCopy);
// `src` is not `dst`. False for a depth without a loop of its own.
bool KeyedRows(Pixels& dst, const RECT& d, const RECT& cut, const Pixels& src, const RECT& s, const DDCOLORKEY& key) {
  const int bpp = dst.bytesPerPixel;
  const int sx = s.left + (cut.left - d.left), dy = s.top - d.top, n = cut.right - cut.left;
  const uint32_t lo = key.dwColorSpaceLowValue, span = std::min(key.dwColorSpaceHighValue, Largest(bpp)) - lo;
  return WithDepth(bpp, [&](auto depth) {
    for (int y = cut.top; y < cut.bottom; ++y)
      KeyedRow<depth()>(dst.Row(y) + Offset(cut.left, bpp), src.Row(y + dy) + Offset(sx, bpp), n, lo, span);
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
  // A key that holds no value of the depth keys nothing out.
  if (key && (key->dwColorSpaceLowValue > key->dwColorSpaceHighValue ||
              key->dwColorSpaceLowValue > Largest(dst.bytesPerPixel)))
    key = nullptr;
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
