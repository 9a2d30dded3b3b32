/*
 * Declares the two Direct3D COM objects that live on their own. Each is both a COM interface and
 * an `ObjectBase`, with a kind, a reference count and a dead state. A viewport stores a copy of
 * the data last set and a pointer to the device that owns it; it can take data only after it has
 * an owner. A device keeps its share of the device state, its target surface, the viewports added
 * to it, a current viewport, scene state and a texture per stage. It holds one reference on each
 * surface, viewport and texture it keeps. Render and stage states that `PlatD3DStates` does not
 * cover are kept in maps.
 */
#pragma once
// The Direct3D objects of the stand-in that have a life of their own:
// devices and viewports. (IDirect3D3 and IDirect3DTexture2 are faces of the
// DirectDraw object and of a surface, in "objects.h".)
#include <map>

#include "objects.h"
#include "raster.h"

namespace plat {

class DeviceImpl;

class ViewportImpl final : public IDirect3DViewport3, public ObjectBase {
 public:
  ViewportImpl();
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT SetViewport2(const D3DVIEWPORT2* data) override;
  HRESULT GetViewport2(D3DVIEWPORT2* data) override;
  std::string Describe() const override;

  // Lets other objects report a dead viewport passed to them as an argument, under the name of
  // their own call.
  HRESULT DeadArgument(const char* call) const { return Dead(call); }
  DeviceImpl* Owner() const { return owner_; }
  void SetOwner(DeviceImpl* owner) { owner_ = owner; }
  bool HasData() const { return hasData_; }
  const D3DVIEWPORT2& Data() const { return data_; }

 private:
  void OnDestroy() override {}
  // Null until `SetOwner` is called. `SetViewport2` depends on it.
  DeviceImpl* owner_ = nullptr;  // the device it was added to
  bool hasData_ = false;
  D3DVIEWPORT2 data_{};
};

class DeviceImpl final : public IDirect3DDevice3, public ObjectBase {
 public:
  DeviceImpl(std::shared_ptr<Device> device, const GUID& guid, SurfaceImpl* target, TargetFormat format);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT AddViewport(IDirect3DViewport3* viewport) override;
  HRESULT SetCurrentViewport(IDirect3DViewport3* viewport) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE which, const D3DMATRIX* matrix) override;
  HRESULT SetLightState(D3DLIGHTSTATETYPE which, DWORD value) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices, DWORD count,
                        DWORD flags) override;
  HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) override;

  std::string Describe() const override;
  PlatD3DDeviceInfo Info() const;

 private:
  // Sets the size of `textures_`, so stage numbers run from 0 to 7.
  static constexpr int kStages = 8;
  void OnDestroy() override;
  // Drops this device's share of the device state.
  void Free() override { device_.reset(); }
  DWORD* RenderStateSlot(DWORD state);
  DWORD* StageSlot(DWORD state);
  HRESULT Draw(DWORD type, DWORD vertexFormat, const void* vertices, DWORD count, DWORD flags);
  HRESULT DrawChecks() const;
  bool ClipRect(RasterTarget* target) const;
  void Record(DWORD type, DWORD vertexFormat, const void* vertices, DWORD count, DWORD flags, HRESULT result);

  std::shared_ptr<Device> device_;
  GUID guid_;
  SurfaceImpl* target_;  // one reference held
  TargetFormat format_;
  std::vector<ViewportImpl*> viewports_;  // one reference held on each
  ViewportImpl* current_ = nullptr;
  bool inScene_ = false;
  uint64_t scenes_ = 0;
  PlatD3DStates states_;
  std::map<DWORD, DWORD> otherStates_;  // render states outside the model
  // The stage goes in the high 16 bits and the state in the low 16: stage 2, state 5 is keyed as
  // 0x20005.
  std::map<DWORD, DWORD> otherStageStates_;  // (stage << 16 | state) outside the model
  // A null entry means the stage has no texture.
  TextureImpl* textures_[kStages] = {};  // one reference held on each
  uint64_t transformsSet_ = 0;
  uint64_t lightStatesSet_ = 0;
};

}  // namespace plat
