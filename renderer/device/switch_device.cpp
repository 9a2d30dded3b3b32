/*
 * Finds the DirectDraw devices and switches between them. Enumeration refills the device names and
 * list, then publishes them. Listing turns an index outside the list into the first device without
 * a GUID. Switching makes a new DirectDraw object, logs gamma support, gathers and sorts its
 * display modes, and only then replaces the object and mode lists in the frame state.
 */
#include <algorithm>
#include <vector>

#include "DirectDrawDevice.h"
#include "MorvaneDisplay.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"

int MorvaneEnumerateDevices() {
  g_Frame.deviceNames.Clear();
  g_Frame.devices.clear();
  PublishDeviceModeLists();
  return DirectDrawEnumerateA(EnumDDDeviceCallback, nullptr) == DD_OK ? 1 : 0;
}

int MorvaneListDevices(Configuration* record) {
  if (!MorvaneEnumerateDevices()) {
    LogMessage("DirectDrawEnumerate fails");
    return 0;
  }
  const int count = g_Frame.lists.deviceCount;
  LogMessage("Capabilities : %d Devices found", count);
  // An index outside the list counts as unset: the primary display driver.
  if (record->Dev < -1 || record->Dev >= count) record->Dev = -1;
  for (int i = 0; i < count; ++i) {
    LogMessage("%d : %s", i, g_Frame.deviceNames[i]);
    // The first device without a GUID replaces -1; when every device has one, Dev stays -1.
    if (record->Dev == -1 && !g_Frame.devices[i].hasGuid) record->Dev = i;
  }
  return 1;
}

int MorvaneSwitchDevice(int dev) {
  // The new object and its modes take the place of the old ones only once
  // they are complete; a failure leaves the device in force as it was.
  IDirectDraw* directDraw = nullptr;
  // A bad index is rejected before devices[dev] is read.
  if (dev < 0 || static_cast<size_t>(dev) >= g_Frame.devices.size() ||
      FAILED(DirectDrawCreate(g_Frame.devices[dev].Pointer(), &directDraw, nullptr)) || !directDraw) {
    LogMessage("Morvane: DirectDrawCreate fails");
    return 0;
  }

  bool gamma = false;
  IDirectDraw4* directDraw4 = nullptr;
  if (SUCCEEDED(directDraw->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&directDraw4))) &&
      directDraw4) {
    DDCAPS caps{};
    caps.dwSize = sizeof caps;
    // Gamma support is only logged here and is not kept.
    gamma = SUCCEEDED(directDraw4->GetCaps(&caps, nullptr)) && (caps.dwCaps2 & DDCAPS2_PRIMARYGAMMA);
    directDraw4->Release();
  }
  LogMessage(gamma ? "Gamma controls supported" : "Gamma controls not supported");

  std::vector<DisplayModeRecord> records;
  const HRESULT hr = directDraw->EnumDisplayModes(0, nullptr, &records, EnumModeCallback);
  if (FAILED(hr) || records.empty()) {
    directDraw->Release();
    LogMessage("EnumDisplayModes fails or no valid resolutions found");
    return 0;
  }
  LogMessage("EnumDisplayModes completed");
  // stable_sort keeps enumeration order among the modes that CompareModes counts as equal.
  std::stable_sort(records.begin(), records.end(), [](const DisplayModeRecord& a, const DisplayModeRecord& b) {
    return CompareModes(&a, &b) < 0;
  });

  // The old object goes: it would keep exclusive mode otherwise.
  if (g_Frame.directDraw) g_Frame.directDraw->Release();
  g_Frame.directDraw = directDraw;
  g_Frame.modeRecords = std::move(records);
  g_Frame.modes.clear();
  // modes mirrors modeRecords index for index, so a mode number picks the same entry in both.
  for (const DisplayModeRecord& r : g_Frame.modeRecords) g_Frame.modes.push_back({r.width, r.height});
  PublishDeviceModeLists();

  LogMessage("Found %d resolutions", g_Frame.lists.modeCount);
  for (int i = 0; i < g_Frame.lists.modeCount; ++i)
    LogMessage("Mode %d = %d x %d", i, g_Frame.modes[i].width, g_Frame.modes[i].height);
  return 1;
}
