#include "HostCallback.h"
#include "MorvaneConfig.h"
#include "MorvaneDevice.h"
#include "MorvaneState.h"

void MorvaneReleaseAll() {
  MorvaneShutdownVideoData();
  if (g_Frame.directDraw) {
    g_Frame.directDraw->Release();
    g_Frame.directDraw = nullptr;
  }
  // Minimised, not destroyed: the host may still hold its handle.
  if (g_Frame.window) CloseWindow(g_Frame.window);
  g_Frame.windowFullscreen = -1;  // the next Init makes a new one
  FreeDeviceModeLists();
  g_Frame.current = UnsetConfiguration();
}

void DllMorvaneShutdown(void) {
  if (InsideHostCallback()) return;  // the drawing that called the host goes on
  if (!g_Frame.noConfigSave) SaveConfiguration();
  MorvaneReleaseAll();
}
