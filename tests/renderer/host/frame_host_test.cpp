// Each plug-in driven as a game drives it: loaded with dlopen, initialised,
// applied, presented and shut down over the stand-in display, once per row
// of plugin_rows_support.h. Every case is one scenario with a freshly loaded
// plug-in (unloaded again at its end), in a fresh working directory for the
// configuration file and "debug.lst".
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Morvane.h"
#include "morvane_library.h"
#include "plat/testing.h"
#include "plugin_rows_support.h"
#include "scratch_dir_support.h"

namespace fs = std::filesystem;

namespace {

constexpr char kBanner[] = "-------------- Morvane Log New Run entry ----------------------------------";

// The 52 bytes of a configuration record, field by field (little-endian).
std::vector<uint8_t> ConfigBytes(int32_t main, int32_t dev, int32_t sub, int32_t resX, int32_t resY,
                                 int32_t fullscreen, uint32_t gammaBits, int32_t dark, int32_t sampling,
                                 int32_t tracing, int32_t doubleBuffer, int32_t forceUpload, int32_t alphaBit) {
  std::vector<uint8_t> b;
  for (uint32_t w : {uint32_t(main), uint32_t(dev), uint32_t(sub), uint32_t(resX), uint32_t(resY),
                     uint32_t(fullscreen), gammaBits, uint32_t(dark), uint32_t(sampling), uint32_t(tracing),
                     uint32_t(doubleBuffer), uint32_t(forceUpload), uint32_t(alphaBit)})
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return b;
}
constexpr uint32_t kGamma1 = 0x3F800000;  // 1.0f
constexpr uint32_t kGamma2 = 0x40000000;  // 2.0f

std::vector<uint8_t> RecordBytes(const Configuration& c) {
  uint32_t gammaBits;
  std::memcpy(&gammaBits, &c.Gamma, sizeof gammaBits);
  return ConfigBytes(c.Main, c.Dev, c.SubDevice, c.ResX, c.ResY, c.Fullscreen, gammaBits, c.Dark, c.Sampling,
                     c.Tracing, c.DoubleBufferTextures, c.ForceSystemUpload, c.UseAlphaBit);
}

std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Lines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The log lines of a first device switch to the default stand-in device.
std::vector<std::string> DefaultDeviceSwitch() {
  return {"DMIAC:Switching devices",
          "MorvaneShutdownVideoData ()",
          "Gamma controls supported",
          "EnumDisplayModes completed",
          "Found 3 resolutions",
          "Mode 0 = 640 x 480",
          "Mode 1 = 800 x 600",
          "Mode 2 = 1024 x 768"};
}

class FrameHostBase : public ::testing::Test {
 protected:
  virtual const PluginRow& Row() const = 0;
  const char* ConfigFile() const { return Row().configFile; }
  std::string StartLine() const { return std::string("DllMorvaneInit started (") + Row().identification + ")"; }
  // The lines of a successful video-data set-up, ending the apply.
  std::vector<std::string> VideoDataLines() const {
    std::vector<std::string> lines = {"DMIAC:MorvaneInitVideoData()", "MorvaneInitVideoData ()"};
    lines.insert(lines.end(), Row().probeLines.begin(), Row().probeLines.end());
    lines.push_back("DMIAC:Ok");
    return lines;
  }
  // The lines that end a successful Init after its first apply at resX x resY.
  std::vector<std::string> InitEndLines(int resX, int resY) const {
    if (!Row().reappliesAtInit) return {};
    return {"Trying requested " + std::to_string(resX) + " x " + std::to_string(resY) + " resolution", "DMIAC:Ok"};
  }
  // The defaults as Shutdown saves them: the first device picked.
  std::vector<uint8_t> SavedDefaults(uint32_t gammaBits) const {
    Configuration c = Row().defaults;
    c.Main = 2;  // never applied: the record in force keeps 2
    c.Dev = 0;
    std::vector<uint8_t> bytes = RecordBytes(c);
    for (int i = 0; i < 4; ++i) bytes[24 + i] = static_cast<uint8_t>(gammaBits >> (8 * i));
    return bytes;
  }

  void SetUp() override {
    scratch_.emplace(std::string("frame_host_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    PlatReset();
  }

  void TearDown() override {
    if (lib_) {
      if (initialised_) Shutdown();
      // Everything the plug-in made is gone, and nothing was used after release.
      EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
      EXPECT_EQ(PlatUseAfterReleaseCount(), 0);
      // Unloading drops the plug-in's state, so the next scenario loads a
      // fresh one even when every case runs in this one process.
      lib_.reset();
      EXPECT_EQ(dlopen(Row().library, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the plug-in stayed loaded";
    }
    scratch_.reset();
  }

  void Load() {
    lib_ = std::make_unique<MorvaneLibrary>(Row().library);
    ASSERT_TRUE(lib_->Loaded()) << lib_->Error();
  }

  int Init(int noConfigSave = 0) {
    if (!lib_) Load();
    int r = lib_->Init(GetModuleHandleA(nullptr), &DefWindowProcA, noConfigSave);
    initialised_ = true;
    return r;
  }
  void Shutdown() {
    lib_->Shutdown();
    initialised_ = false;
  }

  const Configuration& Current() { return *reinterpret_cast<const Configuration*>(lib_->GetInfo(kMorvaneInfoConfiguration)); }
  const DeviceModeLists& Lists() { return *reinterpret_cast<const DeviceModeLists*>(lib_->GetInfo(kMorvaneInfoDeviceModeLists)); }
  HWND Window() { return reinterpret_cast<HWND>(lib_->GetInfo(kMorvaneInfoWindow)); }
  CVideoMem* Target() { return reinterpret_cast<CVideoMem*>(lib_->GetInfo(kMorvaneInfoRenderTarget)); }
  std::vector<std::string> Log() { return Lines(scratch_->Path() / "debug.lst"); }

  // Fills the whole render target with one pixel value through its interface.
  void FillTarget(uint16_t value) {
    CVideoMem* t = Target();
    ASSERT_NE(t, nullptr);
    t->Lock();
    ASSERT_NE(t->GetSurfacePointer(), nullptr);
    for (int y = 0; y < t->GetHeight(); ++y)
      for (int x = 0; x < t->GetWidth(); ++x) *t->PixelAddress(x, y) = value;
    t->Unlock();
  }

  std::optional<ScratchDirectory> scratch_;
  std::unique_ptr<MorvaneLibrary> lib_;
  bool initialised_ = false;
};

// Every scenario once per plug-in.
class FrameHost : public FrameHostBase, public ::testing::WithParamInterface<PluginRow> {
 protected:
  const PluginRow& Row() const override { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Plugins, FrameHost, EveryPlugin(), RowName());

// Every scenario once per plug-in and case.
template <typename Case>
class FrameHostWith : public FrameHostBase, public ::testing::WithParamInterface<std::tuple<PluginRow, Case>> {
 protected:
  const PluginRow& Row() const override { return std::get<0>(this->GetParam()); }
  const Case& Param() const { return std::get<1>(this->GetParam()); }
};

TEST_P(FrameHost, DefaultInitLogsEveryStepAndShutdownSavesTheRecord) {
  WriteFile("debug.lst", {'o', 'l', 'd', '\n'});  // an earlier run's log is replaced, not appended to
  ASSERT_EQ(Init(), 1);
  std::vector<std::string> expected = {kBanner, StartLine(), "Capabilities : 1 Devices found",
                                       "0 : display", "Trying requested 640 x 480 resolution"};
  for (const std::string& l : DefaultDeviceSwitch()) expected.push_back(l);
  for (const char* l : {"DMIAC:Switching resolution", "Switching to mode 0", "MorvaneCreateWindow 640 x 480, Fullscreen = 1",
                        "Pixelformat is RGB565"})
    expected.push_back(l);
  for (const std::string& l : VideoDataLines()) expected.push_back(l);
  for (const std::string& l : InitEndLines(640, 480)) expected.push_back(l);
  EXPECT_EQ(Log(), expected);

  // Full screen at 640 x 480 in exclusive mode, with a flip chain.
  EXPECT_TRUE(PlatIsExclusive());
  EXPECT_EQ(PlatCurrentMode().width, 640u);
  EXPECT_EQ(PlatCurrentMode().height, 480u);
  EXPECT_EQ(lib_->GetInfo(kMorvaneInfoRGB565), 1);
  EXPECT_EQ(lib_->GetInfo(kMorvaneInfoRendererKind), Row().rendererKind);
  EXPECT_NE(lib_->GetInfo(kMorvaneInfoRenderer), 0);
  EXPECT_NE(lib_->GetInfo(kMorvaneInfoTextureCache), 0);
  EXPECT_EQ(lib_->GetInfo(8), 0);
  EXPECT_EQ(lib_->GetInfo(-1), 0);

  // Gamma 1.0 is the identity ramp.
  DDGAMMARAMP ramp;
  ASSERT_TRUE(PlatGetGammaRamp(&ramp));
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(ramp.red[i], 257 * i) << i;
    ASSERT_EQ(ramp.green[i], 257 * i) << i;
    ASSERT_EQ(ramp.blue[i], 257 * i) << i;
  }

  Shutdown();
  EXPECT_EQ(ReadFile(ConfigFile()), SavedDefaults(kGamma1));
  // The window is minimised, not destroyed; the lists are empty.
  PlatWindowInfo w;
  ASSERT_TRUE(PlatGetWindowInfo(Window(), &w));
  EXPECT_TRUE(w.minimised);
  EXPECT_FALSE(w.destroyed);
  EXPECT_EQ(Lists().deviceCount, 0);
  EXPECT_EQ(Lists().modeCount, 0);
  EXPECT_EQ(Lists().modes, nullptr);
}

TEST_P(FrameHost, LoadedConfigurationIsLoggedAppliedInOrderAndSavedAsInForce) {
  // Dev -1 picks the device without a GUID; windowed 800 x 600, gamma 2.
  WriteFile(ConfigFile(), ConfigBytes(7, -1, 3, 800, 600, 0, kGamma2, 1, 9, 0, 0, 0, 1));
  ASSERT_EQ(Init(), 1);
  std::vector<std::string> expected = {kBanner,
                                       StartLine(),
                                       "Loaded Configuration : ",
                                       "Main : 7",
                                       "Dev : -1",
                                       "Sub : 3",
                                       "Res : 800 x 600",
                                       "Fullscreen : 0",
                                       "Gamma : 2.000000",
                                       "Dark : 1",
                                       "Sampling : 9",
                                       "Tracing : 0",
                                       "DoubleBufferTextures : 0",
                                       "ForceSystemUpload : 0",
                                       "UseAlphaBit : 1",
                                       "Capabilities : 1 Devices found",
                                       "0 : display",
                                       "Trying requested 800 x 600 resolution"};
  for (const std::string& l : DefaultDeviceSwitch()) expected.push_back(l);
  for (const char* l : {"DMIAC:Switching resolution", "Switching to mode 1", "MorvaneCreateWindow 800 x 600, Fullscreen = 0",
                        "Pixelformat is RGB565"})
    expected.push_back(l);
  for (const std::string& l : VideoDataLines()) expected.push_back(l);
  for (const std::string& l : InitEndLines(800, 600)) expected.push_back(l);
  EXPECT_EQ(Log(), expected);

  const Configuration& c = Current();
  EXPECT_EQ(c.Main, 2);  // not applied by this plug-in
  EXPECT_EQ(c.Dev, 0);
  EXPECT_EQ(c.SubDevice, -1);
  EXPECT_EQ(c.ResX, 800);
  EXPECT_EQ(c.Fullscreen, 0);
  EXPECT_EQ(c.Gamma, 2.0f);
  EXPECT_EQ(c.Dark, 1);
  EXPECT_EQ(c.Sampling, 9);
  EXPECT_EQ(c.Tracing, 0);
  EXPECT_EQ(c.UseAlphaBit, 0);

  // Windowed: not exclusive, the client area is exactly the back buffer.
  EXPECT_FALSE(PlatIsExclusive());
  PlatWindowInfo w;
  ASSERT_TRUE(PlatGetWindowInfo(Window(), &w));
  EXPECT_EQ(w.clientRectScreen.right - w.clientRectScreen.left, 800);
  EXPECT_EQ(w.clientRectScreen.bottom - w.clientRectScreen.top, 600);
  EXPECT_EQ(w.className, "Tavorine");
  EXPECT_EQ(w.title, "Tavorine");

  // Gamma 2.0: exponent ln 0.7 / ln 0.5, about 0.515.
  DDGAMMARAMP ramp;
  ASSERT_TRUE(PlatGetGammaRamp(&ramp));
  const double e = std::log(0.7) / std::log(0.5);
  for (int i = 0; i < 256; ++i) {
    const double want = std::pow(i / 255.0, e) * 65535.0;
    ASSERT_NEAR(ramp.red[i], want, 1.0) << i;
    ASSERT_EQ(ramp.green[i], ramp.red[i]);
    ASSERT_EQ(ramp.blue[i], ramp.red[i]);
  }
  EXPECT_EQ(ramp.red[0], 0);
  EXPECT_EQ(ramp.red[255], 65535);

  Shutdown();
  EXPECT_EQ(ReadFile(ConfigFile()), ConfigBytes(2, 0, -1, 800, 600, 0, kGamma2, 1, 9, 0, 0, 0, 0));
}

using FrameHostWrongSize = FrameHostWith<int>;

TEST_P(FrameHostWrongSize, FileIsIgnoredAsAWhole) {
  std::vector<uint8_t> bytes = ConfigBytes(2, 0, -1, 800, 600, 0, kGamma2, 1, 9, 0, 0, 0, 0);
  bytes.resize(Param(), 0);
  WriteFile(ConfigFile(), bytes);
  ASSERT_EQ(Init(), 1);
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[2], "Capabilities : 1 Devices found");
  // The defaults.
  EXPECT_EQ(Current().ResX, Row().defaults.ResX);
  EXPECT_EQ(Current().ResY, Row().defaults.ResY);
  EXPECT_EQ(Current().Fullscreen, Row().defaults.Fullscreen);
  EXPECT_EQ(PlatIsExclusive(), Row().defaults.Fullscreen != 0);
}
INSTANTIATE_TEST_SUITE_P(Sizes, FrameHostWrongSize, EveryPluginWith(::testing::Values(51, 53)), RowName());

TEST_P(FrameHost, NoConfigSaveRunsWindowedAndLeavesTheFileAlone) {
  const std::vector<uint8_t> bytes = ConfigBytes(2, 0, -1, 800, 600, 1, kGamma1, 0, 4, 1, 0, 0, 0);
  WriteFile(ConfigFile(), bytes);
  ASSERT_EQ(Init(1), 1);
  EXPECT_EQ(Current().Fullscreen, 0);
  EXPECT_FALSE(PlatIsExclusive());
  Shutdown();
  EXPECT_EQ(ReadFile(ConfigFile()), bytes);
  // Without a file, none is written either.
  fs::remove(ConfigFile());
  ASSERT_EQ(Init(1), 1);
  Shutdown();
  EXPECT_FALSE(fs::exists(ConfigFile()));
}

TEST_P(FrameHost, UnlistedResolutionFallsBackTo640x480) {
  WriteFile(ConfigFile(), ConfigBytes(2, 0, -1, 1280, 1024, 1, kGamma1, 0, 4, 1, 0, 0, 0));
  ASSERT_EQ(Init(), 1);
  const std::vector<std::string> log = Log();
  auto at = std::find(log.begin(), log.end(), "Trying requested 1280 x 1024 resolution");
  ASSERT_NE(at, log.end());
  std::vector<std::string> tail(at, log.end());
  std::vector<std::string> expected = {"Trying requested 1280 x 1024 resolution"};
  for (const std::string& l : DefaultDeviceSwitch()) expected.push_back(l);
  // The second apply switches no device, so it deletes the video data itself.
  for (const char* l : {"DMIAC:Switching resolution", "Fails, trying 640 x 480", "DMIAC:Switching resolution",
                        "MorvaneShutdownVideoData ()", "Switching to mode 0", "MorvaneCreateWindow 640 x 480, Fullscreen = 1", "Pixelformat is RGB565"})
    expected.push_back(l);
  for (const std::string& l : VideoDataLines()) expected.push_back(l);
  for (const std::string& l : InitEndLines(640, 480)) expected.push_back(l);
  EXPECT_EQ(tail, expected);
  EXPECT_EQ(Current().ResX, 640);
  EXPECT_EQ(Current().ResY, 480);
  EXPECT_EQ(PlatCurrentMode().width, 640u);
}

TEST_P(FrameHost, InitFailsWhen640x480FailsToo) {
  PlatDeviceConfig device = PlatDefaultDevice();
  device.modes = {PlatMode565(800, 600)};
  PlatReset({device});
  const std::vector<uint8_t> file = ConfigBytes(2, 0, -1, 1024, 768, 1, kGamma1, 0, 4, 1, 0, 0, 0);
  WriteFile(ConfigFile(), file);
  EXPECT_EQ(Init(), 0);
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 5u);
  const std::vector<std::string> tail(log.end() - 5, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"DMIAC:Switching resolution", "Fails, trying 640 x 480",
                                            "DMIAC:Switching resolution", "MorvaneShutdownVideoData ()",
                                            "Fails, aborting"}));
  // No mode was ever set: the Shutdown keeps the file as it was.
  Shutdown();
  EXPECT_EQ(ReadFile(ConfigFile()), file);
}

TEST_P(FrameHost, ModesAreFilteredAndListedSorted) {
  PlatDeviceConfig device = PlatDefaultDevice();
  device.modes = {PlatMode565(1024, 768), PlatMode565(800, 600), PlatModeBits(1280, 1024, 32),
                  PlatMode565(640, 480),  PlatMode565(512, 384), PlatModeBits(640, 480, 8),
                  PlatMode565(640, 400),  PlatMode555(800, 600), PlatMode565(800, 480)};
  PlatReset({device});
  ASSERT_EQ(Init(), 1);
  const DeviceModeLists& l = Lists();
  std::vector<std::pair<int, int>> modes;
  for (int i = 0; i < l.modeCount; ++i) modes.emplace_back(l.modes[2 * i], l.modes[2 * i + 1]);
  EXPECT_EQ(modes, (std::vector<std::pair<int, int>>{
                       {640, 400}, {640, 480}, {800, 480}, {800, 600}, {800, 600}, {1024, 768}}));
  const std::vector<std::string> log = Log();
  auto at = std::find(log.begin(), log.end(), "Found 6 resolutions");
  ASSERT_NE(at, log.end());
  EXPECT_EQ(std::vector<std::string>(at + 1, at + 7),
            (std::vector<std::string>{"Mode 0 = 640 x 400", "Mode 1 = 640 x 480", "Mode 2 = 800 x 480",
                                      "Mode 3 = 800 x 600", "Mode 4 = 800 x 600", "Mode 5 = 1024 x 768"}));
  ASSERT_EQ(l.deviceCount, 1);
  EXPECT_STREQ(l.deviceNames[0], "display");
  EXPECT_EQ(l.subDeviceCount, 0);
}

TEST_P(FrameHost, DeviceWithoutSixteenBitModesFailsTheSwitch) {
  PlatDeviceConfig device = PlatDefaultDevice();
  device.modes = {PlatModeBits(640, 480, 8), PlatModeBits(800, 600, 32)};
  PlatReset({device});
  EXPECT_EQ(Init(), 0);
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "EnumDisplayModes fails or no valid resolutions found"), 2);
  EXPECT_EQ(log.back(), "Fails, aborting");
}

TEST_P(FrameHost, FullScreenEndFrameFlipsTheBackBufferToTheFront) {
  ASSERT_EQ(Init(), 1);
  FillTarget(0xF800);
  lib_->StartFrame(1);
  EXPECT_EQ(lib_->EndFrame(), 0);
  PlatImage front;
  ASSERT_TRUE(PlatGetFrontBuffer(&front));
  ASSERT_EQ(front.width, 640);
  ASSERT_EQ(front.height, 480);
  EXPECT_EQ(front.Pixel(0, 0), 0xF800u);
  EXPECT_EQ(front.Pixel(639, 479), 0xF800u);
  EXPECT_EQ(PlatGetCounters().flip, 1);

  // A failed flip hands the host the device's code and shows nothing new.
  FillTarget(0x001F);
  const size_t lines = Log().size();
  PlatFailNext(PlatFail::Flip, DDERR_SURFACELOST);
  EXPECT_EQ(lib_->EndFrame(), DDERR_SURFACELOST);
  ASSERT_TRUE(PlatGetFrontBuffer(&front));
  EXPECT_EQ(front.Pixel(0, 0), 0xF800u);
  EXPECT_EQ(Log().size(), lines);
  EXPECT_EQ(lib_->EndFrame(), 0);
  ASSERT_TRUE(PlatGetFrontBuffer(&front));
  EXPECT_EQ(front.Pixel(0, 0), 0x001Fu);
}

TEST_P(FrameHost, WindowedEndFrameBlitsTheBackBufferToTheClientArea) {
  ASSERT_EQ(Init(1), 1);
  FillTarget(0x07E0);
  EXPECT_EQ(lib_->EndFrame(), 0);
  PlatImage client;
  ASSERT_TRUE(PlatGetWindowImage(Window(), &client));
  ASSERT_EQ(client.width, 640);
  ASSERT_EQ(client.height, 480);
  EXPECT_EQ(client.Pixel(0, 0), 0x07E0u);
  EXPECT_EQ(client.Pixel(639, 479), 0x07E0u);
  EXPECT_EQ(PlatGetCounters().flip, 0);
}

TEST_P(FrameHost, FailedWindowedPresentReturnsTheCodeAndLogsItsName) {
  ASSERT_EQ(Init(1), 1);
  PlatFailNext(PlatFail::Blt, DDERR_SURFACELOST);
  EXPECT_EQ(lib_->EndFrame(), DDERR_SURFACELOST);
  if (Row().referenceDevice) {
    EXPECT_EQ(Log().back(), "lpDDSPrimary->Blt fails : DDERR_SURFACELOST");
  }
  PlatFailNext(PlatFail::Blt, static_cast<HRESULT>(0x88761234u));
  EXPECT_EQ(lib_->EndFrame(), static_cast<HRESULT>(0x88761234u));
  if (Row().referenceDevice) {
    EXPECT_EQ(Log().back(), "lpDDSPrimary->Blt fails : DDERR_??? - 0x88761234 (4660)");
  }
  EXPECT_EQ(lib_->EndFrame(), 0);
}

TEST_P(FrameHost, FullScreenWithoutFlipChainPresentsWithBltFast) {
  PlatFailNext(PlatFail::CreateFlipChain, DDERR_OUTOFVIDEOMEMORY);
  ASSERT_EQ(Init(), 1);
  FillTarget(0x001F);
  EXPECT_EQ(lib_->EndFrame(), 0);
  PlatImage front;
  ASSERT_TRUE(PlatGetFrontBuffer(&front));
  EXPECT_EQ(front.Pixel(320, 240), 0x001Fu);
  EXPECT_EQ(PlatGetCounters().bltFast, 1);
  PlatFailNext(PlatFail::BltFast, DDERR_SURFACEBUSY);
  EXPECT_EQ(lib_->EndFrame(), DDERR_SURFACEBUSY);
  if (Row().referenceDevice) {
    EXPECT_EQ(Log().back(), "lpDDSPrimary->BltFast fails : DDERR_SURFACEBUSY");
  }
}

TEST_P(FrameHost, InitShutdownInitWorksAndLeavesNothingBehind) {
  WriteFile(ConfigFile(), ConfigBytes(2, 0, -1, 800, 600, 1, kGamma1, 0, 4, 1, 0, 0, 0));
  ASSERT_EQ(Init(), 1);
  Shutdown();
  EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
  ASSERT_EQ(Init(), 1);
  EXPECT_EQ(Current().ResX, 800);
  EXPECT_EQ(Lists().deviceCount, 1);
  EXPECT_EQ(Lists().modeCount, 3);
  FillTarget(0xFFFF);
  EXPECT_EQ(lib_->EndFrame(), 0);
  // The second run did everything again: the log shows two device switches.
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "DMIAC:Switching devices"), 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), kBanner), 1);
  auto second = std::find(log.rbegin(), log.rend(), StartLine());
  ASSERT_NE(second, log.rend());
  // Between the two runs only the Shutdown's own line: the second Init finds nothing to release.
  EXPECT_EQ(*(second + 1), "MorvaneShutdownVideoData ()");
  EXPECT_EQ(*(second + 2), "DMIAC:Ok");
  // One window is left (the first is replaced, not leaked).
  int alive = 0;
  for (const PlatWindowInfo& w : PlatWindows()) alive += !w.destroyed;
  EXPECT_EQ(alive, 1);
}

TEST_P(FrameHost, ApplyChangesOnlyWhatDiffers) {
  ASSERT_EQ(Init(1), 1);
  Configuration c = Current();
  size_t before = Log().size();
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  std::vector<std::string> log = Log();
  EXPECT_EQ(std::vector<std::string>(log.begin() + before, log.end()), std::vector<std::string>{"DMIAC:Ok"});

  // A new windowed resolution: the client area follows.
  c.ResX = 1024;
  c.ResY = 768;
  before = log.size();
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  log = Log();
  std::vector<std::string> expected = {"DMIAC:Switching resolution", "MorvaneShutdownVideoData ()", "Switching to mode 2",
                                       "MorvaneCreateWindow 1024 x 768, Fullscreen = 0", "Pixelformat is RGB565"};
  for (const std::string& l : VideoDataLines()) expected.push_back(l);
  EXPECT_EQ(std::vector<std::string>(log.begin() + before, log.end()), expected);
  PlatWindowInfo w;
  ASSERT_TRUE(PlatGetWindowInfo(Window(), &w));
  EXPECT_EQ(w.clientRectScreen.right - w.clientRectScreen.left, 1024);
  EXPECT_EQ(w.clientRectScreen.bottom - w.clientRectScreen.top, 768);
  FillTarget(0x1234);
  EXPECT_EQ(lib_->EndFrame(), 0);
  PlatImage client;
  ASSERT_TRUE(PlatGetWindowImage(Window(), &client));
  // The window's frame pushes the client area partly off the 1024 x 768 desktop.
  EXPECT_EQ(client.Pixel(0, 0), 0x1234u);
  EXPECT_EQ(client.Pixel(1023 - 2 * kPlatFrameWidth, 767 - kPlatCaptionHeight - 2 * kPlatFrameWidth), 0x1234u);

  // An unlisted mode fails the apply and keeps the settings in force; the
  // next apply of them builds everything again.
  c.ResX = 1000;
  EXPECT_EQ(lib_->InternalApplyConfiguration(&c), 0);
  EXPECT_EQ(Current().ResX, 1024);
  EXPECT_EQ(lib_->GetInfo(kMorvaneInfoRenderer), 0);
  EXPECT_EQ(lib_->GetInfo(kMorvaneInfoRenderTarget), 0);
  EXPECT_NE(lib_->EndFrame(), 0);
  c.ResX = 1024;
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  EXPECT_NE(lib_->GetInfo(kMorvaneInfoRenderer), 0);
  EXPECT_NE(lib_->GetInfo(kMorvaneInfoRenderTarget), 0);
  EXPECT_EQ(lib_->EndFrame(), 0);
}

TEST_P(FrameHost, DeviceIndexOutsideTheListPicksThePrimaryDriver) {
  PlatDeviceConfig second = PlatDefaultDevice();
  second.driverName = "second";
  second.hasGuid = true;
  second.guid = GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  PlatDeviceConfig primary = PlatDefaultDevice();
  PlatReset({second, primary});
  WriteFile(ConfigFile(), ConfigBytes(2, 5, -1, 640, 480, 1, kGamma1, 0, 4, 1, 0, 0, 0));
  ASSERT_EQ(Init(), 1);
  EXPECT_EQ(Current().Dev, 1);
  const std::vector<std::string> log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "0 : second"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "1 : display"), log.end());

  // Switching to the other device lets the old DirectDraw object go.
  Configuration c = Current();
  c.Dev = 0;
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  EXPECT_EQ(PlatGetLiveObjects().directDraws, 1);
  EXPECT_EQ(lib_->EndFrame(), 0);
  // An index outside the list fails the apply and reads nothing past it.
  c.Dev = 2;
  EXPECT_EQ(lib_->InternalApplyConfiguration(&c), 0);
  EXPECT_EQ(Log().back(), "Morvane: DirectDrawCreate fails");
}

TEST_P(FrameHost, WindowedInitOnADesktopThatIsNotSixteenBitFailsCleanly) {
  PlatDeviceConfig device = PlatDefaultDevice();
  device.desktop = PlatModeBits(1024, 768, 32);
  PlatReset({device});
  EXPECT_EQ(Init(1), 0);
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Morvane: the desktop is not in 16-bit colour, can't run in a window"), 2);
  EXPECT_EQ(log.back(), "Fails, aborting");
}

// A step that fails twice (the requested mode and the 640 x 480 retry) fails
// Init with its own log line each time, and leaves nothing behind.
struct FailureCase {
  const char* name;
  PlatFail op;
  HRESULT result;
  int noConfigSave;
  const char* line;
};

// Named in test listings by the step.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

using FrameHostFailure = FrameHostWith<FailureCase>;

TEST_P(FrameHostFailure, FailsInitWithItsLogLine) {
  const FailureCase& c = Param();
  PlatFailNext(c.op, c.result, 2);
  EXPECT_EQ(Init(c.noConfigSave), 0);
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), c.line), c.op == PlatFail::DirectDrawEnumerate ? 1 : 2);
  EXPECT_EQ(log.back(), c.op == PlatFail::DirectDrawEnumerate ? "DirectDrawEnumerate fails" : "Fails, aborting");
  EXPECT_EQ(lib_->GetInfo(kMorvaneInfoRenderer), 0);
  EXPECT_EQ(lib_->GetInfo(kMorvaneInfoRenderTarget), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FrameHostFailure,
    EveryPluginWith(::testing::Values(
        FailureCase{"Enumerate", PlatFail::DirectDrawEnumerate, DDERR_GENERIC, 0, "DirectDrawEnumerate fails"},
        FailureCase{"Create", PlatFail::DirectDrawCreate, DDERR_NODIRECTDRAWHW, 0, "Morvane: DirectDrawCreate fails"},
        FailureCase{"Modes", PlatFail::EnumDisplayModes, DDERR_GENERIC, 0,
                    "EnumDisplayModes fails or no valid resolutions found"},
        FailureCase{"Window", PlatFail::CreateWindow, 1407, 0, "MorvaneCreateWindow : Errorcode = 1407"},
        FailureCase{"FullscreenLevel", PlatFail::SetCooperativeLevel, DDERR_EXCLUSIVEMODEALREADYSET, 0,
                    "Morvane: SetCooperativeLevel fails"},
        FailureCase{"WindowedLevel", PlatFail::SetCooperativeLevel, DDERR_INVALIDPARAMS, 1,
                    "Morvane: SetCooperativeLevel fails"},
        FailureCase{"DisplayMode", PlatFail::SetDisplayMode, DDERR_INVALIDMODE, 0, "Morvane: SetDisplayMode fails"},
        FailureCase{"AttachedSurface", PlatFail::GetAttachedSurface, DDERR_NOTFOUND, 0,
                    "Morvane: Can't get attached surface"},
        FailureCase{"Primary", PlatFail::CreatePlainPrimary, DDERR_OUTOFMEMORY, 1,
                    "Morvane: Can't create primary surface"},
        FailureCase{"Clipper", PlatFail::CreateClipper, DDERR_OUTOFMEMORY, 1, "Morvane: Can't create lpClipper"},
        FailureCase{"ClipperWindow", PlatFail::SetHWnd, DDERR_INVALIDPARAMS, 1, "Morvane: SetHWnd fails on lpClipper"},
        FailureCase{"SetClipper", PlatFail::SetClipper, DDERR_INVALIDPARAMS, 1, "Morvane: SetClipper fails"},
        FailureCase{"BackBuffer", PlatFail::CreateOffscreenSurface, DDERR_OUTOFMEMORY, 1,
                    "Morvane: Can't create the back buffer"})),
    RowName());

TEST_P(FrameHost, OneFailedAttemptIsSavedByThe640x480Retry) {
  PlatFailNext(PlatFail::SetDisplayMode, DDERR_INVALIDMODE, 1);
  ASSERT_EQ(Init(), 1);
  const std::vector<std::string> log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "Morvane: SetDisplayMode fails"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Fails, trying 640 x 480"), log.end());
  EXPECT_EQ(log.back(), "DMIAC:Ok");
}

// What the device can do decides what the renderer is told.
struct CapsCase {
  const char* name;
  DWORD caps;
  DWORD colorKeyCaps;
  std::vector<std::string> lines;
};

void PrintTo(const CapsCase& c, std::ostream* os) { *os << c.name; }

using FrameHostCaps = FrameHostWith<CapsCase>;

TEST_P(FrameHostCaps, HardwareAbilitiesAreLogged) {
  if (!Row().referenceDevice) GTEST_SKIP() << "the plug-in probes the device its own way";
  PlatDeviceConfig device = PlatDefaultDevice();
  device.caps = Param().caps;
  device.colorKeyCaps = Param().colorKeyCaps;
  PlatReset({device});
  ASSERT_EQ(Init(), 1);
  const std::vector<std::string> log = Log();
  auto at = std::find(log.begin(), log.end(), "MorvaneInitVideoData ()");
  ASSERT_NE(at, log.end());
  EXPECT_EQ(std::vector<std::string>(at + 1, log.end() - 1), Param().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, FrameHostCaps,
    EveryPluginWith(::testing::Values(
        CapsCase{"BlitAndKey", DDCAPS_BLT | DDCAPS_COLORKEY, DDCKEYCAPS_SRCBLT,
                 {"Morvane: Hardware can blit : enabling hw tiles",
                  "Morvane: Hardware can colorkey : enabling hw entities"}},
        CapsCase{"BlitWithoutSourceKey", DDCAPS_BLT | DDCAPS_COLORKEY, DDCKEYCAPS_DESTBLT,
                 {"Morvane: Hardware can blit : enabling hw tiles"}},
        CapsCase{"BlitOnly", DDCAPS_BLT, DDCKEYCAPS_SRCBLT, {"Morvane: Hardware can blit : enabling hw tiles"}},
        CapsCase{"NoBlit", DDCAPS_COLORKEY, DDCKEYCAPS_SRCBLT,
                 {"Morvane: Hardware can NOT blit : disabling hw support"}})),
    RowName());

TEST_P(FrameHost, FailedGammaRampIsTriedAgainByTheNextApply) {
  ASSERT_EQ(Init(1), 1);
  Configuration c = Current();
  c.Gamma = 2.0f;
  PlatFailNext(PlatFail::SetGammaRamp, DDERR_GENERIC);
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  EXPECT_EQ(Current().Gamma, 1.0f);
  std::vector<std::string> log = Log();
  EXPECT_EQ(log[log.size() - 2], "SetGammaRamp call fails");
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  EXPECT_EQ(Current().Gamma, 2.0f);
  DDGAMMARAMP ramp;
  ASSERT_TRUE(PlatGetGammaRamp(&ramp));
  EXPECT_GT(ramp.red[128], 257 * 128);
}

TEST_P(FrameHost, DeviceWithoutGammaControlLogsItAndStillRuns) {
  PlatDeviceConfig device = PlatDefaultDevice();
  device.caps2 &= ~DWORD{DDCAPS2_PRIMARYGAMMA};
  PlatReset({device});
  ASSERT_EQ(Init(), 1);
  const std::vector<std::string> log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "Gamma controls not supported"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "ApplyGamma : No IDirectDrawGammaControl Interface"), log.end());
  EXPECT_EQ(Current().Gamma, 1.001f);  // nothing set: the next apply tries again
  Shutdown();
  EXPECT_EQ(ReadFile(ConfigFile()), SavedDefaults(0x3F8020C5));
}

TEST_P(FrameHost, FailedDeviceSwitchKeepsTheDeviceInForce) {
  PlatDeviceConfig second = PlatDefaultDevice();
  second.driverName = "second";
  second.hasGuid = true;
  second.guid = GUID{9, 8, 7, {6, 5, 4, 3, 2, 1, 0, 0}};
  PlatReset({PlatDefaultDevice(), second});
  ASSERT_EQ(Init(1), 1);
  Configuration c = Current();
  c.Dev = 1;
  PlatFailNext(PlatFail::EnumDisplayModes, DDERR_GENERIC);
  EXPECT_EQ(lib_->InternalApplyConfiguration(&c), 0);
  EXPECT_EQ(Current().Dev, 0);
  EXPECT_EQ(Current().ResX, 640);
  EXPECT_EQ(Lists().modeCount, 3);
  EXPECT_EQ(PlatGetLiveObjects().directDraws, 1);
  // The settings in force apply again and bring the video data back.
  c.Dev = 0;
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  EXPECT_NE(lib_->GetInfo(kMorvaneInfoRenderer), 0);
  FillTarget(0x0F0F);
  EXPECT_EQ(lib_->EndFrame(), 0);
}

TEST_P(FrameHost, SecondInitWithoutShutdownStartsAfresh) {
  ASSERT_EQ(Init(1), 1);
  ASSERT_EQ(Init(1), 1);
  EXPECT_EQ(Lists().deviceCount, 1);
  EXPECT_EQ(Lists().modeCount, 3);
  EXPECT_EQ(PlatGetLiveObjects().directDraws, 1);
  EXPECT_EQ(lib_->EndFrame(), 0);
}

TEST_P(FrameHost, SwitchBetweenFullScreenAndWindowed) {
  ASSERT_EQ(Init(), 1);
  Configuration c = Current();
  c.Fullscreen = 0;
  c.ResX = 800;
  c.ResY = 600;
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  EXPECT_FALSE(PlatIsExclusive());
  FillTarget(0x7BEF);
  EXPECT_EQ(lib_->EndFrame(), 0);
  PlatImage client;
  ASSERT_TRUE(PlatGetWindowImage(Window(), &client));
  EXPECT_EQ(client.width, 800);
  EXPECT_EQ(client.Pixel(400, 300), 0x7BEFu);
  c.Fullscreen = 1;
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  EXPECT_TRUE(PlatIsExclusive());
  EXPECT_EQ(PlatCurrentMode().width, 800u);
  FillTarget(0x0001);
  EXPECT_EQ(lib_->EndFrame(), 0);
  PlatImage front;
  ASSERT_TRUE(PlatGetFrontBuffer(&front));
  EXPECT_EQ(front.Pixel(799, 599), 0x0001u);
  // The replaced windows are gone: one is left.
  int alive = 0;
  for (const PlatWindowInfo& w : PlatWindows()) alive += !w.destroyed;
  EXPECT_EQ(alive, 1);
}

// A switch between full screen and windowed that fails after making its new
// window leaves that window behind; the apply that brings back the settings
// in force must not take it for a window of their kind.
struct KindCase {
  const char* name;
  int fullscreenInForce;
  PlatFail failure;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

using FrameHostWindowKind = FrameHostWith<KindCase>;

TEST_P(FrameHostWindowKind, FailedSwitchLeavesNoWindowOfTheWrongKind) {
  const KindCase& k = Param();
  ASSERT_EQ(Init(k.fullscreenInForce ? 0 : 1), 1);
  Configuration c = Current();
  c.Fullscreen = !k.fullscreenInForce;
  PlatFailNext(k.failure, DDERR_GENERIC);
  EXPECT_EQ(lib_->InternalApplyConfiguration(&c), 0);
  c.Fullscreen = k.fullscreenInForce;
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);

  PlatWindowInfo w;
  ASSERT_TRUE(PlatGetWindowInfo(Window(), &w));
  if (k.fullscreenInForce) {
    EXPECT_EQ(w.style, DWORD{WS_POPUP});
    EXPECT_EQ(w.exStyle, DWORD{WS_EX_TOPMOST});
    EXPECT_EQ(w.windowRect.right - w.windowRect.left, 640);
    EXPECT_EQ(w.windowRect.bottom - w.windowRect.top, 480);
    FillTarget(0x00FF);
    EXPECT_EQ(lib_->EndFrame(), 0);
    PlatImage front;
    ASSERT_TRUE(PlatGetFrontBuffer(&front));
    EXPECT_EQ(front.Pixel(639, 479), 0x00FFu);
  } else {
    EXPECT_EQ(w.style, DWORD{WS_OVERLAPPED});
    EXPECT_EQ(w.exStyle, DWORD{0});
    EXPECT_TRUE(w.visible);
    EXPECT_EQ(w.clientRectScreen.right - w.clientRectScreen.left, 640);
    EXPECT_EQ(w.clientRectScreen.bottom - w.clientRectScreen.top, 480);
    FillTarget(0x00FF);
    EXPECT_EQ(lib_->EndFrame(), 0);
    PlatImage client;
    ASSERT_TRUE(PlatGetWindowImage(Window(), &client));
    EXPECT_EQ(client.Pixel(0, 0), 0x00FFu);
    EXPECT_EQ(client.Pixel(639, 479), 0x00FFu);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FrameHostWindowKind,
    EveryPluginWith(::testing::Values(KindCase{"BackToWindowed", 0, PlatFail::SetDisplayMode},
                                      KindCase{"BackToFullScreen", 1, PlatFail::SetCooperativeLevel})),
    RowName());

LRESULT HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_P(FrameHost, WindowClassAndWindowsAreMadeWithTheHostsProcedureAndInstance) {
  Load();
  HINSTANCE instance = GetModuleHandleA("host");
  ASSERT_EQ(lib_->Init(instance, &HostWindowProc, 0), 1);
  initialised_ = true;
  const std::vector<PlatWindowClassInfo> classes = PlatWindowClasses();
  ASSERT_EQ(classes.size(), 1u);
  const PlatWindowClassInfo& wc = classes[0];
  EXPECT_EQ(wc.name, "Tavorine");
  EXPECT_EQ(wc.style, UINT{CS_HREDRAW | CS_VREDRAW});
  EXPECT_EQ(wc.windowProc, &HostWindowProc);
  EXPECT_EQ(wc.instance, instance);
  EXPECT_EQ(wc.icon, PlatApplicationIcon());
  EXPECT_EQ(wc.smallIcon, PlatApplicationIcon());
  EXPECT_EQ(wc.cursor, PlatArrowCursor());
  EXPECT_EQ(wc.background, nullptr);
  EXPECT_FALSE(wc.hasMenuName);
  EXPECT_EQ(wc.classExtra, 0);
  EXPECT_EQ(wc.windowExtra, 0);

  PlatWindowInfo w;
  ASSERT_TRUE(PlatGetWindowInfo(Window(), &w));
  EXPECT_EQ(w.style, DWORD{WS_POPUP});
  EXPECT_EQ(w.exStyle, DWORD{WS_EX_TOPMOST});
  EXPECT_EQ(w.windowRect.left, 0);
  EXPECT_EQ(w.windowRect.right, 640);
  EXPECT_EQ(w.instance, instance);
  EXPECT_EQ(w.parent, nullptr);
  EXPECT_EQ(w.menu, nullptr);

  // A later Init with nulls keeps the procedure and instance of the first.
  Shutdown();
  ASSERT_EQ(lib_->Init(nullptr, nullptr, 1), 1);
  initialised_ = true;
  ASSERT_TRUE(PlatGetWindowInfo(Window(), &w));
  EXPECT_EQ(w.instance, instance);
  EXPECT_EQ(w.windowProc, &HostWindowProc);
  EXPECT_EQ(w.style, DWORD{WS_OVERLAPPED});  // with caption and border
  EXPECT_TRUE(w.visible);
  EXPECT_EQ(w.exStyle, DWORD{0});
  EXPECT_EQ(w.windowRect.left, 0);
  EXPECT_EQ(w.windowRect.top, 0);
}

// ---------------------------------------------------------------------------
// What only the processor-only plug-in (morva4) does.

class SoftwareHost : public FrameHostBase {
 protected:
  const PluginRow& Row() const override { return PluginRowNamed("morva4"); }
  std::vector<std::string> LinesSince(size_t before) {
    const std::vector<std::string> log = Log();
    return {log.begin() + static_cast<std::ptrdiff_t>(std::min(before, log.size())), log.end()};
  }
};

// Every name of its table, trailing blanks and all, and codes outside it.
struct NamedResult {
  uint32_t code;
  const char* line;
};
const NamedResult kSoftwareNames[] = {
    {0x80004001, "DDERR_UNSUPPORTED  "}, {0x80004005, "DDERR_GENERIC"},
    {0x80070057, "DDERR_INVALIDPARAMS"}, {0x8876006E, "DDERR_INVALIDCLIPLIST"},
    {0x88760082, "DDERR_INVALIDOBJECT"}, {0x88760096, "DDERR_INVALIDRECT"},
    {0x887600B4, "DDERR_NOALPHAHW"},     {0x887600CD, "DDERR_NOCLIPLIST"},
    {0x887600FA, "DDERR_NOMIRRORHW  "},  {0x88760118, "DDERR_NORASTEROPHW  "},
    {0x88760122, "DDERR_NOROTATIONHW"},  {0x88760136, "DDERR_NOSTRETCHHW  "},
    {0x88760154, "DDERR_NOZBUFFERHW  "}, {0x887601AE, "DDERR_SURFACEBUSY  "},
    {0x887601C2, "DDERR_SURFACELOST  "}, {0x8876021C, "DDERR_WASSTILLDRAWING "},
    {0x8876023F, "DDERR_NOBLTHW"},       {0x88760240, "DDERR_NODDROPSHW  "},
    {0x88761234, "Unknown error code"},  {0x887601C1, "Unknown error code"},
    {0x00000001, "Unknown error code"},
};

TEST_F(SoftwareHost, WindowedBltFailureLogsTheCallThenTheResultsName) {
  ASSERT_EQ(Init(1), 1);
  for (const NamedResult& n : kSoftwareNames) {
    const size_t before = Log().size();
    PlatFailNext(PlatFail::Blt, static_cast<HRESULT>(n.code));
    EXPECT_EQ(lib_->EndFrame(), static_cast<HRESULT>(n.code));
    EXPECT_EQ(LinesSince(before), (std::vector<std::string>{"lpDDSPrimary->Blt fails", n.line}))
        << std::hex << n.code;
  }
  // The next frame presents again.
  FillTarget(0x07E0);
  EXPECT_EQ(lib_->EndFrame(), 0);
  PlatImage client;
  ASSERT_TRUE(PlatGetWindowImage(Window(), &client));
  EXPECT_EQ(client.Pixel(0, 0), 0x07E0u);
  EXPECT_EQ(client.Pixel(639, 479), 0x07E0u);
}

TEST_F(SoftwareHost, FullScreenBltFastFailureLogsOneLineWithoutAName) {
  PlatFailNext(PlatFail::CreateFlipChain, DDERR_OUTOFVIDEOMEMORY);
  ASSERT_EQ(Init(), 1);
  FillTarget(0x001F);
  ASSERT_EQ(lib_->EndFrame(), 0);
  PlatImage front;
  ASSERT_TRUE(PlatGetFrontBuffer(&front));
  EXPECT_EQ(front.Pixel(0, 0), 0x001Fu);
  EXPECT_EQ(front.Pixel(639, 479), 0x001Fu);
  EXPECT_EQ(PlatGetCounters().bltFast, 1);
  EXPECT_EQ(PlatGetCounters().flip, 0);

  const size_t before = Log().size();
  PlatFailNext(PlatFail::BltFast, DDERR_SURFACEBUSY);
  EXPECT_EQ(lib_->EndFrame(), DDERR_SURFACEBUSY);
  EXPECT_EQ(LinesSince(before), std::vector<std::string>{"lpDDSPrimary->BltFast fails"});
}

TEST_F(SoftwareHost, ProbesNoHardwareAndHandsOutTheNullTextureCache) {
  // A device that can blit with a colour key: still nothing is asked or logged.
  ASSERT_EQ(Init(), 1);
  const std::vector<std::string> log = Log();
  auto at = std::find(log.begin(), log.end(), "MorvaneInitVideoData ()");
  ASSERT_NE(at, log.end());
  EXPECT_EQ(*(at + 1), "DMIAC:Ok");
  for (const std::string& line : log) EXPECT_EQ(line.find("Hardware"), std::string::npos) << line;
  // No sub-devices in this plug-in: the list is emptied after the first apply.
  EXPECT_EQ(Lists().subDeviceCount, 0);
  EXPECT_EQ(Lists().subDeviceNames, nullptr);

  auto* cache = reinterpret_cast<CTextureCacheWrapper*>(lib_->GetInfo(kMorvaneInfoTextureCache));
  ASSERT_NE(cache, nullptr);
  const uint16_t tile[64 * 64] = {};
  cache->NewFrame();
  EXPECT_EQ(cache->RequestTile(tile, 1), nullptr);
  cache->EndFrame();
  // Presenting makes no surface beyond the display's own.
  const int surfaces = PlatGetLiveObjects().surfaces;
  FillTarget(0x1111);
  EXPECT_EQ(lib_->EndFrame(), 0);
  EXPECT_EQ(PlatGetLiveObjects().surfaces, surfaces);
}

// Dev -1 and every device with a GUID: no primary display driver to pick.
// Init fails cleanly, reading nothing past the device list.
TEST_F(SoftwareHost, NoDeviceWithoutAGuidFailsInitCleanly) {
  PlatDeviceConfig device = PlatDefaultDevice();
  device.hasGuid = true;
  device.guid = GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  PlatReset({device});
  EXPECT_EQ(Init(), 0);
  const std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Fails, aborting");
  EXPECT_EQ(std::count(log.begin(), log.end(), "Fails, trying 640 x 480"), 1);
  EXPECT_EQ(lib_->GetInfo(kMorvaneInfoRenderer), 0);
  EXPECT_EQ(lib_->GetInfo(kMorvaneInfoRenderTarget), 0);
  EXPECT_NE(lib_->EndFrame(), 0);
}

}  // namespace
