// DirectDraw devices, the DirectDraw object and clippers.
#include <cstdio>

#include "objects.h"

namespace plat {
namespace {

// A width or height above this is refused with `DDERR_TOOBIGWIDTH` or `DDERR_TOOBIGHEIGHT`.
constexpr int kMaxSurfaceSide = 16384;
// System memory is not endless either: a larger surface answers DDERR_OUTOFMEMORY.
constexpr uint64_t kMaxSurfaceBytes = uint64_t{256} << 20;

// Display devices are always listed. Each other kind appears only when its `DDENUM_` flag is
// passed, so flags of 0 list only displays.
bool ListedBy(PlatDeviceKind kind, DWORD flags) {
  switch (kind) {
    case PlatDeviceKind::Display: return true;
    case PlatDeviceKind::AttachedSecondary: return (flags & DDENUM_ATTACHEDSECONDARYDEVICES) != 0;
    case PlatDeviceKind::DetachedSecondary: return (flags & DDENUM_DETACHEDSECONDARYDEVICES) != 0;
    case PlatDeviceKind::NonDisplay: return (flags & DDENUM_NONDISPLAYDEVICES) != 0;
  }
  // Reached only for a kind value outside the enumerators, which is then not listed.
  return false;
}

// Non-display and detached devices have no monitor and get null. Every other device gets a handle
// built from its index in steps of 16, so index 2 gives 0x6D020.
HMONITOR MonitorOf(const Device& d) {
  if (d.config.kind == PlatDeviceKind::NonDisplay || d.config.kind == PlatDeviceKind::DetachedSecondary)
    return nullptr;
  return reinterpret_cast<HMONITOR>(uintptr_t{0x6D000} + static_cast<uintptr_t>(d.index) * 16);
}

template <typename Callback>
HRESULT Enumerate(PlatFail op, DWORD flags, Callback call) {
  HRESULT injected = 0;
  if (Injected(op, &injected)) return injected;
  // A copy: callbacks may change the configuration's order of things.
  const auto devices = S().devices;
  for (const auto& d : devices) {
    if (!ListedBy(d->config.kind, flags)) continue;
    // The GUID is copied so the callback may write through its pointer. A device without one is
    // reported with null.
    GUID guid = d->config.guid;
    if (!call(d->config.hasGuid ? &guid : nullptr, *d)) break;
  }
  return DD_OK;
}

// Fixed caps for software emulation: blits, stretching, colour fill, source colour keys and
// clipping, all in system memory. They do not depend on the device's configuration.
DDCAPS EmulationCaps() {
  DDCAPS c{};
  c.dwSize = sizeof(DDCAPS);
  c.dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_BLTCOLORFILL | DDCAPS_COLORKEY | DDCAPS_CANCLIP |
             DDCAPS_CANCLIPSTRETCHED | DDCAPS_CANBLTSYSMEM;
  c.dwCKeyCaps = DDCKEYCAPS_SRCBLT;
  c.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  return c;
}

// The caller's `dwSize` is kept and everything else is cleared. Bytes per pixel are rounded up, so
// a 15-bit mode uses 2 bytes per pixel for the pitch.
void FillModeDesc(const PlatDisplayMode& mode, DDSURFACEDESC2* desc) {
  const DWORD size = desc->dwSize;
  *desc = {};
  desc->dwSize = size;
  desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
  desc->dwWidth = mode.width;
  desc->dwHeight = mode.height;
  desc->lPitch = PitchFor(static_cast<int>(mode.width), static_cast<int>((mode.bitsPerPixel + 7) / 8));
  desc->dwRefreshRate = mode.refreshRate;
  desc->ddpfPixelFormat = FormatOf(mode);
}

// These are the only bit counts a caller-given surface format may use.
bool ValidBits(DWORD bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

}  // namespace

// ---------------------------------------------------------------------------

DirectDrawImpl::DirectDrawImpl(std::shared_ptr<Device> device)
    : ObjectBase(ObjectKind::DirectDraw), device_(std::move(device)) {}

std::string DirectDrawImpl::Describe() const {
  char text[160];
  // After `OnDestroy` the device pointer is null, which is why index -1 and "?" are printed.
  std::snprintf(text, sizeof text, "DirectDraw device %d (%s) refs=%u%s", device_ ? device_->index : -1,
                device_ ? device_->config.driverName.c_str() : "?", Refs(),
                device_ && device_->exclusiveOwner == this ? " exclusive" : "");
  return text;
}

PlatDirectDrawInfo DirectDrawImpl::Info() const {
  PlatDirectDrawInfo info;
  info.directDraw = const_cast<DirectDrawImpl*>(this);
  info.device = device_->index;
  info.cooperativeLevelSet = cooperativeSet_;
  info.cooperativeFlags = cooperativeFlags_;
  info.window = window_;
  info.exclusive = device_->exclusiveOwner == this;
  info.refs = Refs();
  return info;
}

void DirectDrawImpl::OnDestroy() {
  // Exclusive mode is given up first so the device is never left owned by a destroyed object, and
  // then the shared device is dropped.
  if (device_->exclusiveOwner == this) LeaveExclusive(*device_);
  device_.reset();
}

HRESULT DirectDrawImpl::QueryInterface(REFIID iid, void** object) {
  if (!Alive()) return Dead("IDirectDraw::QueryInterface");
  if (!object) return E_POINTER;
  *object = nullptr;
  // The IDirect3D3 face is created on first request and owned by this object. It shares this
  // object's count, hence `AddRefImpl` here.
  if (iid == IID_IDirect3D3) {
    HRESULT injected = 0;
    if (Injected(PlatFail::QueryDirect3D3, &injected)) return injected;
    if (!direct3d_) direct3d_ = std::make_unique<Direct3DImpl>(this);
    AddRefImpl();
    *object = static_cast<IDirect3D3*>(direct3d_.get());
    return S_OK;
  }
  // IDirectDraw4 and IDirectDraw return the same pointer. Only the IDirectDraw4 path has an
  // injectable failure.
  if (iid == IID_IDirectDraw4) {
    HRESULT injected = 0;
    if (Injected(PlatFail::QueryDirectDraw4, &injected)) return injected;
  } else if (!(iid == IID_IDirectDraw)) {
    return E_NOINTERFACE;
  }
  AddRefImpl();
  *object = static_cast<IDirectDraw*>(this);
  return S_OK;
}

ULONG DirectDrawImpl::AddRef() { return Alive() ? AddRefImpl() : DeadCount("IDirectDraw::AddRef"); }
ULONG DirectDrawImpl::Release() { return Alive() ? ReleaseImpl() : DeadCount("IDirectDraw::Release"); }

HRESULT DirectDrawImpl::CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) {
  if (!Alive()) return Dead("IDirectDraw::CreateClipper");
  if (!clipper) return DDERR_INVALIDPARAMS;
  *clipper = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // Any non-zero flags are refused.
  if (flags != 0) return DDERR_INVALIDPARAMS;
  HRESULT injected = 0;
  if (Injected(PlatFail::CreateClipper, &injected)) return injected;
  *clipper = Adopt(std::make_unique<ClipperImpl>());
  return DD_OK;
}

HRESULT DirectDrawImpl::CreateSurface(const DDSURFACEDESC2* desc, IDirectDrawSurface** surface,
                                      IUnknown* outer) {
  if (!Alive()) return Dead("IDirectDraw::CreateSurface");
  if (!surface) return DDERR_INVALIDPARAMS;
  *surface = nullptr;
  // The description must be fully sized and must carry caps, since the caps choose between a
  // primary and any other surface.
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2) || !(desc->dwFlags & DDSD_CAPS))
    return DDERR_INVALIDPARAMS;
  if (outer) return CLASS_E_NOAGGREGATION;
  // No surface can be created until `SetCooperativeLevel` has succeeded.
  if (!cooperativeSet_) return DDERR_NOCOOPERATIVELEVELSET;
  const HRESULT hr = (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) ? CreatePrimary(*desc, surface)
                                                                    : CreateOther(*desc, surface);
  // Only successful creations are counted.
  if (hr == DD_OK) ++S().counters.createSurface;
  return hr;
}

HRESULT DirectDrawImpl::CreatePrimary(const DDSURFACEDESC2& desc, IDirectDrawSurface** surface) {
  const DWORD caps = desc.ddsCaps.dwCaps;
  // A primary's size and format come from the current display mode, so a description that gives
  // them is refused.
  if (desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT)) return DDERR_INVALIDPARAMS;
  if (caps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_TEXTURE)) return DDERR_INVALIDCAPS;
  // A flip chain needs `DDSCAPS_COMPLEX`, a back-buffer count of 1 to 3 and exclusive mode.
  // Without `DDSCAPS_FLIP`, a back-buffer count is refused.
  const bool chain = (caps & DDSCAPS_FLIP) != 0;
  DWORD backs = 0;
  if (chain) {
    if (!(caps & DDSCAPS_COMPLEX) || !(desc.dwFlags & DDSD_BACKBUFFERCOUNT)) return DDERR_INVALIDCAPS;
    backs = desc.dwBackBufferCount;
    if (backs < 1 || backs > 3) return DDERR_INVALIDPARAMS;
    if (device_->exclusiveOwner != this) return DDERR_NOEXCLUSIVEMODE;
  } else if (desc.dwFlags & DDSD_BACKBUFFERCOUNT) {
    return DDERR_INVALIDCAPS;
  }
  HRESULT injected = 0;
  // The kind-specific failure is consulted first, and the general `CreateSurface` failure only if
  // the first one did not fire.
  if (Injected(chain ? PlatFail::CreateFlipChain : PlatFail::CreatePlainPrimary, &injected) ||
      Injected(PlatFail::CreateSurface, &injected))
    return injected;
  // Each device has one primary at a time, recorded in `device_->primary` below.
  if (device_->primary) return DDERR_PRIMARYSURFACEALREADYEXISTS;

  const PlatDisplayMode& mode = device_->mode;
  const int w = static_cast<int>(mode.width), h = static_cast<int>(mode.height);
  const int bpp = static_cast<int>((mode.bitsPerPixel + 7) / 8);
  // Only these caller caps carry over. Memory placement and visibility are set here.
  const DWORD kept = caps & (DDSCAPS_ALPHA | DDSCAPS_3DDEVICE | DDSCAPS_COMPLEX | DDSCAPS_FLIP);
  // Only the back buffers count against video memory, because the front buffer uses the device's
  // screen. For example, two backs with a pitch of 1280 and 480 rows need 1,228,800 bytes.
  const uint64_t backBytes = static_cast<uint64_t>(PitchFor(w, bpp)) * static_cast<uint64_t>(h) * backs;
  if (device_->videoMemoryUsed + backBytes > device_->config.videoMemory) return DDERR_OUTOFVIDEOMEMORY;

  SurfaceImpl::Setup front;
  front.device = device_;
  front.caps.dwCaps = kept | DDSCAPS_PRIMARYSURFACE | DDSCAPS_VISIBLE | DDSCAPS_VIDEOMEMORY |
                      DDSCAPS_LOCALVIDMEM | (chain ? DWORD{DDSCAPS_FRONTBUFFER} : 0u);
  front.format = FormatOf(mode);
  // The front buffer shares the device's screen pixels instead of allocating its own.
  front.pixels = device_->screen;
  front.videoMemory = true;
  front.primary = true;
  SurfaceImpl* root = Adopt(std::make_unique<SurfaceImpl>(front));
  for (DWORD i = 0; i < backs; ++i) {
    SurfaceImpl::Setup back;
    back.device = device_;
    // Back buffers drop `DDSCAPS_ALPHA`, and only the first one is marked `DDSCAPS_BACKBUFFER`.
    // Each is attached to the front buffer in creation order.
    back.caps.dwCaps = (kept & ~DDSCAPS_ALPHA) | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM |
                       (i == 0 ? DWORD{DDSCAPS_BACKBUFFER} : 0u);
    back.format = front.format;
    back.pixels = std::make_shared<Pixels>(w, h, bpp);
    back.videoMemory = true;
    back.root = root;
    SurfaceImpl* b = Adopt(std::make_unique<SurfaceImpl>(back));
    // Each back buffer's own byte count is added to the video memory in use as it is made.
    device_->videoMemoryUsed += b->Bytes();
    root->Attach(b);
  }
  // Recording the front buffer as the device's primary makes any further primary creation fail.
  device_->primary = root;
  *surface = root;
  return DD_OK;
}

HRESULT DirectDrawImpl::CreateOther(const DDSURFACEDESC2& desc, IDirectDrawSurface** surface) {
  const DWORD caps = desc.ddsCaps.dwCaps;
  // Flipping, chain and visible caps belong only to primaries.
  if (caps & (DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_BACKBUFFER | DDSCAPS_FRONTBUFFER | DDSCAPS_VISIBLE))
    return DDERR_INVALIDCAPS;
  if ((caps & DDSCAPS_SYSTEMMEMORY) && (caps & DDSCAPS_VIDEOMEMORY)) return DDERR_INVALIDCAPS;
  if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
  if (desc.dwWidth == 0 || desc.dwHeight == 0) return DDERR_INVALIDPARAMS;
  if (desc.dwWidth > kMaxSurfaceSide) return DDERR_TOOBIGWIDTH;
  if (desc.dwHeight > kMaxSurfaceSide) return DDERR_TOOBIGHEIGHT;
  // Without a pixel format in the description, the surface takes the current display mode's
  // format.
  DDPIXELFORMAT format = FormatOf(device_->mode);
  if (desc.dwFlags & DDSD_PIXELFORMAT) {
    format = desc.ddpfPixelFormat;
    if (format.dwSize != sizeof(DDPIXELFORMAT)) return DDERR_INVALIDPARAMS;
    if (format.dwFlags & DDPF_FOURCC) return DDERR_UNSUPPORTEDFORMAT;
    // Only RGB formats with a bit count of 8, 16, 24 or 32 pass. FourCC formats are refused first.
    if (!ValidBits(format.dwRGBBitCount)) return DDERR_INVALIDPIXELFORMAT;
  }
  HRESULT injected = 0;
  if (Injected(PlatFail::CreateOffscreenSurface, &injected) || Injected(PlatFail::CreateSurface, &injected))
    return injected;

  SurfaceImpl::Setup s;
  s.device = device_;
  // Surfaces go to video memory unless the caller asks for system memory.
  s.videoMemory = !(caps & DDSCAPS_SYSTEMMEMORY);
  s.caps = desc.ddsCaps;
  // The caller's primary and local-memory caps are removed, and the memory caps are set from where
  // the surface is actually placed.
  s.caps.dwCaps &= ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_LOCALVIDMEM);
  s.caps.dwCaps |= s.videoMemory ? (DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM) : DDSCAPS_SYSTEMMEMORY;
  // A surface that is neither a texture nor a 3D target is marked as plain offscreen.
  if (!(caps & (DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE))) s.caps.dwCaps |= DDSCAPS_OFFSCREENPLAIN;
  s.format = format;
  const int w = static_cast<int>(desc.dwWidth), h = static_cast<int>(desc.dwHeight);
  const int bpp = static_cast<int>(format.dwRGBBitCount / 8);
  const uint64_t bytes = static_cast<uint64_t>(PitchFor(w, bpp)) * static_cast<uint64_t>(h);
  // The video-memory check comes before the size limit. A 16384×16384 surface at 32 bits (1 GiB)
  // in video memory is therefore reported as `DDERR_OUTOFVIDEOMEMORY`, while the same surface in
  // system memory gets `DDERR_OUTOFMEMORY`.
  if (s.videoMemory && device_->videoMemoryUsed + bytes > device_->config.videoMemory)
    return DDERR_OUTOFVIDEOMEMORY;
  if (bytes > kMaxSurfaceBytes) return DDERR_OUTOFMEMORY;
  s.pixels = std::make_shared<Pixels>(w, h, bpp);
  SurfaceImpl* created = Adopt(std::make_unique<SurfaceImpl>(s));
  // Only video-memory surfaces add to the device's usage. System-memory surfaces are bounded only
  // by `kMaxSurfaceBytes`.
  if (s.videoMemory) device_->videoMemoryUsed += created->Bytes();
  // Colour keys named in the description are set on the new surface as colour-space keys.
  if (desc.dwFlags & DDSD_CKSRCBLT) created->SetColorKey(DDCKEY_SRCBLT | DDCKEY_COLORSPACE, &desc.ddckCKSrcBlt);
  if (desc.dwFlags & DDSD_CKDESTBLT)
    created->SetColorKey(DDCKEY_DESTBLT | DDCKEY_COLORSPACE, &desc.ddckCKDestBlt);
  *surface = created;
  return DD_OK;
}

// The flags argument is ignored. A filter matches width, height and bit count, each only when its
// `DDSD_` flag is set, and the refresh rate is never compared.
HRESULT DirectDrawImpl::EnumDisplayModes(DWORD, const DDSURFACEDESC2* filter, void* context,
                                         LPDDENUMMODESCALLBACK2 callback) {
  if (!Alive()) return Dead("IDirectDraw::EnumDisplayModes");
  if (!callback || (filter && filter->dwSize != sizeof(DDSURFACEDESC2))) return DDERR_INVALIDPARAMS;
  HRESULT injected = 0;
  if (Injected(PlatFail::EnumDisplayModes, &injected)) return injected;
  // The walk goes over a copy of the modes, so a callback that changes the configuration does not
  // disturb it.
  const auto modes = device_->config.modes;
  for (const PlatDisplayMode& m : modes) {
    if (filter) {
      if ((filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != m.width) continue;
      if ((filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != m.height) continue;
      if ((filter->dwFlags & DDSD_PIXELFORMAT) && filter->ddpfPixelFormat.dwRGBBitCount != m.bitsPerPixel)
        continue;
    }
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(DDSURFACEDESC2);
    FillModeDesc(m, &desc);
    // `DDENUMRET_CANCEL` stops the walk, and the call still returns `DD_OK`.
    if (callback(&desc, context) == DDENUMRET_CANCEL) break;
  }
  return DD_OK;
}

HRESULT DirectDrawImpl::GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) {
  if (!Alive()) return Dead("IDirectDraw::GetCaps");
  // At least one caps structure must be given, and every structure given must be fully sized.
  if (!driverCaps && !emulationCaps) return DDERR_INVALIDPARAMS;
  if ((driverCaps && driverCaps->dwSize != sizeof(DDCAPS)) ||
      (emulationCaps && emulationCaps->dwSize != sizeof(DDCAPS)))
    return DDERR_INVALIDPARAMS;
  HRESULT injected = 0;
  if (Injected(PlatFail::GetCaps, &injected)) return injected;
  if (driverCaps) {
    const PlatDeviceConfig& c = device_->config;
    *driverCaps = {};
    driverCaps->dwSize = sizeof(DDCAPS);
    driverCaps->dwCaps = c.caps;
    driverCaps->dwCaps2 = c.caps2;
    driverCaps->dwCKeyCaps = c.colorKeyCaps;
    driverCaps->dwFXCaps = c.fxCaps;
    driverCaps->dwVidMemTotal = c.videoMemory;
    const uint64_t used = device_->videoMemoryUsed;
    // Free memory is reported as 0 once usage reaches or passes the total, instead of wrapping
    // around.
    driverCaps->dwVidMemFree = used >= c.videoMemory ? 0 : static_cast<DWORD>(c.videoMemory - used);
    // Texture and 3D-device surface caps are listed only when the device's caps include
    // `DDCAPS_3D`.
    driverCaps->ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_FLIP |
                                 DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FRONTBUFFER |
                                 DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM |
                                 ((c.caps & DDCAPS_3D) ? DWORD{DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE} : 0u);
  }
  // Emulation caps are fixed and do not depend on the device.
  if (emulationCaps) *emulationCaps = EmulationCaps();
  return DD_OK;
}

HRESULT DirectDrawImpl::GetDisplayMode(DDSURFACEDESC2* desc) {
  if (!Alive()) return Dead("IDirectDraw::GetDisplayMode");
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
  HRESULT injected = 0;
  if (Injected(PlatFail::GetDisplayMode, &injected)) return injected;
  FillModeDesc(device_->mode, desc);
  return DD_OK;
}

HRESULT DirectDrawImpl::RestoreDisplayMode() {
  if (!Alive()) return Dead("IDirectDraw::RestoreDisplayMode");
  // Only the exclusive owner changes the mode, and only when the mode differs from the desktop
  // mode. Any other caller gets `DD_OK` and nothing changes.
  if (device_->exclusiveOwner == this && !SameMode(device_->mode, device_->config.desktop))
    SetDeviceMode(*device_, device_->config.desktop);
  return DD_OK;
}

HRESULT DirectDrawImpl::SetCooperativeLevel(HWND window, DWORD flags) {
  if (!Alive()) return Dead("IDirectDraw::SetCooperativeLevel");
  const bool normal = (flags & DDSCL_NORMAL) != 0;
  const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  const bool fullscreen = (flags & DDSCL_FULLSCREEN) != 0;
  // Exactly one of normal or exclusive must be given, and exclusive must come together with
  // fullscreen. For example, NORMAL|FULLSCREEN and EXCLUSIVE alone are both refused.
  if (normal == exclusive || exclusive != fullscreen) return DDERR_INVALIDPARAMS;
  if (exclusive && !window) return DDERR_NOHWND;
  if (window && !IsWindow(window)) return DDERR_INVALIDPARAMS;
  HRESULT injected = 0;
  if (Injected(PlatFail::SetCooperativeLevel, &injected)) return injected;
  if (exclusive) {
    // Another object's exclusive mode blocks this one, while asking again as the current owner
    // succeeds.
    if (device_->exclusiveOwner && device_->exclusiveOwner != this) return DDERR_EXCLUSIVEMODEALREADYSET;
    device_->exclusiveOwner = this;
  } else if (device_->exclusiveOwner == this) {
    LeaveExclusive(*device_);
  }
  // The level, flags and window are recorded only once every check has passed. `CreateSurface`
  // relies on `cooperativeSet_`.
  cooperativeSet_ = true;
  cooperativeFlags_ = flags;
  window_ = window;
  ++S().counters.setCooperativeLevel;
  return DD_OK;
}

HRESULT DirectDrawImpl::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                                       DWORD) {
  if (!Alive()) return Dead("IDirectDraw::SetDisplayMode");
  HRESULT injected = 0;
  if (Injected(PlatFail::SetDisplayMode, &injected)) return injected;
  // The injected failure is checked before exclusive mode, so it fires even for an object that is
  // not the owner.
  if (device_->exclusiveOwner != this) return DDERR_NOEXCLUSIVEMODE;
  for (const PlatDisplayMode& m : device_->config.modes) {
    // The first configured mode that matches is used, and a refresh rate of 0 matches any rate.
    if (m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel &&
        (refreshRate == 0 || refreshRate == m.refreshRate)) {
      SetDeviceMode(*device_, m);
      ++S().counters.setDisplayMode;
      return DD_OK;
    }
  }
  // A mode not in the configuration is refused and the current mode is left unchanged.
  return DDERR_INVALIDMODE;
}

// ---------------------------------------------------------------------------

ClipperImpl::ClipperImpl() : ObjectBase(ObjectKind::Clipper) {}

std::string ClipperImpl::Describe() const {
  char text[96];
  // The window is printed as a raw pointer, or null when the clipper has none.
  std::snprintf(text, sizeof text, "clipper window=%p refs=%u", static_cast<void*>(window_), Refs());
  return text;
}

HRESULT ClipperImpl::QueryInterface(REFIID iid, void** object) {
  if (!Alive()) return Dead("IDirectDrawClipper::QueryInterface");
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(iid == IID_IDirectDrawClipper)) return E_NOINTERFACE;
  AddRefImpl();
  *object = static_cast<IDirectDrawClipper*>(this);
  return S_OK;
}

ULONG ClipperImpl::AddRef() { return Alive() ? AddRefImpl() : DeadCount("IDirectDrawClipper::AddRef"); }
ULONG ClipperImpl::Release() { return Alive() ? ReleaseImpl() : DeadCount("IDirectDrawClipper::Release"); }

HRESULT ClipperImpl::GetHWnd(HWND* window) {
  if (!Alive()) return Dead("IDirectDrawClipper::GetHWnd");
  if (!window) return DDERR_INVALIDPARAMS;
  *window = window_;
  return DD_OK;
}

HRESULT ClipperImpl::SetHWnd(DWORD flags, HWND window) {
  if (!Alive()) return Dead("IDirectDrawClipper::SetHWnd");
  // Flags must be 0. A null window is allowed and clears the clipper's window.
  if (flags != 0 || (window && !IsWindow(window))) return DDERR_INVALIDPARAMS;
  HRESULT injected = 0;
  if (Injected(PlatFail::SetHWnd, &injected)) return injected;
  window_ = window;
  return DD_OK;
}

}  // namespace plat

using namespace plat;

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context) {
  if (!callback) return DDERR_INVALIDPARAMS;
  // Passes 0 as the flags, so only display devices are listed. A callback returning FALSE stops
  // the walk.
  return Enumerate(PlatFail::DirectDrawEnumerate, 0, [&](GUID* guid, const Device& d) {
    return callback(guid, d.config.description.c_str(), d.config.driverName.c_str(), context) != FALSE;
  });
}

HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags) {
  if (!callback) return DDERR_INVALIDPARAMS;
  return Enumerate(PlatFail::DirectDrawEnumerateEx, flags, [&](GUID* guid, const Device& d) {
    // The extended form adds each device's monitor handle, which is null for devices with no
    // desktop.
    return callback(guid, d.config.description.c_str(), d.config.driverName.c_str(), context, MonitorOf(d)) !=
           FALSE;
  });
}

HRESULT DirectDrawCreate(const GUID* guid, IDirectDraw** directDraw, IUnknown* outer) {
  if (!directDraw) return DDERR_INVALIDPARAMS;
  *directDraw = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  HRESULT injected = 0;
  if (Injected(PlatFail::DirectDrawCreate, &injected)) return injected;
  auto device = FindDeviceByGuid(guid);
  // When no device is found, a caller that named a GUID gets `DDERR_INVALIDDIRECTDRAWGUID`, and
  // one that passed null gets `DDERR_NODIRECTDRAWHW`.
  if (!device) return guid ? DDERR_INVALIDDIRECTDRAWGUID : DDERR_NODIRECTDRAWHW;
  *directDraw = Adopt(std::make_unique<DirectDrawImpl>(std::move(device)));
  // Only successful creations are counted.
  ++S().counters.directDrawCreate;
  return DD_OK;
}

std::vector<PlatDirectDrawInfo> PlatLiveDirectDraws() {
  std::vector<PlatDirectDrawInfo> out;
  // `Info` reads the device, so only living DirectDraw objects, which still hold one, are
  // reported.
  for (auto& o : S().objects)
    if (o->Alive() && o->Kind() == ObjectKind::DirectDraw) out.push_back(static_cast<DirectDrawImpl*>(o.get())->Info());
  return out;
}
