#include "HostCallback.h"
#include "MorvaneCore.h"
#include "DirectDrawDevice.h"
#include "MorvaneDevice.h"
#include "MorvaneDisplay.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"

int32_t DllMorvaneInternalApplyConfiguration(Configuration* record) {
  // From inside a host callback the objects the callback came from stay.
  if (!record || InsideHostCallback()) return 0;
  Configuration& current = g_Frame.current;
  bool videoDataDeleted = false;
  bool switchedDevice = false;

  if (record->Dev != current.Dev) {
    LogMessage("DMIAC:Switching devices");
    MorvaneShutdownVideoData();
    videoDataDeleted = true;
    if (!MorvaneSwitchDevice(record->Dev)) return 0;
    current.Dev = record->Dev;
    switchedDevice = true;
  }

  // Without a render target an earlier apply failed after deleting the video
  // data: this one builds it again even when no setting changed.
  bool rebuilt = false;
  if (switchedDevice || !g_Frame.target || record->ResX != current.ResX || record->ResY != current.ResY ||
      record->Fullscreen != current.Fullscreen || record->DoubleBufferTextures != current.DoubleBufferTextures ||
      record->ForceSystemUpload != current.ForceSystemUpload) {
    LogMessage("DMIAC:Switching resolution");
    if (!videoDataDeleted) MorvaneShutdownVideoData();
    if (!SwitchMode(record->ResX, record->ResY, record->Fullscreen)) return 0;
    current.ResX = record->ResX;
    current.ResY = record->ResY;
    current.Fullscreen = record->Fullscreen;
    current.DoubleBufferTextures = record->DoubleBufferTextures;
    current.ForceSystemUpload = record->ForceSystemUpload;
    current.UseAlphaBit = 0;
    LogMessage("DMIAC:MorvaneInitVideoData()");
    MorvaneInitVideoData();
    rebuilt = true;
  }

  // A primary surface made anew gets the Gamma in force too, and a renderer
  // object made anew the Dark and Tracing.
  MorvaneApplyGammaSetting(record->Gamma, rebuilt);

  CWorldRenderer* renderer = g_Frame.renderer;
  if (rebuilt || record->Dark != current.Dark) {
    if (renderer) renderer->SetDark(record->Dark);
    current.Dark = record->Dark;
  }
  if (record->Sampling != current.Sampling) {
    if (renderer) renderer->SetSampling(record->Sampling);
    current.Sampling = record->Sampling;
  }
  if (rebuilt || record->Tracing != current.Tracing) {
    if (renderer) renderer->SetTracing(record->Tracing);
    current.Tracing = record->Tracing;
  }

  LogMessage("DMIAC:Ok");
  return 1;
}
