/*
 * Sets up the video data and tears it down again. MorvaneInitVideoData makes a null texture cache
 * and a renderer at the current resolution, pixel format and sampling, using a freshly probed
 * device part that is freed as soon as the renderer's constructor returns.
 * MorvaneShutdownVideoData deletes the video objects first and only then releases the surfaces and
 * forgets them.
 */
#include "DevicePart.h"
#include "MorvaneCore.h"
#include "MorvaneDevice.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"

void MorvaneInitVideoData() {
  LogMessage("MorvaneInitVideoData ()");
  g_Frame.cache = new CNullTextureCache;

  const Configuration& current = g_Frame.current;
  DevicePart* part = ProbeDevicePart();
  CMorvaneWorldRenderer* renderer = new CMorvaneWorldRenderer(current.ResX, current.ResY, g_Frame.rgb565, part);
  FreeDevicePart(part);
  renderer->SetSampling(current.Sampling);
  g_Frame.renderer = renderer;
}

void MorvaneShutdownVideoData() {
  LogMessage("MorvaneShutdownVideoData ()");
  DeleteVideoObjects();
  // Releasing the primary releases an attached back buffer with it.
  if (g_Frame.primary) g_Frame.primary->Release();
  g_Frame.primary = nullptr;
  g_Frame.back = nullptr;
  g_Frame.flipChain = 0;
}
