// The reference entity layer drawing. The layer does not cache renditions
// yet: nothing is drawn and no cache entry holds a surface.
#include "EntityGroup.h"

void CEntityGroup::Draw(CVideoMem*) {}

int CEntityGroup::CountEntries(int) { return 0; }
