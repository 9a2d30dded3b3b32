#pragma once
// The DirectDraw devices that can draw in 3-D (the extended enumeration, so
// that add-on cards are found too), the choice among them, and the viewport
// of a Direct3D device.
#include <cstdint>

#include "plat/d3d.h"

struct DDDeviceRecord {
  char name[256];
  char description[256];  // logged and listed
  DDCAPS caps;            // the driver's hardware capabilities
  GUID guid;
  int32_t noGuid;  // 1 for the primary display driver
  int32_t gamma;   // DDCAPS2_PRIMARYGAMMA
  const GUID* GuidPointer() const { return noGuid ? nullptr : &guid; }
};

struct DDDeviceList {
  static constexpr int kCapacity = 8;
  DDDeviceRecord records[kCapacity];
  int32_t count;
};

// DirectDrawEnumerateExA callback: keeps devices with 3-D hardware.
BOOL EnumDDDeviceCallback(GUID* guid, const char* description, const char* name, void* list, HMONITOR monitor);

// Lists the devices (zeroing `list` first) and logs them; a *dev outside the
// list becomes the first device without a GUID, else 0. 0 when the
// enumeration fails.
int EnumDDDevices(DDDeviceList* list, int* dev);

// Makes, adds and selects a viewport of width x height on the device,
// releasing *viewport first. 0 with the failure's text logged.
int SetupViewport(IDirect3D3* d3d, IDirect3DDevice3* device, IDirect3DViewport3** viewport, int width, int height);
