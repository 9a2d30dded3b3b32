// morva4's layers own no device part and no surface: every tile cell and
// cache entry stays in state 0 and is drawn by the processor.
#include "DevicePart.h"
#include "EntityCacheEntry.h"
#include "TileCell.h"

DevicePart* CopyDevicePart(const DevicePart*) { return nullptr; }
void FreeDevicePart(DevicePart*) {}
int MakeCellSurface(DevicePart*) { return 0; }
void RefillCellSurface(DevicePart*, const uint16_t*) {}
int MakeEntrySurface(DevicePart*, int, int) { return 0; }
void RefillEntrySurface(DevicePart*, const RunSprite*, int) {}
