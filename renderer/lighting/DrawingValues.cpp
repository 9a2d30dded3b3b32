// The process-wide values the drawing code reads, defined apart from the
// plug-in frame's state so that the drawing and lighting code links without
// the device functions the frame calls.
#include "DrawingValues.h"

int32_t g_FrameTime = 0;
int32_t g_ScreenCentreX = 0;
int32_t g_ScreenCentreY = 0;
