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

// Built into every walk that uses it: a call per row costs more than a short
// row's runs.
#define SPRITEWALK_INLINE inline __attribute__((always_inline))

// The runs of one row: whole (the sprite lies inside the columns) or clipped
// run by run.
template <typename Elem, bool Mirror, bool Inside, typename Target, typename RunOp>
SPRITEWALK_INLINE void Row(Target* line, const uint8_t* row, const Elem* src, int x, int w, ClipRect clip, RunOp& op) {
  using namespace runsprite;
  const int runs = RowRunCount(row);
  if constexpr (Inside) {
    Target* const at = Mirror ? line + (x + w - 1) : line + x;
    for (int i = 0; i < runs; ++i) {
      const int rx = RunX(row, i), n = RunLength(row, i);
      op(Mirror ? at - rx : at + rx, src, n);
      src += n;
    }
  } else if constexpr (!Mirror) {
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

// Where the rows drawn start: the target row, the first row entry (for a
// flipped walk, the end of the entry to draw first) and the squashed walk's
// shear at that row.
template <typename Target>
struct RowStart {
  Target* line;
  const uint8_t* row;
  int shear;
};

// Draws target rows first to last. Instantiated once with and once without
// the per-run clip tests, so that neither row loop asks per row.
template <typename Elem, bool Mirror, bool Flip, int FieldScale, bool Inside, typename Target, typename RunOp>
SPRITEWALK_INLINE void Rows(RowStart<Target> at, int first, int last, ptrdiff_t stride, const uint8_t* pixels,
                            int x, int w, ClipRect clip, RunOp& op, SquashWalk squash) {
  using namespace runsprite;
  Target* line = at.line;
  const uint8_t* row = at.row;
  int shear = at.shear;
  for (int ty = first; ty <= last; ++ty, line += stride) {
    if (Flip) row = PreviousRow(row);
    if constexpr (requires { op.Row(line, ty); }) op.Row(line, ty);
    if (RowRunCount(row) > 0) {
      const Elem* src = reinterpret_cast<const Elem*>(pixels + FieldScale * static_cast<size_t>(ReadU32(row + 2)));
      Row<Elem, Mirror, Inside>(line, row, src, x + shear, w, clip, op);
    }
    if (!Flip) row = NextRow(row);
    if (squash.on) {
      if (ty < last) row = Step<Flip>(row);
      if (shear != 0 && ((last - ty + 1) & 1)) --shear;
    }
  }
}

#undef SPRITEWALK_INLINE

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
  const spritewalk::RowStart<Target> at{line, row, shear};
  if (x >= clip.left && x + width <= clip.right)
    spritewalk::Rows<Elem, Mirror, Flip, FieldScale, true>(at, first, last, stride, pixels, x, w, clip, op, squash);
  else
    spritewalk::Rows<Elem, Mirror, Flip, FieldScale, false>(at, first, last, stride, pixels, x, w, clip, op, squash);
}

template <typename Elem, bool Mirror, bool Flip, typename Target, typename RunOp>
inline void WalkSprite(Target* dst, const RunSprite* sprite, int dstW, int x, int y, int extraPitch,
                       ClipRect clip, RunOp op) {
  WalkSpriteRows<Elem, Mirror, Flip>(dst, sprite, dstW, x, y, extraPitch, clip, op);
}
