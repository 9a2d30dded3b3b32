// The DirectDraw plug-ins answer nothing beyond the common selectors.
#include "MorvaneDevice.h"

intptr_t MorvaneExtraInfo(int32_t) { return 0; }
