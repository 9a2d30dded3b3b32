// The Direct3D stand-in's rasteriser over a full 800 x 600 RGB565 screen of
// 64 x 64 cells drawn as the Direct3D plug-in draws them (10-vertex fans over
// 3 x 3 points, per-vertex light), in the plug-in's state combinations.
// Counter "Mpx/s": pixels drawn per second. The budget from the plug-in's
// frame goal: 1,000 Mpx/s opaque point-sampled, 500 Mpx/s translucent.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "plat/d3d.h"
#include "plat/testing.h"

namespace {

constexpr int kW = 800, kH = 600;

struct Scene {
  IDirectDraw* dd = nullptr;
  IDirect3D3* d3d = nullptr;
  IDirectDrawSurface* target = nullptr;
  IDirect3DDevice3* device = nullptr;
  IDirect3DViewport3* viewport = nullptr;
  IDirect3DTexture2* texture = nullptr;

  Scene() {
    PlatReset();
    Check(DirectDrawCreate(nullptr, &dd, nullptr));
    Check(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL));
    Check(dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d)));
    target = Surface(kW, kH, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
    Check(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device, nullptr));
    Check(d3d->CreateViewport(&viewport, nullptr));
    Check(device->AddViewport(viewport));
    D3DVIEWPORT2 v{};
    v.dwSize = sizeof v;
    v.dwWidth = kW;
    v.dwHeight = kH;
    Check(viewport->SetViewport2(&v));
    Check(device->SetCurrentViewport(viewport));
    // A 64 x 64 tile with a keyed (0) texel in every eighth position.
    IDirectDrawSurface* t = Surface(64, 64, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    Check(t->Lock(nullptr, &d, DDLOCK_WAIT, nullptr));
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch)[x] =
            (x + y) % 8 ? uint16_t(0x1234 + 977 * (x ^ y)) : 0;
    Check(t->Unlock(nullptr));
    const DDCOLORKEY key{0, 0};
    Check(t->SetColorKey(DDCKEY_SRCBLT | DDCKEY_COLORSPACE, &key));
    Check(t->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&texture)));
    t->Release();
    Check(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE));
    Check(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE));
    Check(device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE));
    Check(device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE));
    Check(device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE));
    Check(device->BeginScene());
  }
  ~Scene() {
    device->EndScene();
    device->Release();
    texture->Release();
    viewport->Release();
    target->Release();
    d3d->Release();
    dd->Release();
  }

  static void Check(HRESULT hr) {
    if (hr != 0) std::abort();
  }
  IDirectDrawSurface* Surface(int w, int h, DWORD caps) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = DWORD(w);
    d.dwHeight = DWORD(h);
    d.ddpfPixelFormat = PlatTextureFormat(16, 0xF800, 0x07E0, 0x1F, 0);
    d.ddsCaps.dwCaps = caps;
    IDirectDrawSurface* s = nullptr;
    Check(dd->CreateSurface(&d, &s, nullptr));
    return s;
  }
  void Render(DWORD state, DWORD value) { Check(device->SetRenderState(D3DRENDERSTATETYPE(state), value)); }
  void Stage(DWORD state, DWORD value) { Check(device->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(state), value)); }
};

// The fan of the cell at (x, y): centre, eight points round, the first again;
// corner colours from `colour(column, row)`; texture coordinates `texels`
// apart from point to point (0.5: the 64 x 64 texture 1:1).
// `nudge` moves the centre by 1/16 pixel, so that no triangle has a
// power-of-two area and every pixel takes the rasteriser's general path.
template <typename Colour>
void CellFan(float x, float y, Colour colour, D3DTLVERTEX144* v, float nudge, float texels) {
  const int px[] = {1, 0, 1, 2, 2, 2, 1, 0, 0, 0}, py[] = {1, 0, 0, 0, 1, 2, 2, 2, 1, 0};
  for (int i = 0; i < 10; ++i)
    v[i] = {x - 0.5f + 32.0f * float(px[i]), y - 0.5f + 32.0f * float(py[i]), 0.0f, 1.0f, colour(px[i], py[i]),
            texels * float(px[i]), texels * float(py[i])};
  v[0].sx += nudge;
}

template <typename Colour>
void DrawScreen(benchmark::State& state, Scene& s, Colour colour, float nudge = 0.0f, float texels = 0.5f) {
  D3DTLVERTEX144 v[10];
  int64_t frames = 0;
  for (auto _ : state) {
    for (int y = 0; y < kH; y += 64)
      for (int x = 0; x < kW; x += 64) {
        CellFan(float(x), float(y), [&](int c, int r) { return colour(x / 32 + c, y / 32 + r); }, v, nudge, texels);
        s.device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0x144, v, 10, D3DDP_DONOTCLIP);
      }
    ++frames;
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(frames) * kW * kH / 1e6, benchmark::Counter::kIsRate);
}

// Light colours that change from corner to corner, as a lit tile's do.
D3DCOLOR Light(int c, int r) {
  const DWORD l = 160 + DWORD((c * 7 + r * 13) % 92);
  return 0xFF000000u | l << 16 | (l - 8) << 8 | (l - 16);
}

void BM_OpaquePointModulateKeyed(benchmark::State& state) {
  Scene s;
  s.Check(s.device->SetTexture(0, s.texture));
  s.Render(D3DRENDERSTATE_COLORKEYENABLE, 1);
  s.Stage(D3DTSS_COLOROP, D3DTOP_MODULATE);
  s.Stage(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  DrawScreen(state, s, Light);
}

void BM_OpaquePointAddSmoothKeyed(benchmark::State& state) {
  Scene s;
  s.Check(s.device->SetTexture(0, s.texture));
  s.Render(D3DRENDERSTATE_COLORKEYENABLE, 1);
  s.Stage(D3DTSS_COLOROP, D3DTOP_ADDSMOOTH);
  s.Stage(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  DrawScreen(state, s, [](int c, int r) { return 0xFF000000u | 0x010101u * DWORD((c * 5 + r * 11) % 64); });
}

// Translucent cells filtered linearly, the texture `texels` apart from
// point to point (see CellFan).
void LinearTranslucent(benchmark::State& state, float texels) {
  Scene s;
  s.Check(s.device->SetTexture(0, s.texture));
  s.Render(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  s.Render(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  s.Render(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  s.Stage(D3DTSS_COLOROP, D3DTOP_MODULATE);
  s.Stage(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  s.Stage(D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  s.Stage(D3DTSS_MINFILTER, D3DTFN_LINEAR);
  DrawScreen(state, s, [](int c, int r) { return (Light(c, r) & 0xFFFFFF) | 0x7F000000u; }, 0.0f, texels);
}

// At 1:1 every weight is 0.
void BM_LinearTranslucent(benchmark::State& state) { LinearTranslucent(state, 0.5f); }

// Magnified: each cell shows a quarter of the texture (u and v spanning
// half of it), so every pixel weighs its four texels.
void BM_LinearTranslucentMagnified(benchmark::State& state) { LinearTranslucent(state, 0.25f); }

void BM_ShroudFans(benchmark::State& state) {
  Scene s;
  s.Render(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  s.Render(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  s.Render(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  s.Stage(D3DTSS_COLOROP, D3DTOP_DISABLE);
  s.Stage(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  DrawScreen(state, s, [](int c, int r) { return DWORD(17 * ((c * 3 + r * 7) % 16)) << 24; });
}

void BM_CellFans(benchmark::State& state) {
  Scene s;
  s.Check(s.device->SetTexture(0, s.texture));
  s.Stage(D3DTSS_COLOROP, D3DTOP_MODULATE);
  s.Stage(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  DrawScreen(state, s, Light);
}

// The cell fans again, off the exact path: the reference for the fast paths.
void BM_CellFansGeneralPath(benchmark::State& state) {
  Scene s;
  s.Check(s.device->SetTexture(0, s.texture));
  s.Stage(D3DTSS_COLOROP, D3DTOP_MODULATE);
  s.Stage(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  DrawScreen(state, s, Light, 1.0f / 16.0f);
}

}  // namespace

BENCHMARK(BM_OpaquePointModulateKeyed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpaquePointAddSmoothKeyed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearTranslucent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearTranslucentMagnified)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShroudFans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellFans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellFansGeneralPath)->Unit(benchmark::kMillisecond);
