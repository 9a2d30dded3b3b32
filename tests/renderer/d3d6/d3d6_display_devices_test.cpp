// The DirectDraw device list of the Direct3D plug-in and the viewport set-up.
#include "D3D6DisplayDevices.h"
#include "d3d6_support.h"

namespace {

// The GUID varies with the first character of the description, and the driver name is "driver of "
// followed by the description.
PlatDeviceConfig Display(const char* description, bool guid, DWORD caps, PlatDeviceKind kind = PlatDeviceKind::Display) {
  PlatDeviceConfig d = PlatDefaultDevice();
  d.description = description;
  d.driverName = std::string("driver of ") + description;
  d.hasGuid = guid;
  d.guid = GUID{0x2000u + unsigned(description[0]), 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  d.caps = caps;
  d.kind = kind;
  return d;
}

}  // namespace

TEST(D3D6DisplayDevices, DefaultMachineHasOneDeviceThePrimaryDriver) {
  PlatReset();
  DDDeviceList list;
  int dev = -1;
  const size_t before = D3D6LogLines().size();
  // The default machine's one device is the primary driver, which has no GUID. The expected log
  // starts with an empty line.
  ASSERT_EQ(EnumDDDevices(&list, &dev), 1);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(dev, 0);
  EXPECT_EQ(list.records[0].GuidPointer(), nullptr);
  const std::string description = list.records[0].description;
  EXPECT_EQ(D3D6LogSince(before), (std::vector<std::string>{"", "EnumDDDevices report : 1 devices found",
                                                            "\t0\t'" + description + "'",
                                                            "Picking DirectDraw device 0, '" + description + "'"}));
}

TEST(D3D6DisplayDevices, OnlyThreeDimensionalHardwareIsListedAndTheChoiceFallsBack) {
  // A lacks 3D, B is a 3D non-display device, C has 3D but also NOHARDWARE, and D has 3D but no
  // GUID. Only B and D are listed, and C produces one note line per enumeration.
  const DWORD caps3d = DDCAPS_3D | DDCAPS_BLT;
  PlatReset({Display("A flat", true, DDCAPS_BLT), Display("B card", true, caps3d, PlatDeviceKind::NonDisplay),
             Display("C soft", true, caps3d | DDCAPS_NOHARDWARE, PlatDeviceKind::AttachedSecondary),
             Display("D main", false, caps3d | DDCAPS_BLT)});
  struct Case {
    int dev, want;
  };
  // -1 and 2, which is outside the two entries, both fall back to 1. A valid 0 or 1 is kept.
  for (const Case& c : {Case{-1, 1}, Case{2, 1}, Case{0, 0}, Case{1, 1}}) {
    DDDeviceList list;
    int dev = c.dev;
    const size_t before = D3D6LogLines().size();
    ASSERT_EQ(EnumDDDevices(&list, &dev), 1);
    ASSERT_EQ(list.count, 2);
    EXPECT_STREQ(list.records[0].description, "B card");
    EXPECT_STREQ(list.records[1].description, "D main");
    EXPECT_NE(list.records[0].GuidPointer(), nullptr);
    EXPECT_EQ(dev, c.want) << c.dev;
    EXPECT_EQ(CountLines(D3D6LogSince(before), "Note : device driver of C soft has DDCAPS_3D but DDCAPS_NOHARDWARE as well"), 1);
  }
}

TEST(D3D6DisplayDevices, NoThreeDimensionalDeviceGivesDeviceZeroAndAFailedEnumerationFails) {
  PlatReset({Display("A flat", false, DDCAPS_BLT)});
  DDDeviceList list;
  int dev = -1;
  // With no 3D device, enumeration still succeeds, with an empty list, device 0 and an empty
  // description in the log.
  EXPECT_EQ(EnumDDDevices(&list, &dev), 1);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(dev, 0);
  EXPECT_EQ(D3D6LogLines().back(), "Picking DirectDraw device 0, ''");
  PlatFailNext(PlatFail::DirectDrawEnumerateEx, DDERR_GENERIC);
  EXPECT_EQ(EnumDDDevices(&list, &dev), 0);
  EXPECT_EQ(D3D6LogLines().back(), "DirectDrawEnumerateEx returns != DD_OK");
  // With a null context the callback returns FALSE, which ends the enumeration.
  EXPECT_EQ(EnumDDDeviceCallback(nullptr, nullptr, nullptr, nullptr, nullptr), FALSE);
}

TEST(D3D6DisplayDevices, ViewportIsMadeAddedAndCurrentOrTheFailureNamed) {
  struct Case {
    PlatFail fail;
    const char* text;
  };
  // Count_ with null text is the case where nothing is made to fail.
  const Case cases[] = {{PlatFail::Count_, nullptr},
                        {PlatFail::CreateViewport, "Cannot create viewport"},
                        {PlatFail::AddViewport, "Cannot add viewport to device"},
                        {PlatFail::SetViewport2, "SetViewport2 fails"},
                        {PlatFail::SetCurrentViewport, "SetCurrentViewport fails"}};
  for (const Case& c : cases) {
    StandIn machine;
    IDirect3DViewport3* viewport = nullptr;
    if (c.text) PlatFailNext(c.fail, DDERR_GENERIC);
    const int ok = SetupViewport(machine.d3d, machine.device, &viewport, 800, 600);
    EXPECT_EQ(ok, c.text ? 0 : 1);
    if (c.text) {
      EXPECT_EQ(D3D6LogLines().back(), c.text);
    } else {
      EXPECT_EQ(PlatLiveD3DDevices()[0].currentViewport, viewport);
      D3DVIEWPORT2 data{};
      data.dwSize = sizeof data;
      viewport->GetViewport2(&data);
      EXPECT_EQ(data.dwWidth, 800u);
      EXPECT_EQ(data.dwHeight, 600u);
      // The clip height is negative, the screen height negated, and the largest Z is 1.
      EXPECT_EQ(data.dvClipHeight, -600.0f);
      EXPECT_EQ(data.dvMaxZ, 1.0f);
      // A second set-up releases the first viewport.
      EXPECT_EQ(SetupViewport(machine.d3d, machine.device, &viewport, 640, 480), 1);
      // Two viewports stay alive after the second set-up.
      EXPECT_EQ(PlatGetLiveObjects().viewports, 2) << "the device still holds the first one it was given";
    }
    // Releases the reference the test holds, whether or not set-up succeeded.
    if (viewport) viewport->Release();
  }
}
