#include <string>
#include <vector>

#include "fixture.h"

namespace {

using DirectDrawTest = PlatTest;

// One record per enumeration callback; hasGuid is false when the callback received a null GUID,
// and then guid stays zero.
struct Listed {
  bool hasGuid;
  GUID guid;
  std::string description;
  std::string name;
  HMONITOR monitor;
};

// Callback for DirectDrawEnumerateA; context must point to a std::vector<Listed>. Returning TRUE
// asks the enumeration to continue.
BOOL Collect(GUID* guid, const char* description, const char* name, void* context) {
  static_cast<std::vector<Listed>*>(context)->push_back(
      {guid != nullptr, guid ? *guid : GUID{}, description, name, nullptr});
  return TRUE;
}

// Same as Collect for DirectDrawEnumerateExA, which also passes the device's monitor handle.
BOOL CollectEx(GUID* guid, const char* description, const char* name, void* context, HMONITOR monitor) {
  static_cast<std::vector<Listed>*>(context)->push_back(
      {guid != nullptr, guid ? *guid : GUID{}, description, name, monitor});
  return TRUE;
}

// Builds a device that differs from the default only in name, description, kind and the GUID's
// Data1, so a test can find it by guidTag, e.g. tag 2 gives guid.Data1 == 2.
PlatDeviceConfig Device(const char* name, uint32_t guidTag, PlatDeviceKind kind) {
  PlatDeviceConfig d = PlatDefaultDevice();
  d.driverName = name;
  d.description = std::string(name) + " description";
  d.hasGuid = true;
  d.guid = {guidTag, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  d.kind = kind;
  return d;
}

TEST_F(DirectDrawTest, DefaultDeviceIsThePrimaryDisplayDriver) {
  std::vector<Listed> seen;
  ASSERT_EQ(DirectDrawEnumerateA(Collect, &seen), DD_OK);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].hasGuid);
  EXPECT_EQ(seen[0].name, "display");

  IDirectDraw* dd = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  DDCAPS caps{};
  caps.dwSize = sizeof caps;
  // The default device reports hardware blit, source color keying and primary gamma.
  ASSERT_EQ(dd->GetCaps(&caps, nullptr), DD_OK);
  EXPECT_TRUE(caps.dwCaps & DDCAPS_BLT);
  EXPECT_TRUE(caps.dwCaps & DDCAPS_COLORKEY);
  EXPECT_TRUE(caps.dwCKeyCaps & DDCKEYCAPS_SRCBLT);
  EXPECT_TRUE(caps.dwCaps2 & DDCAPS2_PRIMARYGAMMA);
  // The size field must be set.
  DDCAPS zeroed{};
  // A DDCAPS whose dwSize is 0 is refused just like a null pointer.
  EXPECT_EQ(dd->GetCaps(&zeroed, nullptr), DDERR_INVALIDPARAMS);
  EXPECT_EQ(dd->GetCaps(nullptr, nullptr), DDERR_INVALIDPARAMS);

  DDSURFACEDESC2 mode{};
  mode.dwSize = sizeof mode;
  // The default desktop is 1024x768 at 16 bits; green mask 0x7E0 means six green bits, the 565
  // layout.
  ASSERT_EQ(dd->GetDisplayMode(&mode), DD_OK);
  EXPECT_EQ(mode.dwWidth, 1024u);
  EXPECT_EQ(mode.dwHeight, 768u);
  EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 16u);
  EXPECT_EQ(mode.ddpfPixelFormat.dwGBitMask, 0x7E0u);

  // IDirectDraw4 is the same object with one more reference.
  IDirectDraw4* dd4 = nullptr;
  // Success hands back the same pointer with its count raised, so both Release calls below are
  // needed.
  ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&dd4)), S_OK);
  EXPECT_EQ(dd4, dd);
  // Preset to a non-null value so the test can see that a refused QueryInterface writes null.
  void* nothing = reinterpret_cast<void*>(1);
  EXPECT_EQ(dd->QueryInterface(IID_IDirectDrawClipper, &nothing), E_NOINTERFACE);
  EXPECT_EQ(nothing, nullptr);
  // The count is shared: releasing dd4 leaves 1, releasing dd then reaches 0.
  EXPECT_EQ(dd4->Release(), 1u);
  EXPECT_EQ(dd->Release(), 0u);
}

TEST_F(DirectDrawTest, EnumerationListsDevicesByKindInOrder) {
  // Four devices of three kinds; list order decides enumeration order.
  PlatReset({PlatDefaultDevice(), Device("second", 2, PlatDeviceKind::Display),
             Device("attached", 3, PlatDeviceKind::AttachedSecondary),
             Device("card3d", 4, PlatDeviceKind::NonDisplay)});
  std::vector<Listed> plain;
  // Plain enumeration lists only the two Display devices, the default first.
  ASSERT_EQ(DirectDrawEnumerateA(Collect, &plain), DD_OK);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_FALSE(plain[0].hasGuid);
  EXPECT_EQ(plain[1].name, "second");
  EXPECT_EQ(plain[1].description, "second description");
  EXPECT_EQ(plain[1].guid.Data1, 2u);

  std::vector<Listed> ex;
  // With these flags every kind is listed, still in configuration order: attached secondary third,
  // non-display fourth.
  ASSERT_EQ(DirectDrawEnumerateExA(CollectEx, &ex, DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES |
                                                       DDENUM_NONDISPLAYDEVICES),
            DD_OK);
  ASSERT_EQ(ex.size(), 4u);
  EXPECT_EQ(ex[2].name, "attached");
  EXPECT_EQ(ex[3].name, "card3d");
  EXPECT_NE(ex[0].monitor, nullptr);
  EXPECT_EQ(ex[3].monitor, nullptr);  // not a display
  std::vector<Listed> exPlain;
  // Flags 0 behave like plain enumeration: two devices.
  DirectDrawEnumerateExA(CollectEx, &exPlain, 0);
  EXPECT_EQ(exPlain.size(), 2u);

  // Creation by GUID picks that device; an unknown GUID is refused.
  GUID guid = plain[1].guid;
  IDirectDraw* dd = nullptr;
  // plain[1].guid is the "second" device's tag 2, so this object drives device index 1.
  ASSERT_EQ(DirectDrawCreate(&guid, &dd, nullptr), DD_OK);
  HWND w = MakeWindow(WS_POPUP, 0, 0, 640, 480);
  ASSERT_EQ(dd->SetCooperativeLevel(w, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
  // Only device 1 switches to 800 wide; device 0 keeps 1024.
  ASSERT_EQ(dd->SetDisplayMode(800, 600, 16), DD_OK);
  EXPECT_EQ(PlatCurrentMode(1).width, 800u);
  EXPECT_EQ(PlatCurrentMode(0).width, 1024u);
  dd->Release();
  guid.Data1 = 99;
  // Data1 99 matches no configured device, and the out pointer is set to null.
  EXPECT_EQ(DirectDrawCreate(&guid, &dd, nullptr), DDERR_INVALIDDIRECTDRAWGUID);
  EXPECT_EQ(dd, nullptr);
}

TEST_F(DirectDrawTest, CallbackCanStopTheEnumeration) {
  // Two devices, but the callback returns FALSE on the first, so it runs once.
  PlatReset({PlatDefaultDevice(), Device("second", 2, PlatDeviceKind::Display)});
  int calls = 0;
  DirectDrawEnumerateA(
      [](GUID*, const char*, const char*, void* c) -> BOOL {
        ++*static_cast<int*>(c);
        return FALSE;
      },
      &calls);
  EXPECT_EQ(calls, 1);
}

TEST_F(DirectDrawTest, InjectedFailuresAnswerTheirCodeThenWorkAgain) {
  std::vector<Listed> seen;
  // The injected code answers the next enumeration only, before any callback runs, so seen stays
  // empty.
  PlatFailNext(PlatFail::DirectDrawEnumerate, DDERR_GENERIC);
  EXPECT_EQ(DirectDrawEnumerateA(Collect, &seen), DDERR_GENERIC);
  EXPECT_TRUE(seen.empty());
  // The following call works again.
  EXPECT_EQ(DirectDrawEnumerateA(Collect, &seen), DD_OK);

  IDirectDraw* dd = nullptr;
  PlatFailNext(PlatFail::DirectDrawCreate, DDERR_NODIRECTDRAWHW, 1, 1);  // the second call fails
  // The first creation is unaffected; only the next one carries the injected error.
  ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  IDirectDraw* other = nullptr;
  EXPECT_EQ(DirectDrawCreate(nullptr, &other, nullptr), DDERR_NODIRECTDRAWHW);
  // A failed creation writes null to its out pointer.
  EXPECT_EQ(other, nullptr);

  PlatFailNext(PlatFail::EnumDisplayModes, DDERR_GENERIC);
  EXPECT_EQ(dd->EnumDisplayModes(0, nullptr, nullptr, [](DDSURFACEDESC2*, void*) -> HRESULT { return 1; }),
            DDERR_GENERIC);
  PlatFailNext(PlatFail::QueryDirectDraw4, E_NOINTERFACE);
  void* dd4 = nullptr;
  // Even a supported interface is refused while a failure is pending, with a null result.
  EXPECT_EQ(dd->QueryInterface(IID_IDirectDraw4, &dd4), E_NOINTERFACE);
  EXPECT_EQ(dd4, nullptr);

  HWND w = MakeWindow(WS_POPUP, 0, 0, 640, 480);
  PlatFailNext(PlatFail::SetCooperativeLevel, DDERR_EXCLUSIVEMODEALREADYSET);
  EXPECT_EQ(dd->SetCooperativeLevel(w, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DDERR_EXCLUSIVEMODEALREADYSET);
  // A failed SetCooperativeLevel leaves exclusive mode untaken, and the retry then succeeds.
  EXPECT_FALSE(PlatIsExclusive());
  ASSERT_EQ(dd->SetCooperativeLevel(w, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
  PlatFailNext(PlatFail::SetDisplayMode, DDERR_UNSUPPORTEDMODE);
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 16), DDERR_UNSUPPORTEDMODE);
  // The failed mode switch left the desktop mode at 1024.
  EXPECT_EQ(PlatCurrentMode().width, 1024u);
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 16), DD_OK);
  dd->Release();
}

TEST_F(DirectDrawTest, ModesAreEnumeratedInListOrderWithTheirFormats) {
  PlatDeviceConfig d = PlatDefaultDevice();
  // Two 800x600 entries, one 555 and one 565, in that order; the mode switch below depends on it.
  d.modes = {PlatModeBits(640, 480, 8), PlatMode555(800, 600), PlatModeBits(1024, 768, 32), PlatMode565(800, 600)};
  PlatReset({d});
  IDirectDraw* dd = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  std::vector<DDSURFACEDESC2> modes;
  auto collect = [](DDSURFACEDESC2* m, void* c) -> HRESULT {
    static_cast<std::vector<DDSURFACEDESC2>*>(c)->push_back(*m);
    return DDENUMRET_OK;
  };
  // Reports every mode in list order, each as a full surface description.
  ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &modes, collect), DD_OK);
  ASSERT_EQ(modes.size(), 4u);
  const DWORD needed = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  EXPECT_EQ(modes[0].dwFlags & needed, needed);
  EXPECT_EQ(modes[0].ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8, DWORD{DDPF_PALETTEINDEXED8});
  // Green mask 0x3E0 is five green bits, the 555 layout; its flags are exactly DDPF_RGB.
  EXPECT_EQ(modes[1].ddpfPixelFormat.dwGBitMask, 0x3E0u);
  EXPECT_EQ(modes[1].ddpfPixelFormat.dwFlags, DWORD{DDPF_RGB});
  EXPECT_EQ(modes[2].ddpfPixelFormat.dwRGBBitCount, 32u);
  EXPECT_EQ(modes[3].ddpfPixelFormat.dwGBitMask, 0x7E0u);
  // 800 pixels at 2 bytes need at least 1600 bytes per row.
  EXPECT_GE(modes[3].lPitch, 1600);

  // A filter by size; a callback answering DDENUMRET_CANCEL stops.
  DDSURFACEDESC2 filter{};
  // Only DDSD_WIDTH is set, so only the width filters: both 800-wide modes match.
  filter.dwSize = sizeof filter;
  filter.dwFlags = DDSD_WIDTH;
  filter.dwWidth = 800;
  modes.clear();
  dd->EnumDisplayModes(0, &filter, &modes, collect);
  EXPECT_EQ(modes.size(), 2u);
  int calls = 0;
  dd->EnumDisplayModes(0, nullptr, &calls, [](DDSURFACEDESC2*, void* c) -> HRESULT {
    ++*static_cast<int*>(c);
    return DDENUMRET_CANCEL;
  });
  EXPECT_EQ(calls, 1);

  // The same size twice: the mode switch takes the first listed of that depth.
  HWND w = MakeWindow(WS_POPUP, 0, 0, 800, 600);
  // The window is the one made on the line above.
  ASSERT_EQ(dd->SetCooperativeLevel(w, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
  // Two 800x600 16-bit modes exist; the first listed, 555, is chosen, as the green mask check
  // shows.
  ASSERT_EQ(dd->SetDisplayMode(800, 600, 16), DD_OK);
  DDSURFACEDESC2 now{};
  now.dwSize = sizeof now;
  dd->GetDisplayMode(&now);
  EXPECT_EQ(now.ddpfPixelFormat.dwGBitMask, 0x3E0u);
  // No 640x400 mode is in the list.
  EXPECT_EQ(dd->SetDisplayMode(640, 400, 16), DDERR_INVALIDMODE);
  dd->Release();
}

TEST_F(DirectDrawTest, CooperativeLevelRules) {
  HWND w = MakeWindow(WS_POPUP, 0, 0, 640, 480);
  IDirectDraw* a = nullptr;
  IDirectDraw* b = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &a, nullptr), DD_OK);
  // Two objects on the same device, used to test that exclusive mode belongs to one holder.
  ASSERT_EQ(DirectDrawCreate(nullptr, &b, nullptr), DD_OK);
  // Flag combinations that make no sense.
  EXPECT_EQ(a->SetCooperativeLevel(w, DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
  EXPECT_EQ(a->SetCooperativeLevel(w, DDSCL_NORMAL | DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DDERR_INVALIDPARAMS);
  EXPECT_EQ(a->SetCooperativeLevel(nullptr, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DDERR_NOHWND);
  // Surfaces need a level, the display mode needs exclusive mode.
  DDSURFACEDESC2 desc{};
  // A primary surface request made before any cooperative level is set.
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface* s = nullptr;
  EXPECT_EQ(a->CreateSurface(&desc, &s, nullptr), DDERR_NOCOOPERATIVELEVELSET);
  EXPECT_EQ(a->SetDisplayMode(640, 480, 16), DDERR_NOEXCLUSIVEMODE);

  ASSERT_EQ(a->SetCooperativeLevel(w, 0x17), DD_OK);  // the full-screen flags of the renderer
  EXPECT_TRUE(PlatIsExclusive());
  // A second object can't take exclusive mode while the first holds it.
  EXPECT_EQ(b->SetCooperativeLevel(w, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DDERR_EXCLUSIVEMODEALREADYSET);
  // Object b was refused above because a holds exclusive mode; only the holder may change the
  // mode, and GetSystemMetrics follows it.
  ASSERT_EQ(a->SetDisplayMode(640, 480, 16), DD_OK);
  EXPECT_EQ(PlatCurrentMode().width, 640u);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);

  // Leaving exclusive mode gives it up and restores the desktop.
  ASSERT_EQ(a->SetCooperativeLevel(w, 0xE), DD_OK);
  EXPECT_FALSE(PlatIsExclusive());
  // Leaving exclusive mode puts the desktop mode, 1024 wide, back.
  EXPECT_EQ(PlatCurrentMode().width, 1024u);
  ASSERT_EQ(a->SetCooperativeLevel(w, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
  ASSERT_EQ(a->SetDisplayMode(800, 600, 16), DD_OK);
  // Releasing the object does too, and the other object can then take it.
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_FALSE(PlatIsExclusive());
  EXPECT_EQ(PlatCurrentMode().width, 1024u);
  // Releasing a dropped exclusive mode and the mode; b can now take it.
  EXPECT_EQ(b->SetCooperativeLevel(w, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
  b->Release();
}

TEST_F(DirectDrawTest, DevicesReportTheCapabilitiesTestsGiveThem) {
  // Device 0 with every capability bit cleared and a 32-bit 1280x1024 desktop.
  PlatDeviceConfig plain = PlatDefaultDevice();
  plain.caps = 0;
  plain.colorKeyCaps = 0;
  plain.caps2 = 0;
  plain.desktop = PlatModeBits(1280, 1024, 32);
  PlatReset({plain});
  // Windowed passes a null window at the normal level.
  IDirectDraw* dd = Windowed();
  DDCAPS caps{};
  caps.dwSize = sizeof caps;
  DDCAPS hel{};
  hel.dwSize = sizeof hel;
  ASSERT_EQ(dd->GetCaps(&caps, &hel), DD_OK);
  EXPECT_EQ(caps.dwCaps & (DDCAPS_BLT | DDCAPS_COLORKEY), 0u);
  EXPECT_EQ(caps.dwCaps2 & DDCAPS2_PRIMARYGAMMA, 0u);
  EXPECT_TRUE(hel.dwCaps & DDCAPS_BLT);  // the emulation still blits
  DDSURFACEDESC2 mode{};
  mode.dwSize = sizeof mode;
  dd->GetDisplayMode(&mode);
  // GetDisplayMode reports the configured desktop depth.
  EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 32u);

  // Without gamma capability the primary has no gamma control.
  IDirectDrawSurface* primary = PlainPrimary(dd);
  void* gamma = nullptr;
  EXPECT_EQ(primary->QueryInterface(IID_IDirectDrawGammaControl, &gamma), E_NOINTERFACE);
  primary->Release();
  dd->Release();
}

TEST_F(DirectDrawTest, ReleasedObjectAnswersAnErrorAndTheCallIsRecorded) {
  IDirectDraw* dd = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  EXPECT_EQ(PlatGetLiveObjects().directDraws, 1);
  EXPECT_EQ(dd->AddRef(), 2u);
  EXPECT_EQ(dd->Release(), 1u);
  EXPECT_EQ(dd->Release(), 0u);
  EXPECT_EQ(PlatGetLiveObjects().directDraws, 0);
  // After the count reaches 0 the object still answers: every call returns an error or 0 and is
  // recorded by interface and method name, in call order.
  EXPECT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DDERR_INVALIDOBJECT);
  EXPECT_EQ(dd->Release(), 0u);
  ASSERT_EQ(PlatUseAfterReleaseCount(), 2);
  EXPECT_EQ(PlatUseAfterReleaseCalls()[0], "IDirectDraw::SetCooperativeLevel");
  EXPECT_EQ(PlatUseAfterReleaseCalls()[1], "IDirectDraw::Release");
  // Clears the two records so the fixture's teardown check passes.
  PlatReset();  // the fixture checks for none
}

TEST_F(DirectDrawTest, ResetDestroysLeftoversWithoutCountingLaterCalls) {
  IDirectDraw* dd = Windowed();
  IDirectDrawSurface* s = Offscreen(dd, 8, 8);
  // The DirectDraw object and its 8x8 surface.
  EXPECT_EQ(PlatGetLiveObjects().Total(), 2);
  EXPECT_NE(PlatDescribeLiveObjects().find("surface 8x8"), std::string::npos);
  // Destroys both; the test keeps stale pointers to them.
  PlatReset();
  EXPECT_EQ(PlatGetLiveObjects().Total(), 0);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DDERR_INVALIDOBJECT);
  EXPECT_EQ(dd->Release(), 0u);
  // Calls on objects destroyed by a reset still fail, but are not counted as use after release.
  EXPECT_EQ(PlatUseAfterReleaseCount(), 0);
}

}  // namespace
