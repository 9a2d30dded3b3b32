// The Direct3D device: viewports, states, textures, scenes and the checks
// and record around DrawPrimitive (the drawing itself is raster.cpp's).
#include <algorithm>
#include <cstdio>

#include "d3d_objects.h"

namespace plat {
namespace {

// The only vertex layout Draw accepts (pre-transformed position, diffuse colour, one texture
// coordinate set); Record also copies vertex data only when the call uses this format.
constexpr DWORD kVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Draw rejects more vertices than this, and Record copies vertex data only up to this count, so no
// recorded vertex list holds more than 64 entries.
constexpr DWORD kMaxVertices = 64;

// Pairs a state enum value with the printable name used in unsupported-call messages.
struct Named {
  DWORD value;
  const char* name;
};

// The same nine render states that RenderStateSlot maps to fields of states_.
constexpr Named kRenderStateNames[] = {
    {D3DRENDERSTATE_ZENABLE, "D3DRENDERSTATE_ZENABLE"},
    {D3DRENDERSTATE_ALPHATESTENABLE, "D3DRENDERSTATE_ALPHATESTENABLE"},
    {D3DRENDERSTATE_SRCBLEND, "D3DRENDERSTATE_SRCBLEND"},
    {D3DRENDERSTATE_DESTBLEND, "D3DRENDERSTATE_DESTBLEND"},
    {D3DRENDERSTATE_CULLMODE, "D3DRENDERSTATE_CULLMODE"},
    {D3DRENDERSTATE_ALPHAREF, "D3DRENDERSTATE_ALPHAREF"},
    {D3DRENDERSTATE_ALPHAFUNC, "D3DRENDERSTATE_ALPHAFUNC"},
    {D3DRENDERSTATE_ALPHABLENDENABLE, "D3DRENDERSTATE_ALPHABLENDENABLE"},
    {D3DRENDERSTATE_COLORKEYENABLE, "D3DRENDERSTATE_COLORKEYENABLE"},
};

constexpr Named kStageStateNames[] = {
    {D3DTSS_COLOROP, "D3DTSS_COLOROP"},     {D3DTSS_COLORARG1, "D3DTSS_COLORARG1"},
    {D3DTSS_COLORARG2, "D3DTSS_COLORARG2"}, {D3DTSS_ALPHAOP, "D3DTSS_ALPHAOP"},
    {D3DTSS_ALPHAARG1, "D3DTSS_ALPHAARG1"}, {D3DTSS_ALPHAARG2, "D3DTSS_ALPHAARG2"},
    {D3DTSS_ADDRESS, "D3DTSS_ADDRESS"},     {D3DTSS_MAGFILTER, "D3DTSS_MAGFILTER"},
    {D3DTSS_MINFILTER, "D3DTSS_MINFILTER"},
};

// Linear search over the table; a value with no entry falls back to the label plus the number,
// e.g. an unlisted state 27 prints as "state 27".
std::string NameOf(const Named* table, size_t n, DWORD value, const char* what) {
  for (size_t i = 0; i < n; ++i)
    if (table[i].value == value) return table[i].name;
  return std::string(what) + " " + std::to_string(value);
}

std::string RenderStateName(DWORD s) { return NameOf(kRenderStateNames, std::size(kRenderStateNames), s, "state"); }
std::string StageStateName(DWORD s) { return NameOf(kStageStateNames, std::size(kStageStateNames), s, "state"); }

// The value sets below define what counts as modelled; a value outside them is reported through
// NoteUnsupported when set and makes DrawChecks fail at draw time.
bool IsOp(DWORD v) {
  return v == D3DTOP_DISABLE || v == D3DTOP_SELECTARG1 || v == D3DTOP_SELECTARG2 || v == D3DTOP_MODULATE ||
         v == D3DTOP_ADDSMOOTH;
}
bool IsArg(DWORD v) { return v == D3DTA_DIFFUSE || v == D3DTA_CURRENT || v == D3DTA_TEXTURE; }
bool IsFactor(DWORD v) {
  return v == D3DBLEND_ZERO || v == D3DBLEND_ONE || v == D3DBLEND_SRCALPHA || v == D3DBLEND_INVSRCALPHA ||
         v == D3DBLEND_SRCCOLOR;
}
bool IsFilter(DWORD v) { return v == D3DTFG_POINT || v == D3DTFG_LINEAR; }

// Whether `value` of a modelled render state or stage-0 state is one the rasteriser draws.
bool RenderValueModelled(DWORD state, DWORD value) {
  switch (state) {
    // Only zero, meaning depth testing off, is accepted.
    case D3DRENDERSTATE_ZENABLE: return value == 0;
    case D3DRENDERSTATE_CULLMODE: return value >= D3DCULL_NONE && value <= D3DCULL_CCW;
    case D3DRENDERSTATE_SRCBLEND:
    case D3DRENDERSTATE_DESTBLEND: return IsFactor(value);
    // The alpha reference is compared against 8-bit alpha, so only 0 to 255 is accepted.
    case D3DRENDERSTATE_ALPHAREF: return value <= 255;
    case D3DRENDERSTATE_ALPHAFUNC: return value >= D3DCMP_NEVER && value <= D3DCMP_ALWAYS;
    default: return true;  // the three switches: any value, non-zero is on
  }
}

// Only reached for states that StageSlot maps, because SetTextureStageState short-circuits on a
// null slot; the default branch therefore only sees the two filters.
bool StageValueModelled(DWORD state, DWORD value) {
  switch (state) {
    case D3DTSS_COLOROP:
    case D3DTSS_ALPHAOP: return IsOp(value);
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2: return IsArg(value);
    // Of the addressing modes, only clamping is accepted.
    case D3DTSS_ADDRESS: return value == D3DTADDRESS_CLAMP;
    default: return IsFilter(value);  // the two filters
  }
}

// Re-checks the whole stored block at draw time, because the setters store unmodelled values
// instead of rejecting them; the three enable switches are left out since any value of theirs is
// accepted.
bool StatesModelled(const PlatD3DStates& s) {
  return RenderValueModelled(D3DRENDERSTATE_ZENABLE, s.zEnable) &&
         RenderValueModelled(D3DRENDERSTATE_CULLMODE, s.cullMode) && IsFactor(s.srcBlend) &&
         IsFactor(s.destBlend) && s.alphaRef <= 255 &&
         RenderValueModelled(D3DRENDERSTATE_ALPHAFUNC, s.alphaFunc) && IsOp(s.colorOp) && IsOp(s.alphaOp) &&
         IsArg(s.colorArg1) && IsArg(s.colorArg2) && IsArg(s.alphaArg1) && IsArg(s.alphaArg2) &&
         IsFilter(s.magFilter) && IsFilter(s.minFilter) && s.address == D3DTADDRESS_CLAMP;
}

}  // namespace

// The device holds a reference on its render target, dropped in OnDestroy if the target is still
// alive.
DeviceImpl::DeviceImpl(std::shared_ptr<Device> device, const GUID& guid, SurfaceImpl* target, TargetFormat format)
    : ObjectBase(ObjectKind::Device3D), device_(std::move(device)), guid_(guid), target_(target), format_(format) {
  target_->AddRef();
}

// snprintf truncates to the 160-byte buffer; only Data1 of the GUID is shown, as eight hex digits.
std::string DeviceImpl::Describe() const {
  char text[160];
  std::snprintf(text, sizeof text, "Direct3D device %08x viewports=%zu%s refs=%u", guid_.Data1, viewports_.size(),
                inScene_ ? " in scene" : "", Refs());
  return text;
}

// Builds a snapshot by value; the texture reported is the stage-0 surface, or null when stage 0 is
// empty.
PlatD3DDeviceInfo DeviceImpl::Info() const {
  PlatD3DDeviceInfo info;
  info.device = const_cast<DeviceImpl*>(this);
  info.guid = guid_;
  info.renderTarget = target_;
  info.currentViewport = current_;
  info.viewports = static_cast<int>(viewports_.size());
  info.inScene = inScene_;
  info.scenes = scenes_;
  info.states = states_;
  info.texture = textures_[0] ? textures_[0]->Surface() : nullptr;
  info.transformsSet = transformsSet_;
  info.lightStatesSet = lightStatesSet_;
  info.refs = Refs();
  return info;
}

// Drops every reference the device holds; objects that are already dead are skipped rather than
// released.
void DeviceImpl::OnDestroy() {
  for (TextureImpl*& t : textures_) {
    if (t && t->Surface()->Alive()) t->Release();
    t = nullptr;
  }
  for (ViewportImpl* v : viewports_) {
    // Clearing the owner lets AddViewport accept this viewport again on another device.
    v->SetOwner(nullptr);
    if (v->Alive()) v->Release();
  }
  viewports_.clear();
  current_ = nullptr;
  // A back buffer dies with the front of its chain; the device then has nothing left to release.
  if (target_->Alive()) target_->Release();
}

// The out pointer is nulled before the interface check, so a failed query leaves it null; only
// IID_IDirect3DDevice3 is answered.
HRESULT DeviceImpl::QueryInterface(REFIID iid, void** object) {
  if (!Alive()) return Dead("IDirect3DDevice3::QueryInterface");
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(iid == IID_IDirect3DDevice3)) return E_NOINTERFACE;
  AddRefImpl();
  *object = static_cast<IDirect3DDevice3*>(this);
  return S_OK;
}

// Calls on a dead device go to DeadCount instead of touching the count.
ULONG DeviceImpl::AddRef() { return Alive() ? AddRefImpl() : DeadCount("IDirect3DDevice3::AddRef"); }
ULONG DeviceImpl::Release() { return Alive() ? ReleaseImpl() : DeadCount("IDirect3DDevice3::Release"); }

// A viewport can belong to one device at a time; adding it twice, or to a second device, fails
// with DDERR_INVALIDPARAMS because its owner is already set.
HRESULT DeviceImpl::AddViewport(IDirect3DViewport3* viewport) {
  if (!Alive()) return Dead("IDirect3DDevice3::AddViewport");
  if (!viewport) return DDERR_INVALIDPARAMS;
  auto* v = static_cast<ViewportImpl*>(viewport);
  if (!v->Alive()) return v->DeadArgument("IDirect3DDevice3::AddViewport");
  // When a failure is injected for this call, its HRESULT is returned before any state changes;
  // the same pattern recurs in the calls below.
  HRESULT injected = 0;
  if (Injected(PlatFail::AddViewport, &injected)) return injected;
  if (v->Owner()) return DDERR_INVALIDPARAMS;
  v->AddRef();
  v->SetOwner(this);
  viewports_.push_back(v);
  return D3D_OK;
}

// current_ takes no reference of its own; the viewport stays alive through the reference
// AddViewport took.
HRESULT DeviceImpl::SetCurrentViewport(IDirect3DViewport3* viewport) {
  if (!Alive()) return Dead("IDirect3DDevice3::SetCurrentViewport");
  if (!viewport) return DDERR_INVALIDPARAMS;
  auto* v = static_cast<ViewportImpl*>(viewport);
  if (!v->Alive()) return v->DeadArgument("IDirect3DDevice3::SetCurrentViewport");
  HRESULT injected = 0;
  if (Injected(PlatFail::SetCurrentViewport, &injected)) return injected;
  if (v->Owner() != this) return DDERR_INVALIDPARAMS;
  // A viewport that has not had its data set cannot become current.
  if (!v->HasData()) return D3DERR_VIEWPORTDATANOTSET;
  current_ = v;
  return D3D_OK;
}

// The matrix is only validated and counted, never stored, so it has no effect on drawing.
HRESULT DeviceImpl::SetTransform(D3DTRANSFORMSTATETYPE which, const D3DMATRIX* matrix) {
  if (!Alive()) return Dead("IDirect3DDevice3::SetTransform");
  if (!matrix || which < D3DTRANSFORMSTATE_WORLD || which > D3DTRANSFORMSTATE_PROJECTION) return DDERR_INVALIDPARAMS;
  ++transformsSet_;
  return D3D_OK;
}

// The value is ignored; only the number of accepted calls is kept.
HRESULT DeviceImpl::SetLightState(D3DLIGHTSTATETYPE which, DWORD) {
  if (!Alive()) return Dead("IDirect3DDevice3::SetLightState");
  if (which < D3DLIGHTSTATE_MATERIAL || which > D3DLIGHTSTATE_COLORMODEL) return DDERR_INVALIDPARAMS;
  ++lightStatesSet_;
  return D3D_OK;
}

// Returns the field of states_ for the nine modelled render states; null sends the state to
// otherStates_.
DWORD* DeviceImpl::RenderStateSlot(DWORD state) {
  switch (state) {
    case D3DRENDERSTATE_ZENABLE: return &states_.zEnable;
    case D3DRENDERSTATE_ALPHATESTENABLE: return &states_.alphaTestEnable;
    case D3DRENDERSTATE_SRCBLEND: return &states_.srcBlend;
    case D3DRENDERSTATE_DESTBLEND: return &states_.destBlend;
    case D3DRENDERSTATE_CULLMODE: return &states_.cullMode;
    case D3DRENDERSTATE_ALPHAREF: return &states_.alphaRef;
    case D3DRENDERSTATE_ALPHAFUNC: return &states_.alphaFunc;
    case D3DRENDERSTATE_ALPHABLENDENABLE: return &states_.alphaBlendEnable;
    case D3DRENDERSTATE_COLORKEYENABLE: return &states_.colorKeyEnable;
    default: return nullptr;
  }
}

// Used for stage 0 only; callers pass null for later stages themselves.
DWORD* DeviceImpl::StageSlot(DWORD state) {
  switch (state) {
    case D3DTSS_COLOROP: return &states_.colorOp;
    case D3DTSS_COLORARG1: return &states_.colorArg1;
    case D3DTSS_COLORARG2: return &states_.colorArg2;
    case D3DTSS_ALPHAOP: return &states_.alphaOp;
    case D3DTSS_ALPHAARG1: return &states_.alphaArg1;
    case D3DTSS_ALPHAARG2: return &states_.alphaArg2;
    case D3DTSS_ADDRESS: return &states_.address;
    case D3DTSS_MAGFILTER: return &states_.magFilter;
    case D3DTSS_MINFILTER: return &states_.minFilter;
    default: return nullptr;
  }
}

// Always succeeds on a live device: an unknown state or unmodelled value is noted but still
// stored, so GetRenderState returns it. For example, setting ZENABLE to 1 notes
// "SetRenderState(D3DRENDERSTATE_ZENABLE, 1)", stores 1, and later draws fail in DrawChecks.
HRESULT DeviceImpl::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (!Alive()) return Dead("IDirect3DDevice3::SetRenderState");
  DWORD* slot = RenderStateSlot(state);
  if (!slot || !RenderValueModelled(state, value))
    NoteUnsupported("SetRenderState(" + RenderStateName(state) + ", " + std::to_string(value) + ")");
  if (slot)
    *slot = value;
  else
    otherStates_[state] = value;
  return D3D_OK;
}

HRESULT DeviceImpl::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (!Alive()) return Dead("IDirect3DDevice3::GetRenderState");
  if (!value) return DDERR_INVALIDPARAMS;
  if (DWORD* slot = RenderStateSlot(state)) {
    *value = *slot;
  } else {
    // A state never set reads back as 0.
    auto it = otherStates_.find(state);
    *value = it == otherStates_.end() ? 0 : it->second;
  }
  return D3D_OK;
}

// States for later stages, and unmapped stage-0 states, go to otherStageStates_; like
// SetRenderState this never fails on unmodelled values.
HRESULT DeviceImpl::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
  if (!Alive()) return Dead("IDirect3DDevice3::SetTextureStageState");
  if (stage >= kStages) return DDERR_INVALIDPARAMS;
  DWORD* slot = stage == 0 ? StageSlot(state) : nullptr;
  // Disabling the colour or alpha op on a later stage matches the single stage the rasteriser
  // draws, so it is not reported.
  const bool laterStageOff = stage > 0 && (state == D3DTSS_COLOROP || state == D3DTSS_ALPHAOP) && value == D3DTOP_DISABLE;
  if (!laterStageOff && (!slot || !StageValueModelled(state, value)))
    NoteUnsupported("SetTextureStageState(" + std::to_string(stage) + ", " + StageStateName(state) + ", " +
                    std::to_string(value) + ")");
  if (slot)
    *slot = value;
  else
    otherStageStates_[stage << 16 | state] = value;
  return D3D_OK;
}

HRESULT DeviceImpl::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) {
  if (!Alive()) return Dead("IDirect3DDevice3::GetTextureStageState");
  // Uses the same key packing as SetTextureStageState; a pair never set reads back as 0.
  if (!value || stage >= kStages) return DDERR_INVALIDPARAMS;
  DWORD* slot = stage == 0 ? StageSlot(state) : nullptr;
  if (slot) {
    *value = *slot;
  } else {
    auto it = otherStageStates_.find(stage << 16 | state);
    *value = it == otherStageStates_.end() ? 0 : it->second;
  }
  return D3D_OK;
}

// A null texture clears the stage.
HRESULT DeviceImpl::SetTexture(DWORD stage, IDirect3DTexture2* texture) {
  if (!Alive()) return Dead("IDirect3DDevice3::SetTexture");
  if (stage >= kStages) return DDERR_INVALIDPARAMS;
  auto* t = static_cast<TextureImpl*>(texture);
  // Liveness is judged by the texture's surface.
  if (t && !t->Surface()->Alive()) return t->Surface()->DeadArgument("IDirect3DDevice3::SetTexture");
  HRESULT injected = 0;
  if (Injected(PlatFail::SetTexture, &injected)) return injected;
  // A texture on a later stage is still stored, which then makes DrawChecks return
  // DDERR_UNSUPPORTED.
  if (t && stage > 0) NoteUnsupported("SetTexture(" + std::to_string(stage) + ", texture)");
  // The new texture is referenced before the old one is released, so setting the same texture
  // again never drops its last reference.
  if (t) t->AddRef();
  if (textures_[stage] && textures_[stage]->Surface()->Alive()) textures_[stage]->Release();
  textures_[stage] = t;
  return D3D_OK;
}

HRESULT DeviceImpl::BeginScene() {
  if (!Alive()) return Dead("IDirect3DDevice3::BeginScene");
  HRESULT injected = 0;
  if (Injected(PlatFail::BeginScene, &injected)) return injected;
  // Scenes do not nest.
  if (inScene_) return D3DERR_SCENE_IN_SCENE;
  inScene_ = true;
  return D3D_OK;
}

HRESULT DeviceImpl::EndScene() {
  if (!Alive()) return Dead("IDirect3DDevice3::EndScene");
  HRESULT injected = 0;
  if (Injected(PlatFail::EndScene, &injected)) return injected;
  if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
  inScene_ = false;
  // scenes_ counts only completed scenes.
  ++scenes_;
  return D3D_OK;
}

HRESULT DeviceImpl::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) {
  if (!Alive()) return Dead("IDirect3DDevice3::EnumTextureFormats");
  if (!callback) return DDERR_INVALIDPARAMS;
  HRESULT injected = 0;
  if (Injected(PlatFail::EnumTextureFormats, &injected)) return injected;
  // auto deduces a value, so the loop works on a copy of the configured list.
  const auto formats = device_->config.textureFormats;
  for (DDPIXELFORMAT f : formats) {
    // Each format is copied and its size field set before the callback sees it; a cancel stops the
    // loop, but the call still returns D3D_OK.
    f.dwSize = sizeof f;
    if (callback(&f, context) == D3DENUMRET_CANCEL) break;
  }
  return D3D_OK;
}

// ---------------------------------------------------------------------------
// DrawPrimitive.

HRESULT DeviceImpl::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices, DWORD count,
                                  DWORD flags) {
  if (!Alive()) return Dead("IDirect3DDevice3::DrawPrimitive");
  HRESULT result = 0;
  // An injected failure skips drawing but the call is still recorded below with the injected
  // result.
  if (!Injected(PlatFail::DrawPrimitive, &result)) {
    // The timer is given no target unless call timing is on.
    ScopeTimer timer(S().timeCalls ? &S().timings.drawSeconds : nullptr);
    result = Draw(type, vertexFormat, vertices, count, flags);
    // Adding the flag counts a draw only while timing is on.
    S().timings.draws += S().timeCalls;
  }
  Record(type, vertexFormat, vertices, count, flags, result);
  return result;
}

// Every argument problem is noted before failing, so one bad call reports all of its faults;
// unknown flags are noted but do not fail the call.
HRESULT DeviceImpl::Draw(DWORD type, DWORD vertexFormat, const void* vertices, DWORD count, DWORD flags) {
  bool valid = vertices != nullptr;
  if (type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN) {
    NoteUnsupported("DrawPrimitive(primitive " + std::to_string(type) + ")");
    valid = false;
  }
  if (vertexFormat != kVertexFormat) {
    char text[64];
    std::snprintf(text, sizeof text, "DrawPrimitive(vertex format 0x%X)", vertexFormat);
    NoteUnsupported(text);
    valid = false;
  }
  // At least one triangle's worth of vertices and at most kMaxVertices.
  if (count < 3 || count > kMaxVertices) {
    NoteUnsupported("DrawPrimitive(" + std::to_string(count) + " vertices)");
    valid = false;
  }
  if (flags & ~DWORD{D3DDP_WAIT | D3DDP_DONOTCLIP}) NoteUnsupported("DrawPrimitive(flags " + std::to_string(flags) + ")");
  if (!valid) return DDERR_INVALIDPARAMS;
  // Argument errors take precedence over device-state errors.
  if (const HRESULT hr = DrawChecks(); hr != D3D_OK) return hr;
  RasterTarget target;
  // A viewport lying wholly outside the target draws nothing yet still succeeds.
  if (!ClipRect(&target)) return D3D_OK;
  RasterTexture texture;
  const SurfaceImpl* source = textures_[0] ? textures_[0]->Surface() : nullptr;
  if (source) {
    const Pixels& p = source->Memory();
    const DDPIXELFORMAT& f = source->Format();
    // The alpha mask is passed only when the format declares alpha pixels; the colour-key fields
    // start off and are filled in below when the surface has a source key.
    texture = {p.bytes.data(), p.pitch, p.width, p.height, p.bytesPerPixel, f.dwRBitMask, f.dwGBitMask,
               f.dwBBitMask,   (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0u, false, 0, 0};
    if (const DDCOLORKEY* key = source->SourceKey()) {
      texture.keyed = true;
      texture.keyLow = key->dwColorSpaceLowValue;
      texture.keyHigh = key->dwColorSpaceHighValue;
    }
  }
  Rasterise(target, source ? &texture : nullptr, states_, type, static_cast<const D3DTLVERTEX144*>(vertices),
            static_cast<int>(count));
  return D3D_OK;
}

// The order of the checks decides which error is returned when several apply, with the scene check
// first.
HRESULT DeviceImpl::DrawChecks() const {
  if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
  if (!current_) return D3DERR_NOCURRENTVIEWPORT;
  if (!target_->Alive()) return DDERR_INVALIDOBJECT;
  if (target_->Lost()) return DDERR_SURFACELOST;
  if (target_->Locked()) return DDERR_SURFACEBUSY;
  if (textures_[0] && !textures_[0]->Surface()->Alive()) return DDERR_INVALIDOBJECT;
  // Any texture bound beyond stage 0 makes the draw unsupported.
  for (int s = 1; s < kStages; ++s)
    if (textures_[s]) return DDERR_UNSUPPORTED;
  if (!StatesModelled(states_)) return DDERR_UNSUPPORTED;
  return D3D_OK;
}

// Clamps the current viewport to the target's size in 64-bit so that x plus width cannot wrap. For
// a 640x480 target, a viewport at x=600 of width 100 gives left 600 and right 640; one at x=700
// gives left and right both 640, so false is returned.
bool DeviceImpl::ClipRect(RasterTarget* t) const {
  Pixels& p = target_->Memory();
  const D3DVIEWPORT2& v = current_->Data();
  const int64_t left = v.dwX, top = v.dwY;
  t->pixels = p.bytes.data();
  t->pitch = p.pitch;
  t->format = format_;
  t->left = static_cast<int>(std::min<int64_t>(left, p.width));
  t->top = static_cast<int>(std::min<int64_t>(top, p.height));
  t->right = static_cast<int>(std::min<int64_t>(left + v.dwWidth, p.width));
  t->bottom = static_cast<int>(std::min<int64_t>(top + v.dwHeight, p.height));
  return t->left < t->right && t->top < t->bottom;
}

// Records failed and injected calls as well as successful ones, together with their result,
// whenever recording is on.
void DeviceImpl::Record(DWORD type, DWORD vertexFormat, const void* vertices, DWORD count, DWORD flags,
                        HRESULT result) {
  if (!S().recordDraws) return;
  PlatDrawCall call;
  call.device = this;
  call.primitive = type;
  call.vertexFormat = vertexFormat;
  call.vertexCount = count;
  call.flags = flags;
  // Vertex data is copied only when it can be read safely at the expected layout; fewer than three
  // vertices are still copied.
  if (vertices && vertexFormat == kVertexFormat && count <= kMaxVertices) {
    const auto* v = static_cast<const D3DTLVERTEX144*>(vertices);
    call.vertices.assign(v, v + count);
  }
  call.texture = textures_[0] ? textures_[0]->Surface() : nullptr;
  // The state block is copied by value, so later state changes do not alter the record.
  call.states = states_;
  call.result = result;
  S().drawCalls.push_back(std::move(call));
}

}  // namespace plat
