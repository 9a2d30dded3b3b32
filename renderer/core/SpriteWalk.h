#pragma once
// The row and run walk that every sprite blitter shares: whole-sprite
// rejection, vertical clipping by skipping rows (from the end of the table
// when flipped), a fast path without per-run tests when the sprite lies
// inside the columns, and per-run horizontal clipping otherwise.
//
// A normal run operation is called as op(dst, src, n): write src[0 .. n-1]
// to dst[0 .. n-1]. A mirrored one as op(dst, src, n): write src[i] to
// dst[-i] (dst is the rightmost column). src points at the run's first
// visible source element.
#include <cstddef>
#include <cstdint>

#include "RunSprite.h"

struct ClipRect {
  int left, top, right, bottom;  // half-open
};

template <typename Elem, bool Mirror, bool Flip, typename Target, typename RunOp>
inline void WalkSprite(Target* dst, const RunSprite* sprite, int dstW, int x, int y, int extraPitch,
                       ClipRect clip, RunOp op) {
  using namespace runsprite;
  const int w = sprite->width, h = sprite->height;
  if (w <= 0 || h <= 0) return;
  if (x >= clip.right || x + w <= clip.left || y >= clip.bottom || y + h <= clip.top) return;

  const int first = y > clip.top ? y : clip.top;
  const int last = (y + h < clip.bottom ? y + h : clip.bottom) - 1;
  int skip = first - y;
  const ptrdiff_t stride = static_cast<ptrdiff_t>(dstW) + extraPitch;
  Target* line = dst + static_cast<ptrdiff_t>(first) * stride;

  const uint8_t* row;
  if (!Flip) {
    row = RowTable(sprite);
    while (skip-- > 0) row = NextRow(row);
  } else {
    row = RowTableEnd(sprite);
    while (skip-- > 0) row = PreviousRow(row);
  }
  const uint8_t* pixels = PixelData(sprite);
  const bool inside = x >= clip.left && x + w <= clip.right;

  for (int ty = first; ty <= last; ++ty, line += stride) {
    if (Flip) row = PreviousRow(row);
    const int runs = RowRunCount(row);
    if (runs > 0) {
      const Elem* src = reinterpret_cast<const Elem*>(pixels + ReadU32(row + 2));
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
    if (!Flip) row = NextRow(row);
  }
}
