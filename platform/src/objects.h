/*
 * Declares the DirectDraw objects and the Direct3D faces that hang off them. Each main class
 * inherits both its DirectDraw interface and ObjectBase, so its reference count, its death and its
 * dead-call reporting come from ObjectBase. Direct3DImpl and TextureImpl are extra faces of a
 * DirectDrawImpl or a SurfaceImpl. They are not ObjectBases themselves: the owner holds each one
 * in a unique_ptr and reaches its private members as a friend. Surfaces, DirectDraw objects and
 * gamma controls share their Device through a shared_ptr, and the Free overrides drop that share
 * once the object is dead.
 */
#pragma once
// The DirectDraw objects of the stand-in.
#include "internal.h"

namespace plat {

class DirectDrawImpl;
class SurfaceImpl;

// The IDirect3D3 face of a DirectDraw object: its count is the object's.
class Direct3DImpl final : public IDirect3D3 {
 public:
  // owner_ is a raw pointer, but the owner holds this face in direct3d_, so the owner outlives it.
  explicit Direct3DImpl(DirectDrawImpl* owner) : owner_(owner) {}
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) override;
  HRESULT CreateDevice(REFCLSID guid, IDirectDrawSurface4* target, IDirect3DDevice3** device,
                       IUnknown* outer) override;
  HRESULT CreateViewport(IDirect3DViewport3** viewport, IUnknown* outer) override;

 private:
  DirectDrawImpl* owner_;
};

// The IDirect3DTexture2 face of a texture surface: its count is the surface's.
class TextureImpl final : public IDirect3DTexture2 {
 public:
  // The surface holds this face in texture_, so surface_ stays valid for the face's whole life.
  explicit TextureImpl(SurfaceImpl* surface) : surface_(surface) {}
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  SurfaceImpl* Surface() const { return surface_; }

 private:
  SurfaceImpl* surface_;
};

// Inherits from both IDirectDraw and ObjectBase, so a pointer to either base names the same object
// with one count in refs_.
class DirectDrawImpl final : public IDirectDraw, public ObjectBase {
 public:
  explicit DirectDrawImpl(std::shared_ptr<Device> device);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) override;
  HRESULT CreateSurface(const DDSURFACEDESC2* desc, IDirectDrawSurface** surface, IUnknown* outer) override;
  HRESULT EnumDisplayModes(DWORD flags, const DDSURFACEDESC2* filter, void* context,
                           LPDDENUMMODESCALLBACK2 callback) override;
  HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) override;
  HRESULT GetDisplayMode(DDSURFACEDESC2* desc) override;
  HRESULT RestoreDisplayMode() override;
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                         DWORD flags) override;

  std::string Describe() const override;
  PlatDirectDrawInfo Info() const;
  std::shared_ptr<Device> DevicePtr() const { return device_; }

 private:
  void OnDestroy() override;
  // Leaves a dead shell holding no Device; from then on DevicePtr returns an empty pointer, so
  // code reaching a shell checks Alive first.
  void Free() override { device_.reset(); }
  std::unique_ptr<Direct3DImpl> direct3d_;  // the IDirect3D3 face, made on first query
  HRESULT CreatePrimary(const DDSURFACEDESC2& desc, IDirectDrawSurface** surface);
  HRESULT CreateOther(const DDSURFACEDESC2& desc, IDirectDrawSurface** surface);
  friend class Direct3DImpl;

  std::shared_ptr<Device> device_;
  // Tells "never set" apart from a SetCooperativeLevel call whose flags were 0.
  bool cooperativeSet_ = false;
  DWORD cooperativeFlags_ = 0;
  HWND window_ = nullptr;
};

class ClipperImpl final : public IDirectDrawClipper, public ObjectBase {
 public:
  ClipperImpl();
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetHWnd(HWND* window) override;
  HRESULT SetHWnd(DWORD flags, HWND window) override;
  std::string Describe() const override;

  HWND Window() const { return window_; }
  // Makes the protected Dead available, so a call that receives a released clipper as an argument
  // can record it as a use after release.
  HRESULT DeadArgument(const char* call) const { return Dead(call); }

 private:
  void OnDestroy() override {}
  HWND window_ = nullptr;
};

class SurfaceImpl final : public IDirectDrawSurface, public ObjectBase {
 public:
  // The constructor's inputs in one bundle. pixels is a shared_ptr, so the buffer can have more
  // than one holder.
  struct Setup {
    std::shared_ptr<Device> device;
    DDSCAPS2 caps{};
    DDPIXELFORMAT format{};
    std::shared_ptr<Pixels> pixels;
    bool videoMemory = false;
    bool primary = false;  // the front of the screen
    // Null on a chain's root, which Root() then resolves to this.
    SurfaceImpl* root = nullptr;  // set for the back buffers of a chain
  };
  explicit SurfaceImpl(Setup setup);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Blt(const RECT* target, IDirectDrawSurface* source, const RECT* sourceRect, DWORD flags,
              const DDBLTFX* fx) override;
  HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface* source, const RECT* sourceRect, DWORD flags) override;
  HRESULT Flip(IDirectDrawSurface* target, DWORD flags) override;
  HRESULT GetAttachedSurface(const DDSCAPS2* caps, IDirectDrawSurface** surface) override;
  HRESULT GetCaps(DDSCAPS2* caps) override;
  HRESULT GetClipper(IDirectDrawClipper** clipper) override;
  HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) override;
  HRESULT GetDC(HDC* dc) override;
  HRESULT ReleaseDC(HDC dc) override;
  HRESULT GetPixelFormat(DDPIXELFORMAT* format) override;
  HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override;
  HRESULT IsLost() override;
  HRESULT Lock(const RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) override;
  HRESULT Unlock(void* lockedPointerOrRect) override;
  HRESULT Restore() override;
  HRESULT SetClipper(IDirectDrawClipper* clipper) override;
  HRESULT SetColorKey(DWORD flags, const DDCOLORKEY* key) override;
  std::string Describe() const override;
  PlatSurfaceInfo Info() const;

  // Chain building: the root owns its back buffers.
  void Attach(SurfaceImpl* back) { chain_.push_back(back); }

  bool VideoMemory() const { return videoMemory_; }
  const Device& Dev() const { return *device_; }
  Device& Dev() { return *device_; }
  void MarkLost() { lost_ = true; }
  const Pixels& Memory() const { return *pixels_; }
  Pixels& Memory() { return *pixels_; }
  const DDPIXELFORMAT& Format() const { return format_; }
  uint64_t Bytes() const;
  // The surface a device context names, when it is handed out.
  static SurfaceImpl* FromDC(HDC dc);
  std::shared_ptr<Device> DevicePtr() const { return device_; }
  // Records a call through a dead surface passed as an argument.
  HRESULT DeadArgument(const char* call) const { return Dead(call); }
  bool Locked() const { return locked_; }
  bool Lost() const { return lost_; }
  DWORD Caps() const { return caps_.dwCaps; }
  // The source colour key, when set.
  const DDCOLORKEY* SourceKey() const { return hasSrcKey_ ? &srcKey_ : nullptr; }

 private:
  void OnDestroy() override;
  // Overridden, unlike ClipperImpl, to give up the pixels and the device once the surface is dead.
  void Free() override;
  void DestroyMember();
  friend class TextureImpl;
  // Back buffers answer for their chain through the root; a root or lone surface is its own root.
  SurfaceImpl* Root() { return root_ ? root_ : this; }
  // A surface is busy while a Lock is open or a device context is out, and the two are tracked
  // separately.
  bool Busy() const { return locked_ || dcOut_; }
  // A texture whose use is being timed (PlatTimeCalls).
  bool TimedTexture() const { return S().timeCalls && (caps_.dwCaps & DDSCAPS_TEXTURE); }
  void FillDesc(DDSURFACEDESC2* desc) const;

  std::shared_ptr<Device> device_;
  DDSCAPS2 caps_;
  DDPIXELFORMAT format_;
  std::shared_ptr<Pixels> pixels_;
  PlatDisplayMode createdMode_;
  bool videoMemory_;
  bool primary_;
  SurfaceImpl* root_;
  std::vector<SurfaceImpl*> chain_;
  bool locked_ = false;
  // Stays at -1 unless the Lock happened while calls were timed.
  double lockedAt_ = -1;  // when timed, the time of the Lock
  bool lost_ = false;
  // Set between a GetDC that succeeded and its ReleaseDC; together with locked_ it makes up
  // Busy().
  bool dcOut_ = false;
  uint32_t dcId_ = 0;
  bool hasSrcKey_ = false;
  bool hasDestKey_ = false;
  DDCOLORKEY srcKey_{};
  DDCOLORKEY destKey_{};
  // Held as a raw pointer, so no reference is counted here on the clipper.
  ClipperImpl* clipper_ = nullptr;
  std::unique_ptr<TextureImpl> texture_;  // the IDirect3DTexture2 face, made on first query
};

// Keeps the surface it was made for, plus its own share of the Device, so the ramp is reached
// through device_.
class GammaImpl final : public IDirectDrawGammaControl, public ObjectBase {
 public:
  explicit GammaImpl(SurfaceImpl* surface);
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetGammaRamp(DWORD flags, DDGAMMARAMP* ramp) override;
  HRESULT SetGammaRamp(DWORD flags, const DDGAMMARAMP* ramp) override;
  std::string Describe() const override;

 private:
  void OnDestroy() override;
  // As for DirectDrawImpl, a dead gamma control keeps no Device alive.
  void Free() override { device_.reset(); }
  SurfaceImpl* surface_;
  std::shared_ptr<Device> device_;
};

}  // namespace plat
