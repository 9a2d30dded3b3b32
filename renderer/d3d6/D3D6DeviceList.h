#pragma once
// The Direct3D devices of the DirectDraw device in use, their abilities and
// the choice among them; and the render states every frame starts from.
#include <cstdint>

#include "plat/d3d.h"

struct D3DDeviceRecord {
  char name[1024];         // listed and picked
  char description[1024];  // logged
  D3DDEVICEDESC hardware;
  D3DDEVICEDESC emulation;
  int32_t hasGuid;  // 0 when Direct3D passed none (the GUID is then all zero)
  GUID guid;
  int32_t canFog;    // ADDSMOOTH and SELECTARG2 texture operations
  int32_t isHardware;  // non-zero hardware colour model
  const GUID* GuidPointer() const { return hasGuid ? &guid : nullptr; }
};

struct D3DDeviceList {
  static constexpr int kCapacity = 8;
  D3DDeviceRecord records[kCapacity];
  int32_t count;
};

// IDirect3D3::EnumDevices callback: fills the next record of the list given
// as context, warning about devices the drawing may not suit.
HRESULT EnumDeviceCallback(GUID* guid, char* description, char* name, D3DDEVICEDESC* hardware,
                           D3DDEVICEDESC* emulation, void* list);

// The first hardware device that can fog, else the first hardware device,
// else 0; a `sub` inside the list is kept.
int PickD3DDevice(const D3DDeviceList& list, int sub);

// Lists the devices (zeroing `list` first), logs them and picks one into
// *sub; *canFog becomes the picked device's. 0 when the enumeration fails or
// finds nothing.
int EnumD3DDevices(IDirect3D3* d3d, D3DDeviceList* list, int* sub, int32_t* canFog);

// The states every frame starts from; with the alpha bit, texels of alpha 0
// are dropped by the alpha test.
void InitRenderState(IDirect3DDevice3* device, bool useAlphaBit);
