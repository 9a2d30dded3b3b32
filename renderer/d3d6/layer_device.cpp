// The Direct3D plug-in's device part of the layers: a copy of the drawing
// context per holder. Cells and entries draw as textured triangles from
// their source images, so none of them gets a surface of its own.
#include <new>

#include "D3D6DevicePart.h"
#include "EntityCacheEntry.h"
#include "EntityGroup.h"
#include "LightingRules.h"
#include "Overlay.h"
#include "TileCell.h"

DevicePart* CopyDevicePart(const DevicePart* from) {
  if (!from) return nullptr;
  return new (std::nothrow) DevicePart(*from);
}

void FreeDevicePart(DevicePart* part) { delete part; }

// Cells only light their corners; the device draws the tile with them. A
// cell lit by the ambient field alone stays fog-lit where the field is full:
// its fog colour is then 0 and the texture is drawn as it is, where light
// colours (4 x 63 = 252) would darken it by one step.
const CellRules kCellRules = {.composesPixels = 0, .asksShroud = 0, .ambientReuse = 1, .changedByNewTile = 0,
                               .fullAmbientFogLit = 1};

// Shadows are textured silhouettes, split off only where fog is drawn; an
// entry is drawn from whatever sprite its record names, coloured by its
// grid, so it only lights its corners (as cells do, and without the shroud,
// which is drawn over everything).
// Entries lit by the ambient field alone stay fog-lit where it is full, as
// cells do.
const EntityLayerRules kEntityLayerRules = {.partlyShroudedKeepsShadow = 1,
                                             .splitNeedsFog = 1,
                                             .shadowAtHalfOpacity = 1,
                                             .newSpriteChangesEntry = 0,
                                             .fullAmbientFogLit = 1,
                                             .composesPixels = 0};
int DevicePartFogs(const DevicePart* part) { return part && part->context.DoFog ? 1 : 0; }

// Vertex colours blend the shroud's levels between corners and carry the
// lights' colours whatever the processor.
const LightingRules kLightingRules = {.hardShroudEdge = 0, .greyWithoutMmx = 0};

// The overlay drawing tests a record's mode bit by bit.
const OverlayRules kOverlayRules = {.modeByBits = 1};

// A work buffer about to be rewritten must not be found as the old texture.
void ForgetCellImage(DevicePart* part, const uint16_t* pixels) {
  if (part && part->context.cache) part->context.cache->Forget(pixels, 0);
}

int MakeCellSurface(DevicePart*) { return 0; }
void RefillCellSurface(DevicePart*, const uint16_t*) {}
int MakeEntrySurface(DevicePart*, int, int) { return 0; }
void RefillEntrySurface(DevicePart*, const RunSprite*, int) {}
