// The reference tile layer drawing: processor copies of the cells' current
// buffers into the locked target, hardware blits of the cells that own a
// surface, then the tiles' depth.
#include <algorithm>

#include "LayerDevicePart.h"
#include "Processor.h"
#include "TileCell.h"
#include "TileUnit.h"

namespace {

// Side of a square cell in pixels: a cell's `current` buffer holds kCell rows of kCell pixels, one
// row after another.
constexpr int kCell = CTileCell::kSize;

struct Clipped {
  int left, top, right, bottom;  // screen rectangle of the cell's visible part
};

// The part of the cell at (x, y) that lies on the screen. For example, with x = -10 and width 640
// it gives left 0 and right kCell - 10. A cell wholly off screen gives left >= right or top >=
// bottom.
Clipped Clip(int x, int y, int width, int height) {
  return {std::max(x, 0), std::max(y, 0), std::min(x + kCell, width), std::min(y + kCell, height)};
}

void DrawByProcessor(const CTileCell& cell, int x, int y, uint16_t* pixels, int width, int height, int pitch) {
  const Clipped c = Clip(x, y, width, height);
  if (c.left >= c.right || c.top >= c.bottom) return;
  const size_t bytes = static_cast<size_t>(c.right - c.left) * sizeof(uint16_t);
  for (int row = c.top; row < c.bottom; ++row) {
    // `pitch` counts pixels, not bytes, so the row offset is in uint16_t units.
    uint16_t* d = pixels + static_cast<ptrdiff_t>(row) * pitch + c.left;
    if (cell.HasImage()) {
      // The source starts at the cell row matching the screen row, skipping the columns that were
      // clipped on the left.
      CopyRow(d, cell.current + (row - y) * kCell + (c.left - x), bytes);
    } else {
      ZeroRow(d, bytes, g_MMXFlag != 0);
    }
  }
}

void DrawByHardware(const CTileCell& cell, int x, int y, IDirectDrawSurface* back, int width, int height) {
  IDirectDrawSurface* surface = cell.Device()->caps.surface;
  const Clipped c = Clip(x, y, width, height);
  if (c.left >= c.right || c.top >= c.bottom) return;
  RECT dst{c.left, c.top, c.right, c.bottom};
  if (!cell.HasImage()) {
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0;
    back->Blt(&dst, nullptr, nullptr, DDBLT_WAIT | DDBLT_COLORFILL, &fx);
    return;
  }
  // Only a cell lying wholly on screen can use BltFast of its whole surface. Any clipped cell
  // takes the Blt below.
  if (x >= 0 && y >= 0 && x + kCell <= width && y + kCell <= height) {
    RECT whole{0, 0, kCell, kCell};
    back->BltFast(x, y, surface, &whole, DDBLTFAST_WAIT);
    return;
  }
  // The clipped screen rectangle moved back into cell coordinates. For example, a cell at x = -10
  // gives src.left 10.
  RECT src{c.left - x, c.top - y, c.right - x, c.bottom - y};
  back->Blt(&dst, surface, &src, DDBLT_WAIT, nullptr);
}

bool OnHardware(const CTileCell& cell) { return cell.surfaceState == CTileCell::kCellSurface; }

}  // namespace

// Runs two passes over the visible cells, then writes depth. Cells without a hardware surface are
// copied by the processor into the locked target. Then, when the device has a back surface, cells
// that own one are blitted to it. In both passes a cell with no image and not covered is skipped.
void CTileUnit::Draw(CVideoMem* target) {
  if (!target) return;
  const int width = Width(), height = Height();
  target->Lock();
  if (auto* pixels = static_cast<uint16_t*>(target->GetSurfacePointer())) {
    // The byte pitch is halved to count 16-bit pixels.
    const int pitch = target->GetPitch() / 2;
    ForEachVisible([&](const CTileCell& cell, int x, int y) {
      if (!OnHardware(cell) && (cell.HasImage() || cell.covered))
        DrawByProcessor(cell, x, y, pixels, width, height, pitch);
    });
    target->Unlock();
  }
  if (const DevicePart* part = device_.Get(); part && part->caps.backSurface) {
    ForEachVisible([&](const CTileCell& cell, int x, int y) {
      if (OnHardware(cell) && (cell.HasImage() || cell.covered))
        DrawByHardware(cell, x, y, part->caps.backSurface, width, height);
    });
  }
  WriteDepth();
}

// Counts the cells whose surfaceState equals `state`.
int CTileUnit::CountCells(int state) {
  int n = 0;
  ForEachCell([&](const CTileCell& cell) { n += cell.surfaceState == state ? 1 : 0; });
  return n;
}
