#pragma once
// Process-wide values the drawing code reads. The plug-in's frame units set
// them (the time at DllMorvaneStartFrame, the centre when a mode is set);
// they are declared here, below the frame, because the lighting reads them.
#include <cstdint>

extern int32_t g_FrameTime;       // the host's time of the current frame (DllMorvaneStartFrame)
extern int32_t g_ScreenCentreX;   // ResX / 2 of the mode in force
extern int32_t g_ScreenCentreY;   // ResY / 2
