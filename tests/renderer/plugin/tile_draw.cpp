// The test plug-in's tile layer drawing: the whole target in the first pixel
// of the frame's last placed tile, and one "cell" per placed tile, so that a
// host sees this unit instead of the reference one.
#include <cstdint>

#include "MorvaneRender.h"
#include "TileCell.h"
#include "TileUnit.h"

void CTileUnit::Draw(CVideoMem* target) {
  const uint16_t* last = nullptr;
  ForEachVisible([&](const CTileCell& cell, int, int) {
    if (!cell.empty && cell.tileSource) last = cell.tileSource;
  });
  if (!target || !last) return;
  const uint16_t colour = last[0];
  target->Lock();
  for (int y = 0; y < target->GetHeight(); ++y)
    for (int x = 0; x < target->GetWidth(); ++x)
      if (uint16_t* p = target->PixelAddress(x, y)) *p = colour;
  target->Unlock();
}

int CTileUnit::CountCells(int state) {
  int placed = 0;
  ForEachVisible([&](const CTileCell& cell, int, int) { placed += cell.unplaced ? 0 : 1; });
  return state == 0 ? placed : 0;
}
