/*
 * Collects the Direct3D devices reported by IDirect3D3::EnumDevices into a fixed list of eight
 * records, chooses one, and sets the render states that drawing starts from. EnumD3DDevices zeroes
 * the list, lets EnumDeviceCallback fill records in enumeration order, logs each record and calls
 * PickD3DDevice, which prefers hardware devices that can fog. The callback only warns about
 * devices that look unsuited and still records them. InitRenderState stands apart and needs only a
 * device.
 */
#include "D3D6DeviceList.h"

#include <cstdio>
#include <cstring>

#include "MorvaneLog.h"

namespace {

// snprintf truncates to 1023 characters and always terminates the copy; a null source becomes an
// empty string.
void CopyText(char (&to)[1024], const char* from) { std::snprintf(to, sizeof to, "%s", from ? from : ""); }

void WarnUnsuited(const D3DDEVICEDESC* hardware, const D3DDEVICEDESC* emulation) {
  // The hardware description is judged unless it is missing or has colour model 0; in that case
  // the emulation description is judged instead.
  const D3DDEVICEDESC* desc = hardware;
  if (!desc || desc->dcmColorModel == 0) {
    LogMessage("Warning : should be skipped, isn't hardware");
    desc = emulation;
  }
  if (!desc) return;
  // These checks only log, and the caller records the device either way.
  if (!(desc->dwDeviceRenderBitDepth & DDBD_16))
    LogMessage("Warning : should be skipped, bit depth is %d, not %d", static_cast<int>(desc->dwDeviceRenderBitDepth),
               static_cast<int>(DDBD_16));
  if (desc->dcmColorModel == D3DCOLOR_MONO)
    LogMessage("Warning : should be skipped, is a mono colormodel");
  else if (!(desc->dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB))
    LogMessage("Warning : should be skipped, can't do RGB Gouraud shading");
}

}  // namespace

HRESULT EnumDeviceCallback(GUID* guid, char* description, char* name, D3DDEVICEDESC* hardware,
                           D3DDEVICEDESC* emulation, void* context) {
  auto* list = static_cast<D3DDeviceList*>(context);
  // Returning CANCEL stops the enumeration, so a full list or a missing context ends it.
  if (!list || list->count >= D3DDeviceList::kCapacity) return D3DENUMRET_CANCEL;
  LogMessage("EnumDeviceCallback called : \nName = %s\nDesc = %s", name ? name : "", description ? description : "");
  WarnUnsuited(hardware, emulation);
  D3DDeviceRecord& r = list->records[list->count];
  CopyText(r.name, name);
  CopyText(r.description, description);
  // A missing description leaves the fields zeroed by the memset in EnumD3DDevices.
  if (hardware) r.hardware = *hardware;
  if (emulation) r.emulation = *emulation;
  r.hasGuid = guid != nullptr;
  if (guid) r.guid = *guid;
  const DWORD fogOps = D3DTEXOPCAPS_ADDSMOOTH | D3DTEXOPCAPS_SELECTARG2;
  // Both texture operations must be present: a device with only ADDSMOOTH gets canFog 0.
  r.canFog = hardware && (hardware->dwTextureOpCaps & fogOps) == fogOps;
  r.isHardware = hardware && hardware->dcmColorModel != 0;
  // The count is raised first, so the record that fills the eighth slot is kept and the
  // enumeration is cancelled after it.
  return ++list->count < D3DDeviceList::kCapacity ? D3DENUMRET_OK : D3DENUMRET_CANCEL;
}

int PickD3DDevice(const D3DDeviceList& list, int sub) {
  // Example: records software, hardware without fog, hardware with fog, hardware with fog give 2.
  // Index 1 is taken first and is replaced by the first fogging device, which no later device
  // replaces.
  if (sub >= 0 && sub < list.count) return sub;
  int picked = -1;
  for (int i = 0; i < list.count; ++i) {
    const D3DDeviceRecord& r = list.records[i];
    if (!r.isHardware) continue;
    if (picked < 0 || (r.canFog && !list.records[picked].canFog)) picked = i;
  }
  // Without any hardware device, the first record is used.
  return picked < 0 ? 0 : picked;
}

namespace {

void LogDeviceIndex(const D3DDeviceRecord& r, int i) {
  const GUID* g = r.GuidPointer();
  // Records without a GUID and records with an unlisted GUID are logged by index alone.
  if (g && std::memcmp(g, &IID_IDirect3DRGBDevice, sizeof(GUID)) == 0)
    LogMessage("%d (IID_IDirect3DRGBDevice)", i);
  else if (g && std::memcmp(g, &IID_IDirect3DHALDevice, sizeof(GUID)) == 0)
    LogMessage("%d (IID_IDirect3DHALDevice)", i);
  else if (g && std::memcmp(g, &IID_IDirect3DMMXDevice, sizeof(GUID)) == 0)
    LogMessage("%d (IID_IDirect3DMMXDevice)", i);
  else
    LogMessage("%d", i);
}

}  // namespace

int EnumD3DDevices(IDirect3D3* d3d, D3DDeviceList* list, int* sub, int32_t* canFog) {
  LogMessage("Inside EnumD3DDevices ()");
  // The list is zeroed first so the count and any field the callback leaves unset start at zero.
  std::memset(static_cast<void*>(list), 0, sizeof *list);
  const HRESULT hr = d3d->EnumDevices(EnumDeviceCallback, list);
  if (hr != DD_OK) {
    if (hr == DDERR_INVALIDOBJECT) LogMessage("Direct3D Enumeration failed : invalid object");
    if (hr == E_INVALIDARG) LogMessage("Direct3D Enumeration failed : invalid params");
    LogMessage("Direct3D Enumeration failed");
    // The callback may have filled records before the failure; the count is reset so none of them
    // is used.
    list->count = 0;
    return 0;
  }
  if (list->count == 0) {
    LogMessage("No suitable Direct3D renderer found");
    return 0;
  }
  LogMessage("\nEnumD3DDevices report : %d devices found", list->count);
  for (int i = 0; i < list->count; ++i) {
    LogDeviceIndex(list->records[i], i);
    LogMessage("'%s' CanFog=%d, Hardware=%d", list->records[i].description, list->records[i].canFog,
               list->records[i].isHardware);
  }
  *sub = PickD3DDevice(*list, *sub);
  // Here count is at least one, so PickD3DDevice returns an index inside the list.
  const D3DDeviceRecord& picked = list->records[*sub];
  LogMessage("Picking D3D Device %d, '%s'", *sub, picked.name);
  if (!picked.canFog) LogMessage("Warning : device does not support fog\n\t(ADDSMOOTH and SELECTARG2 texture features)");
  *canFog = picked.canFog;
  return 1;
}

void InitRenderState(IDirect3DDevice3* device, bool useAlphaBit) {
  // Vertices come pre-transformed, so the world matrix is identity. Depth testing and culling are
  // off, so draw order decides overlap and either winding is drawn.
  static const D3DMATRIX kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  device->SetTransform(D3DTRANSFORMSTATE_WORLD, &kIdentity);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
  device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  // Stage 0 multiplies the texel by the vertex colour, with point sampling and clamped
  // coordinates.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
  device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
  if (!useAlphaBit) {
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    return;
  }
  // With the alpha bit, a texel passes only when its alpha differs from the reference 0, and stage
  // 0 takes its alpha from the texture alone.
  device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
  device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 0);
  device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_NOTEQUAL);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}
