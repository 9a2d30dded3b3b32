/*
 * Keeps the host's frame time for the drawing that follows.
 */
#include "MorvaneState.h"

void DllMorvaneStartFrame(int32_t time) { g_FrameTime = time; }
