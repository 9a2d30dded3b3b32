// The drawing context the video-data set-up hands the layers: the texture
// cache and the device in use, and whether fogged drawing is on. This test
// binary stands in for the plug-in's draw_part unit to see each context.
#include <fstream>

#include "D3D6State.h"
#include "Morvane.h"
#include "MorvaneConfig.h"
#include "d3d6_support.h"
#include "plat/window.h"

namespace {

std::vector<DrawContext> g_contexts;

}  // namespace

DevicePart* MakeDrawPart(const DrawContext& context) {
  g_contexts.push_back(context);
  return nullptr;
}

namespace {

struct FogCase {
  const char* name;
  bool deviceCanFog;
  bool textures1555;
  int32_t useAlphaBit;
  int32_t doFog;
};

class D3D6DrawContext : public ::testing::TestWithParam<FogCase> {};

TEST_P(D3D6DrawContext, HoldsTheCacheTheDeviceAndTheFogRule) {
  const FogCase& c = GetParam();
  PlatDeviceConfig config = PlatDefaultDevice();
  ASSERT_EQ(config.d3dDevices.size(), 3u);
  if (!c.deviceCanFog) config.d3dDevices[1].hardware.dwTextureOpCaps &= ~DWORD{D3DTEXOPCAPS_SELECTARG2};
  if (!c.textures1555)
    config.textureFormats = {PlatTextureFormat(16, 0xF800, 0x07E0, 0x001F, 0),
                             PlatTextureFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000)};
  PlatReset({config});
  Configuration record = MorvaneDefaultConfiguration();
  record.UseAlphaBit = c.useAlphaBit;
  uint8_t bytes[kConfigurationFileSize];
  EncodeConfiguration(record, bytes);
  const std::filesystem::path file = D3D6TestDir() / kMorvaneConfigurationFile;
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);

  g_contexts.clear();
  const size_t before = D3D6LogLines().size();
  ASSERT_EQ(DllMorvaneInit(GetModuleHandleA(nullptr), &DefWindowProcA, 1), 1);
  ASSERT_EQ(g_contexts.size(), 1u);
  const DrawContext& context = g_contexts.front();
  EXPECT_EQ(context.cache, reinterpret_cast<CTextureCacheWrapper*>(DllMorvaneGetInfo(kMorvaneInfoTextureCache)));
  const std::vector<PlatD3DDeviceInfo> devices = PlatLiveD3DDevices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(context.device, devices.front().device);
  EXPECT_EQ(context.DoFog, c.doFog);
  EXPECT_EQ(CountLines(D3D6LogSince(before), "AlphaBit is used, disabling Fog"), c.useAlphaBit);

  // A rebuild makes a new context for the new cache and device.
  Configuration changed = *reinterpret_cast<const Configuration*>(DllMorvaneGetInfo(kMorvaneInfoConfiguration));
  changed.ForceSystemUpload = !changed.ForceSystemUpload;
  ASSERT_EQ(DllMorvaneInternalApplyConfiguration(&changed), 1);
  ASSERT_EQ(g_contexts.size(), 2u);
  EXPECT_EQ(g_contexts[1].cache, reinterpret_cast<CTextureCacheWrapper*>(DllMorvaneGetInfo(kMorvaneInfoTextureCache)));
  EXPECT_EQ(g_contexts[1].DoFog, c.doFog);
  DllMorvaneShutdown();
  std::filesystem::remove(file);
  EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
}

INSTANTIATE_TEST_SUITE_P(
    Devices, D3D6DrawContext,
    ::testing::Values(FogCase{"FogDevice", true, true, 0, 1}, FogCase{"DeviceWithoutFog", false, true, 0, 0},
                      // The alpha bit turns fog off even on a device that has it,
                      FogCase{"AlphaBitOnAFogDevice", true, true, 1, 0},
                      // also where the textures have no alpha bit and colour keying stays.
                      FogCase{"AlphaBitWithoutTheTextureBit", true, false, 1, 0}),
    [](const ::testing::TestParamInfo<FogCase>& info) { return std::string(info.param.name); });

}  // namespace
