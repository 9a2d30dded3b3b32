// Direct3D: the IDirect3D3 face of a DirectDraw object (device enumeration
// and creation, viewports), the IDirect3DTexture2 face of a surface, the
// viewport object, and the Direct3D side of the test interface.
#include <cstdio>
#include <cstring>

#include "d3d_objects.h"

namespace plat {

// ---------------------------------------------------------------------------
// IDirect3D3.

HRESULT Direct3DImpl::QueryInterface(REFIID iid, void** object) {
  // The IDirect3D3 face has no identity of its own: interface queries go to the owning DirectDraw
  // object. A dead owner is reported under this interface's name.
  if (!owner_->Alive()) return owner_->DeadCall("IDirect3D3::QueryInterface");
  return owner_->QueryInterface(iid, object);
}

ULONG Direct3DImpl::AddRef() {
  // Reference counts are shared with the owner, so AddRef and Release on this face move the
  // DirectDraw object's count.
  return owner_->Alive() ? owner_->AddRefShared() : owner_->DeadCallCount("IDirect3D3::AddRef");
}

ULONG Direct3DImpl::Release() {
  return owner_->Alive() ? owner_->ReleaseShared() : owner_->DeadCallCount("IDirect3D3::Release");
}

namespace {

// Forces `dwSize` to the full structure size, so the callback sees a sized description whatever
// the configuration holds.
D3DDEVICEDESC Sized(D3DDEVICEDESC d) {
  d.dwSize = sizeof(D3DDEVICEDESC);
  return d;
}

}  // namespace

HRESULT Direct3DImpl::EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) {
  if (!owner_->Alive()) return owner_->DeadCall("IDirect3D3::EnumDevices");
  if (!callback) return DDERR_INVALIDPARAMS;
  HRESULT injected = 0;
  // An injected failure is returned after the argument checks and before any callback runs.
  if (Injected(PlatFail::EnumDevices, &injected)) return injected;
  // A copy: the callback may do anything, the configuration included.
  const auto devices = owner_->device_->config.d3dDevices;
  for (const PlatD3DDeviceConfig& d : devices) {
    // The GUID, strings and descriptions are copied per device, so a callback that writes through
    // its pointers leaves the configuration unchanged.
    GUID guid = d.guid;
    std::string description = d.description, name = d.name;
    D3DDEVICEDESC hardware = Sized(d.hardware), emulation = Sized(d.emulation);
    // A device without a GUID is reported with a null GUID pointer. `D3DENUMRET_CANCEL` stops the
    // walk, and the call still returns `D3D_OK`.
    if (callback(d.hasGuid ? &guid : nullptr, description.data(), name.data(), &hardware, &emulation, context) ==
        D3DENUMRET_CANCEL)
      break;
  }
  return D3D_OK;
}

namespace {

// An Xrgb8888 target needs the 32-bit depth bit. Every other target format is checked against the
// 16-bit bit.
DWORD DepthBit(TargetFormat f) { return f == TargetFormat::Xrgb8888 ? DWORD{DDBD_32} : DWORD{DDBD_16}; }

}  // namespace

HRESULT Direct3DImpl::CreateDevice(REFCLSID guid, IDirectDrawSurface4* target, IDirect3DDevice3** device,
                                   IUnknown* outer) {
  if (!owner_->Alive()) return owner_->DeadCall("IDirect3D3::CreateDevice");
  // The output is cleared before the remaining checks, so every later failure leaves it null.
  if (!device) return DDERR_INVALIDPARAMS;
  *device = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!target) return DDERR_INVALIDPARAMS;
  auto* surface = static_cast<SurfaceImpl*>(target);
  if (!surface->Alive()) return surface->DeadArgument("IDirect3D3::CreateDevice");
  HRESULT injected = 0;
  // The injected failure is matched against this GUID (see `InjectedFor`), so a failure aimed at
  // one device does not hit another.
  if (InjectedFor(PlatFail::CreateDevice, guid, &injected)) return injected;
  const PlatD3DDeviceConfig* config = nullptr;
  // If several entries share the GUID, the last one wins.
  for (const PlatD3DDeviceConfig& d : owner_->device_->config.d3dDevices)
    if (d.hasGuid && d.guid == guid) config = &d;
  // An unknown GUID, or a target surface that belongs to a different device than this DirectDraw
  // object, is refused as an invalid parameter.
  if (!config || surface->DevicePtr() != owner_->device_) return DDERR_INVALIDPARAMS;
  if (!(surface->Caps() & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
  TargetFormat format;
  if (!TargetFormatOf(surface->Format(), &format)) return DDERR_INVALIDPIXELFORMAT;
  const DWORD depths = config->hardware.dwDeviceRenderBitDepth | config->emulation.dwDeviceRenderBitDepth;
  // An empty depth set (0) accepts any target format. With the default HAL entry, which lists only
  // `DDBD_16`, an Xrgb8888 target is refused.
  if (depths && !(depths & DepthBit(format))) return DDERR_INVALIDPIXELFORMAT;
  *device = Adopt(std::make_unique<DeviceImpl>(owner_->device_, guid, surface, format));
  return D3D_OK;
}

HRESULT Direct3DImpl::CreateViewport(IDirect3DViewport3** viewport, IUnknown* outer) {
  if (!owner_->Alive()) return owner_->DeadCall("IDirect3D3::CreateViewport");
  if (!viewport) return DDERR_INVALIDPARAMS;
  *viewport = nullptr;
  // Aggregation is refused only after the output has been cleared.
  if (outer) return CLASS_E_NOAGGREGATION;
  HRESULT injected = 0;
  if (Injected(PlatFail::CreateViewport, &injected)) return injected;
  *viewport = Adopt(std::make_unique<ViewportImpl>());
  return D3D_OK;
}

// ---------------------------------------------------------------------------
// IDirect3DTexture2.

HRESULT TextureImpl::QueryInterface(REFIID iid, void** object) {
  // The texture face delegates to its surface in the same way the IDirect3D3 face delegates to
  // DirectDraw. A dead surface is reported through `DeadArgument`.
  if (!surface_->Alive()) return surface_->DeadArgument("IDirect3DTexture2::QueryInterface");
  return surface_->QueryInterface(iid, object);
}

ULONG TextureImpl::AddRef() {
  // Counts are shared with the surface, so the texture face and the surface are released together.
  return surface_->Alive() ? surface_->AddRefShared() : surface_->DeadCallCount("IDirect3DTexture2::AddRef");
}

ULONG TextureImpl::Release() {
  return surface_->Alive() ? surface_->ReleaseShared() : surface_->DeadCallCount("IDirect3DTexture2::Release");
}

// ---------------------------------------------------------------------------
// IDirect3DViewport3.

ViewportImpl::ViewportImpl() : ObjectBase(ObjectKind::Viewport) {}

std::string ViewportImpl::Describe() const {
  char text[160];
  // `snprintf` truncates the text at 159 characters. " added" appears once a device owns the
  // viewport.
  std::snprintf(text, sizeof text, "viewport %ux%u at %u,%u%s refs=%u", data_.dwWidth, data_.dwHeight, data_.dwX,
                data_.dwY, owner_ ? " added" : "", Refs());
  return text;
}

HRESULT ViewportImpl::QueryInterface(REFIID iid, void** object) {
  if (!Alive()) return Dead("IDirect3DViewport3::QueryInterface");
  if (!object) return E_POINTER;
  *object = nullptr;
  // Only IDirect3DViewport3 is answered, so a query for any other interface returns
  // `E_NOINTERFACE`.
  if (!(iid == IID_IDirect3DViewport3)) return E_NOINTERFACE;
  AddRefImpl();
  *object = static_cast<IDirect3DViewport3*>(this);
  return S_OK;
}

ULONG ViewportImpl::AddRef() { return Alive() ? AddRefImpl() : DeadCount("IDirect3DViewport3::AddRef"); }
ULONG ViewportImpl::Release() { return Alive() ? ReleaseImpl() : DeadCount("IDirect3DViewport3::Release"); }

HRESULT ViewportImpl::SetViewport2(const D3DVIEWPORT2* data) {
  if (!Alive()) return Dead("IDirect3DViewport3::SetViewport2");
  // The size check comes before the injected failure, so a malformed call is never counted as an
  // injected one.
  if (!data || data->dwSize != sizeof(D3DVIEWPORT2)) return DDERR_INVALIDPARAMS;
  HRESULT injected = 0;
  if (Injected(PlatFail::SetViewport2, &injected)) return injected;
  if (!owner_) return D3DERR_VIEWPORTHASNODEVICE;
  // The whole structure is stored as given, and from then on `GetViewport2` can answer.
  data_ = *data;
  hasData_ = true;
  return D3D_OK;
}

HRESULT ViewportImpl::GetViewport2(D3DVIEWPORT2* data) {
  if (!Alive()) return Dead("IDirect3DViewport3::GetViewport2");
  if (!data || data->dwSize != sizeof(D3DVIEWPORT2)) return DDERR_INVALIDPARAMS;
  // Until a `SetViewport2` succeeds there is nothing to return, and the caller's structure is left
  // unchanged.
  if (!hasData_) return D3DERR_VIEWPORTDATANOTSET;
  *data = data_;
  return D3D_OK;
}

// ---------------------------------------------------------------------------

void NoteUnsupported(std::string what) { S().unsupported.push_back(std::move(what)); }

// Checked before `Injected` is reached: while a failure aimed at one GUID is pending, calls for
// other GUIDs return false here without consulting or consuming that failure. A failure with no
// GUID, or with no times left, goes straight to `Injected`.
bool InjectedFor(PlatFail op, const GUID& guid, HRESULT* result) {
  const Failure& f = S().failures[static_cast<size_t>(op)];
  if (f.times > 0 && f.hasGuid && !(f.guid == guid)) return false;
  return Injected(op, result);
}

}  // namespace plat

using namespace plat;

namespace {

// Builds a description whose flags mark the colour model, device caps, triangle caps and render
// depths as filled in. The limits are fixed at 64 vertices, one blend stage and one texture.
D3DDEVICEDESC Description(D3DCOLORMODEL model, DWORD depths, DWORD shade, DWORD textureOps) {
  D3DDEVICEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = D3DDD_COLORMODEL | D3DDD_DEVCAPS | D3DDD_TRICAPS | D3DDD_DEVICERENDERBITDEPTH;
  d.dcmColorModel = model;
  d.dpcTriCaps.dwSize = sizeof(D3DPRIMCAPS);
  d.dpcTriCaps.dwShadeCaps = shade;
  d.dwDeviceRenderBitDepth = depths;
  d.dwTextureOpCaps = textureOps;
  d.dwMaxVertexCount = 64;
  d.wMaxTextureBlendStages = 1;
  d.wMaxSimultaneousTextures = 1;
  return d;
}

constexpr DWORD kShade = D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
constexpr DWORD kAllOps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                          D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_ADDSMOOTH;

// A software rasteriser advertises its caps only in the emulation description. Its hardware
// description is all zeros apart from `dwSize`, including `dwFlags`.
PlatD3DDeviceConfig Software(const GUID& guid, const char* description, const char* name) {
  PlatD3DDeviceConfig c;
  c.guid = guid;
  c.description = description;
  c.name = name;
  c.emulation = Description(D3DCOLOR_RGB, DDBD_16 | DDBD_32, kShade, kAllOps);
  c.hardware = Description(0, 0, 0, 0);
  return c;
}

}  // namespace

// The list is in the order RGB, HAL, MMX, which is the order `EnumDevices` reports them in. The
// HAL entry renders only to 16-bit targets, while the software entries take 16- and 32-bit
// targets.
std::vector<PlatD3DDeviceConfig> PlatDefaultD3DDevices() {
  PlatD3DDeviceConfig hal;
  hal.guid = IID_IDirect3DHALDevice;
  hal.description = "Stand-in hardware rasteriser";
  hal.name = "Direct3D HAL";
  hal.hardware = Description(D3DCOLOR_RGB, DDBD_16, kShade, kAllOps);
  hal.emulation = Description(0, 0, 0, 0);
  return {Software(IID_IDirect3DRGBDevice, "Stand-in software RGB rasteriser", "RGB Emulation"), hal,
          Software(IID_IDirect3DMMXDevice, "Stand-in software MMX rasteriser", "MMX Emulation")};
}

// `DDPF_RGB` is always set, and `DDPF_ALPHAPIXELS` is added only when an alpha mask is given.
DDPIXELFORMAT PlatTextureFormat(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha, DWORD flags) {
  DDPIXELFORMAT f{};
  f.dwSize = sizeof f;
  f.dwFlags = flags | DDPF_RGB | (alpha ? DWORD{DDPF_ALPHAPIXELS} : 0u);
  f.dwRGBBitCount = bits;
  f.dwRBitMask = red;
  f.dwGBitMask = green;
  f.dwBBitMask = blue;
  f.dwRGBAlphaBitMask = alpha;
  return f;
}

std::vector<DDPIXELFORMAT> PlatDefaultTextureFormats() {
  // The five formats are 8-bit palettised, 5-6-5, 5-5-5, 1-5-5-5 with alpha, and 4-4-4-4 with
  // alpha.
  return {PlatTextureFormat(8, 0, 0, 0, 0, DDPF_PALETTEINDEXED8), PlatTextureFormat(16, 0xF800, 0x07E0, 0x001F, 0),
          PlatTextureFormat(16, 0x7C00, 0x03E0, 0x001F, 0), PlatTextureFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000),
          PlatTextureFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000)};
}

void PlatFailCreateDevice(const GUID* guid, HRESULT result, int times, int skip) {
  Failure& f = S().failures[static_cast<size_t>(PlatFail::CreateDevice)];
  // The whole failure record is replaced. A null GUID leaves `hasGuid` false, so the failure
  // applies to any device GUID.
  f = {result, times, skip, guid != nullptr, guid ? *guid : GUID{}};
}

// Returns a copy, so later draws do not change a list the caller already holds.
std::vector<PlatDrawCall> PlatDrawCalls() { return S().drawCalls; }
void PlatClearDrawCalls() { S().drawCalls.clear(); }
void PlatRecordDrawCalls(bool on) { S().recordDraws = on; }
void PlatTimeCalls(bool on) {
  S().timeCalls = on;
  // Timings are reset only when timing is switched on, so the results stay readable after it is
  // switched off.
  if (on) S().timings = {};
}
PlatTimings PlatGetTimings() { return S().timings; }
std::vector<std::string> PlatUnsupported() { return S().unsupported; }
void PlatClearUnsupported() { S().unsupported.clear(); }

std::vector<PlatD3DDeviceInfo> PlatLiveD3DDevices() {
  std::vector<PlatD3DDeviceInfo> out;
  // Walks every object ever adopted, keeping only living Direct3D devices.
  for (auto& o : S().objects)
    if (o->Alive() && o->Kind() == ObjectKind::Device3D) out.push_back(static_cast<DeviceImpl*>(o.get())->Info());
  return out;
}
