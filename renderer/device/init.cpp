#include "MorvaneCore.h"
#include "MorvaneDevice.h"
#include "MorvaneInit.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"
#include "Processor.h"

int32_t DllMorvaneInit(HINSTANCE instance, WNDPROC windowProc, int32_t noConfigSave) {
  Configuration record;
  MorvaneBeginInit(instance, windowProc, noConfigSave, 0, &record);

  if (!MorvaneEnumerateDevices()) {
    LogMessage("DirectDrawEnumerate fails");
    return 0;
  }
  const int count = g_Frame.lists.deviceCount;
  LogMessage("Capabilities : %d Devices found", count);
  // An index outside the list counts as unset: the primary display driver.
  if (record.Dev < -1 || record.Dev >= count) record.Dev = -1;
  for (int i = 0; i < count; ++i) {
    LogMessage("%d : %s", i, g_Frame.deviceNames[i]);
    if (record.Dev == -1 && !g_Frame.devices[i].hasGuid) record.Dev = i;
  }
  // Every device has a GUID: take the first.
  if (record.Dev == -1) record.Dev = 0;

  if (!MorvaneApplyWithFallback(&record)) return 0;

  InstallLitBlitters(record.Dark, g_Frame.rgb565, MMXFlag);
  MorvaneInitColourDepth();
  return 1;
}
