#include "MorvaneCore.h"
#include "MorvaneDevice.h"
#include "MorvaneDisplay.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"

void MorvaneInitVideoData() {
  LogMessage("MorvaneInitVideoData ()");
  g_Frame.cache = new CNullTextureCache;

  HardwareCaps caps{};
  caps.directDraw = g_Frame.directDraw;
  caps.backSurface = g_Frame.back;
  DDCAPS device{};
  device.dwSize = sizeof device;
  if (g_Frame.directDraw && SUCCEEDED(g_Frame.directDraw->GetCaps(&device, nullptr))) {
    caps.canBlit = (device.dwCaps & DDCAPS_BLT) ? 1 : 0;
    caps.canColourKey = (device.dwCaps & DDCAPS_COLORKEY) && (device.dwCKeyCaps & DDCKEYCAPS_SRCBLT) ? 1 : 0;
  }
  if (caps.canBlit) {
    LogMessage("Morvane: Hardware can blit : enabling hw tiles");
    if (caps.canColourKey) LogMessage("Morvane: Hardware can colorkey : enabling hw entities");
  } else {
    LogMessage("Morvane: Hardware can NOT blit : disabling hw support");
  }

  const Configuration& current = g_Frame.current;
  CMorvaneWorldRenderer* renderer = new CMorvaneWorldRenderer(current.ResX, current.ResY, g_Frame.rgb565, &caps);
  renderer->SetSampling(current.Sampling);
  g_Frame.renderer = renderer;
}

void MorvaneShutdownVideoData() {
  LogMessage("MorvaneShutdownVideoData ()");
  delete g_Frame.renderer;
  g_Frame.renderer = nullptr;
  // Before the surfaces: the render target may still hold a lock on one.
  delete g_Frame.target;
  g_Frame.target = nullptr;
  delete g_Frame.cache;
  g_Frame.cache = nullptr;
  // Releasing the primary releases an attached back buffer with it.
  if (g_Frame.primary) g_Frame.primary->Release();
  g_Frame.primary = nullptr;
  g_Frame.back = nullptr;
  g_Frame.flipChain = 0;
}
