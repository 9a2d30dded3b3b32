// Until the layers draw with Direct3D, they draw with the processor into the
// render target and read no part of this plug-in.
#include "D3D6State.h"

DevicePart* MakeDrawPart(const DrawContext&) { return nullptr; }
