#include "ColourDepth.h"
#include "MorvaneConfig.h"
#include "MorvaneDevice.h"
#include "MorvaneInit.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"
#include "Processor.h"

const char* DllMorvaneGetIdentification(void) { return kMorvaneIdentification; }
const char* DllMorvaneGetDate(void) { return "Feb 18 2002"; }
int32_t DllMorvaneGetMajorVersion(void) { return 0; }
int32_t DllMorvaneGetMinorVersion(void) { return 3; }

void MorvaneBeginInit(HINSTANCE instance, WNDPROC windowProc, int32_t noConfigSave, int32_t rendererKind,
                      Configuration* record) {
  // A second Init without Shutdown (or after a failed one) starts from
  // nothing too. The window a Shutdown leaves minimised is replaced later.
  if (g_Frame.directDraw || g_Frame.lists.deviceCount || g_Frame.primary || g_Frame.renderer || g_Frame.target)
    MorvaneReleaseAll();
  g_Frame.noConfigSave = noConfigSave;
  g_MMXFlag = HasMMX();
  LogMessage("DllMorvaneInit started (%s)", kMorvaneIdentification);
  if (windowProc) g_Frame.windowProc = windowProc;
  if (instance) g_Frame.instance = instance;
  g_RendererKind = rendererKind;
  if (!LoadConfiguration(record)) *record = MorvaneDefaultConfiguration();
  if (noConfigSave) record->Fullscreen = 0;
}

int MorvaneApplyWithFallback(Configuration* record) {
  LogMessage("Trying requested %d x %d resolution", record->ResX, record->ResY);
  if (DllMorvaneInternalApplyConfiguration(record)) return 1;
  LogMessage("Fails, trying 640 x 480");
  record->ResX = 640;
  record->ResY = 480;
  if (DllMorvaneInternalApplyConfiguration(record)) return 1;
  LogMessage("Fails, aborting");
  return 0;
}

// Four lines of the plug-in's own glow line: left, top, bottom, right.
void DllMorvaneGlowDrawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour, int32_t width,
                            CVideoMem* target) {
  DllMorvaneGlowDrawLine(x0, y0, x0, y1, colour, width, width, target);
  DllMorvaneGlowDrawLine(x0, y0, x1, y0, colour, width, width, target);
  DllMorvaneGlowDrawLine(x0, y1, x1, y1, colour, width, width, target);
  DllMorvaneGlowDrawLine(x1, y0, x1, y1, colour, width, width, target);
}

// Here rather than beside the state: it asks the plug-in, so the drawing
// code can read the state without linking the device functions.
void MorvaneInitColourDepth() { InitColourDepth(DllMorvaneGetInfo(kMorvaneInfoRGB565) != 0 ? 1 : 0); }
