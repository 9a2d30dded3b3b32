// The reference tile layer drawing. The layer's cells are not lit or kept
// yet: nothing is drawn and no cell holds a surface.
#include "TileUnit.h"

void CTileUnit::Draw(CVideoMem*) {}

int CTileUnit::CountCells(int) { return 0; }
