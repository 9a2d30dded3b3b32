// The test plug-in's tile layer drawing: the whole target in the first pixel
// of the frame's last placed tile, and one "cell" per placed tile, so that a
// host sees this unit instead of the reference one.
#include <cstdint>

#include "MorvaneRender.h"
#include "TileUnit.h"

void CTileUnit::Draw(CVideoMem* target) {
  if (!target || placements_.empty() || !placements_.back().tile) return;
  const uint16_t colour = placements_.back().tile[0];
  target->Lock();
  for (int y = 0; y < target->GetHeight(); ++y)
    for (int x = 0; x < target->GetWidth(); ++x)
      if (uint16_t* p = target->PixelAddress(x, y)) *p = colour;
  target->Unlock();
}

int CTileUnit::CountCells(int state) { return state == 0 ? static_cast<int>(placements_.size()) : 0; }
