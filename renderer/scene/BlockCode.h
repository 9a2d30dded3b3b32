#pragma once
// The code of one 32 x 32 block of a lit image (tile cell or cache entry),
// from its four corners: -1 when unchanged since the grid's previous
// computation, else the lit-blitter table index.
#include "LightSource.h"
#include "ObjectLightGrid.h"

// Corners: top-left, top-right, bottom-left, bottom-right of the block at
// (row, column) of `grid`. `changed` forces a code; `plain` (ambient or flat
// drawing) gives 0; otherwise a channel that is at `neutral` or 0 at all four
// corners sets its bit (1 blue, 2 green, 4 red), neutral and black channels
// together give 0 and black ones alone add 8.
inline int BlockCode(const CObjectLightGrid& grid, int row, int column, int changed, int plain, int neutral) {
  const int at[4] = {row * grid.columns + column, row * grid.columns + column + 1,
                     (row + 1) * grid.columns + column, (row + 1) * grid.columns + column + 1};
  if (!changed) {
    bool same = true;
    for (int i : at)
      for (int c = 0; c < 3; ++c) same = same && grid.cells[i].lane[c] == grid.previousCells[i].lane[c];
    if (same) return -1;
  }
  if (plain) return 0;
  int code = 0;
  bool anyNeutral = false, anyBlack = false;
  for (int c = 0; c < 3; ++c) {
    bool isNeutral = true, isBlack = true;
    for (int i : at) {
      isNeutral = isNeutral && grid.cells[i].lane[c] == neutral;
      isBlack = isBlack && grid.cells[i].lane[c] == 0;
    }
    if (isNeutral || isBlack) code |= 1 << c;
    anyNeutral = anyNeutral || isNeutral;
    anyBlack = anyBlack || isBlack;
  }
  if (anyNeutral && anyBlack) return 0;
  return anyBlack ? code | 8 : code;
}
