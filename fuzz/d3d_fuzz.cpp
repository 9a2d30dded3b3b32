// DrawPrimitive of the Direct3D stand-in under any arguments, vertices and
// states. The input is a list of commands: set a render state or a stage
// state, set or clear a texture, move the viewport, or draw with vertices
// read from the input. Every call must answer a result code, no write may
// leave the viewport, and the row padding of the target must stay zero.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plat/cpu.h"
#include "plat/d3d.h"
#include "plat/testing.h"

namespace {

constexpr int kW = 40, kH = 24;

struct Rig {
  IDirectDraw* dd = nullptr;
  IDirect3D3* d3d = nullptr;
  IDirectDrawSurface* targets[2] = {};
  IDirect3DDevice3* devices[2] = {};
  IDirect3DViewport3* viewports[2] = {};
  IDirect3DTexture2* textures[3] = {};
};

IDirectDrawSurface* Make(IDirectDraw* dd, int w, int h, const DDPIXELFORMAT& f, DWORD caps) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.dwWidth = DWORD(w);
  d.dwHeight = DWORD(h);
  d.ddpfPixelFormat = f;
  d.ddsCaps.dwCaps = caps;
  IDirectDrawSurface* s = nullptr;
  if (dd->CreateSurface(&d, &s, nullptr) != DD_OK) std::abort();
  return s;
}

// Made once: the stand-in keeps the shell of every object it ever made.
Rig& TheRig() {
  static Rig* rig = [] {
    auto* r = new Rig;
    PlatReset();
    if (DirectDrawCreate(nullptr, &r->dd, nullptr) != DD_OK || r->dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL) != DD_OK ||
        r->dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&r->d3d)) != S_OK)
      std::abort();
    const DDPIXELFORMAT formats[2] = {PlatTextureFormat(16, 0xF800, 0x07E0, 0x1F, 0),
                                      PlatTextureFormat(32, 0xFF0000, 0xFF00, 0xFF, 0)};
    for (int i = 0; i < 2; ++i) {
      r->targets[i] = Make(r->dd, kW, kH, formats[i], DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
      if (r->d3d->CreateDevice(IID_IDirect3DRGBDevice, r->targets[i], &r->devices[i], nullptr) != D3D_OK ||
          r->d3d->CreateViewport(&r->viewports[i], nullptr) != D3D_OK ||
          r->devices[i]->AddViewport(r->viewports[i]) != D3D_OK)
        std::abort();
    }
    const DDPIXELFORMAT texFormats[3] = {PlatTextureFormat(16, 0xF800, 0x07E0, 0x1F, 0),
                                         PlatTextureFormat(16, 0x0F00, 0x00F0, 0x0F, 0xF000),
                                         PlatTextureFormat(8, 0, 0, 0, 0, DDPF_PALETTEINDEXED8)};
    const int sides[3][2] = {{64, 64}, {3, 5}, {1, 1}};
    for (int i = 0; i < 3; ++i) {
      IDirectDrawSurface* s = Make(r->dd, sides[i][0], sides[i][1], texFormats[i], DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
      const DDCOLORKEY key{0, 0x20};
      s->SetColorKey(DDCKEY_SRCBLT | DDCKEY_COLORSPACE, &key);
      s->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&r->textures[i]));
      s->Release();
    }
    return r;
  }();
  return *rig;
}

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
    return v;
  }
};

// Pixels outside the viewport and in the row padding must be untouched (zero).
void CheckOutside(IDirectDrawSurface* target, const D3DVIEWPORT2& v) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  if (target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) std::abort();
  const int bpp = int(d.ddpfPixelFormat.dwRGBBitCount / 8);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < d.lPitch / bpp; ++x) {
      const bool in = x < kW && int64_t(x) >= v.dwX && int64_t(x) < int64_t(v.dwX) + v.dwWidth &&
                      int64_t(y) >= v.dwY && int64_t(y) < int64_t(v.dwY) + v.dwHeight;
      if (in) continue;
      const uint8_t* px = static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * bpp;
      for (int b = 0; b < bpp; ++b)
        if (px[b]) std::abort();
    }
  target->Unlock(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig& rig = TheRig();
  Reader in{data, size};
  const uint8_t first = in.Byte();
  const int which = first & 1;
  PlatSetMmxOff(first & 2);  // the plain rasteriser path, or the 8- and 16-pixel ones where the processor has them
  PlatSetAvx512Off(first & 4);  // the AVX2 16-pixel body where the processor has AVX-512 too
  IDirect3DDevice3* dev = rig.devices[which];
  IDirectDrawSurface* target = rig.targets[which];
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
  D3DVIEWPORT2 v{};
  v.dwSize = sizeof v;
  v.dwX = in.Byte() % 48;
  v.dwY = in.Byte() % 32;
  v.dwWidth = in.Byte() & 0x80 ? 0xFFFFFFF0u : in.Byte() % 48;
  v.dwHeight = in.Byte() % 32;
  rig.viewports[which]->SetViewport2(&v);
  dev->SetCurrentViewport(rig.viewports[which]);
  dev->BeginScene();
  while (in.n) {
    switch (in.Byte() % 5) {
      case 0: dev->SetRenderState(D3DRENDERSTATETYPE(in.Byte() % 48), in.Byte() % 12); break;
      case 1: dev->SetTextureStageState(in.Byte() % 2, D3DTEXTURESTAGESTATETYPE(in.Byte() % 20), in.Byte() % 14); break;
      case 2: {
        const uint8_t t = in.Byte();
        dev->SetTexture(t >> 7, (t & 3) == 3 ? nullptr : rig.textures[t & 3]);
        break;
      }
      case 3: dev->SetRenderState(D3DRENDERSTATE_ALPHAREF, in.Byte()); break;
      default: {
        const DWORD type = in.Byte() % 8;
        const DWORD format = in.Byte() & 1 ? 0x144 : 0x142;
        const DWORD count = in.Byte() % 70;
        const DWORD flags = in.Byte() & 0x0F;
        std::vector<D3DTLVERTEX144> vertices(count);
        for (D3DTLVERTEX144& vx : vertices) {
          const uint8_t kind = in.Byte();
          uint32_t words[7];
          for (uint32_t& w : words) w = in.Word();
          std::memcpy(&vx, words, sizeof vx);
          if (kind & 1) {  // mostly small positions, so triangles land on the target
            vx.sx = float(int8_t(words[0])) / 2.0f;
            vx.sy = float(int8_t(words[1])) / 2.0f;
          }
          if (kind & 2) {  // coarse texture coordinates: triangles of a power-of-two area take the exact path
            vx.tu = float(int8_t(words[5])) / 4.0f;
            vx.tv = float(int8_t(words[6])) / 4.0f;
          }
        }
        const HRESULT hr = dev->DrawPrimitive(D3DPRIMITIVETYPE(type), format, vertices.empty() ? nullptr : vertices.data(),
                                              count, flags);
        if (hr > 0) std::abort();  // results are 0 or failure codes
        break;
      }
    }
  }
  dev->EndScene();
  CheckOutside(target, v);
  PlatClearUnsupported();
  // Back to the initial states for the next input.
  const PlatD3DStates initial;
  dev->SetTexture(0, nullptr);
  dev->SetTexture(1, nullptr);
  const std::pair<D3DRENDERSTATETYPE, DWORD> rs[] = {
      {D3DRENDERSTATE_CULLMODE, initial.cullMode},         {D3DRENDERSTATE_ZENABLE, initial.zEnable},
      {D3DRENDERSTATE_ALPHABLENDENABLE, initial.alphaBlendEnable}, {D3DRENDERSTATE_SRCBLEND, initial.srcBlend},
      {D3DRENDERSTATE_DESTBLEND, initial.destBlend},       {D3DRENDERSTATE_ALPHATESTENABLE, initial.alphaTestEnable},
      {D3DRENDERSTATE_ALPHAREF, initial.alphaRef},         {D3DRENDERSTATE_ALPHAFUNC, initial.alphaFunc},
      {D3DRENDERSTATE_COLORKEYENABLE, initial.colorKeyEnable}};
  for (auto [s, val] : rs) dev->SetRenderState(s, val);
  const std::pair<D3DTEXTURESTAGESTATETYPE, DWORD> ts[] = {
      {D3DTSS_COLOROP, initial.colorOp},     {D3DTSS_COLORARG1, initial.colorArg1}, {D3DTSS_COLORARG2, initial.colorArg2},
      {D3DTSS_ALPHAOP, initial.alphaOp},     {D3DTSS_ALPHAARG1, initial.alphaArg1}, {D3DTSS_ALPHAARG2, initial.alphaArg2},
      {D3DTSS_MAGFILTER, initial.magFilter}, {D3DTSS_MINFILTER, initial.minFilter}, {D3DTSS_ADDRESS, initial.address}};
  for (auto [s, val] : ts) dev->SetTextureStageState(0, s, val);
  return 0;
}
