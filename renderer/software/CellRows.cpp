/*
 * Copies one 64 x 64 cell of 16-bit pixels into a target whose rows lie width + extraPitch pixels
 * apart. Each public copier works out the visible columns and rows with VisibleCellSpan and moves
 * the screen origin to 0 on the axes it cuts. It then hands both spans to CopyCellPart, which
 * either zero-fills the visible rows or copies them from the image.
 */
#include "CellRows.h"

#include <algorithm>
#include <cstddef>

#include "Processor.h"

namespace {

// The one body: `rows` rows of `pixels` pixels, from (skipX, skipY) inside
// the cell to screen (x, y). Either count 0 or below writes nothing.
void CopyCellPart(uint16_t* target, int width, const uint16_t* image, int x, int y, int extraPitch, int covered,
                  CellSpan columns, CellSpan rows) {
  if (columns.count <= 0 || rows.count <= 0 || (!image && !covered)) return;
  // The pitch is counted in pixels and kept as ptrdiff_t, so y * pitch is not computed in int.
  const ptrdiff_t pitch = static_cast<ptrdiff_t>(width) + extraPitch;
  uint16_t* dst = target + static_cast<ptrdiff_t>(y) * pitch + x;
  // Each pixel is two bytes, so a run of 54 visible columns is 108 bytes per row.
  const size_t bytes = static_cast<size_t>(columns.count) * 2;
  if (!image) {
    for (int r = 0; r < rows.count; ++r, dst += pitch) ZeroRow(dst, bytes, g_MMXFlag != 0);
    return;
  }
  // For a cell at x = -10 on a 640-wide screen, columns are {10, 54}: each source row starts 10
  // pixels in, and the destination starts at screen column 0.
  const uint16_t* src = image + rows.skip * kCellSize + columns.skip;
  for (int r = 0; r < rows.count; ++r, dst += pitch, src += kCellSize) CopyRow(dst, src, bytes);
}

constexpr CellSpan kWhole{0, kCellSize};

}  // namespace

CellSpan VisibleCellSpan(int pos, int extent) {
  // pos -10, extent 640 gives {10, min(54, 640)} = {10, 54}.
  if (pos < 0) return {-pos, std::max(0, std::min(kCellSize + pos, extent))};
  // pos 600, extent 640 gives {0, 40}; pos 700 gives max(0, -60) = 0, so nothing is drawn.
  return {0, std::max(0, std::min(kCellSize, extent - pos))};
}

void CopyCellRows(uint16_t* target, int width, const uint16_t* image, int x, int y, int extraPitch, int covered) {
  CopyCellPart(target, width, image, x, y, extraPitch, covered, kWhole, kWhole);
}

void CopyCellRowsClipX(uint16_t* target, int width, const uint16_t* image, int x, int y, int extraPitch,
                       int covered) {
  CopyCellPart(target, width, image, std::max(x, 0), y, extraPitch, covered, VisibleCellSpan(x, width), kWhole);
}

void CopyCellRowsClipY(uint16_t* target, int width, int height, const uint16_t* image, int x, int y,
                       int extraPitch, int covered) {
  CopyCellPart(target, width, image, x, std::max(y, 0), extraPitch, covered, kWhole, VisibleCellSpan(y, height));
}

void CopyCellRowsClipXY(uint16_t* target, int width, int height, const uint16_t* image, int x, int y,
                        int extraPitch, int covered) {
  CopyCellPart(target, width, image, std::max(x, 0), std::max(y, 0), extraPitch, covered, VisibleCellSpan(x, width),
               VisibleCellSpan(y, height));
}
