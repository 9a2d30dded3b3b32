// No path of this plug-in blits with a colour key: none is kept.
#include "DirectDrawDevice.h"

void MorvaneSetColourKey() {}
