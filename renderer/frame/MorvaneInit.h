#pragma once
// Steps of DllMorvaneInit that every plug-in takes alike.
#include "Morvane.h"

// Keeps noConfigSave, the window procedure and the instance (each only when
// non-null), sets the MMX flag and the renderer kind, logs the start, and
// fills `record` from the configuration file or with the plug-in's defaults
// (windowed when noConfigSave is set). A plug-in still running from an earlier
// Init is released first.
void MorvaneBeginInit(HINSTANCE instance, WNDPROC windowProc, int32_t noConfigSave, int32_t rendererKind,
                      Configuration* record);

// Applies `record` at its resolution, then once more at 640 x 480, logging
// each try; 1 when one of them worked, else 0 after "Fails, aborting".
int MorvaneApplyWithFallback(Configuration* record);
