// The layers' rules of the plug-ins that compose their pictures with the
// blitters (morva3 and morva4); the Direct3D plug-in defines its own beside
// its device part.
#include "EntityGroup.h"
#include "LightingRules.h"
#include "Overlay.h"
#include "TileCell.h"

// Cells compose their lit renditions with the processor.
const CellRules kCellRules = {.composesPixels = 1, .asksShroud = 1, .ambientReuse = 0, .changedByNewTile = 1,
                               .fullAmbientFogLit = 0};

void ForgetCellImage(DevicePart*, const uint16_t*) {}

// Shadows are drawn by the processor under the shroud's rules; entries
// compose their lit renditions.
const EntityLayerRules kEntityLayerRules = {.partlyShroudedKeepsShadow = 0,
                                             .splitNeedsFog = 0,
                                             .shadowAtHalfOpacity = 0,
                                             .newSpriteChangesEntry = 1,
                                             .fullAmbientFogLit = 0,
                                             .composesPixels = 1};
int DevicePartFogs(const DevicePart*) { return 1; }

// The lit pixels are the processor's: a hard-edged shroud, and grey lights
// where the processor has no MMX.
const LightingRules kLightingRules = {.hardShroudEdge = 1, .greyWithoutMmx = 1};

// The overlay drawing compares a record's whole mode word.
const OverlayRules kOverlayRules = {.modeByBits = 0};
