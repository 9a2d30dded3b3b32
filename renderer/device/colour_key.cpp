// The colour key of the hardware-blit paths: magenta of the pixel format.
#include "DirectDrawDevice.h"
#include "MorvaneState.h"

void MorvaneSetColourKey() { g_Frame.colourKey = g_Frame.rgb565 ? 0xF81F : 0x7C1F; }
