#include "D3D6State.h"
#include "HostCallback.h"
#include "MorvaneConfig.h"
#include "MorvaneDevice.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"

void MorvaneReleaseAll() {
  MorvaneShutdownVideoData();
  LogMessage("Closing D3D...");
  ReleaseDirectDraw();
  LogMessage("Closing window...");
  // Minimised, not destroyed: the host may still hold its handle.
  if (g_Frame.window) CloseWindow(g_Frame.window);
  g_Frame.windowFullscreen = -1;  // the next Init makes a new one
  LogMessage("Closing capabilities...");
  FreeDeviceModeLists();
  g_Frame.current = D3D6UnsetConfiguration();
}

void DllMorvaneShutdown(void) {
  if (InsideHostCallback()) return;  // the drawing that called the host goes on
  if (!g_Frame.noConfigSave) SaveConfiguration();
  MorvaneReleaseAll();
  LogMessage("DllMorvaneShutdown Ok");
}
