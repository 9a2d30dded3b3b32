/*
 * Finds the DirectDraw devices that have 3-D hardware through DirectDrawEnumerateExA, chooses one,
 * and builds a Direct3D viewport. For each reported device, the callback creates a temporary
 * DirectDraw object only to read its capabilities and then releases it. EnumDDDevices zeroes the
 * list before enumerating and picks by index afterwards. SetupViewport does not use the list.
 */
#include "D3D6DisplayDevices.h"

#include <cstdio>
#include <cstring>

#include "MorvaneLog.h"

BOOL EnumDDDeviceCallback(GUID* guid, const char* description, const char* name, void* context, HMONITOR) {
  auto* list = static_cast<DDDeviceList*>(context);
  // Returning FALSE ends the enumeration; each TRUE below skips this device and goes on to the
  // next.
  if (!list || list->count >= DDDeviceList::kCapacity) return FALSE;
  IDirectDraw* dd = nullptr;
  if (DirectDrawCreate(guid, &dd, nullptr) != DD_OK || !dd) return TRUE;
  DDCAPS hardware{}, emulation{};
  hardware.dwSize = emulation.dwSize = sizeof(DDCAPS);
  // Only the hardware capabilities decide; the emulation capabilities are read but not used.
  if (dd->GetCaps(&hardware, &emulation) != DD_OK || !(hardware.dwCaps & DDCAPS_3D)) {
    dd->Release();
    return TRUE;
  }
  if (hardware.dwCaps & DDCAPS_NOHARDWARE) {
    LogMessage("Note : device %s has DDCAPS_3D but DDCAPS_NOHARDWARE as well", name ? name : "");
    dd->Release();
    return TRUE;
  }
  DDDeviceRecord& r = list->records[list->count++];
  // A null GUID is recorded as noGuid, so GuidPointer returns null for that record.
  r.noGuid = guid == nullptr;
  if (guid) r.guid = *guid;
  r.caps = hardware;
  std::snprintf(r.description, sizeof r.description, "%s", description ? description : "");
  std::snprintf(r.name, sizeof r.name, "%s", name ? name : "");
  r.gamma = (hardware.dwCaps2 & DDCAPS2_PRIMARYGAMMA) != 0;
  dd->Release();
  return list->count < DDDeviceList::kCapacity;
}

int EnumDDDevices(DDDeviceList* list, int* dev) {
  std::memset(static_cast<void*>(list), 0, sizeof *list);
  const DWORD flags = DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES;
  if (DirectDrawEnumerateExA(EnumDDDeviceCallback, list, flags) != DD_OK) {
    LogMessage("DirectDrawEnumerateEx returns != DD_OK");
    return 0;
  }
  LogMessage("\nEnumDDDevices report : %d devices found", list->count);
  // Example: dev 5 with 3 devices becomes -1, then the first record without a GUID, or 0 if every
  // record has one.
  if (*dev < 0 || *dev >= list->count) *dev = -1;
  for (int i = 0; i < list->count; ++i) {
    LogMessage("\t%d\t'%s'", i, list->records[i].description);
    if (*dev == -1 && list->records[i].noGuid) *dev = i;
  }
  if (*dev == -1) *dev = 0;
  // With no device at all, device 0 is the primary driver's (DirectDrawCreate of no GUID).
  LogMessage("Picking DirectDraw device %d, '%s'", *dev, list->records[*dev].description);
  return 1;
}

int SetupViewport(IDirect3D3* d3d, IDirect3DDevice3* device, IDirect3DViewport3** viewport, int width, int height) {
  // An earlier viewport is released before a new one replaces it.
  if (*viewport) (*viewport)->Release();
  *viewport = nullptr;
  D3DVIEWPORT2 data{};
  data.dwSize = sizeof data;
  data.dwWidth = static_cast<DWORD>(width);
  data.dwHeight = static_cast<DWORD>(height);
  data.dvClipWidth = static_cast<float>(width);
  data.dvClipHeight = -static_cast<float>(height);
  data.dvMaxZ = 1.0f;
  // Each step below returns 0 at the first failure and leaves the later steps undone.
  if (d3d->CreateViewport(viewport, nullptr) != DD_OK || !*viewport) {
    *viewport = nullptr;
    LogMessage("Cannot create viewport");
    return 0;
  }
  if (device->AddViewport(*viewport) != DD_OK) {
    LogMessage("Cannot add viewport to device");
    return 0;
  }
  if ((*viewport)->SetViewport2(&data) != DD_OK) {
    LogMessage("SetViewport2 fails");
    return 0;
  }
  if (device->SetCurrentViewport(*viewport) != DD_OK) {
    LogMessage("SetCurrentViewport fails");
    return 0;
  }
  return 1;
}
