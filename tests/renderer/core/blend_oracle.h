#pragma once
// Test-side reference for the blending families, written from the sprite
// layout and the pixel rules alone (no renderer code): a builder of
// run-length sprites of 1-, 2- or 4-byte pixels, the list of clipped run
// pieces a walk visits (in source order, each pixel with its screen column),
// a target with guard rows around it, and the channel arithmetic of both
// pixel formats.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MorvaneRender.h"

namespace oracle {

// ---- sprites ------------------------------------------------------------------
struct Run {
  int rx;
  std::vector<uint32_t> px;
};
using Row = std::vector<Run>;

struct Sprite {
  int w = 0, h = 0, elem = 2;
  std::vector<Row> rows;
  std::vector<uint32_t> store;  // the byte form, 4-byte aligned
  const RunSprite* get() const { return reinterpret_cast<const RunSprite*>(store.data()); }
};

inline void Put(std::vector<uint8_t>& b, size_t at, const void* v, size_t n) { std::memcpy(b.data() + at, v, n); }

// Header (total size, pixel offset, width, height), then per row: run count,
// the row's pixel field (byte offset into the pixel data; half of it for
// 4-byte pixels), the runs (x, length) and the run count again.
inline Sprite Build(int w, int h, int elem, const std::vector<Row>& rows) {
  Sprite s;
  s.w = w;
  s.h = h;
  s.elem = elem;
  s.rows = rows;
  size_t table = 12, pixels = 0;
  for (const Row& r : rows) {
    table += 8 + 4 * r.size();
    for (const Run& run : r) pixels += run.px.size() * elem;
  }
  const size_t total = table + ((pixels + 3) & ~size_t{3});
  std::vector<uint8_t> b(total, 0);
  const uint32_t total32 = static_cast<uint32_t>(total), table32 = static_cast<uint32_t>(table);
  const int16_t w16 = static_cast<int16_t>(w), h16 = static_cast<int16_t>(h);
  Put(b, 0, &total32, 4);
  Put(b, 4, &table32, 4);
  Put(b, 8, &w16, 2);
  Put(b, 10, &h16, 2);
  size_t at = 12, pix = 0;
  for (const Row& r : rows) {
    const int16_t n = static_cast<int16_t>(r.size());
    const uint32_t field = static_cast<uint32_t>(elem == 4 ? pix / 2 : pix);
    Put(b, at, &n, 2);
    Put(b, at + 2, &field, 4);
    for (size_t i = 0; i < r.size(); ++i) {
      const int16_t x = static_cast<int16_t>(r[i].rx), len = static_cast<int16_t>(r[i].px.size());
      Put(b, at + 6 + 4 * i, &x, 2);
      Put(b, at + 8 + 4 * i, &len, 2);
      for (uint32_t v : r[i].px) {
        Put(b, table + pix, &v, static_cast<size_t>(elem));
        pix += elem;
      }
    }
    Put(b, at + 6 + 4 * r.size(), &n, 2);
    at += 8 + 4 * r.size();
  }
  s.store.assign(total / 4, 0);
  std::memcpy(s.store.data(), b.data(), total);
  return s;
}

struct Rng {
  uint32_t s;
  uint32_t Next() {
    s = s * 1103515245u + 12345u;
    return s >> 8;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

// Rows of runs of lengths 1 to 33 with gaps of 0 to 3 (0 still starts a new
// run), one empty row; pixel values from `value`.
template <typename Value>
Sprite Random(int w, int h, int elem, uint32_t seed, Value value) {
  Rng rng{seed};
  std::vector<Row> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    if (h > 2 && y == h / 2) continue;
    int x = static_cast<int>(rng.Below(4));
    while (x < w) {
      const int len = 1 + static_cast<int>(rng.Below(33));
      Run run{x, {}};
      for (int k = 0; k < len && x < w; ++k, ++x) run.px.push_back(value(rng));
      rows[static_cast<size_t>(y)].push_back(run);
      x += 1 + static_cast<int>(rng.Below(3));
    }
  }
  return Build(w, h, elem, rows);
}

// ---- walks ----------------------------------------------------------------------
struct Walk {
  int x, y;
  bool mirror, flip;
  int left, top, right, bottom;  // the effective clip rectangle
  bool squash = false, evenFlipStep = false;
};

struct Piece {
  int row;
  std::vector<int> cols;
  std::vector<uint32_t> src;
};

// Sprite row k of the picture goes to target row y + k (flipped: row
// h - 1 - k). Squashed: h / 2 rows from y + h / 2, every second sprite row,
// shifted right by a shear that starts at (h / 2) / 2 and loses one for each
// odd target row cut off at the top, and after each drawn row when the rows
// still to draw (counting it) are odd.
inline std::vector<Piece> Pieces(const Sprite& s, const Walk& k) {
  std::vector<Piece> out;
  int rowsDrawn = s.h, top = k.y, shear = 0;
  if (k.squash) {
    rowsDrawn = s.h / 2;
    top = k.y + rowsDrawn;
    shear = rowsDrawn / 2;
  }
  if (rowsDrawn <= 0) return out;
  auto spriteRow = [&](int j) {
    if (!k.squash) return k.flip ? s.h - 1 - j : j;
    if (!k.flip) return 2 * j;
    return (k.evenFlipStep && s.h % 2 == 0) ? s.h - 2 - 2 * j : s.h - 1 - 2 * j;
  };
  const int first = top > k.top ? top : k.top;
  const int last = (top + rowsDrawn < k.bottom ? top + rowsDrawn : k.bottom) - 1;
  for (int r = top; r < first && r <= last; ++r)
    if (k.squash && (r % 2 != 0) && shear > 0) --shear;
  for (int ty = first; ty <= last; ++ty) {
    const Row& row = s.rows[static_cast<size_t>(spriteRow(ty - top))];
    const int xr = k.x + shear;
    for (const Run& run : row) {
      Piece p{ty, {}, {}};
      for (size_t i = 0; i < run.px.size(); ++i) {
        const int n = static_cast<int>(i);
        const int col = k.mirror ? xr + s.w - 1 - run.rx - n : xr + run.rx + n;
        if (col < k.left || col >= k.right) continue;
        p.cols.push_back(col);
        p.src.push_back(run.px[i]);
      }
      if (!p.cols.empty()) out.push_back(p);
    }
    if (k.squash && shear != 0 && (last - ty + 1) % 2 != 0) --shear;
  }
  return out;
}

// ---- targets ----------------------------------------------------------------------
// w x h pixels, rows w + extra apart, with two guard rows above and below.
struct Canvas {
  int w, h, extra;
  std::vector<uint16_t> buf;
  static constexpr int kGuard = 2;
  Canvas(int w_, int h_, int extra_, uint32_t seed, uint16_t keep = 0xFFFF)
      : w(w_), h(h_), extra(extra_), buf(static_cast<size_t>(w_ + extra_) * (h_ + 2 * kGuard)) {
    Rng rng{seed};
    for (uint16_t& p : buf) p = static_cast<uint16_t>(rng.Next() & keep);
  }
  int stride() const { return w + extra; }
  uint16_t* origin() { return buf.data() + static_cast<size_t>(kGuard) * stride(); }
  uint16_t& at(int col, int row) { return origin()[static_cast<ptrdiff_t>(row) * stride() + col]; }
};

// ---- channels ------------------------------------------------------------------------
struct Format {
  bool is565;
  int rs() const { return is565 ? 11 : 10; }
  int gmax() const { return is565 ? 63 : 31; }
  int r(uint32_t p) const { return static_cast<int>(p >> rs()) & 31; }
  int g(uint32_t p) const { return static_cast<int>(p >> 5) & gmax(); }
  int b(uint32_t p) const { return static_cast<int>(p) & 31; }
  uint16_t pack(int r_, int g_, int b_) const { return static_cast<uint16_t>((r_ << rs()) | (g_ << 5) | b_); }
  // Applies f(channel of a, channel of b, channel max) to each channel.
  template <typename F>
  uint16_t each(uint32_t a, uint32_t b_, F f) const {
    return pack(f(r(a), r(b_), 31), f(g(a), g(b_), gmax()), f(b(a), b(b_), 31));
  }
};

inline std::string Where(const Walk& k) {
  return "at " + std::to_string(k.x) + "," + std::to_string(k.y) + (k.mirror ? " mirrored" : "") +
         (k.flip ? " flipped" : "") + (k.squash ? " squashed" : "") + " clip " + std::to_string(k.left) + "," +
         std::to_string(k.top) + "," + std::to_string(k.right) + "," + std::to_string(k.bottom);
}

// Placements over a 48 x 24 target: inside, each edge, both edges, negative
// y, off every side, extra pitch.
struct Place {
  const char* what;
  int x, y, extra;
};
inline const std::vector<Place>& Places() {
  static const std::vector<Place> kPlaces = {
      {"inside", 3, 2, 0},         {"inside, extra pitch", 5, 3, 7}, {"left edge", -13, 4, 0},
      {"right edge", 30, 1, 3},    {"both edges", -9, 0, 0},         {"negative y", 2, -6, 1},
      {"bottom edge", 4, 15, 0},   {"odd x", 1, 1, 0},               {"left of it", -40, 2, 0},
      {"right of it", 48, 2, 0},   {"above it", 2, -20, 0},          {"below it", 2, 24, 0},
  };
  return kPlaces;
}

}  // namespace oracle
