// morva4's tile layer drawing: no cell owns a surface, so every visible cell
// is copied into the locked target by the processor, each with the cell
// copier (CellRows.h) that cuts against just the edges its place in the walk
// may reach past; then the tiles' depth.
#include <cstdint>

#include "CellRows.h"
#include "MorvaneRender.h"
#include "TileCell.h"
#include "TileUnit.h"

namespace {

constexpr int kCutX = 1, kCutY = 2;

// The edges a cell may reach past, from its place in the walk: the first and
// last cell of a row the left and right, a first row that starts above the
// screen and the last row the top and bottom. A row that is both first and
// last (a screen less than a cell high) is cut as the last; the cells between
// lie wholly on the screen.
int Cuts(bool firstInRow, bool lastInRow, bool rowAbove, bool lastRow) {
  return (firstInRow || lastInRow ? kCutX : 0) | (rowAbove || lastRow ? kCutY : 0);
}

struct Screen {
  uint16_t* pixels;
  int width, height, extraPitch;
};

void CopyCell(const Screen& s, int cuts, const CTileCell& cell, int x, int y) {
  const uint16_t* image = cell.HasImage() ? cell.current : nullptr;
  if (!image && !cell.covered) return;
  switch (cuts) {
    case 0: return CopyCellRows(s.pixels, s.width, image, x, y, s.extraPitch, cell.covered);
    case kCutX: return CopyCellRowsClipX(s.pixels, s.width, image, x, y, s.extraPitch, cell.covered);
    case kCutY: return CopyCellRowsClipY(s.pixels, s.width, s.height, image, x, y, s.extraPitch, cell.covered);
    default: return CopyCellRowsClipXY(s.pixels, s.width, s.height, image, x, y, s.extraPitch, cell.covered);
  }
}

}  // namespace

void CTileUnit::Draw(CVideoMem* target) {
  if (!target) return;
  target->Lock();
  auto* pixels = static_cast<uint16_t*>(target->GetSurfacePointer());
  if (pixels) {
    const Screen s{pixels, Width(), Height(), target->GetPitch() / 2 - Width()};
    int rowY = 0;
    bool anyRow = false;
    ForEachVisible([&](const CTileCell& cell, int x, int y) {
      const bool firstInRow = !anyRow || y != rowY;
      anyRow = true;
      rowY = y;
      CopyCell(s, Cuts(firstInRow, x + kCellSize >= s.width, y < 0, y + kCellSize >= s.height), cell, x, y);
    });
  }
  // The depth ramp does not touch the target: written as by every plug-in.
  WriteDepth();
  if (pixels) target->Unlock();
}

// No cell has a surface: all of them are in state 0.
int CTileUnit::CountCells(int state) { return state == 0 ? Columns() * Rows() : 0; }
