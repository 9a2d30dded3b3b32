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
  // Dev stays -1 when no device lacks a GUID: the apply then fails cleanly.
  if (!MorvaneListDevices(&record)) return 0;
  if (!MorvaneApplyWithFallback(&record)) return 0;

  InstallLitBlitters(record.Dark, g_Frame.rgb565, g_MMXFlag);
  g_Frame.subDeviceNames.Clear();
  PublishDeviceModeLists();
  // The same settings once more: normally nothing changes; a device that
  // refuses them now still gets the 640 x 480 retry.
  if (!MorvaneApplyWithFallback(&record)) return 0;
  MorvaneInitColourDepth();
  return 1;
}
