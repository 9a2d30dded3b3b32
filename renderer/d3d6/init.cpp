#include "D3D6State.h"
#include "HostCallback.h"
#include "MorvaneInit.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"

int32_t DllMorvaneInit(HINSTANCE instance, WNDPROC windowProc, int32_t noConfigSave) {
  if (InsideHostCallback()) return 0;  // the drawing that called the host goes on with what it has
  Configuration record;
  // Renderer kind 1: the shroud is sampled smoothly.
  MorvaneBeginInit(instance, windowProc, noConfigSave, 1, &record);
  g_Frame.current = D3D6UnsetConfiguration();
  LogMessage("Calling EnumDDDevices ()");
  if (!ListDDDevices(&record.Dev)) {
    LogMessage("EnumDDDevices () fails");
    return 0;
  }
  // The lit blitters come with the renderer object's SetDark.
  if (!MorvaneApplyWithFallback(&record)) return 0;
  MorvaneInitColourDepth();
  LogMessage("DMI:Ok");
  return 1;
}
