#pragma once
// Set-up of the Direct3D tests: a DirectDraw object at the normal level, a
// render target, a device with a viewport over the whole target, textures,
// and vertex helpers.
#include <cstring>
#include <vector>

#include "fixture.h"
#include "plat/d3d.h"

inline D3DTLVERTEX144 V(float x, float y, D3DCOLOR c = 0xFFFFFFFF, float u = 0, float v = 0) {
  return {x, y, 0.0f, 1.0f, c, u, v};
}

// The quad from (x0, y0) to (x1, y1) as a fan, u and v from 0 to 1.
inline std::vector<D3DTLVERTEX144> Quad(float x0, float y0, float x1, float y1, D3DCOLOR c = 0xFFFFFFFF) {
  return {V(x0, y0, c, 0, 0), V(x1, y0, c, 1, 0), V(x1, y1, c, 1, 1), V(x0, y1, c, 0, 1)};
}

class D3DTest : public PlatTest {
 protected:
  void TearDown() override {
    ReleaseAll();
    PlatTest::TearDown();
  }

  // A render target of w x h in `mode`'s format (system memory), a device on it and a viewport.
  void Open(int w, int h, const PlatDisplayMode& mode, const GUID& guid = IID_IDirect3DRGBDevice) {
    dd = Windowed();
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d)), S_OK);
    target = Surface(w, h, FormatOf(mode), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(d3d->CreateDevice(guid, target, &device, nullptr), D3D_OK);
    ASSERT_EQ(d3d->CreateViewport(&viewport, nullptr), D3D_OK);
    ASSERT_EQ(device->AddViewport(viewport), D3D_OK);
    SetViewport(0, 0, w, h);
    ASSERT_EQ(device->SetCurrentViewport(viewport), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
  }

  void SetViewport(int x, int y, int w, int h) {
    D3DVIEWPORT2 v{};
    v.dwSize = sizeof v;
    v.dwX = static_cast<DWORD>(x);
    v.dwY = static_cast<DWORD>(y);
    v.dwWidth = static_cast<DWORD>(w);
    v.dwHeight = static_cast<DWORD>(h);
    v.dvClipWidth = static_cast<float>(w);
    v.dvClipHeight = -static_cast<float>(h);
    v.dvMaxZ = 1.0f;
    ASSERT_EQ(viewport->SetViewport2(&v), D3D_OK);
  }

  static DDPIXELFORMAT FormatOf(const PlatDisplayMode& m) {
    return PlatTextureFormat(m.bitsPerPixel, m.redMask, m.greenMask, m.blueMask, m.alphaMask);
  }

  IDirectDrawSurface* Surface(int w, int h, const DDPIXELFORMAT& format, DWORD caps) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(w);
    desc.dwHeight = static_cast<DWORD>(h);
    desc.ddpfPixelFormat = format;
    desc.ddsCaps.dwCaps = caps;
    IDirectDrawSurface* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
    return s;
  }

  // A texture of w x h texels in `format` holding `texels` (row by row), with its texture face.
  IDirect3DTexture2* Texture(int w, int h, const DDPIXELFORMAT& format, const std::vector<uint32_t>& texels,
                             const DDCOLORKEY* key = nullptr) {
    IDirectDrawSurface* s = Surface(w, h, format, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    const int bpp = static_cast<int>(format.dwRGBBitCount / 8);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        std::memcpy(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * bpp, &texels[size_t(y * w + x)],
                    size_t(bpp));
    EXPECT_EQ(s->Unlock(nullptr), DD_OK);
    if (key) {
      EXPECT_EQ(s->SetColorKey(DDCKEY_SRCBLT | DDCKEY_COLORSPACE, key), DD_OK);
    }
    IDirect3DTexture2* t = nullptr;
    EXPECT_EQ(s->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&t)), S_OK);
    s->Release();  // the texture face keeps the surface
    textures.push_back(t);
    return t;
  }

  void ReleaseAll() {
    if (device) {
      device->EndScene();
      device->Release();
    }
    for (IDirect3DTexture2* t : textures) t->Release();
    if (viewport) viewport->Release();
    if (target) target->Release();
    if (d3d) d3d->Release();
    if (dd) dd->Release();
    device = nullptr;
    viewport = nullptr;
    target = nullptr;
    d3d = nullptr;
    dd = nullptr;
    textures.clear();
  }

  HRESULT Draw(D3DPRIMITIVETYPE type, std::vector<D3DTLVERTEX144> v, DWORD flags = D3DDP_DONOTCLIP) {
    return device->DrawPrimitive(type, 0x144, v.data(), static_cast<DWORD>(v.size()), flags);
  }

  uint32_t At(int x, int y) { return PixelOf(target, x, y); }

  IDirectDraw* dd = nullptr;
  IDirect3D3* d3d = nullptr;
  IDirectDrawSurface* target = nullptr;
  IDirect3DDevice3* device = nullptr;
  IDirect3DViewport3* viewport = nullptr;
  std::vector<IDirect3DTexture2*> textures;
};
