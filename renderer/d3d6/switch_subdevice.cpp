// The Direct3D device on the back buffer, its viewport and render states.
#include "D3D6State.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"

namespace {

// The pointer is nulled so that later checks see no device.
void ReleaseDevice() {
  if (g_D3D6.device) g_D3D6.device->Release();
  g_D3D6.device = nullptr;
}

}  // namespace

void ReleaseViewport() {
  if (g_D3D6.viewport) g_D3D6.viewport->Release();
  g_D3D6.viewport = nullptr;
}

// Makes listed Direct3D device `sub` on the back buffer, so MorvaneSwitchDevice and SwitchMode
// must have run first; the old device goes first. Returns SetupViewport's result, and render
// states are set even when the viewport fails.
int MorvaneSwitchSubdevice(int sub) {
  LogMessage("MorvaneSwitchSubdevice:Creating D3D Device %d", sub);
  ReleaseDevice();
  const D3DDeviceList& list = g_D3D6.d3dDevices;
  HRESULT hr = DDERR_INVALIDPARAMS;  // an index outside the list is refused as a bad argument
  if (sub >= 0 && sub < list.count && g_D3D6.d3d && g_Frame.back)
    hr = g_D3D6.d3d->CreateDevice(list.records[sub].guid, g_Frame.back, &g_D3D6.device, nullptr);
  if (hr != DD_OK || !g_D3D6.device) {
    g_D3D6.device = nullptr;
    // DDERR_INVALIDPARAMS is defined as E_INVALIDARG, so a refused index logs the bad-argument
    // text.
    LogMessage(hr == E_INVALIDARG ? "Device creation : hResult == DDERR_INVALIDPARAMS" : "Device creation : Unknown error");
    LogMessage("D3DDevice creation failed");
    return 0;
  }
  LogMessage("Device created");
  LogMessage("Creating ViewPort");
  const int ok = SetupViewport(g_D3D6.d3d, g_D3D6.device, &g_D3D6.viewport, g_Frame.current.ResX, g_Frame.current.ResY);
  if (ok) GetClientRect(g_Frame.window, &g_D3D6.clientRect);
  LogMessage("Initializing Render State");
  InitRenderState(g_D3D6.device, g_D3D6.alphaBitInForce != 0);
  return ok;
}
