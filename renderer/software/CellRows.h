#pragma once
// Copying one tile cell into the locked render target. A cell's image is 64
// rows of 64 pixels (128 bytes a row); the target row pitch is width +
// extraPitch pixels. Each copier writes the cell's visible part at screen
// (x, y): its image when it has one, else zeros when `covered` is set, else
// nothing. The four differ only in which screen edges they cut against, so
// the tile walk picks the cheapest that is safe for the cell.
#include <cstdint>

inline constexpr int kCellSize = 64;

// A cell wholly on the screen.
void CopyCellRows(uint16_t* target, int width, const uint16_t* image, int x, int y, int extraPitch, int covered);
// A cell that may reach past the left or right screen edge.
void CopyCellRowsClipX(uint16_t* target, int width, const uint16_t* image, int x, int y, int extraPitch,
                       int covered);
// A cell that may reach past the top or bottom screen edge.
void CopyCellRowsClipY(uint16_t* target, int width, int height, const uint16_t* image, int x, int y,
                       int extraPitch, int covered);
// A cell that may reach past both.
void CopyCellRowsClipXY(uint16_t* target, int width, int height, const uint16_t* image, int x, int y,
                        int extraPitch, int covered);

// The visible run of a cell at `pos` on an axis of `extent` pixels: where it
// starts inside the cell and how many pixels show (0 when none do).
struct CellSpan {
  int skip;
  int count;
};
CellSpan VisibleCellSpan(int pos, int extent);
