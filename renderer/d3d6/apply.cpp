// Applying a configuration record: device, mode, Direct3D device, video
// data, then the settings the renderer object takes as they are.
#include <cstring>

#include "D3D6State.h"
#include "HostCallback.h"
#include "MorvaneDevice.h"
#include "MorvaneDisplay.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"

namespace {

bool ModeDiffers(const Configuration& r, const Configuration& c) {
  return r.ResX != c.ResX || r.ResY != c.ResY || r.Fullscreen != c.Fullscreen ||
         r.DoubleBufferTextures != c.DoubleBufferTextures || r.ForceSystemUpload != c.ForceSystemUpload ||
         r.UseAlphaBit != c.UseAlphaBit;
}

// The mode of `record` in force, with the settings it fixes for the video data.
void KeepMode(const Configuration& record) {
  Configuration& current = g_Frame.current;
  current.ResX = record.ResX;
  current.ResY = record.ResY;
  // A windowed set-up the user let go full screen is full screen.
  current.Fullscreen = g_Frame.flipChain ? 1 : record.Fullscreen;
  current.SubDevice = -1;
  current.DoubleBufferTextures = g_D3D6.doubleBufferTextures = record.DoubleBufferTextures;
  current.ForceSystemUpload = g_D3D6.forceSystemUpload = record.ForceSystemUpload;
  current.UseAlphaBit = g_D3D6.useAlphaBit = record.UseAlphaBit;
  g_D3D6.alphaBitInForce = record.UseAlphaBit;
}

int FindRgbDevice() {
  const D3DDeviceList& list = g_D3D6.d3dDevices;
  for (int i = 0; i < list.count; ++i)
    if (list.records[i].hasGuid && std::memcmp(&list.records[i].guid, &IID_IDirect3DRGBDevice, sizeof(GUID)) == 0)
      return i;
  return -1;
}

// The requested Direct3D device, else the software RGB device, whose index
// then goes into the caller's record.
int SwitchSubdeviceOrFallBack(Configuration* record) {
  if (MorvaneSwitchSubdevice(record->SubDevice)) return 1;
  LogMessage("Requested Subdevice fails, trying IID_IDirect3DRGBDevice");
  const int rgb = FindRgbDevice();
  if (rgb < 0) {
    LogMessage("Not found (uhoh)");
    return 0;
  }
  LogMessage("Scan = %d, Configuration.SubDevice = %d", rgb, record->SubDevice);
  record->SubDevice = rgb;
  if (!MorvaneSwitchSubdevice(rgb)) {
    LogMessage("Failure");
    return 0;
  }
  LogMessage("Ok");
  return 1;
}

void ApplyRendererSettings(const Configuration& record, bool rebuilt) {
  Configuration& current = g_Frame.current;
  // Surfaces made anew get the Gamma in force too.
  MorvaneApplyGammaSetting(record.Gamma, rebuilt);
  CWorldRenderer* renderer = g_Frame.renderer;
  if (record.Dark != current.Dark) {
    if (renderer) renderer->SetDark(record.Dark);
    current.Dark = record.Dark;
  }
  if (record.Sampling != current.Sampling) {
    if (renderer) renderer->SetSampling(record.Sampling);
    current.Sampling = record.Sampling;
  }
  // A renderer object made anew gets the Tracing in force too.
  if (rebuilt || record.Tracing != current.Tracing) {
    if (renderer) renderer->SetTracing(record.Tracing);
    current.Tracing = record.Tracing;
  }
}

}  // namespace

int32_t DllMorvaneInternalApplyConfiguration(Configuration* record) {
  // From inside a host callback the objects the callback came from stay.
  if (!record || InsideHostCallback()) return 0;
  Configuration& current = g_Frame.current;
  bool tornDown = false;

  if (record->Dev != current.Dev) {
    current.SubDevice = current.ResX = current.Fullscreen = -1;
    LogMessage("DMIAC:Switching devices");
    MorvaneShutdownVideoData();
    tornDown = true;
    if (!MorvaneSwitchDevice(&record->Dev, &record->SubDevice)) {
      current.Dev = -1;
      return 0;
    }
    current.Dev = record->Dev;
  }

  // Another Direct3D device is made on surfaces made anew, as for a mode
  // change; so is everything after an apply that failed half way.
  if (tornDown || ModeDiffers(*record, current) || record->SubDevice != current.SubDevice || !g_Frame.renderer) {
    LogMessage("DMIAC:Switching resolution");
    if (!tornDown) MorvaneShutdownVideoData();
    tornDown = true;
    if (!SwitchMode(record->ResX, record->ResY, record->Fullscreen)) {
      current.ResX = -1;
      return 0;
    }
    KeepMode(*record);

    if (!SwitchSubdeviceOrFallBack(record)) {
      current.SubDevice = -1;
      return 0;
    }
    current.SubDevice = record->SubDevice;
    LogMessage("DMIAC:MorvaneInitVideoData()");
    MorvaneInitVideoData();
  }

  ApplyRendererSettings(*record, tornDown);
  LogMessage("DMIAC:Ok");
  return 1;
}
