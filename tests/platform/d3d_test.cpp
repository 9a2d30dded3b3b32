// The Direct3D objects of the stand-in: enumeration, creation, references,
// scenes, failure injection, the draw record and the unsupported list.
#include <functional>

#include "d3d_fixture.h"

namespace {

// Holds one entry reported to an EnumDevices callback. The GUID is copied only when the callback
// gets a non-null pointer, and hasGuid records which case it was, so tests should check hasGuid
// before comparing guid.
struct Listed {
  GUID guid{};
  bool hasGuid = false;
  std::string name;
  D3DDEVICEDESC hardware{}, emulation{};
};

// The context must be a std::vector<Listed>. Both descriptors are dereferenced and copied by
// value, so the enumerator must pass non-null hw and hel. Returning D3DENUMRET_OK lets enumeration
// go on through every device.
HRESULT CollectDevice(GUID* guid, char*, char* name, D3DDEVICEDESC* hw, D3DDEVICEDESC* hel, void* context) {
  auto* out = static_cast<std::vector<Listed>*>(context);
  out->push_back({guid ? *guid : GUID{}, guid != nullptr, name, *hw, *hel});
  return D3DENUMRET_OK;
}

// Counts its calls and cancels at once, so a count of 1 afterwards shows that enumeration stops at
// the first cancel while EnumDevices still reports D3D_OK.
HRESULT FirstDeviceOnly(GUID*, char*, char*, D3DDEVICEDESC*, D3DDEVICEDESC*, void* context) {
  ++*static_cast<int*>(context);
  return D3DENUMRET_CANCEL;
}

// The context must be a std::vector<DDPIXELFORMAT>; each format is copied in enumeration order and
// enumeration continues.
HRESULT CollectFormat(DDPIXELFORMAT* f, void* context) {
  static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*f);
  return D3DENUMRET_OK;
}

// Reads an object's reference count without changing it, because Release returns the count left
// after it. For example, a count of 2 goes to 3 on AddRef and back to 2 on Release, and 2 is
// returned.
int Refs(IUnknown* u) {
  u->AddRef();
  return static_cast<int>(u->Release());
}

}  // namespace

// These read the draw record back.
class D3DObjectTest : public D3DTest {
 protected:
  // Recording is switched on after the base set-up, so every test in this class sees its draws
  // recorded from the first one.
  void SetUp() override {
    D3DTest::SetUp();
    PlatRecordDrawCalls(true);
  }
};

TEST_F(D3DObjectTest, DefaultMachineOffersThreeDevicesAndFiveTextureFormats) {
  Open(64, 64, PlatMode565(64, 64));
  DDCAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(dd->GetCaps(&caps, nullptr), DD_OK);
  EXPECT_TRUE(caps.dwCaps & DDCAPS_3D);

  std::vector<Listed> devices;
  ASSERT_EQ(d3d->EnumDevices(CollectDevice, &devices), D3D_OK);
  // Devices come back in a fixed order: RGB, then HAL, then MMX. Of these, only the HAL entry's
  // hardware descriptor has a non-zero colour model.
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_TRUE(devices[0].guid == IID_IDirect3DRGBDevice);
  EXPECT_TRUE(devices[1].guid == IID_IDirect3DHALDevice);
  EXPECT_TRUE(devices[2].guid == IID_IDirect3DMMXDevice);
  EXPECT_EQ(devices[0].hardware.dcmColorModel, 0u);
  EXPECT_EQ(devices[2].hardware.dcmColorModel, 0u);
  const D3DDEVICEDESC& hal = devices[1].hardware;
  EXPECT_EQ(hal.dwSize, sizeof(D3DDEVICEDESC));
  EXPECT_EQ(hal.dcmColorModel, DWORD{D3DCOLOR_RGB});
  EXPECT_EQ(hal.dwDeviceRenderBitDepth, 1024u);  // DDBD_16
  EXPECT_TRUE(hal.dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB);
  EXPECT_TRUE(hal.dwTextureOpCaps & D3DTEXOPCAPS_ADDSMOOTH);
  EXPECT_TRUE(hal.dwTextureOpCaps & D3DTEXOPCAPS_SELECTARG2);

  std::vector<DDPIXELFORMAT> formats;
  ASSERT_EQ(device->EnumTextureFormats(CollectFormat, &formats), D3D_OK);
  // There are five formats in all: an 8-bit palettised one first, then the four 16-bit formats
  // whose masks are listed in the table below.
  ASSERT_EQ(formats.size(), 5u);
  EXPECT_TRUE(formats[0].dwFlags & DDPF_PALETTEINDEXED8);
  // Each row gives red, green, blue and alpha masks for formats[1] to formats[4]. The last two
  // rows are the only ones with alpha.
  const DWORD masks[4][4] = {{0xF800, 0x07E0, 0x001F, 0}, {0x7C00, 0x03E0, 0x001F, 0},
                             {0x7C00, 0x03E0, 0x001F, 0x8000}, {0x0F00, 0x00F0, 0x000F, 0xF000}};
  for (int i = 0; i < 4; ++i) {
    const DDPIXELFORMAT& f = formats[size_t(i + 1)];
    EXPECT_EQ(f.dwSize, sizeof(DDPIXELFORMAT));
    EXPECT_EQ(f.dwRGBBitCount, 16u);
    EXPECT_EQ(f.dwRBitMask, masks[i][0]);
    EXPECT_EQ(f.dwGBitMask, masks[i][1]);
    EXPECT_EQ(f.dwBBitMask, masks[i][2]);
    EXPECT_EQ(f.dwRGBAlphaBitMask, masks[i][3]);
    // DDPF_ALPHAPIXELS must be set exactly when the alpha mask is non-zero, and never otherwise.
    EXPECT_EQ((f.dwFlags & DDPF_ALPHAPIXELS) != 0, masks[i][3] != 0);
  }
}

TEST_F(D3DObjectTest, ConfiguredDevicesAndFormatsComeInOrder) {
  // Device a is a copy of the second default entry, renamed. Device b is default-constructed and
  // told it has no GUID. Both replace the whole default list, and the two texture formats replace
  // the default formats.
  PlatDeviceConfig config = PlatDefaultDevice();
  PlatD3DDeviceConfig a = PlatDefaultD3DDevices()[1], b;
  a.name = "first";
  b.hasGuid = false;
  b.name = "second, without GUID";
  config.d3dDevices = {a, b};
  config.textureFormats = {PlatTextureFormat(16, 0, 0, 0, 0, DDPF_BUMPDUDV), PlatTextureFormat(16, 0x7C00, 0x03E0, 0x1F, 0)};
  PlatReset({config});
  // Asking for the HAL GUID works because a keeps the GUID of the default entry it was copied
  // from.
  Open(16, 16, PlatMode565(16, 16), IID_IDirect3DHALDevice);
  std::vector<Listed> devices;
  ASSERT_EQ(d3d->EnumDevices(CollectDevice, &devices), D3D_OK);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].name, "first");
  EXPECT_TRUE(devices[0].hasGuid);
  EXPECT_EQ(devices[1].name, "second, without GUID");
  EXPECT_FALSE(devices[1].hasGuid);
  int calls = 0;
  ASSERT_EQ(d3d->EnumDevices(FirstDeviceOnly, &calls), D3D_OK);
  EXPECT_EQ(calls, 1);
  std::vector<DDPIXELFORMAT> formats;
  ASSERT_EQ(device->EnumTextureFormats(CollectFormat, &formats), D3D_OK);
  ASSERT_EQ(formats.size(), 2u);
  // Formats come back in configured order, so the bump-map format appears first here, although it
  // is listed before the ordinary 555 format.
  EXPECT_TRUE(formats[0].dwFlags & DDPF_BUMPDUDV);
  EXPECT_EQ(formats[1].dwRBitMask, 0x7C00u);
}

TEST_F(D3DObjectTest, CreateDeviceRefusesWhatItCannotRenderTo) {
  dd = Windowed();
  ASSERT_EQ(dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d)), S_OK);
  // Each case creates a fresh 8x8 surface with the given format and caps, then checks the result
  // of CreateDevice on it. The cases show that the HAL device accepts only 16-bit targets, the RGB
  // device accepts 16- and 32-bit targets, and a missing DDSCAPS_3DDEVICE or a GUID that is not a
  // device is refused.
  const DWORD caps3d = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
  struct Case {
    const char* what;
    GUID guid;
    PlatDisplayMode mode;
    DWORD caps;
    HRESULT result;
  } cases[] = {
      {"565 on the hardware device", IID_IDirect3DHALDevice, PlatMode565(8, 8), caps3d, D3D_OK},
      {"555 on the RGB device", IID_IDirect3DRGBDevice, PlatMode555(8, 8), caps3d, D3D_OK},
      {"32 bits on the RGB device", IID_IDirect3DRGBDevice, PlatModeBits(8, 8, 32), caps3d, D3D_OK},
      {"32 bits on the 16-bit hardware device", IID_IDirect3DHALDevice, PlatModeBits(8, 8, 32), caps3d,
       DDERR_INVALIDPIXELFORMAT},
      {"24 bits", IID_IDirect3DRGBDevice, PlatModeBits(8, 8, 24), caps3d, DDERR_INVALIDPIXELFORMAT},
      {"no DDSCAPS_3DDEVICE", IID_IDirect3DRGBDevice, PlatMode565(8, 8),
       DWORD{DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY}, DDERR_INVALIDCAPS},
      {"unknown GUID", IID_IDirect3D3, PlatMode565(8, 8), caps3d, DDERR_INVALIDPARAMS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IDirectDrawSurface* s = Surface(8, 8, FormatOf(c.mode), c.caps);
    // The out pointer is set to a non-null value first, so the failure branch can show that
    // CreateDevice writes nullptr when it refuses.
    IDirect3DDevice3* dev = reinterpret_cast<IDirect3DDevice3*>(1);
    EXPECT_EQ(d3d->CreateDevice(c.guid, s, &dev, nullptr), c.result);
    if (c.result == D3D_OK) {
      EXPECT_EQ(Refs(s), 2);  // the device holds its render target
      dev->Release();
    } else {
      EXPECT_EQ(dev, nullptr);
    }
    // This release returns 0 in every case. On failure, nothing else took a reference. On success,
    // the device gave back its reference when it was released.
    EXPECT_EQ(s->Release(), 0u);
  }
}

TEST_F(D3DObjectTest, FacesShareCountsAndTheDeviceHoldsWhatItUses) {
  Open(16, 16, PlatMode565(16, 16));
  // Both the creating call and the Direct3D face count on the same DirectDraw object.
  EXPECT_EQ(Refs(dd), 2);  // DirectDrawCreate and the Direct3D face
  EXPECT_EQ(PlatGetLiveObjects().d3dDevices, 1);
  EXPECT_EQ(PlatGetLiveObjects().viewports, 1);
  EXPECT_EQ(Refs(viewport), 2);  // ours and the device's

  // Texture() has already dropped its surface reference, so the one count left belongs to the
  // fixture's list. The QueryInterface below raises that shared count to 2.
  IDirect3DTexture2* texture = Texture(4, 4, PlatTextureFormat(16, 0xF800, 0x07E0, 0x1F, 0), std::vector<uint32_t>(16));
  IDirectDrawSurface* surface = nullptr;
  ASSERT_EQ(texture->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void**>(&surface)), S_OK);
  EXPECT_EQ(Refs(texture), 2);  // the texture face and the surface share one count
  EXPECT_EQ(surface->Release(), 1u);
  // SetTexture keeps the count at 2 once the test's surface reference is gone, which shows the
  // device holds a reference. The device also reports the texture as its surface face. Clearing
  // the stage drops the count back to 1.
  ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
  EXPECT_EQ(Refs(texture), 2);
  EXPECT_EQ(PlatLiveD3DDevices()[0].texture, surface);
  ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
  EXPECT_EQ(Refs(texture), 1);

  // A plain surface has no texture face.
  IDirect3DTexture2* none = reinterpret_cast<IDirect3DTexture2*>(1);
  EXPECT_EQ(target->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

TEST_F(D3DObjectTest, CallsOnReleasedObjectsAreRecorded) {
  Open(16, 16, PlatMode565(16, 16));
  // The scene is ended first so that the device is released outside any scene.
  ASSERT_EQ(device->EndScene(), D3D_OK);
  EXPECT_EQ(device->Release(), 0u);
  EXPECT_EQ(viewport->Release(), 0u);
  EXPECT_EQ(PlatGetLiveObjects().d3dDevices + PlatGetLiveObjects().viewports, 0);
  // The pointers are still used after their counts reach zero. Each call is refused with
  // DDERR_INVALIDOBJECT, and its interface and method name is appended to the list in call order.
  EXPECT_EQ(device->BeginScene(), DDERR_INVALIDOBJECT);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0x144, nullptr, 0, 0), DDERR_INVALIDOBJECT);
  D3DVIEWPORT2 v{};
  v.dwSize = sizeof v;
  EXPECT_EQ(viewport->SetViewport2(&v), DDERR_INVALIDOBJECT);
  EXPECT_EQ(PlatUseAfterReleaseCalls(),
            (std::vector<std::string>{"IDirect3DDevice3::BeginScene", "IDirect3DDevice3::DrawPrimitive",
                                      "IDirect3DViewport3::SetViewport2"}));
  // Nulling these pointers keeps ReleaseAll from releasing the device and viewport a second time.
  // The reset that follows gives later tests fresh platform state.
  device = nullptr;
  viewport = nullptr;
  ReleaseAll();
  PlatReset();
}

TEST_F(D3DObjectTest, ScenesAndViewportsInOrder) {
  Open(16, 16, PlatMode565(16, 16));
  const auto quad = Quad(0, 0, 4, 4);
  // Open already began a scene, so a second BeginScene is refused, a second EndScene is refused,
  // and drawing between scenes is refused.
  EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
  EXPECT_EQ(device->EndScene(), D3D_OK);
  EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
  EXPECT_EQ(Draw(D3DPT_TRIANGLEFAN, quad), D3DERR_SCENE_NOT_IN_SCENE);
  EXPECT_EQ(device->BeginScene(), D3D_OK);
  EXPECT_EQ(PlatLiveD3DDevices()[0].scenes, 1u);

  // A viewport takes its data only once added, and becomes current only with data.
  IDirect3DViewport3* other = nullptr;
  ASSERT_EQ(d3d->CreateViewport(&other, nullptr), D3D_OK);
  D3DVIEWPORT2 v{};
  v.dwSize = sizeof v;
  v.dwWidth = v.dwHeight = 8;
  // The order of calls matters. Setting data on a viewport the device does not own fails. Making
  // it current before it is added fails, and so does adding it twice. Once added, it still cannot
  // become current until it has data.
  EXPECT_EQ(other->SetViewport2(&v), D3DERR_VIEWPORTHASNODEVICE);
  EXPECT_EQ(device->SetCurrentViewport(other), DDERR_INVALIDPARAMS);
  ASSERT_EQ(device->AddViewport(other), D3D_OK);
  EXPECT_EQ(device->AddViewport(other), DDERR_INVALIDPARAMS);
  EXPECT_EQ(device->SetCurrentViewport(other), D3DERR_VIEWPORTDATANOTSET);
  v.dwSize = 0;
  // A zero dwSize is rejected, so the viewport still has no data after this call.
  EXPECT_EQ(other->SetViewport2(&v), DDERR_INVALIDPARAMS);
  // The device's reference keeps the viewport alive until the device itself is released.
  other->Release();  // the device keeps it

  // Transform and light state are accepted and kept count of.
  const D3DMATRIX identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity), D3D_OK);
  EXPECT_EQ(device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0), D3D_OK);
  EXPECT_EQ(PlatLiveD3DDevices()[0].transformsSet, 1u);
  EXPECT_EQ(PlatLiveD3DDevices()[0].lightStatesSet, 1u);
}

TEST_F(D3DObjectTest, LockedOrLostTargetRefusesDrawing) {
  Open(16, 16, PlatMode565(16, 16));
  // The half-pixel offsets make the quad cover every pixel of the 16x16 target.
  const auto quad = Quad(-0.5f, -0.5f, 15.5f, 15.5f);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  ASSERT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  // Drawing is refused while the target is locked, and again while it is lost. The pixel stays 0
  // because the lost target was not written to. After Restore the same quad draws, and white comes
  // out as 0xFFFF in 565.
  EXPECT_EQ(Draw(D3DPT_TRIANGLEFAN, quad), DDERR_SURFACEBUSY);
  ASSERT_EQ(target->Unlock(nullptr), DD_OK);
  PlatLoseSurface(target);
  EXPECT_EQ(Draw(D3DPT_TRIANGLEFAN, quad), DDERR_SURFACELOST);
  EXPECT_EQ(At(3, 3), 0u);
  ASSERT_EQ(target->Restore(), DD_OK);
  EXPECT_EQ(Draw(D3DPT_TRIANGLEFAN, quad), D3D_OK);
  EXPECT_EQ(At(3, 3), 0xFFFFu);
}

TEST_F(D3DObjectTest, EveryInjectedFailureComesBackAsItsCode) {
  Open(16, 16, PlatMode565(16, 16));
  IDirect3DTexture2* texture = Texture(2, 2, PlatTextureFormat(16, 0xF800, 0x07E0, 0x1F, 0), {1, 2, 3, 4});
  IDirect3DViewport3* spare = nullptr;
  ASSERT_EQ(d3d->CreateViewport(&spare, nullptr), D3D_OK);
  D3DVIEWPORT2 data{};
  data.dwSize = sizeof data;
  data.dwWidth = data.dwHeight = 16;
  struct Case {
    PlatFail op;
    HRESULT code;
    std::function<HRESULT()> call;
  };
  void* out = nullptr;
  std::vector<DDPIXELFORMAT> formats;
  std::vector<Listed> devices;
  const auto quad = Quad(0, 0, 4, 4);
  // Each case arms a single failure with PlatFailNext, then makes the matching call and expects
  // exactly the injected code. Because each failure is used up by its own call, the set-up calls
  // in later cases, such as the surface query in the last case, run normally.
  const Case cases[] = {
      {PlatFail::QueryDirect3D3, E_NOINTERFACE, [&] { return dd->QueryInterface(IID_IDirect3D3, &out); }},
      {PlatFail::EnumDevices, DDERR_INVALIDOBJECT, [&] { return d3d->EnumDevices(CollectDevice, &devices); }},
      {PlatFail::CreateViewport, DDERR_OUTOFMEMORY,
       [&] { return d3d->CreateViewport(reinterpret_cast<IDirect3DViewport3**>(&out), nullptr); }},
      {PlatFail::AddViewport, DDERR_INVALIDPARAMS, [&] { return device->AddViewport(spare); }},
      {PlatFail::SetViewport2, DDERR_INVALIDPARAMS, [&] { return viewport->SetViewport2(&data); }},
      {PlatFail::SetCurrentViewport, DDERR_INVALIDPARAMS, [&] { return device->SetCurrentViewport(viewport); }},
      {PlatFail::EndScene, D3DERR_SCENE_END_FAILED, [&] { return device->EndScene(); }},
      {PlatFail::BeginScene, DDERR_SURFACELOST, [&] { return device->BeginScene(); }},
      {PlatFail::SetTexture, DDERR_INVALIDOBJECT, [&] { return device->SetTexture(0, texture); }},
      {PlatFail::DrawPrimitive, DDERR_INVALIDPARAMS, [&] { return Draw(D3DPT_TRIANGLEFAN, quad); }},
      {PlatFail::EnumTextureFormats, DDERR_GENERIC, [&] { return device->EnumTextureFormats(CollectFormat, &formats); }},
      {PlatFail::QueryTexture2, E_NOINTERFACE, [&] {
         IDirectDrawSurface* s = nullptr;
         texture->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void**>(&s));
         const HRESULT hr = s->QueryInterface(IID_IDirect3DTexture2, &out);
         s->Release();
         return hr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    PlatFailNext(c.op, c.code);
    EXPECT_EQ(c.call(), c.code);
  }
  // The failed enumerations never reached their callbacks, so nothing was collected.
  EXPECT_TRUE(devices.empty());
  EXPECT_TRUE(formats.empty());
  // A draw refused by injection is still entered in the draw record, with the injected code as its
  // result.
  EXPECT_EQ(PlatDrawCalls().back().result, DDERR_INVALIDPARAMS);
  // The injected AddViewport failure means the device never took the spare viewport, so the test
  // releases it itself.
  spare->Release();
}

TEST_F(D3DObjectTest, CreateDeviceFailsForTheNamedDeviceOnly) {
  dd = Windowed();
  ASSERT_EQ(dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d)), S_OK);
  // This target lacks DDSCAPS_SYSTEMMEMORY, unlike the one Open makes, yet it is still accepted as
  // a render target.
  target = Surface(8, 8, FormatOf(PlatMode565(8, 8)), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
  // The failure is armed for the HAL GUID only. Creating the RGB device first does not use it up.
  // The first HAL attempt fails and the second succeeds, so the failure happens once.
  PlatFailCreateDevice(&IID_IDirect3DHALDevice, DDERR_OUTOFVIDEOMEMORY);
  IDirect3DDevice3* rgb = nullptr;
  ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, target, &rgb, nullptr), D3D_OK);
  rgb->Release();
  EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device, nullptr), DDERR_OUTOFVIDEOMEMORY);
  ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device, nullptr), D3D_OK);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // No viewport was ever added to this device, so drawing is refused for want of a current
  // viewport.
  EXPECT_EQ(Draw(D3DPT_TRIANGLEFAN, Quad(0, 0, 4, 4)), D3DERR_NOCURRENTVIEWPORT);
  // With a null GUID, the failure applies to whichever device is created next, here the MMX
  // device.
  PlatFailCreateDevice(nullptr, E_INVALIDARG);
  EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DMMXDevice, target, &rgb, nullptr), E_INVALIDARG);
}

TEST_F(D3DObjectTest, DrawCallsAreRecordedWithTheirStates) {
  Open(16, 16, PlatMode565(16, 16));
  IDirect3DTexture2* texture = Texture(2, 2, PlatTextureFormat(16, 0xF800, 0x07E0, 0x1F, 0), {1, 2, 3, 4});
  ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
  ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1), D3D_OK);
  ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADDSMOOTH), D3D_OK);
  const auto quad = Quad(0, 0, 4, 4, 0x80102030);
  ASSERT_EQ(Draw(D3DPT_TRIANGLEFAN, quad, D3DDP_WAIT | D3DDP_DONOTCLIP), D3D_OK);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  EXPECT_EQ(Draw(D3DPT_TRIANGLESTRIP, quad), D3DERR_SCENE_NOT_IN_SCENE);
  // Each record holds a copy of the vertices and a snapshot of the device's states taken at draw
  // time, along with the flags, texture and result. The draw refused outside a scene is recorded
  // too.
  const auto calls = PlatDrawCalls();
  ASSERT_EQ(calls.size(), 2u);
  const PlatDrawCall& c = calls[0];
  EXPECT_EQ(c.device, device);
  EXPECT_EQ(c.primitive, DWORD{D3DPT_TRIANGLEFAN});
  EXPECT_EQ(c.vertexFormat, 0x144u);
  EXPECT_EQ(c.flags, DWORD{D3DDP_WAIT | D3DDP_DONOTCLIP});
  ASSERT_EQ(c.vertices.size(), 4u);
  EXPECT_EQ(c.vertices[2].sx, 4.0f);
  EXPECT_EQ(c.vertices[2].diffuse, 0x80102030u);
  EXPECT_EQ(c.states.alphaBlendEnable, 1u);
  EXPECT_EQ(c.states.colorOp, DWORD{D3DTOP_ADDSMOOTH});
  EXPECT_EQ(c.result, D3D_OK);
  EXPECT_NE(c.texture, nullptr);
  EXPECT_EQ(calls[1].result, D3DERR_SCENE_NOT_IN_SCENE);
  EXPECT_TRUE(PlatUnsupported().empty());
  PlatRecordDrawCalls(false);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  ASSERT_EQ(Draw(D3DPT_TRIANGLEFAN, quad), D3D_OK);
  // With recording off, the later draw succeeds but is not added, so the count stays at two.
  EXPECT_EQ(PlatDrawCalls().size(), 2u);
}

// The record is a test's, not a host's: off after a reset, so a host that
// draws for hours keeps no copy of its calls, and on only once asked for.
TEST_F(D3DObjectTest, DrawCallsAreRecordedOnlyOnceATestAsks) {
  PlatReset();
  Open(16, 16, PlatMode565(16, 16));
  const auto quad = Quad(0, 0, 4, 4);
  ASSERT_EQ(Draw(D3DPT_TRIANGLEFAN, quad), D3D_OK);
  // The draw made before recording was switched on leaves no trace, and switching it on does not
  // recover it.
  EXPECT_TRUE(PlatDrawCalls().empty());
  PlatRecordDrawCalls(true);
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, quad), D3D_OK);
  ASSERT_EQ(PlatDrawCalls().size(), 1u);
  EXPECT_EQ(PlatDrawCalls()[0].primitive, DWORD{D3DPT_TRIANGLESTRIP});
}

// Only what is asked for is timed: draws and the locks of texture surfaces
// while timing is on, nothing while it is off or after a reset.
TEST_F(D3DObjectTest, TimingCountsDrawsAndTextureLocksOnlyWhileOn) {
  Open(16, 16, PlatMode565(16, 16));
  const DDPIXELFORMAT f565 = PlatTextureFormat(16, 0xF800, 0x07E0, 0x1F, 0);
  // Filling the texture inside Texture() locks it once before timing starts, so that lock is never
  // counted.
  IDirect3DTexture2* texture = Texture(2, 2, f565, {1, 2, 3, 4});  // locked once, untimed
  IDirectDrawSurface* plain = Surface(4, 4, f565, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
  IDirectDrawSurface* face = nullptr;
  ASSERT_EQ(texture->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void**>(&face)), S_OK);
  auto lockUnlock = [](IDirectDrawSurface* s) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    ASSERT_EQ(s->Unlock(nullptr), DD_OK);
  };
  const auto quad = Quad(0, 0, 4, 4);
  ASSERT_EQ(Draw(D3DPT_TRIANGLEFAN, quad), D3D_OK);
  EXPECT_EQ(PlatGetTimings().draws, 0u);
  EXPECT_EQ(PlatGetTimings().drawSeconds, 0.0);

  PlatTimeCalls(true);
  ASSERT_EQ(Draw(D3DPT_TRIANGLEFAN, quad), D3D_OK);
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, quad), D3D_OK);
  lockUnlock(face);
  lockUnlock(plain);  // not a texture
  PlatFailNext(PlatFail::DrawPrimitive, DDERR_GENERIC);
  // This draw fails before it reaches the rasteriser, so it is not timed. Together with the
  // untimed plain-surface lock, this leaves 2 draws and 1 texture lock.
  EXPECT_EQ(Draw(D3DPT_TRIANGLEFAN, quad), DDERR_GENERIC);  // refused before the rasteriser
  PlatTimings t = PlatGetTimings();
  EXPECT_EQ(t.draws, 2u);
  EXPECT_EQ(t.textureLocks, 1u);
  // Durations depend on the host, so they are only checked to be non-negative.
  EXPECT_GE(t.drawSeconds, 0.0);
  EXPECT_GE(t.textureSeconds, 0.0);

  PlatTimeCalls(false);
  ASSERT_EQ(Draw(D3DPT_TRIANGLEFAN, quad), D3D_OK);
  lockUnlock(face);
  EXPECT_EQ(PlatGetTimings().draws, 2u);
  EXPECT_EQ(PlatGetTimings().textureLocks, 1u);
  // Switching timing back on clears the counts gathered so far.
  PlatTimeCalls(true);  // starts over
  EXPECT_EQ(PlatGetTimings().draws, 0u);
  EXPECT_EQ(PlatGetTimings().textureLocks, 0u);
  face->Release();
  plain->Release();
}

TEST_F(D3DObjectTest, UnsupportedListNamesExactlyWhatIsOutsideTheModel) {
  Open(16, 16, PlatMode565(16, 16));
  IDirect3DTexture2* texture = Texture(2, 2, PlatTextureFormat(16, 0xF800, 0x07E0, 0x1F, 0), {1, 2, 3, 4});
  // What the Direct3D plug-in sets up is all inside the model.
  ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0), D3D_OK);
  ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), D3D_OK);
  ASSERT_EQ(device->SetTexture(1, nullptr), D3D_OK);
  ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP), D3D_OK);
  ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE), D3D_OK);
  ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_NOTEQUAL), D3D_OK);
  EXPECT_TRUE(PlatUnsupported().empty());

  const auto quad = Quad(0, 0, 4, 4);
  ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1), D3D_OK);
  // The entries below appear in the order the calls were made. Fog stays on through several later
  // draws yet is named only once. An entry also stays in the list after its state returns to a
  // modelled value, as the COLORARG1 and MAGFILTER pairs show.
  EXPECT_EQ(Draw(D3DPT_TRIANGLEFAN, quad), D3D_OK);  // an unmodelled state alone changes nothing
  ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_DESTCOLOR), D3D_OK);
  EXPECT_EQ(Draw(D3DPT_TRIANGLEFAN, quad), DDERR_UNSUPPORTED);  // a modelled state with an unmodelled value
  ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE), D3D_OK);
  ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT), D3D_OK);
  ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
  ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MAGFILTER, 3), D3D_OK);
  ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT), D3D_OK);
  ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
  ASSERT_EQ(device->SetTexture(1, texture), D3D_OK);
  // With a texture bound on stage 1, the draw is refused.
  EXPECT_EQ(Draw(D3DPT_TRIANGLEFAN, quad), DDERR_UNSUPPORTED);
  ASSERT_EQ(device->SetTexture(1, nullptr), D3D_OK);
  // The triangle list, the other vertex format and 65 vertices are refused outright, while the fan
  // with D3DDP_DONOTUPDATEEXTENTS still draws. Each is still named in the list. The default
  // D3DDP_DONOTCLIP flag never appears, so that flag is modelled.
  EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, {V(0, 0), V(4, 0), V(0, 4)}), DDERR_INVALIDPARAMS);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0x142, const_cast<D3DTLVERTEX144*>(quad.data()), 4, 0),
            DDERR_INVALIDPARAMS);
  EXPECT_EQ(Draw(D3DPT_TRIANGLEFAN, std::vector<D3DTLVERTEX144>(65, V(0, 0))), DDERR_INVALIDPARAMS);
  EXPECT_EQ(Draw(D3DPT_TRIANGLEFAN, quad, D3DDP_DONOTUPDATEEXTENTS), D3D_OK);
  EXPECT_EQ(PlatUnsupported(), (std::vector<std::string>{
                                   "SetRenderState(state 28, 1)",
                                   "SetRenderState(D3DRENDERSTATE_SRCBLEND, 9)",
                                   "SetTextureStageState(0, D3DTSS_COLORARG1, 18)",
                                   "SetTextureStageState(0, D3DTSS_MAGFILTER, 3)",
                                   "SetTextureStageState(1, D3DTSS_COLORARG1, 2)",
                                   "SetTexture(1, texture)",
                                   "DrawPrimitive(primitive 4)",
                                   "DrawPrimitive(vertex format 0x142)",
                                   "DrawPrimitive(65 vertices)",
                                   "DrawPrimitive(flags 8)",
                               }));
}

namespace {

// seen counts the callbacks made so far, so index records where the chosen device came in the
// enumeration order, and guid is that device's GUID.
struct Pick {
  int index = -1, hardware = -1;
  GUID guid{};
  int seen = 0;
};

// The Direct3D plug-in's choice: the first hardware device that can fog, else the first hardware device.
HRESULT PickDevice(GUID* guid, char*, char*, D3DDEVICEDESC* hw, D3DDEVICEDESC*, void* context) {
  // A device counts as hardware only if its hardware descriptor has a non-zero colour model. It
  // counts as fog-capable only if it has both the ADDSMOOTH and SELECTARG2 texture ops. On the
  // default machine, the RGB and MMX entries are skipped and the HAL entry is taken at index 1.
  auto* p = static_cast<Pick*>(context);
  const bool fog = (hw->dwTextureOpCaps & D3DTEXOPCAPS_ADDSMOOTH) && (hw->dwTextureOpCaps & D3DTEXOPCAPS_SELECTARG2);
  if (hw->dcmColorModel != 0 && (p->index < 0 || fog)) {
    p->index = p->seen;
    // The GUID pointer is dereferenced without a check, so this callback relies on each hardware
    // device having a GUID.
    p->guid = *guid;
  }
  ++p->seen;
  return D3DENUMRET_OK;
}

}  // namespace

// The Direct3D plug-in's start-up on the unconfigured machine, then one frame on screen.
TEST_F(D3DObjectTest, PluginStartUpOnTheDefaultMachineDrawsAFrame) {
  dd = FullScreen();
  ASSERT_EQ(dd->SetDisplayMode(640, 480, 16), DD_OK);
  ASSERT_EQ(dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d)), S_OK);
  Pick pick;
  ASSERT_EQ(d3d->EnumDevices(PickDevice, &pick), D3D_OK);
  ASSERT_EQ(pick.index, 1);
  EXPECT_TRUE(pick.guid == IID_IDirect3DHALDevice);

  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  // A primary flip chain with one back buffer. The device renders into the back buffer.
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = 1;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
  IDirectDrawSurface* front = nullptr;
  ASSERT_EQ(dd->CreateSurface(&desc, &front, nullptr), DD_OK);
  IDirectDrawSurface* back = BackOf(front);
  ASSERT_EQ(d3d->CreateDevice(pick.guid, back, &device, nullptr), D3D_OK);
  // The reference that BackOf handed out is dropped here, and the device's own reference keeps the
  // back buffer alive.
  back->Release();
  ASSERT_EQ(d3d->CreateViewport(&viewport, nullptr), D3D_OK);
  ASSERT_EQ(device->AddViewport(viewport), D3D_OK);
  // The fields are set in the order of D3DVIEWPORT2: size, position, size in pixels, clip origin
  // and clip extent (height negative, as in SetViewport), then the Z range.
  D3DVIEWPORT2 v{sizeof(D3DVIEWPORT2), 0, 0, 640, 480, 0.0f, 0.0f, 640.0f, -480.0f, 0.0f, 1.0f};
  ASSERT_EQ(viewport->SetViewport2(&v), D3D_OK);
  ASSERT_EQ(device->SetCurrentViewport(viewport), D3D_OK);
  const D3DMATRIX identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity), D3D_OK);
  ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0), D3D_OK);
  ASSERT_EQ(device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0), D3D_OK);
  ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), D3D_OK);
  ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
  ASSERT_EQ(device->SetTexture(1, nullptr), D3D_OK);
  ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE), D3D_OK);
  ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
  ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), D3D_OK);
  ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT), D3D_OK);
  ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT), D3D_OK);
  ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP), D3D_OK);
  ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0), D3D_OK);

  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // The quad's edges at .5 cover pixels 100 to 163 across and 50 to 113 down, a 64x64 block.
  // Opaque green comes out as 0x07E0 in 565, and the checks below test both corners and the pixels
  // just outside them.
  ASSERT_EQ(Draw(D3DPT_TRIANGLEFAN, Quad(99.5f, 49.5f, 163.5f, 113.5f, 0xFF00FF00)), D3D_OK);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  // The flip puts the rendered back buffer on screen, where PlatGetFrontBuffer reads it.
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  PlatImage shown;
  ASSERT_TRUE(PlatGetFrontBuffer(&shown));
  EXPECT_EQ(shown.Pixel(100, 50), 0x07E0u);
  EXPECT_EQ(shown.Pixel(163, 113), 0x07E0u);
  EXPECT_EQ(shown.Pixel(164, 113), 0u);
  EXPECT_EQ(shown.Pixel(99, 50), 0u);
  EXPECT_TRUE(PlatUnsupported().empty());

  // The device is released and nulled here so that ReleaseAll does not release it again. Releasing
  // the front surface gives back the whole flip chain, and the fixture releases the viewport,
  // Direct3D and DirectDraw later.
  device->Release();
  device = nullptr;
  front->Release();
}
