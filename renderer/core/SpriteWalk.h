#pragma once
// The row and run walk that every sprite blitter shares: whole-sprite
// rejection, vertical clipping by skipping rows (from the end of the table
// when flipped), a fast path without per-run tests when the sprite lies
// inside the columns, and per-run horizontal clipping otherwise.
//
// A normal run operation is called as op(dst, src, n): write src[0 .. n-1]
// to dst[0 .. n-1]. A mirrored one as op(dst, src, n): write src[i] to
// dst[-i] (dst is the rightmost column). src points at the run's first
// visible source element. An operation that needs to know where it writes
// (cell-reference blends, depth ramps) may also have Row(line, ty), called
// before the runs of each drawn row with the target row's first pixel and
// its row number.
#include <cstddef>
#include <cstdint>

#include "RunSprite.h"

struct ClipRect {
  int left, top, right, bottom;  // half-open
};

// The squashed walk of the cell families: half the rows (every second one),
// drawn in the lower half of the sprite's area, each row shifted right by a
// shear that falls from (h / 2) / 2 to 0 down the image. `evenFlipStep`: a
// flipped walk of an even-height sprite starts one row further up.
struct SquashWalk {
  bool on = false;
  bool evenFlipStep = false;
};

namespace spritewalk {

template <typename Elem, bool Mirror, typename Target, typename RunOp>
inline void Row(Target* line, const uint8_t* row, const Elem* src, int x, int w, bool inside, ClipRect clip,
                RunOp& op) {
  using namespace runsprite;
  const int runs = RowRunCount(row);
  if (inside) {
    for (int i = 0; i < runs; ++i) {
      const int rx = RunX(row, i), n = RunLength(row, i);
      if (!Mirror)
        op(line + x + rx, src, n);
      else
        op(line + (x + w - 1 - rx), src, n);
      src += n;
    }
  } else if (!Mirror) {
    for (int i = 0; i < runs; ++i) {
      const int n = RunLength(row, i);
      const int s = x + RunX(row, i);
      if (s >= clip.right) break;
      if (s + n > clip.left) {
        const int drop = s < clip.left ? clip.left - s : 0;
        const int over = s + n > clip.right ? s + n - clip.right : 0;
        op(line + s + drop, src + drop, n - drop - over);
      }
      src += n;
    }
  } else {
    for (int i = 0; i < runs; ++i) {
      const int n = RunLength(row, i);
      const int e = x + w - RunX(row, i);  // one past the rightmost column
      const int s = e - n;
      if (e <= clip.left) break;
      if (s < clip.right) {
        const int drop = e > clip.right ? e - clip.right : 0;  // first source pixels
        const int cut = s < clip.left ? clip.left - s : 0;     // last source pixels
        op(line + (e - 1 - drop), src + drop, n - drop - cut);
      }
      src += n;
    }
  }
}

template <bool Flip>
inline const uint8_t* Step(const uint8_t* row) {
  return Flip ? runsprite::PreviousRow(row) : runsprite::NextRow(row);
}

}  // namespace spritewalk

// The general walk. `FieldScale` is 2 for sprites whose row pixel field
// counts in 2-byte units (the 4-byte alpha sprites), else 1.
template <typename Elem, bool Mirror, bool Flip, int FieldScale = 1, typename Target, typename RunOp>
inline void WalkSpriteRows(Target* dst, const RunSprite* sprite, int dstW, int x, int y, int extraPitch,
                           ClipRect clip, RunOp& op, SquashWalk squash = {}) {
  using namespace runsprite;
  const int w = sprite->width, h = sprite->height;
  if (w <= 0 || h <= 0 || clip.right <= clip.left || clip.bottom <= clip.top) return;
  int top = y, height = h, width = w, shear = 0;
  if (squash.on) {
    height = h / 2;
    if (height == 0) return;
    shear = height / 2;
    top = y + height;
    width = w + shear;
  }
  if (x >= clip.right || x + width <= clip.left || top >= clip.bottom || top + height <= clip.top) return;

  const int first = top > clip.top ? top : clip.top;
  const int last = (top + height < clip.bottom ? top + height : clip.bottom) - 1;
  const ptrdiff_t stride = static_cast<ptrdiff_t>(dstW) + extraPitch;
  Target* line = dst + static_cast<ptrdiff_t>(first) * stride;

  const uint8_t* row = Flip ? RowTableEnd(sprite) : RowTable(sprite);
  if (Flip && squash.on && squash.evenFlipStep && (h & 1) == 0) row = PreviousRow(row);
  for (int r = top; r < first; ++r) {
    row = spritewalk::Step<Flip>(row);
    if (squash.on) {
      row = spritewalk::Step<Flip>(row);
      if ((r & 1) && shear > 0) --shear;
    }
  }
  const uint8_t* pixels = PixelData(sprite);
  const bool inside = x >= clip.left && x + width <= clip.right;

  for (int ty = first; ty <= last; ++ty, line += stride) {
    if (Flip) row = PreviousRow(row);
    if constexpr (requires { op.Row(line, ty); }) op.Row(line, ty);
    if (RowRunCount(row) > 0) {
      const Elem* src = reinterpret_cast<const Elem*>(pixels + FieldScale * static_cast<size_t>(ReadU32(row + 2)));
      spritewalk::Row<Elem, Mirror>(line, row, src, x + shear, w, inside, clip, op);
    }
    if (!Flip) row = NextRow(row);
    if (squash.on) {
      if (ty < last) row = spritewalk::Step<Flip>(row);
      if (shear != 0 && ((last - ty + 1) & 1)) --shear;
    }
  }
}

template <typename Elem, bool Mirror, bool Flip, typename Target, typename RunOp>
inline void WalkSprite(Target* dst, const RunSprite* sprite, int dstW, int x, int y, int extraPitch,
                       ClipRect clip, RunOp op) {
  WalkSpriteRows<Elem, Mirror, Flip>(dst, sprite, dstW, x, y, extraPitch, clip, op);
}
