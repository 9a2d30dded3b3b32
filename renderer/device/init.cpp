#include "DirectDrawDevice.h"
#include "HostCallback.h"
#include "MorvaneCore.h"
#include "MorvaneInit.h"
#include "MorvaneState.h"
#include "Processor.h"

int32_t DllMorvaneInit(HINSTANCE instance, WNDPROC windowProc, int32_t noConfigSave) {
  if (InsideHostCallback()) return 0;  // the drawing that called the host goes on with what it has
  Configuration record;
  MorvaneBeginInit(instance, windowProc, noConfigSave, 0, &record);
  if (!MorvaneListDevices(&record)) return 0;
  // Every device has a GUID: take the first.
  if (record.Dev == -1) record.Dev = 0;

  if (!MorvaneApplyWithFallback(&record)) return 0;

  InstallLitBlitters(record.Dark, g_Frame.rgb565, g_MMXFlag);
  MorvaneInitColourDepth();
  return 1;
}
