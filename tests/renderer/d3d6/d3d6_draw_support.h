#pragma once
// A drawing bench for the Direct3D plug-in's drawing units: a stand-in
// device on a 5-6-5 screen with its viewport, the texture cache, the drawing
// context as the layers hold it, the process state the glow exports read,
// and an open scene. Its end checks that nothing unmodelled was asked of the
// device.
#include <cmath>
#include <memory>

#include "AmbientField.h"
#include "ColourDepth.h"
#include "D3D6DevicePart.h"
#include "D3D6Draw.h"
#include "D3D6State.h"
#include "D3D6DisplayDevices.h"
#include "D3D6DeviceList.h"
#include "LightManager.h"
#include "MorvaneState.h"
#include "OccluderList.h"
#include "Processor.h"
#include "ShroudMap.h"
#include "TextureCacheD3D6.h"
#include "d3d6_support.h"

struct DrawBench {
  StandIn machine;
  IDirect3DViewport3* viewport = nullptr;
  std::unique_ptr<CTextureCacheWrapperD3D6> cache;
  DevicePart part{};
  int width, height;

  explicit DrawBench(int w = 128, int h = 128, int alphaBit = 0, int doFog = 1)
      : machine(MachineWith(1u << 26), w, h),
        width(w),
        height(h) {
    EXPECT_EQ(SetupViewport(machine.d3d, machine.device, &viewport, w, h), 1);
    InitRenderState(machine.device, alphaBit != 0);
    TextureCacheSettings settings;
    settings.useAlphaBit = alphaBit;
    cache = std::make_unique<CTextureCacheWrapperD3D6>(machine.dd, machine.device, settings);
    part.context = DrawContext{cache.get(), machine.device, doFog};
    g_D3D6.device = machine.device;
    g_D3D6.alphaBitInForce = cache->AlphaBitInForce();
    InitColourDepth(1);
    g_ScreenCentreX = w / 2;
    g_ScreenCentreY = h / 2;
    g_Frame.current.ResX = w;
    g_Frame.current.ResY = h;
    Fill(0);
    EXPECT_EQ(machine.device->BeginScene(), D3D_OK);
    PlatClearDrawCalls();
  }
  ~DrawBench() {
    machine.device->EndScene();
    EXPECT_TRUE(PlatUnsupported().empty()) << (PlatUnsupported().empty() ? "" : PlatUnsupported()[0]);
    g_D3D6.device = nullptr;
    g_D3D6.alphaBitInForce = 0;
    cache.reset();
    if (viewport) viewport->Release();
  }
  DrawBench(const DrawBench&) = delete;
  DrawBench& operator=(const DrawBench&) = delete;

  IDirect3DDevice3* Device() const { return machine.device; }
  const DrawContext& Context() const { return part.context; }

  // Every screen pixel set to one 5-6-5 value.
  void Fill(uint16_t pixel) {
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = pixel;
    EXPECT_EQ(machine.target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  }
  uint32_t Pixel(int x, int y) const { return SurfaceImage(machine.target).Pixel(x, y); }
  PlatD3DStates States() const { return PlatLiveD3DDevices()[0].states; }
};

// A vertex where the drawing should put it.
struct WantVertex {
  float x, y;
  uint32_t diffuse;
  float u, v;
};

inline void ExpectVertices(const PlatDrawCall& call, const std::vector<WantVertex>& want) {
  ASSERT_EQ(call.vertices.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const D3DTLVERTEX144& got = call.vertices[i];
    EXPECT_FLOAT_EQ(got.sx, want[i].x) << "vertex " << i;
    EXPECT_FLOAT_EQ(got.sy, want[i].y) << "vertex " << i;
    EXPECT_EQ(got.diffuse, want[i].diffuse) << "vertex " << i;
    EXPECT_FLOAT_EQ(got.tu, want[i].u) << "vertex " << i;
    EXPECT_FLOAT_EQ(got.tv, want[i].v) << "vertex " << i;
    EXPECT_EQ(got.sz, 0.0f);
    EXPECT_EQ(got.rhw, 1.0f);
  }
}

// A quad fan as the drawing units build it: top-left, top-right,
// bottom-right, bottom-left, one colour.
inline void ExpectQuad(const PlatDrawCall& call, float left, float top, float right, float bottom, uint32_t diffuse,
                       float uMax = 0.0f, float vMax = 0.0f) {
  ExpectVertices(call, {{left, top, diffuse, 0, 0},
                        {right, top, diffuse, uMax, 0},
                        {right, bottom, diffuse, uMax, vMax},
                        {left, bottom, diffuse, 0, vMax}});
}

// The pixels [left, right) x [top, bottom) are `inside` at their corners and
// the screen is `outside` just beyond them.
inline void ExpectRectPixels(const DrawBench& bench, int left, int top, int right, int bottom, uint32_t inside,
                             uint32_t outside) {
  EXPECT_EQ(bench.Pixel(left, top), inside);
  EXPECT_EQ(bench.Pixel(right - 1, bottom - 1), inside);
  EXPECT_EQ(bench.Pixel(right, top), outside);
  EXPECT_EQ(bench.Pixel(left, bottom), outside);
  EXPECT_EQ(bench.Pixel(left - 1, top), outside);
}

// 5-6-5 channels as real numbers, for translucent pixels worked by the
// blending rule: over x a / 255 + under x (255 - a) / 255 per channel.
struct Rgb565 {
  double r, g, b;
};
inline Rgb565 Channels(uint32_t p) { return {double(p >> 11 & 31), double(p >> 5 & 63), double(p & 31)}; }
inline Rgb565 Blended(Rgb565 over, Rgb565 under, int alpha) {
  const double a = alpha / 255.0;
  return {over.r * a + under.r * (1 - a), over.g * a + under.g * (1 - a), over.b * a + under.b * (1 - a)};
}
// Every channel of `got` within one step of `want`.
inline ::testing::AssertionResult NearPixel(uint32_t got, Rgb565 want) {
  const Rgb565 c = Channels(got);
  if (std::abs(c.r - want.r) <= 1 && std::abs(c.g - want.g) <= 1 && std::abs(c.b - want.b) <= 1)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << std::hex << got << std::dec << " (" << c.r << ", " << c.g << ", "
                                       << c.b << "), want about (" << want.r << ", " << want.g << ", " << want.b << ")";
}

// The lighting the layers are made with: outdoors, unlit, the shroud cleared,
// and the MMX flag off (so no cell or entry is fog-lit) for the bench's life.
struct LayerLighting {
  LayerLighting(int w, int h) : ambient(w, h), shroud(w, h), savedMMX(g_MMXFlag) {
    g_MMXFlag = 0;
    lights.SetMode(0);
    lights.SetLevelMode(0);
    shroud.Clear();
  }
  ~LayerLighting() { g_MMXFlag = savedMMX; }
  LayerLighting(const LayerLighting&) = delete;
  LayerLighting& operator=(const LayerLighting&) = delete;

  COccluderList occluders;
  CLightManager lights{&occluders, 1};
  CAmbientField ambient;
  CShroudMap shroud;
  int savedMMX;
};
