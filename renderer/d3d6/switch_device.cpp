// The DirectDraw device in use, its display modes and its Direct3D devices.
#include <algorithm>
#include <vector>

#include "D3D6State.h"
#include "MorvaneDisplay.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"

D3D6State g_D3D6;

int ListDDDevices(int* dev) {
  g_Frame.deviceNames.Clear();
  const int ok = EnumDDDevices(&g_D3D6.ddDevices, dev);
  if (ok)
    for (int i = 0; i < g_D3D6.ddDevices.count; ++i) g_Frame.deviceNames.Add(g_D3D6.ddDevices.records[i].description);
  PublishDeviceModeLists();
  return ok;
}

void ReleaseDirectDraw() {
  if (g_D3D6.d3d) g_D3D6.d3d->Release();
  g_D3D6.d3d = nullptr;
  if (g_Frame.directDraw) g_Frame.directDraw->Release();
  g_Frame.directDraw = nullptr;
}

namespace {

// The accepted modes of `dd`, sorted, as the frame's lists; false (lists
// empty) when there are none.
bool ListModes(IDirectDraw4* dd) {
  g_Frame.modeRecords.clear();
  g_Frame.modes.clear();
  PublishDeviceModeLists();
  std::vector<DisplayModeRecord> records;
  if (FAILED(dd->EnumDisplayModes(0, nullptr, &records, EnumModeCallback)) || records.empty()) return false;
  LogMessage("EnumDisplayModes completed");
  std::stable_sort(records.begin(), records.end(), [](const DisplayModeRecord& a, const DisplayModeRecord& b) {
    return CompareModes(&a, &b) < 0;
  });
  g_Frame.modeRecords = std::move(records);
  for (const DisplayModeRecord& r : g_Frame.modeRecords) g_Frame.modes.push_back({r.width, r.height});
  PublishDeviceModeLists();
  LogMessage("Found %d resolutions", g_Frame.lists.modeCount);
  for (int i = 0; i < g_Frame.lists.modeCount; ++i)
    LogMessage("Mode %d = %d x %d", i, g_Frame.modes[i].width, g_Frame.modes[i].height);
  return true;
}

// The Direct3D devices of `d3d` as the host's sub-device names.
int ListD3DDevices(IDirect3D3* d3d, int* sub) {
  g_Frame.subDeviceNames.Clear();
  PublishDeviceModeLists();
  if (!EnumD3DDevices(d3d, &g_D3D6.d3dDevices, sub, &g_D3D6.canFog)) return 0;
  for (int i = 0; i < g_D3D6.d3dDevices.count; ++i) g_Frame.subDeviceNames.Add(g_D3D6.d3dDevices.records[i].name);
  PublishDeviceModeLists();
  return 1;
}

}  // namespace

int MorvaneSwitchDevice(int* dev, int* sub) {
  const DDDeviceList& list = g_D3D6.ddDevices;
  const bool listed = *dev >= 0 && *dev < list.count;
  const DDDeviceRecord* record = listed ? &list.records[*dev] : nullptr;
  LogMessage("MorvaneSwitchDevice : switching to %d, %s", *dev, record ? record->description : "");
  // The objects of the previous device go before the new ones are made.
  ReleaseDirectDraw();

  // With no 3-D device listed, device 0 is the primary display driver's;
  // any other index outside the list names no device.
  const bool primaryDriver = list.count == 0 && *dev == 0;
  IDirectDraw* first = nullptr;
  if ((!listed && !primaryDriver) ||
      DirectDrawCreate(record ? record->GuidPointer() : nullptr, &first, nullptr) != DD_OK || !first) {
    LogMessage("DirectDrawCreate fails");
    return 0;
  }
  IDirectDraw4* dd = nullptr;
  const HRESULT hr = first->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&dd));
  first->Release();
  if (hr != DD_OK || !dd) {
    LogMessage("QueryInterface IID_DirectDraw4 fails");
    return 0;
  }
  LogMessage("Device %s gamma control", record && record->gamma ? "supports" : "doesn't support");

  if (!ListModes(dd)) {
    dd->Release();
    LogMessage("EnumDisplayModes fails or no valid resolutions found");
    return 0;
  }
  IDirect3D3* d3d = nullptr;
  if (dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d)) != DD_OK || !d3d) {
    dd->Release();
    LogMessage("QueryInterface IID_Direct3D3 fails");
    return 0;
  }
  LogMessage("Calling EnumD3DDevices ()");
  if (!ListD3DDevices(d3d, sub)) {
    LogMessage("EnumD3DDevices () fails");
    d3d->Release();
    dd->Release();
    return 0;
  }
  g_Frame.directDraw = dd;
  g_D3D6.d3d = d3d;
  return 1;
}
