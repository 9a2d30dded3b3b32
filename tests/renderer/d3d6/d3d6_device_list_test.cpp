// The Direct3D device list: records, the choice of a device, the texts of
// the enumeration and the initial render states.
#include "D3D6DeviceList.h"
#include "d3d6_support.h"

namespace {

// Each index gets a distinct GUID. A hardware device has the RGB colour model and any other has 0,
// while emulation is always RGB. Fog adds ADDSMOOTH and SELECTARG2 to MODULATE.
PlatD3DDeviceConfig Device(int index, bool hardware, bool fog) {
  PlatD3DDeviceConfig d;
  d.guid = GUID{0x1000u + unsigned(index), 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  d.name = "device " + std::to_string(index);
  d.description = "description " + std::to_string(index);
  d.hardware.dcmColorModel = hardware ? DWORD(D3DCOLOR_RGB) : DWORD(0);
  d.hardware.dwDeviceRenderBitDepth = DDBD_16;
  d.hardware.dpcTriCaps.dwShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB;
  d.hardware.dwTextureOpCaps = D3DTEXOPCAPS_MODULATE | (fog ? DWORD(D3DTEXOPCAPS_ADDSMOOTH | D3DTEXOPCAPS_SELECTARG2) : DWORD(0));
  d.emulation = d.hardware;
  d.emulation.dcmColorModel = D3DCOLOR_RGB;
  return d;
}

struct Kind {
  bool hardware, fog;
};

// Enumerates a machine of these Direct3D devices and picks with `sub`.
int Pick(const std::vector<Kind>& kinds, int sub, int32_t* canFog, D3DDeviceList* list) {
  // The default device list is cleared and replaced by one device per Kind, in order.
  PlatDeviceConfig config = MachineWith(16u << 20);
  config.d3dDevices.clear();
  for (size_t i = 0; i < kinds.size(); ++i) config.d3dDevices.push_back(Device(int(i), kinds[i].hardware, kinds[i].fog));
  StandIn machine(config);
  // `sub` is both input and output: -1 or an index outside the list asks for a choice, and the
  // chosen index comes back in it.
  EXPECT_EQ(EnumD3DDevices(machine.d3d, list, &sub, canFog), 1);
  return sub;
}

}  // namespace

TEST(D3D6DeviceList, DefaultMachinePicksTheHardwareDeviceAndLogsTheReport) {
  StandIn machine;
  D3DDeviceList list;
  int sub = -1;
  int32_t canFog = -1;
  // D3D6LogSince returns only the lines logged after this count, so earlier tests' lines are
  // ignored.
  const size_t before = D3D6LogLines().size();
  ASSERT_EQ(EnumD3DDevices(machine.d3d, &list, &sub, &canFog), 1);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(sub, 1);
  EXPECT_EQ(canFog, 1);
  EXPECT_EQ(list.records[0].isHardware, 0);
  EXPECT_EQ(list.records[1].isHardware, 1);
  const std::vector<std::string> log = D3D6LogSince(before);
  EXPECT_EQ(CountLines(log, "Inside EnumD3DDevices ()"), 1);
  EXPECT_EQ(CountLines(log, "EnumD3DDevices report : 3 devices found"), 1);
  EXPECT_EQ(CountLines(log, "0 (IID_IDirect3DRGBDevice)"), 1);
  EXPECT_EQ(CountLines(log, "1 (IID_IDirect3DHALDevice)"), 1);
  EXPECT_EQ(CountLines(log, "2 (IID_IDirect3DMMXDevice)"), 1);
  EXPECT_EQ(CountLines(log, std::string("Picking D3D Device 1, '") + list.records[1].name + "'"), 1);
  EXPECT_EQ(CountLines(log, "Warning : device does not support fog"), 0);
}

TEST(D3D6DeviceList, ChoiceOfTheDevice) {
  struct Case {
    std::vector<Kind> kinds;
    int sub, want, fog;
  };
  const Kind sw{false, false}, hw{true, false}, hwFog{true, true};
  // `fog` is both the expected canFog and the switch for the warning. Case 5 shows that the
  // warning follows the chosen device: software device 0 was given, so there is no fog and the
  // warning appears.
  const std::vector<Case> cases = {
      {{sw, hw, hwFog}, -1, 2, 1},  // a later fogging device replaces a plain one
      {{sw, hwFog, hw, hwFog}, -1, 1, 1},
      {{sw, hw, hw}, -1, 1, 0},     // no fog anywhere: the first hardware device
      {{sw, sw}, -1, 0, 0},         // no hardware: device 0
      {{sw, hw, hwFog}, 0, 0, 0},   // a given device is kept
      {{sw, hw, hwFog}, 3, 2, 1},   // outside the list: chosen
  };
  for (const Case& c : cases) {
    D3DDeviceList list;
    int32_t canFog = -1;
    const size_t before = D3D6LogLines().size();
    EXPECT_EQ(Pick(c.kinds, c.sub, &canFog, &list), c.want) << c.kinds.size() << " " << c.sub;
    EXPECT_EQ(canFog, c.fog);
    EXPECT_EQ(CountLines(D3D6LogSince(before), "Warning : device does not support fog"), c.fog ? 0 : 1);
  }
}

TEST(D3D6DeviceList, AtMostEightRecordsAndNullArgumentsAreTolerated) {
  D3DDeviceList list;
  int32_t canFog = 0;
  std::vector<Kind> ten(10, Kind{true, true});
  // Ten fogging hardware devices are offered, but the list keeps no more than 8 records.
  Pick(ten, -1, &canFog, &list);
  EXPECT_EQ(list.count, 8);

  D3DDeviceList direct{};
  // With null device data but a list, the callback still adds a record, with a null GUID and not
  // marked hardware, and asks for the enumeration to go on.
  EXPECT_EQ(EnumDeviceCallback(nullptr, nullptr, nullptr, nullptr, nullptr, &direct), D3DENUMRET_OK);
  EXPECT_EQ(direct.count, 1);
  EXPECT_EQ(direct.records[0].GuidPointer(), nullptr);
  EXPECT_EQ(direct.records[0].isHardware, 0);
  // With no list to fill, the callback cancels the enumeration.
  EXPECT_EQ(EnumDeviceCallback(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), D3DENUMRET_CANCEL);
}

TEST(D3D6DeviceList, EnumerationFailuresAndEmptyListsFail) {
  struct Case {
    HRESULT result;
    std::vector<std::string> log;
  };
  // Invalid-object and invalid-argument results log a detail line before the general failure line;
  // any other result logs only the general line.
  const Case cases[] = {
      {DDERR_INVALIDOBJECT, {"Inside EnumD3DDevices ()", "Direct3D Enumeration failed : invalid object", "Direct3D Enumeration failed"}},
      {E_INVALIDARG, {"Inside EnumD3DDevices ()", "Direct3D Enumeration failed : invalid params", "Direct3D Enumeration failed"}},
      {DDERR_GENERIC, {"Inside EnumD3DDevices ()", "Direct3D Enumeration failed"}},
  };
  for (const Case& c : cases) {
    StandIn machine;
    D3DDeviceList list;
    int sub = -1;
    int32_t canFog = 0;
    // The next device enumeration fails with this result.
    PlatFailNext(PlatFail::EnumDevices, c.result);
    const size_t before = D3D6LogLines().size();
    EXPECT_EQ(EnumD3DDevices(machine.d3d, &list, &sub, &canFog), 0);
    EXPECT_EQ(D3D6LogSince(before), c.log);
    EXPECT_EQ(list.count, 0);
  }
  // A machine with no Direct3D devices makes EnumD3DDevices fail, and the last logged line names
  // the reason.
  PlatDeviceConfig none = MachineWith(16u << 20);
  none.d3dDevices.clear();
  StandIn machine(none);
  D3DDeviceList list;
  int sub = -1;
  int32_t canFog = 0;
  EXPECT_EQ(EnumD3DDevices(machine.d3d, &list, &sub, &canFog), 0);
  EXPECT_EQ(D3D6LogLines().back(), "No suitable Direct3D renderer found");
}

TEST(D3D6DeviceList, RenderStatesWithAndWithoutTheAlphaBit) {
  for (bool alphaBit : {false, true}) {
    StandIn machine;
    InitRenderState(machine.device, alphaBit);
    const PlatD3DStates s = PlatLiveD3DDevices()[0].states;
    EXPECT_EQ(s.cullMode, DWORD(D3DCULL_NONE));
    EXPECT_EQ(s.colorOp, DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(s.colorArg1, DWORD(D3DTA_TEXTURE));
    EXPECT_EQ(s.colorArg2, DWORD(D3DTA_DIFFUSE));
    EXPECT_EQ(s.magFilter, DWORD(D3DTFG_POINT));
    EXPECT_EQ(s.address, DWORD(D3DTADDRESS_CLAMP));
    // The alpha test is on only with the alpha bit. With NOTEQUAL against 0, texels whose alpha is
    // 0 are discarded.
    EXPECT_EQ(s.alphaTestEnable, alphaBit ? 1u : 0u);
    if (alphaBit) {
      EXPECT_EQ(s.alphaFunc, DWORD(D3DCMP_NOTEQUAL));
      EXPECT_EQ(s.alphaRef, 0u);
      EXPECT_EQ(s.alphaOp, DWORD(D3DTOP_SELECTARG1));
    }
    // PlatUnsupported lists requests the platform layer did not model. The message, which indexes
    // [0], is streamed only when the check fails, so the list is never empty there.
    EXPECT_TRUE(PlatUnsupported().empty()) << PlatUnsupported()[0];
  }
}
