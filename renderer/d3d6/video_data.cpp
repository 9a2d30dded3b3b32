// Texture cache, renderer object and render target over the Direct3D device
// in force, and their tear-down together with the device and surfaces.
#include "D3D6State.h"
#include "D3D6VideoMem.h"
#include "DevicePart.h"
#include "MorvaneCore.h"
#include "MorvaneDevice.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"
#include "TextureCacheD3D6.h"

namespace {

// The layout the core composes in: 5-6-5 unless the textures hold 5-5-5.
int32_t Composes565(const CTextureCacheWrapperD3D6& cache) {
  const int32_t code = cache.Formats().code16;
  return code == kTex555 || code == kTex1555 ? 0 : 1;
}

CMorvaneWorldRenderer* MakeRenderer(CTextureCacheWrapperD3D6* cache) {
  const Configuration& current = g_Frame.current;
  auto* context = new DrawContext{cache, g_D3D6.device, g_D3D6.canFog};
  if (g_D3D6.useAlphaBit) {
    LogMessage("AlphaBit is used, disabling Fog");
    context->DoFog = 0;
  }
  DevicePart* part = MakeDrawPart(*context);
  auto* renderer = new CMorvaneWorldRenderer(current.ResX, current.ResY, g_Frame.rgb565, part);
  FreeDevicePart(part);
  renderer->SetSampling(current.Sampling);
  renderer->SetDark(current.Dark);
  delete context;
  return renderer;
}

}  // namespace

void MorvaneInitVideoData() {
  const Configuration& current = g_Frame.current;
  const TextureCacheSettings settings{g_D3D6.useAlphaBit, g_D3D6.doubleBufferTextures, g_D3D6.forceSystemUpload};
  auto* cache = new CTextureCacheWrapperD3D6(g_Frame.directDraw, g_D3D6.device, settings);
  g_Frame.cache = cache;
  g_Frame.rgb565 = Composes565(*cache);
  LogMessage(g_Frame.rgb565 ? "565 mode" : "555 mode");
  // Alpha testing without an alpha bit in the textures would keep every
  // colour-keyed texel: colour keying stays in force instead.
  if (g_D3D6.alphaBitInForce && !cache->AlphaBitInForce()) {
    g_D3D6.alphaBitInForce = 0;
    InitRenderState(g_D3D6.device, false);
  }
  g_Frame.renderer = MakeRenderer(cache);
  g_Frame.target = new CD3D6VideoMem(current.ResX, current.ResY, g_Frame.directDraw, g_Frame.back, g_Frame.rgb565);
  g_ScreenCentreX = current.ResX / 2;
  g_ScreenCentreY = current.ResY / 2;
  MorvaneInitColourDepth();
}

void MorvaneShutdownVideoData() {
  LogMessage("MorvaneShutdownVideoData ()");
  if (g_Frame.directDraw && g_Frame.window) g_Frame.directDraw->SetCooperativeLevel(g_Frame.window, DDSCL_NORMAL);
  if (g_D3D6.device) g_D3D6.device->Release();
  g_D3D6.device = nullptr;
  // The renderer before the cache: its layers hold copies of the drawing
  // context, which points at the cache.
  DeleteVideoObjects();
  ReleaseViewport();
  ReleaseSurfaces();
  LogMessage("Ok");
}
