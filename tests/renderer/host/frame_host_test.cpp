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
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Morvane.h"
#include "MorvaneScene.h"
#include "morvane_library.h"
#include "plat/message_box.h"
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
    c.Main = Row().mainInForce;  // never applied: the record in force keeps its own
    c.Dev = 0;
    c.SubDevice = Row().subInForce;
    std::vector<uint8_t> bytes = RecordBytes(c);
    for (int i = 0; i < 4; ++i) bytes[24 + i] = static_cast<uint8_t>(gammaBits >> (8 * i));
    return bytes;
  }

  void SetUp() override {
    scratch_.emplace("frame_host");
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
  // The log lines written after the first `before` ones.
  std::vector<std::string> LinesSince(size_t before) {
    const std::vector<std::string> log = Log();
    return {log.begin() + static_cast<std::ptrdiff_t>(std::min(before, log.size())), log.end()};
  }
  int DefaultWidth() const { return Row().defaults.ResX; }
  int DefaultHeight() const { return Row().defaults.ResY; }
  // For the checks of the DirectDraw units' own texts and ways of failing.
  bool DirectDrawDisplay() const { return Row().directDrawDisplay; }

  // Plays frames of the lit, shrouded frame scene, leaving the lighting mode
  // and sampling to the configuration; each presents.
  void PlayLitFrames(int frames) {
    std::string text = scene::FrameSceneText(Current().ResX, Current().ResY, 8, 6, 1);
    const std::string own = "set dark 0\nset sampling 4\n";
    const size_t at = text.find(own);
    ASSERT_NE(at, std::string::npos);
    text.erase(at, own.size());
    scene::Scene sc = scene::Parse(text);
    ASSERT_EQ(sc.error, "");
    const scene::Player p{lib_->Renderer(), Target(), lib_->StartFrame, lib_->EndFrame};
    ASSERT_NE(p.renderer, nullptr);
    for (int f = 0; f < frames; ++f) EXPECT_EQ(scene::PlayFrame(sc, p, f), 0) << f;
  }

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

// The scenarios of the DirectDraw units' own presentation and failures, once
// per plug-in built on them (the Direct3D plug-in renders only into a flip
// chain in full screen and converts through its render target).
using FrameHostDirectDraw = FrameHost;
INSTANTIATE_TEST_SUITE_P(Plugins, FrameHostDirectDraw, EveryBlitterPlugin(), RowName());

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
  EXPECT_EQ(Log().front(), kBanner);
  // The Direct3D plug-in's own lines are checked by Direct3DHost below.
  if (DirectDrawDisplay()) {
  std::vector<std::string> expected = {kBanner, StartLine(), "Capabilities : 1 Devices found",
                                       "0 : display", "Trying requested 640 x 480 resolution"};
  for (const std::string& l : DefaultDeviceSwitch()) expected.push_back(l);
  for (const char* l : {"DMIAC:Switching resolution", "Switching to mode 0", "MorvaneCreateWindow 640 x 480, Fullscreen = 1",
                        "Pixelformat is RGB565"})
    expected.push_back(l);
  for (const std::string& l : VideoDataLines()) expected.push_back(l);
  for (const std::string& l : InitEndLines(640, 480)) expected.push_back(l);
  EXPECT_EQ(Log(), expected);
  }

  // Full screen at the default size in exclusive mode, with a flip chain.
  EXPECT_TRUE(PlatIsExclusive());
  EXPECT_EQ(PlatCurrentMode().width, static_cast<DWORD>(DefaultWidth()));
  EXPECT_EQ(PlatCurrentMode().height, static_cast<DWORD>(DefaultHeight()));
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
  if (DirectDrawDisplay()) {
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
  }

  const Configuration& c = Current();
  EXPECT_EQ(c.Main, Row().mainInForce);  // not applied
  EXPECT_EQ(c.Dev, 0);
  EXPECT_EQ(c.SubDevice, Row().subInForce);  // Sub 3 is outside the Direct3D list: picked anew
  EXPECT_EQ(c.ResX, 800);
  EXPECT_EQ(c.Fullscreen, 0);
  EXPECT_EQ(c.Gamma, 2.0f);
  EXPECT_EQ(c.Dark, 1);
  EXPECT_EQ(c.Sampling, 9);
  EXPECT_EQ(c.Tracing, 0);
  // The DirectDraw plug-ins reset the alpha bit; the Direct3D plug-in keeps it.
  EXPECT_EQ(c.UseAlphaBit, DirectDrawDisplay() ? 0 : 1);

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

  const int32_t alphaBit = c.UseAlphaBit;
  Shutdown();
  EXPECT_EQ(ReadFile(ConfigFile()), ConfigBytes(Row().mainInForce, 0, Row().subInForce, 800, 600, 0, kGamma2, 1, 9,
                                                0, 0, 0, alphaBit));
}

using FrameHostWrongSize = FrameHostWith<int>;

TEST_P(FrameHostWrongSize, FileIsIgnoredAsAWhole) {
  std::vector<uint8_t> bytes = ConfigBytes(2, 0, -1, 800, 600, 0, kGamma2, 1, 9, 0, 0, 0, 0);
  bytes.resize(Param(), 0);
  WriteFile(ConfigFile(), bytes);
  ASSERT_EQ(Init(), 1);
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[2], Row().listLine);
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
  EXPECT_EQ(std::count(at, log.end(), "Fails, trying 640 x 480"), 1);
  if (DirectDrawDisplay()) {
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
  }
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
  EXPECT_EQ(log.back(), "Fails, aborting");
  EXPECT_EQ(std::count(log.begin(), log.end(), "Fails, trying 640 x 480"), 1);
  const std::vector<std::string> tail(log.end() - 5, log.end());
  if (DirectDrawDisplay()) {
  EXPECT_EQ(tail, (std::vector<std::string>{"DMIAC:Switching resolution", "Fails, trying 640 x 480",
                                            "DMIAC:Switching resolution", "MorvaneShutdownVideoData ()",
                                            "Fails, aborting"}));
  }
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
  EXPECT_STREQ(l.deviceNames[0], Row().deviceName);
  EXPECT_EQ(l.subDeviceCount, Row().subDeviceCount);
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
  ASSERT_EQ(front.width, DefaultWidth());
  ASSERT_EQ(front.height, DefaultHeight());
  EXPECT_EQ(front.Pixel(0, 0), 0xF800u);
  EXPECT_EQ(front.Pixel(DefaultWidth() - 1, DefaultHeight() - 1), 0xF800u);
  EXPECT_EQ(PlatGetCounters().flip, 1u);
  // The Direct3D plug-in restores a lost front and flips again (Direct3DHost below).
  if (!DirectDrawDisplay()) return;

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
  ASSERT_EQ(client.width, DefaultWidth());
  ASSERT_EQ(client.height, DefaultHeight());
  EXPECT_EQ(client.Pixel(0, 0), 0x07E0u);
  EXPECT_EQ(client.Pixel(DefaultWidth() - 1, DefaultHeight() - 1), 0x07E0u);
  EXPECT_EQ(PlatGetCounters().flip, 0u);
}

TEST_P(FrameHost, FailedWindowedPresentReturnsTheCodeAndLogsItsName) {
  ASSERT_EQ(Init(1), 1);
  PlatFailNext(PlatFail::Blt, DDERR_SURFACELOST);
  // The Direct3D plug-in restores a lost front and copies again.
  EXPECT_EQ(lib_->EndFrame(), DirectDrawDisplay() ? DDERR_SURFACELOST : DD_OK);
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

TEST_P(FrameHostDirectDraw, FullScreenWithoutFlipChainPresentsWithBltFast) {
  PlatFailNext(PlatFail::CreateFlipChain, DDERR_OUTOFVIDEOMEMORY);
  ASSERT_EQ(Init(), 1);
  FillTarget(0x001F);
  EXPECT_EQ(lib_->EndFrame(), 0);
  PlatImage front;
  ASSERT_TRUE(PlatGetFrontBuffer(&front));
  EXPECT_EQ(front.Pixel(320, 240), 0x001Fu);
  EXPECT_EQ(PlatGetCounters().bltFast, 1u);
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
  // Between the two runs only the Shutdown's own lines: the second Init finds nothing to release.
  std::vector<std::string> between(second + 1, second + 2 + static_cast<std::ptrdiff_t>(Row().shutdownLines.size()));
  std::reverse(between.begin(), between.end());
  std::vector<std::string> expected = {Row().initLastLine};
  expected.insert(expected.end(), Row().shutdownLines.begin(), Row().shutdownLines.end());
  EXPECT_EQ(between, expected);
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
  if (DirectDrawDisplay()) {
    EXPECT_EQ(std::vector<std::string>(log.begin() + before, log.end()), expected);
  }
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
  // The Direct3D plug-in marks the resolution unset instead.
  EXPECT_EQ(Current().ResX, DirectDrawDisplay() ? 1024 : -1);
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
  if (DirectDrawDisplay()) {
    EXPECT_NE(std::find(log.begin(), log.end(), "0 : second"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "1 : display"), log.end());
  }

  // Switching to the other device lets the old DirectDraw object go.
  Configuration c = Current();
  c.Dev = 0;
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  EXPECT_EQ(PlatGetLiveObjects().directDraws, 1);
  EXPECT_EQ(lib_->EndFrame(), 0);
  // An index outside the list fails the apply and reads nothing past it.
  c.Dev = 2;
  EXPECT_EQ(lib_->InternalApplyConfiguration(&c), 0);
  EXPECT_EQ(Log().back(), DirectDrawDisplay() ? "Morvane: DirectDrawCreate fails" : "DirectDrawCreate fails");
}

TEST_P(FrameHostDirectDraw, WindowedInitOnADesktopThatIsNotSixteenBitFailsCleanly) {
  PlatDeviceConfig device = PlatDefaultDevice();
  device.desktop = PlatModeBits(1024, 768, 32);
  PlatReset({device});
  EXPECT_EQ(Init(1), 0);
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Morvane: the desktop is not in 16-bit colour, can't run in a window"), 2);
  EXPECT_EQ(log.back(), "Fails, aborting");
}

// A step that fails twice (the requested mode and the 640 x 480 retry) fails
// Init with its own log line each time, and leaves nothing behind. The steps
// of the DirectDraw units: the Direct3D plug-in's have their own table.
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
    EveryBlitterPluginWith(::testing::Values(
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
  EXPECT_NE(std::find(log.begin(), log.end(),
                      DirectDrawDisplay() ? "Morvane: SetDisplayMode fails" : "SetDisplayMode fails"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Fails, trying 640 x 480"), log.end());
  EXPECT_EQ(log.back(), Row().initLastLine);
}

// What the device can do decides what the renderer is told, in the
// reference probe's words (the other plug-ins probe the device their own way).
struct CapsCase {
  const char* name;
  DWORD caps;
  DWORD colorKeyCaps;
  std::vector<std::string> lines;
};

void PrintTo(const CapsCase& c, std::ostream* os) { *os << c.name; }

using FrameHostCaps = FrameHostWith<CapsCase>;

TEST_P(FrameHostCaps, HardwareAbilitiesAreLogged) {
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
    EveryPluginWithBehaviour(&PluginRow::referenceDevice, ::testing::Values(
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
  EXPECT_NE(std::find(log.begin(), log.end(), Row().noGammaLine), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "ApplyGamma : No IDirectDrawGammaControl Interface"), log.end());
  EXPECT_EQ(Current().Gamma, 1.001f);  // nothing set: the next apply tries again
  Shutdown();
  EXPECT_EQ(ReadFile(ConfigFile()), SavedDefaults(0x3F8020C5));
}

constexpr uint32_t kGammaNoneApplied = 0x3F8020C5;  // 1.001f, the Gamma in force before any ramp was set

// A refused Gamma's line: "ApplyGamma : Gamma <value> out of range, ramp unchanged".
bool IsGammaRefusal(const std::string& line) {
  const std::string head = "ApplyGamma : Gamma ", tail = " out of range, ramp unchanged";
  return line.size() > head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
         line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}
long GammaRefusals(const std::vector<std::string>& lines) {
  return std::count_if(lines.begin(), lines.end(), IsGammaRefusal);
}

bool SameRamp(const DDGAMMARAMP& a, const DDGAMMARAMP& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The ramp of a Gamma by the curve: exponent ln((gamma - 1) x 0.2 + 0.5) / ln 0.5.
void ExpectRampOf(double gamma, const DDGAMMARAMP& ramp) {
  const double e = std::log((gamma - 1) * 0.2 + 0.5) / std::log(0.5);
  for (int i = 0; i < 256; ++i) ASSERT_NEAR(ramp.red[i], std::pow(i / 255.0, e) * 65535.0, 1.0) << gamma << " " << i;
}

// Where the ramp's curve is not defined (at or below -1.5, at or above 3.5,
// not a number) the ramp would be all black or all white: such a Gamma is
// refused with one line, and the ramp and the Gamma in force stay.
TEST_P(FrameHost, GammaOutsideTheCurveIsRefusedAndNotKept) {
  ASSERT_EQ(Init(), 1);
  Configuration c = Current();
  c.Gamma = 2.0f;
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  DDGAMMARAMP before;
  ASSERT_TRUE(PlatGetGammaRamp(&before));
  const float inf = std::numeric_limits<float>::infinity();
  for (float wild : {std::numeric_limits<float>::quiet_NaN(), -1.5f, -2.0f, -inf, 3.5f, 1e30f, inf}) {
    SCOPED_TRACE(wild);
    c.Gamma = wild;
    const size_t lines = Log().size();
    EXPECT_EQ(lib_->InternalApplyConfiguration(&c), 1);  // the other settings still apply
    const std::vector<std::string> since = LinesSince(lines);
    EXPECT_EQ(GammaRefusals(since), 1);
    EXPECT_EQ(since.back(), "DMIAC:Ok");
    DDGAMMARAMP ramp;
    ASSERT_TRUE(PlatGetGammaRamp(&ramp));
    EXPECT_TRUE(SameRamp(ramp, before));
    EXPECT_EQ(Current().Gamma, 2.0f);
  }
  // Just inside both ends the curve holds.
  for (float good : {-1.4f, 3.4f}) {
    c.Gamma = good;
    ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
    EXPECT_EQ(Current().Gamma, good);
    DDGAMMARAMP ramp;
    ASSERT_TRUE(PlatGetGammaRamp(&ramp));
    ExpectRampOf(good, ramp);
  }
  EXPECT_EQ(GammaRefusals(Log()), 7);
  c.Gamma = std::numeric_limits<float>::quiet_NaN();
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  Shutdown();
  const std::vector<uint8_t> saved = ReadFile(ConfigFile());
  ASSERT_EQ(saved.size(), 52u);
  float savedGamma;
  std::memcpy(&savedGamma, saved.data() + 24, sizeof savedGamma);
  EXPECT_EQ(savedGamma, 3.4f);  // the refused NaN is not written back
}

// A damaged configuration file of 52 bytes, all 0xFF: every int32 field -1,
// Gamma a NaN. The start-up picks the primary driver and falls back to
// 640 x 480, refuses the Gamma (the device keeps its own ramp), draws a lit
// scene with the rest as they are, and writes back no NaN.
TEST_P(FrameHost, ConfigurationFileOfAllOnesStartsAndDrawsSafely) {
  WriteFile(ConfigFile(), std::vector<uint8_t>(52, 0xFF));
  ASSERT_EQ(Init(), 1);
  EXPECT_EQ(GammaRefusals(Log()), Row().reappliesAtInit ? 2 : 1);  // once per apply that got that far
  DDGAMMARAMP ramp;
  EXPECT_FALSE(PlatGetGammaRamp(&ramp));
  EXPECT_EQ(Current().ResX, 640);
  EXPECT_EQ(Current().ResY, 480);
  EXPECT_EQ(Current().Dev, 0);
  EXPECT_EQ(Current().Gamma, 1.001f);
  EXPECT_EQ(Current().Dark, -1);
  EXPECT_EQ(Current().Sampling, -1);
  EXPECT_EQ(Current().Tracing, -1);
  PlayLitFrames(3);
  Shutdown();
  const std::vector<uint8_t> saved = ReadFile(ConfigFile());
  ASSERT_EQ(saved.size(), 52u);
  uint32_t words[13];
  std::memcpy(words, saved.data(), sizeof words);
  EXPECT_EQ(words[1], 0u);  // Dev
  EXPECT_EQ(words[3], 640u);
  EXPECT_EQ(words[4], 480u);
  EXPECT_EQ(words[6], kGammaNoneApplied);
  EXPECT_EQ(words[7], 0xFFFFFFFFu);  // Dark, Sampling and Tracing as they were used
  EXPECT_EQ(words[8], 0xFFFFFFFFu);
  EXPECT_EQ(words[9], 0xFFFFFFFFu);
}

// A host's apply with one field at an extreme: refused where the setting
// cannot be used (the apply fails and the settings in force apply again),
// used as it stands otherwise; lit frames draw after it in either case.
struct WildCase {
  const char* name;
  int32_t Configuration::*field;
  int32_t value;
  int applied;      // the apply's result
  bool keptAsGiven;  // the record in force then holds the value
};

void PrintTo(const WildCase& c, std::ostream* os) { *os << c.name; }

using FrameHostWild = FrameHostWith<WildCase>;

TEST_P(FrameHostWild, FieldIsUsedSafelyOrRefused) {
  const WildCase& w = Param();
  ASSERT_EQ(Init(1), 1);
  const Configuration good = Current();
  Configuration c = good;
  c.*w.field = w.value;
  EXPECT_EQ(lib_->InternalApplyConfiguration(&c), w.applied);
  if (w.keptAsGiven) {
    EXPECT_EQ(Current().*w.field, w.value);
  }
  if (!w.applied) {
    Configuration again = good;
    ASSERT_EQ(lib_->InternalApplyConfiguration(&again), 1);
  }
  PlayLitFrames(3);
}

constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Fields, FrameHostWild,
    EveryPluginWith(::testing::Values(WildCase{"MainLow", &Configuration::Main, kMin, 1, false},
                                      WildCase{"DevLow", &Configuration::Dev, kMin, 0, false},
                                      WildCase{"DevHigh", &Configuration::Dev, kMax, 0, false},
                                      WildCase{"SubDeviceLow", &Configuration::SubDevice, kMin, 1, false},
                                      WildCase{"SubDeviceHigh", &Configuration::SubDevice, kMax, 1, false},
                                      WildCase{"ResXLow", &Configuration::ResX, kMin, 0, false},
                                      WildCase{"ResYHigh", &Configuration::ResY, kMax, 0, false},
                                      WildCase{"FullscreenLow", &Configuration::Fullscreen, kMin, 1, false},
                                      WildCase{"DarkLow", &Configuration::Dark, kMin, 1, true},
                                      WildCase{"SamplingLow", &Configuration::Sampling, kMin, 1, true},
                                      WildCase{"SamplingHigh", &Configuration::Sampling, kMax, 1, true},
                                      WildCase{"TracingHigh", &Configuration::Tracing, kMax, 1, true},
                                      WildCase{"DoubleBufferLow", &Configuration::DoubleBufferTextures, kMin, 1, true},
                                      WildCase{"ForceUploadHigh", &Configuration::ForceSystemUpload, kMax, 1, true},
                                      WildCase{"AlphaBitLow", &Configuration::UseAlphaBit, kMin, 1, false})),
    RowName());

// The gamma ramp belongs to the display device: a switch to another device
// sets the Gamma in force on it, though the Gamma did not change, as does a
// mode switch on its new primary surface.
TEST_P(FrameHost, GammaInForceIsSetOnTheDeviceSwitchedTo) {
  PlatDeviceConfig second = PlatDefaultDevice();
  second.driverName = "second";
  second.hasGuid = true;
  second.guid = GUID{5, 6, 7, {8, 9, 10, 11, 12, 13, 14, 15}};
  PlatDeviceConfig noGamma = second;
  noGamma.driverName = "third";
  noGamma.guid.Data1 = 6;
  noGamma.caps2 &= ~DWORD{DDCAPS2_PRIMARYGAMMA};
  PlatReset({PlatDefaultDevice(), second, noGamma});
  ASSERT_EQ(Init(1), 1);
  Configuration c = Current();
  c.Gamma = 2.0f;
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  DDGAMMARAMP ramp;
  EXPECT_FALSE(PlatGetGammaRamp(&ramp, 1));

  c.Dev = 1;
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  ASSERT_TRUE(PlatGetGammaRamp(&ramp, 1));
  ExpectRampOf(2.0, ramp);
  EXPECT_EQ(Current().Gamma, 2.0f);

  // A new resolution: a new primary surface, the ramp set on it once.
  PlatResetCounters();
  c.ResX = 1024;
  c.ResY = 768;
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  EXPECT_EQ(PlatGetCounters().setGammaRamp, 1u);
  // The same record again changes nothing.
  PlatResetCounters();
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  EXPECT_EQ(PlatGetCounters().setGammaRamp, 0u);

  // A switch with a refused Gamma sets the one in force on the new device.
  c.Dev = 0;
  c.Gamma = -3.0f;
  PlatResetCounters();
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  EXPECT_EQ(PlatGetCounters().setGammaRamp, 1u);
  EXPECT_EQ(Current().Gamma, 2.0f);

  // A device without gamma control gets no ramp: none is in force, and the
  // next apply on a device with one sets it again.
  c.Dev = 2;
  c.Gamma = 2.0f;
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  const std::vector<std::string> log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "ApplyGamma : No IDirectDrawGammaControl Interface"), log.end());
  EXPECT_EQ(Current().Gamma, 1.001f);
  c.Dev = 1;
  PlatResetCounters();
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  EXPECT_EQ(PlatGetCounters().setGammaRamp, 1u);
  EXPECT_EQ(Current().Gamma, 2.0f);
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
  // The DirectDraw plug-ins keep the device in force; the Direct3D plug-in
  // lets it go first and marks the device unset.
  if (DirectDrawDisplay()) {
    EXPECT_EQ(Current().Dev, 0);
    EXPECT_EQ(Current().ResX, 640);
    EXPECT_EQ(Lists().modeCount, 3);
    EXPECT_EQ(PlatGetLiveObjects().directDraws, 1);
  } else {
    EXPECT_EQ(Current().Dev, -1);
    EXPECT_EQ(PlatGetLiveObjects().directDraws, 0);
  }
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
  // The Direct3D plug-in's tear-down leaves exclusive mode first: that call works.
  PlatFailNext(k.failure, DDERR_GENERIC, 1,
               k.failure == PlatFail::SetCooperativeLevel && !DirectDrawDisplay() ? 1 : 0);
  EXPECT_EQ(lib_->InternalApplyConfiguration(&c), 0);
  c.Fullscreen = k.fullscreenInForce;
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);

  PlatWindowInfo w;
  ASSERT_TRUE(PlatGetWindowInfo(Window(), &w));
  if (k.fullscreenInForce) {
    EXPECT_EQ(w.style, DWORD{WS_POPUP});
    EXPECT_EQ(w.exStyle, DWORD{WS_EX_TOPMOST});
    EXPECT_EQ(w.windowRect.right - w.windowRect.left, DefaultWidth());
    EXPECT_EQ(w.windowRect.bottom - w.windowRect.top, DefaultHeight());
    FillTarget(0x00FF);
    EXPECT_EQ(lib_->EndFrame(), 0);
    PlatImage front;
    ASSERT_TRUE(PlatGetFrontBuffer(&front));
    EXPECT_EQ(front.Pixel(DefaultWidth() - 1, DefaultHeight() - 1), 0x00FFu);
  } else {
    EXPECT_EQ(w.style, DWORD{WS_OVERLAPPED});
    EXPECT_EQ(w.exStyle, DWORD{0});
    EXPECT_TRUE(w.visible);
    EXPECT_EQ(w.clientRectScreen.right - w.clientRectScreen.left, DefaultWidth());
    EXPECT_EQ(w.clientRectScreen.bottom - w.clientRectScreen.top, DefaultHeight());
    FillTarget(0x00FF);
    EXPECT_EQ(lib_->EndFrame(), 0);
    PlatImage client;
    ASSERT_TRUE(PlatGetWindowImage(Window(), &client));
    EXPECT_EQ(client.Pixel(0, 0), 0x00FFu);
    EXPECT_EQ(client.Pixel(DefaultWidth() - 1, DefaultHeight() - 1), 0x00FFu);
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
  EXPECT_EQ(w.windowRect.right, DefaultWidth());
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
  EXPECT_EQ(PlatGetCounters().bltFast, 1u);
  EXPECT_EQ(PlatGetCounters().flip, 0u);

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

// ---------------------------------------------------------------------------
// What only the Direct3D plug-in (morva1) does.

class Direct3DHostBase : public FrameHostBase {
 protected:
  const PluginRow& Row() const override { return PluginRowNamed("morva1"); }
  void TearDown() override {
    PlatSetMessageBoxAnswer(0);
    FrameHostBase::TearDown();
  }
  // The Direct3D device in use (the plug-in makes one at a time).
  PlatD3DDeviceInfo Device() {
    const std::vector<PlatD3DDeviceInfo> devices = PlatLiveD3DDevices();
    EXPECT_EQ(devices.size(), 1u);
    return devices.empty() ? PlatD3DDeviceInfo{} : devices.front();
  }
  bool Logged(const std::string& line) {
    const std::vector<std::string> log = Log();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  // `lines` appear in this order (others may stand between them).
  void ExpectInOrder(const std::vector<std::string>& log, const std::vector<std::string>& lines) {
    auto at = log.begin();
    for (const std::string& line : lines) {
      at = std::find(at, log.end(), line);
      ASSERT_NE(at, log.end()) << "missing or out of order: " << line;
    }
  }
  intptr_t Info(int selector) { return lib_->GetInfo(selector); }
};

class Direct3DHost : public Direct3DHostBase {};

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

TEST_F(Direct3DHost, DefaultInitListsAndPicksTheDevicesAndShutdownSavesTheDefaults) {
  ASSERT_EQ(Init(), 1);
  const std::string display = PlatDefaultDevice().description;
  const std::vector<PlatD3DDeviceConfig> d3d = PlatDefaultD3DDevices();
  ASSERT_EQ(d3d.size(), 3u);
  std::vector<std::string> expected = {kBanner, StartLine(), "Calling EnumDDDevices ()", "",
                                       "EnumDDDevices report : 1 devices found", "\t0\t'" + display + "'",
                                       "Picking DirectDraw device 0, '" + display + "'",
                                       "Trying requested 800 x 600 resolution", "DMIAC:Switching devices",
                                       "MorvaneShutdownVideoData ()", "Ok",
                                       "MorvaneSwitchDevice : switching to 0, " + display,
                                       "Device supports gamma control", "EnumDisplayModes completed",
                                       "Found 3 resolutions", "Mode 0 = 640 x 480", "Mode 1 = 800 x 600",
                                       "Mode 2 = 1024 x 768", "Calling EnumD3DDevices ()", "Inside EnumD3DDevices ()"};
  // Only the hardware device has a colour model of its own; the two
  // software devices are warned about, not skipped.
  for (size_t i = 0; i < d3d.size(); ++i) {
    for (const std::string& l : {std::string("EnumDeviceCallback called : "), "Name = " + d3d[i].name,
                                 "Desc = " + d3d[i].description})
      expected.push_back(l);
    if (i != 1) expected.push_back("Warning : should be skipped, isn't hardware");
  }
  for (const std::string& l :
       {std::string(""), std::string("EnumD3DDevices report : 3 devices found"),
        std::string("0 (IID_IDirect3DRGBDevice)"), "'" + d3d[0].description + "' CanFog=0, Hardware=0",
        std::string("1 (IID_IDirect3DHALDevice)"), "'" + d3d[1].description + "' CanFog=1, Hardware=1",
        std::string("2 (IID_IDirect3DMMXDevice)"), "'" + d3d[2].description + "' CanFog=0, Hardware=0",
        "Picking D3D Device 1, '" + d3d[1].name + "'"})
    expected.push_back(l);
  for (const char* l : {"DMIAC:Switching resolution", "Switching to mode 1", "Creating window",
                        "MorvaneCreateWindow 800 x 600, Fullscreen = 1", "Setting Cooperative levels",
                        "Creating Surfaces", "CreateFullScreenSurfaces :", "Calling CreateSurface",
                        "Calling GetAttachedSurface", "Ok", "MorvaneSwitchSubdevice:Creating D3D Device 1",
                        "Device created", "Creating ViewPort", "Initializing Render State",
                        "DMIAC:MorvaneInitVideoData()"})
    expected.push_back(l);
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
  // After the texture cache's own lines: the layout the core composes in, the
  // render target's access, the end of the apply and of Init.
  auto mode = std::find(log.begin(), log.end(), "565 mode");
  ASSERT_NE(mode, log.end());
  EXPECT_EQ(std::vector<std::string>(mode, log.end()),
            (std::vector<std::string>{"565 mode", "Rendertarget is RGB565/555, using direct locking for BlockTransfer",
                                      "DMIAC:Ok", "DMI:Ok"}));
  EXPECT_FALSE(Logged("Warning : device does not support fog"));

  EXPECT_EQ(Info(kMorvaneInfoRendererKind), 1);
  EXPECT_EQ(Info(kMorvaneInfoRGB565), 1);
  EXPECT_TRUE(PlatIsExclusive());
  const PlatD3DDeviceInfo device = Device();
  EXPECT_TRUE(SameGuid(device.guid, IID_IDirect3DHALDevice));
  EXPECT_NE(device.currentViewport, nullptr);
  // The states every frame starts from.
  EXPECT_EQ(device.states.zEnable, 0u);
  EXPECT_EQ(device.states.cullMode, DWORD{D3DCULL_NONE});
  EXPECT_EQ(device.states.alphaTestEnable, 0u);
  EXPECT_EQ(device.states.colorOp, DWORD{D3DTOP_MODULATE});
  EXPECT_EQ(device.states.colorArg1, DWORD{D3DTA_TEXTURE});
  EXPECT_EQ(device.states.colorArg2, DWORD{D3DTA_DIFFUSE});
  EXPECT_EQ(device.states.address, DWORD{D3DTADDRESS_CLAMP});
  EXPECT_EQ(device.transformsSet, 1u);
  EXPECT_EQ(device.lightStatesSet, 1u);

  const size_t before = Log().size();
  Shutdown();
  EXPECT_EQ(LinesSince(before), Row().shutdownLines);
  // Main 0, Dev 0, Sub the picked device, 800 x 600 full screen, gamma 1,
  // Dark 1, Sampling 1, Tracing 0, ForceSystemUpload 1.
  EXPECT_EQ(ReadFile(ConfigFile()), ConfigBytes(0, 0, 1, 800, 600, 1, kGamma1, 1, 1, 0, 0, 1, 0));
}

// Which Direct3D device is picked, for a file's Sub of -1 or a given one.
struct ChoiceCase {
  const char* name;
  std::vector<PlatD3DDeviceConfig> (*devices)();
  int32_t fileSub;
  int picked;
  bool fogWarning;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

PlatD3DDeviceConfig WithoutFog(PlatD3DDeviceConfig d, uint32_t guidTag) {
  d.hardware.dwTextureOpCaps &= ~DWORD{D3DTEXOPCAPS_ADDSMOOTH};
  d.name += " without fog";
  if (guidTag) d.guid = GUID{guidTag, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  return d;
}
PlatD3DDeviceConfig Renamed(PlatD3DDeviceConfig d, uint32_t guidTag) {
  d.name += " (second)";
  d.guid = GUID{guidTag, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  return d;
}
std::vector<PlatD3DDeviceConfig> DefaultDevices() { return PlatDefaultD3DDevices(); }
std::vector<PlatD3DDeviceConfig> FogAfterHardware() {
  const auto d = PlatDefaultD3DDevices();
  return {d[0], WithoutFog(d[1], 0), Renamed(d[1], 0x51)};
}
std::vector<PlatD3DDeviceConfig> HardwareWithoutFog() {
  const auto d = PlatDefaultD3DDevices();
  return {d[0], WithoutFog(d[1], 0), WithoutFog(d[1], 0x52)};
}
std::vector<PlatD3DDeviceConfig> SoftwareOnly() {
  const auto d = PlatDefaultD3DDevices();
  return {d[2], d[0]};
}

class Direct3DChoice : public Direct3DHostBase, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(Direct3DChoice, PicksTheDeviceAndCreatesIt) {
  const ChoiceCase& c = GetParam();
  PlatDeviceConfig config = PlatDefaultDevice();
  config.d3dDevices = c.devices();
  PlatReset({config});
  WriteFile(ConfigFile(), ConfigBytes(0, -1, c.fileSub, 800, 600, 1, kGamma1, 1, 1, 0, 0, 1, 0));
  ASSERT_EQ(Init(), 1);
  EXPECT_EQ(Current().SubDevice, c.picked);
  EXPECT_TRUE(Logged("Picking D3D Device " + std::to_string(c.picked) + ", '" + config.d3dDevices[c.picked].name + "'"));
  EXPECT_EQ(Logged("Warning : device does not support fog"), c.fogWarning);
  EXPECT_EQ(Logged("\t(ADDSMOOTH and SELECTARG2 texture features)"), c.fogWarning);
  EXPECT_TRUE(SameGuid(Device().guid, config.d3dDevices[c.picked].guid));
  ASSERT_EQ(Lists().subDeviceCount, static_cast<int32_t>(config.d3dDevices.size()));
  for (size_t i = 0; i < config.d3dDevices.size(); ++i)
    EXPECT_EQ(Lists().subDeviceNames[i], config.d3dDevices[i].name);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, Direct3DChoice,
    ::testing::Values(ChoiceCase{"HardwareWithFog", &DefaultDevices, -1, 1, false},
                      ChoiceCase{"FogBeatsAnEarlierHardwareDevice", &FogAfterHardware, -1, 2, false},
                      ChoiceCase{"FirstHardwareWithoutFog", &HardwareWithoutFog, -1, 1, true},
                      ChoiceCase{"NoHardwareTakesTheFirst", &SoftwareOnly, -1, 0, true},
                      ChoiceCase{"GivenSubIsKept", &DefaultDevices, 2, 2, true},
                      ChoiceCase{"GivenSubOutsideTheListIsPicked", &DefaultDevices, 3, 1, false}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST_F(Direct3DHost, RefusedDeviceFallsBackToTheRgbDeviceAndTheRecordSaysSo) {
  PlatFailCreateDevice(&IID_IDirect3DHALDevice, DDERR_GENERIC);
  ASSERT_EQ(Init(), 1);
  EXPECT_EQ(Current().SubDevice, 0);
  EXPECT_TRUE(SameGuid(Device().guid, IID_IDirect3DRGBDevice));
  ExpectInOrder(Log(), {"MorvaneSwitchSubdevice:Creating D3D Device 1", "Device creation : Unknown error",
                        "D3DDevice creation failed", "Requested Subdevice fails, trying IID_IDirect3DRGBDevice",
                        "Scan = 0, Configuration.SubDevice = 1", "MorvaneSwitchSubdevice:Creating D3D Device 0",
                        "Device created", "Creating ViewPort", "Initializing Render State", "Ok",
                        "DMIAC:MorvaneInitVideoData()", "DMIAC:Ok", "DMI:Ok"});

  // Only Sub changes: the surfaces are made anew (full screen again) and the
  // device on them.
  Configuration c = Current();
  c.SubDevice = 2;
  size_t before = Log().size();
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  EXPECT_TRUE(SameGuid(Device().guid, IID_IDirect3DMMXDevice));
  EXPECT_EQ(Current().SubDevice, 2);
  EXPECT_TRUE(PlatIsExclusive());
  ExpectInOrder(LinesSince(before), {"DMIAC:Switching resolution", "MorvaneShutdownVideoData ()",
                                     "Switching to mode 1", "CreateFullScreenSurfaces :",
                                     "MorvaneSwitchSubdevice:Creating D3D Device 2", "DMIAC:Ok"});
  FillTarget(0x07E0);
  lib_->StartFrame(2);
  EXPECT_EQ(lib_->EndFrame(), 0);
  PlatImage front;
  ASSERT_TRUE(PlatGetFrontBuffer(&front));
  EXPECT_EQ(front.Pixel(799, 599), 0x07E0u);

  // A refused choice of the host: the record handed in is corrected.
  c.SubDevice = 1;
  PlatFailCreateDevice(&IID_IDirect3DHALDevice, E_INVALIDARG);
  before = Log().size();
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  EXPECT_EQ(c.SubDevice, 0);
  EXPECT_EQ(Current().SubDevice, 0);
  ExpectInOrder(LinesSince(before), {"Device creation : hResult == DDERR_INVALIDPARAMS", "D3DDevice creation failed",
                                     "Scan = 0, Configuration.SubDevice = 1", "DMIAC:Ok"});
}

// An apply that fails half way leaves no renderer, render target or cache;
// frames then do nothing and report a failure.
void ExpectNothingToDraw(MorvaneLibrary& lib) {
  for (int selector : {0, 1, 3, 8, 9, 10}) EXPECT_EQ(lib.GetInfo(selector), 0) << selector;
  lib.StartFrame(5);
  EXPECT_NE(lib.EndFrame(), 0);
}

TEST_F(Direct3DHost, NoDeviceToFallBackToFailsInit) {
  PlatDeviceConfig config = PlatDefaultDevice();
  const auto d = PlatDefaultD3DDevices();
  config.d3dDevices = {d[1], d[2]};  // no RGB device
  PlatReset({config});
  PlatFailNext(PlatFail::CreateDevice, DDERR_GENERIC, 100);
  EXPECT_EQ(Init(), 0);
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Not found (uhoh)"), 2);
  EXPECT_EQ(log.back(), "Fails, aborting");
  ExpectNothingToDraw(*lib_);
}

// Each step of the device, mode and Direct3D set-ups failing at every try:
// Init fails with the step's line and leaves nothing to draw.
struct D3DFailureCase {
  const char* name;
  PlatFail op;
  HRESULT result;
  int skip;
  int noConfigSave;
  const char* line;
};
void PrintTo(const D3DFailureCase& c, std::ostream* os) { *os << c.name; }

class Direct3DFailure : public Direct3DHostBase, public ::testing::WithParamInterface<D3DFailureCase> {};

TEST_P(Direct3DFailure, FailsInitWithItsLine) {
  const D3DFailureCase& c = GetParam();
  PlatSetMessageBoxAnswer(IDNO);  // a windowed set-up that fails is not taken to full screen
  PlatFailNext(c.op, c.result, 100, c.skip);
  EXPECT_EQ(Init(c.noConfigSave), 0);
  const std::vector<std::string> log = Log();
  EXPECT_GE(std::count(log.begin(), log.end(), c.line), 1) << c.line;
  EXPECT_EQ(log.back(), c.op == PlatFail::DirectDrawEnumerateEx ? "EnumDDDevices () fails" : "Fails, aborting");
  ExpectNothingToDraw(*lib_);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Direct3DFailure,
    ::testing::Values(
        D3DFailureCase{"Enumerate", PlatFail::DirectDrawEnumerateEx, DDERR_GENERIC, 0, 0,
                       "DirectDrawEnumerateEx returns != DD_OK"},
        // The enumeration makes an object of its own first.
        D3DFailureCase{"Create", PlatFail::DirectDrawCreate, DDERR_NODIRECTDRAWHW, 1, 0, "DirectDrawCreate fails"},
        D3DFailureCase{"DirectDraw4", PlatFail::QueryDirectDraw4, E_NOINTERFACE, 0, 0,
                       "QueryInterface IID_DirectDraw4 fails"},
        D3DFailureCase{"Modes", PlatFail::EnumDisplayModes, DDERR_GENERIC, 0, 0,
                       "EnumDisplayModes fails or no valid resolutions found"},
        D3DFailureCase{"Direct3D", PlatFail::QueryDirect3D3, E_NOINTERFACE, 0, 0, "QueryInterface IID_Direct3D3 fails"},
        D3DFailureCase{"EnumInvalidObject", PlatFail::EnumDevices, DDERR_INVALIDOBJECT, 0, 0,
                       "Direct3D Enumeration failed : invalid object"},
        D3DFailureCase{"EnumInvalidParams", PlatFail::EnumDevices, E_INVALIDARG, 0, 0,
                       "Direct3D Enumeration failed : invalid params"},
        D3DFailureCase{"EnumOther", PlatFail::EnumDevices, DDERR_GENERIC, 0, 0, "EnumD3DDevices () fails"},
        D3DFailureCase{"Window", PlatFail::CreateWindow, 1407, 0, 0, "MorvaneCreateWindow : Errorcode = 1407"},
        D3DFailureCase{"FullscreenLevel", PlatFail::SetCooperativeLevel, DDERR_EXCLUSIVEMODEALREADYSET, 0, 0,
                       "SetCooperativeLevel fails (fullscreen)"},
        D3DFailureCase{"WindowedLevel", PlatFail::SetCooperativeLevel, DDERR_INVALIDPARAMS, 0, 1,
                       "SetCooperativeLevel fails (non fullscreen)"},
        D3DFailureCase{"DisplayMode", PlatFail::SetDisplayMode, DDERR_INVALIDMODE, 0, 0, "SetDisplayMode fails"},
        D3DFailureCase{"FlipChain", PlatFail::CreateFlipChain, DDERR_OUTOFVIDEOMEMORY, 0, 0,
                       "CreateFullScreenSurfaces fails"},
        D3DFailureCase{"AttachedSurface", PlatFail::GetAttachedSurface, DDERR_NOTFOUND, 0, 0,
                       "CreateFullScreenSurfaces fails"},
        D3DFailureCase{"WindowedPrimary", PlatFail::CreatePlainPrimary, DDERR_OUTOFMEMORY, 0, 1,
                       "CreateWindowedSurfaces fails"},
        D3DFailureCase{"WindowedBackBuffer", PlatFail::CreateOffscreenSurface, DDERR_OUTOFVIDEOMEMORY, 0, 1,
                       "CreateWindowedSurfaces fails"},
        D3DFailureCase{"Clipper", PlatFail::CreateClipper, DDERR_OUTOFMEMORY, 0, 1, "CreateWindowedSurface : failure"},
        D3DFailureCase{"ClipperWindow", PlatFail::SetHWnd, DDERR_INVALIDPARAMS, 0, 1, "CreateWindowedSurface : failure"},
        D3DFailureCase{"SetClipper", PlatFail::SetClipper, DDERR_INVALIDPARAMS, 0, 1, "CreateWindowedSurface : failure"},
        D3DFailureCase{"EveryDevice", PlatFail::CreateDevice, DDERR_GENERIC, 0, 0, "Failure"},
        D3DFailureCase{"Viewport", PlatFail::CreateViewport, DDERR_OUTOFMEMORY, 0, 0, "Cannot create viewport"},
        D3DFailureCase{"AddViewport", PlatFail::AddViewport, DDERR_INVALIDPARAMS, 0, 0, "Cannot add viewport to device"},
        D3DFailureCase{"SetViewport2", PlatFail::SetViewport2, DDERR_INVALIDPARAMS, 0, 0, "SetViewport2 fails"},
        D3DFailureCase{"CurrentViewport", PlatFail::SetCurrentViewport, DDERR_INVALIDPARAMS, 0, 0,
                       "SetCurrentViewport fails"}),
    [](const ::testing::TestParamInfo<D3DFailureCase>& info) { return std::string(info.param.name); });

TEST_F(Direct3DHost, WindowedSurfacesRefusedTheUsersYesGoesFullScreen) {
  PlatFailNext(PlatFail::CreateOffscreenSurface, DDERR_OUTOFVIDEOMEMORY);
  PlatSetMessageBoxAnswer(IDYES);
  ASSERT_EQ(Init(1), 1);
  const std::vector<PlatMessageBoxCall>& boxes = PlatMessageBoxCalls();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "Device apparently cannot render in a window, try fullscreen ?");
  EXPECT_EQ(boxes.back().caption, "Morvane Init");
  EXPECT_EQ(boxes.back().type, unsigned{MB_YESNO});
  EXPECT_EQ(boxes.back().owner, Window());
  // The whole full-screen set-up, kept as the setting in force.
  EXPECT_EQ(Current().Fullscreen, 1);
  EXPECT_TRUE(PlatIsExclusive());
  EXPECT_EQ(PlatCurrentMode().width, 800u);
  EXPECT_FALSE(Logged("CreateWindowedSurfaces fails"));
  FillTarget(0x001F);
  lib_->StartFrame(1);
  EXPECT_EQ(lib_->EndFrame(), 0);
  PlatImage front;
  ASSERT_TRUE(PlatGetFrontBuffer(&front));
  EXPECT_EQ(front.Pixel(0, 0), 0x001Fu);
  EXPECT_EQ(front.Pixel(799, 599), 0x001Fu);
}

// The user's Yes is the setting in force, so Shutdown saves it: the next
// start goes full screen without asking.
TEST_F(Direct3DHost, TheUsersYesIsSavedAndTheNextStartGoesFullScreenWithoutAsking) {
  WriteFile(ConfigFile(), ConfigBytes(0, -1, -1, 800, 600, 0, kGamma1, 1, 1, 0, 0, 1, 0));
  PlatClearMessageBoxCalls();
  PlatFailNext(PlatFail::CreateOffscreenSurface, DDERR_OUTOFVIDEOMEMORY);
  PlatSetMessageBoxAnswer(IDYES);
  ASSERT_EQ(Init(), 1);
  ASSERT_EQ(PlatMessageBoxCalls().size(), 1u);
  Shutdown();
  const std::vector<uint8_t> saved = ReadFile(ConfigFile());
  ASSERT_EQ(saved.size(), 52u);
  int32_t fullscreen = 0;
  std::memcpy(&fullscreen, saved.data() + 20, sizeof fullscreen);
  EXPECT_EQ(fullscreen, 1);
  // A No would have kept the window: the question is not asked at all.
  PlatClearMessageBoxCalls();
  PlatSetMessageBoxAnswer(IDNO);
  ASSERT_EQ(Init(), 1);
  EXPECT_TRUE(PlatMessageBoxCalls().empty());
  EXPECT_EQ(Current().Fullscreen, 1);
  EXPECT_TRUE(PlatIsExclusive());
}

TEST_F(Direct3DHost, FullScreenPresentationRestoresALostFrontOnce) {
  ASSERT_EQ(Init(), 1);
  FillTarget(0xF800);
  lib_->StartFrame(1);
  PlatFailNext(PlatFail::Flip, DDERR_SURFACELOST);
  size_t before = Log().size();
  EXPECT_EQ(lib_->EndFrame(), 0);
  EXPECT_EQ(LinesSince(before), std::vector<std::string>{"lpFrontBuffer->Restore () called"});
  PlatImage front;
  ASSERT_TRUE(PlatGetFrontBuffer(&front));
  EXPECT_EQ(front.Pixel(400, 300), 0xF800u);

  // Lost again after the restore, or another failure: handed to the host.
  lib_->StartFrame(2);
  PlatFailNext(PlatFail::Flip, DDERR_SURFACELOST, 2);
  before = Log().size();
  EXPECT_EQ(lib_->EndFrame(), DDERR_SURFACELOST);
  EXPECT_EQ(LinesSince(before), (std::vector<std::string>{"lpFrontBuffer->Restore () called",
                                                          "Warning : lpFrontBuffer->Flip fails"}));
  lib_->StartFrame(3);
  PlatFailNext(PlatFail::Flip, DDERR_GENERIC);
  before = Log().size();
  EXPECT_EQ(lib_->EndFrame(), DDERR_GENERIC);
  EXPECT_EQ(LinesSince(before), std::vector<std::string>{"Warning : lpFrontBuffer->Flip fails"});

  // Every video-memory surface lost (another program took the display).
  PlatLoseSurfaces();
  lib_->StartFrame(4);
  lib_->EndFrame();
  EXPECT_TRUE(Logged("lpFrontBuffer->Restore () called"));
  FillTarget(0x0F0F);
  lib_->StartFrame(5);
  EXPECT_EQ(lib_->EndFrame(), 0);
  ASSERT_TRUE(PlatGetFrontBuffer(&front));
  EXPECT_EQ(front.Pixel(0, 0), 0x0F0Fu);
}

TEST_F(Direct3DHost, WindowedPresentationCopiesTheResolutionToTheClientArea) {
  ASSERT_EQ(Init(1), 1);
  FillTarget(0x07E0);
  lib_->StartFrame(1);
  PlatFailNext(PlatFail::Blt, DDERR_SURFACELOST);
  size_t before = Log().size();
  EXPECT_EQ(lib_->EndFrame(), 0);
  EXPECT_EQ(LinesSince(before), std::vector<std::string>{"lpFrontBuffer->Restore () called"});
  PlatImage client;
  ASSERT_TRUE(PlatGetWindowImage(Window(), &client));
  ASSERT_EQ(client.width, 800);
  ASSERT_EQ(client.height, 600);
  EXPECT_EQ(client.Pixel(0, 0), 0x07E0u);
  EXPECT_EQ(client.Pixel(799, 599), 0x07E0u);
  // Other failures are handed over without a line.
  lib_->StartFrame(2);
  PlatFailNext(PlatFail::Blt, DDERR_GENERIC);
  before = Log().size();
  EXPECT_EQ(lib_->EndFrame(), DDERR_GENERIC);
  EXPECT_EQ(LinesSince(before), std::vector<std::string>{});
}

// What a failed scene start or end logs; the frame is presented all the same.
struct SceneCase {
  const char* name;
  PlatFail op;
  HRESULT result;
  bool startFrame;
  std::vector<std::string> lines;
};
void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class Direct3DScene : public Direct3DHostBase, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(Direct3DScene, IsLoggedAndTheFrameShown) {
  const SceneCase& c = GetParam();
  ASSERT_EQ(Init(), 1);
  FillTarget(0x1234);
  if (c.op != PlatFail::Count_) PlatFailNext(c.op, c.result);
  const size_t before = Log().size();
  if (c.startFrame) lib_->StartFrame(1);
  EXPECT_EQ(lib_->EndFrame(), 0);
  EXPECT_EQ(LinesSince(before), c.lines);
  PlatImage front;
  ASSERT_TRUE(PlatGetFrontBuffer(&front));
  EXPECT_EQ(front.Pixel(10, 10), 0x1234u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, Direct3DScene,
    ::testing::Values(
        SceneCase{"Fine", PlatFail::Count_, DD_OK, true, {}},
        SceneCase{"BeginFails", PlatFail::BeginScene, DDERR_GENERIC, true,
                  {"D3D::BeginScene fails", "Warning : EndScene fails (Scene not in scene)"}},
        SceneCase{"NoStartFrame", PlatFail::Count_, DD_OK, false, {"Warning : EndScene fails (Scene not in scene)"}},
        SceneCase{"EndFailed", PlatFail::EndScene, D3DERR_SCENE_END_FAILED, true,
                  {"Warning : EndScene fails (Scene end failed)"}},
        SceneCase{"EndOther", PlatFail::EndScene, DDERR_GENERIC, true, {"Warning : EndScene fails (unknown error)"}}),
    [](const ::testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

// Requests, uploads and forced requests of the current frame. An image asked
// for in every frame is a hit from the second frame on, with double-buffered
// textures from the third.
TEST_F(Direct3DHost, FrameCountersOfTheTextureCache) {
  for (int doubleBuffer : {0, 1}) {
    SCOPED_TRACE(doubleBuffer);
    WriteFile(ConfigFile(), ConfigBytes(0, -1, -1, 800, 600, 1, kGamma1, 1, 1, 0, doubleBuffer, 1, 0));
    ASSERT_EQ(Init(), 1);
    auto* cache = reinterpret_cast<CTextureCacheWrapper*>(Info(kMorvaneInfoTextureCache));
    ASSERT_NE(cache, nullptr);
    std::vector<uint16_t> a(64 * 64, 0x1111), b(64 * 64, 0x2222);
    const int uploads[3] = {1, doubleBuffer ? 1 : 0, 0};
    for (int frame = 0; frame < 3; ++frame) {
      lib_->StartFrame(frame);
      EXPECT_EQ(Info(8), 0);
      EXPECT_EQ(Info(9), 0);
      EXPECT_EQ(Info(10), 0);
      EXPECT_NE(cache->RequestTile(a.data(), 0), nullptr);
      EXPECT_NE(cache->RequestTile(a.data(), 0), nullptr);
      EXPECT_NE(cache->RequestTile(b.data(), 1), nullptr);  // forced: always uploads
      EXPECT_EQ(Info(8), 3) << frame;
      EXPECT_EQ(Info(9), uploads[frame] + 1) << frame;
      EXPECT_EQ(Info(10), 1) << frame;
      EXPECT_EQ(lib_->EndFrame(), 0);
    }
    Shutdown();
    EXPECT_EQ(Info(8), 0);
    fs::remove(ConfigFile());
  }
}

// The alpha bit: alpha testing where the textures have the bit, colour
// keying where they have not; fog is off either way.
struct AlphaCase {
  const char* name;
  bool with1555;
  DWORD alphaTest;
  int32_t rgb565;
};
void PrintTo(const AlphaCase& c, std::ostream* os) { *os << c.name; }

class Direct3DAlphaBit : public Direct3DHostBase, public ::testing::WithParamInterface<AlphaCase> {};

TEST_P(Direct3DAlphaBit, SetsTheAlphaTestAndTurnsFogOff) {
  const AlphaCase& c = GetParam();
  PlatDeviceConfig config = PlatDefaultDevice();
  if (!c.with1555) {
    config.textureFormats = {PlatTextureFormat(16, 0xF800, 0x07E0, 0x001F, 0),
                             PlatTextureFormat(16, 0x7C00, 0x03E0, 0x001F, 0),
                             PlatTextureFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000)};
  }
  PlatReset({config});
  WriteFile(ConfigFile(), ConfigBytes(0, -1, -1, 800, 600, 1, kGamma1, 1, 1, 0, 0, 1, 1));
  ASSERT_EQ(Init(), 1);
  ExpectInOrder(Log(), {"UseAlphaBit : 1", "(Note : AlphaBit use disables fog)", "DMIAC:MorvaneInitVideoData()",
                        c.rgb565 ? "565 mode" : "555 mode", "AlphaBit is used, disabling Fog", "DMI:Ok"});
  EXPECT_EQ(Info(kMorvaneInfoRGB565), c.rgb565);
  const PlatD3DStates states = Device().states;
  EXPECT_EQ(states.alphaTestEnable, c.alphaTest);
  if (c.alphaTest) {
    EXPECT_EQ(states.alphaRef, 0u);
    EXPECT_EQ(states.alphaFunc, DWORD{D3DCMP_NOTEQUAL});
    EXPECT_EQ(states.alphaOp, DWORD{D3DTOP_SELECTARG1});
    EXPECT_EQ(states.alphaArg1, DWORD{D3DTA_TEXTURE});
  }
  // The setting as written stays in force and is saved.
  EXPECT_EQ(Current().UseAlphaBit, 1);
  Shutdown();
  EXPECT_EQ(ReadFile(ConfigFile()), ConfigBytes(0, 0, 1, 800, 600, 1, kGamma1, 1, 1, 0, 0, 1, 1));
}

INSTANTIATE_TEST_SUITE_P(Formats, Direct3DAlphaBit,
                         ::testing::Values(AlphaCase{"TexturesWithTheBit", true, 1, 0},
                                           // The 5-5-5 layout is searched before any other.
                                           AlphaCase{"TexturesWithoutTheBit", false, 0, 0}),
                         [](const ::testing::TestParamInfo<AlphaCase>& info) { return std::string(info.param.name); });

// Changing only one of the settings the texture cache is made with rebuilds
// the mode and everything after it.
struct RebuildCase {
  const char* name;
  int32_t Configuration::*field;
};
void PrintTo(const RebuildCase& c, std::ostream* os) { *os << c.name; }

class Direct3DRebuild : public Direct3DHostBase, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(Direct3DRebuild, ChangingOneCacheSettingRebuildsEverything) {
  ASSERT_EQ(Init(), 1);
  Configuration c = Current();
  c.*(GetParam().field) = !(c.*(GetParam().field));
  const size_t before = Log().size();
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  const std::vector<std::string> lines = LinesSince(before);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "DMIAC:Switching resolution");
  ExpectInOrder(lines, {"MorvaneShutdownVideoData ()", "Switching to mode 1", "CreateFullScreenSurfaces :",
                        "MorvaneSwitchSubdevice:Creating D3D Device 1", "DMIAC:MorvaneInitVideoData()",
                        "CTCWD3D6 created, v.4, 02:22:58 Jan 25 2002", "DMIAC:Ok"});
  EXPECT_EQ(Current().*(GetParam().field), c.*(GetParam().field));
  EXPECT_NE(Info(kMorvaneInfoRenderer), 0);
  EXPECT_NE(Info(kMorvaneInfoTextureCache), 0);
  EXPECT_NE(Info(kMorvaneInfoRenderTarget), 0);
  FillTarget(0x4321);
  lib_->StartFrame(1);
  EXPECT_EQ(lib_->EndFrame(), 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, Direct3DRebuild,
                         ::testing::Values(RebuildCase{"UseAlphaBit", &Configuration::UseAlphaBit},
                                           RebuildCase{"DoubleBufferTextures", &Configuration::DoubleBufferTextures},
                                           RebuildCase{"ForceSystemUpload", &Configuration::ForceSystemUpload}),
                         [](const ::testing::TestParamInfo<RebuildCase>& info) { return std::string(info.param.name); });

// DirectDraw devices without 3-D hardware are not listed; with none listed,
// device 0 is the primary display driver.
TEST_F(Direct3DHost, DevicesWithout3DHardwareAreNotListed) {
  PlatDeviceConfig flat = PlatDefaultDevice();
  flat.caps &= ~DWORD{DDCAPS_3D};
  PlatReset({flat});
  ASSERT_EQ(Init(), 1);
  ExpectInOrder(Log(), {"EnumDDDevices report : 0 devices found", "Picking DirectDraw device 0, ''",
                        "MorvaneSwitchDevice : switching to 0, ", "DMI:Ok"});
  EXPECT_EQ(Lists().deviceCount, 0);
  Shutdown();

  PlatDeviceConfig emulated = PlatDefaultDevice();
  emulated.caps |= DDCAPS_NOHARDWARE;
  PlatReset({emulated});
  ASSERT_EQ(Init(), 1);
  EXPECT_TRUE(Logged("Note : device " + emulated.driverName + " has DDCAPS_3D but DDCAPS_NOHARDWARE as well"));
  EXPECT_EQ(Lists().deviceCount, 0);
}

TEST_F(Direct3DHost, SwitchingTheDirectDrawDeviceLetsThePreviousObjectsGo) {
  PlatDeviceConfig card = PlatDefaultDevice();
  card.driverName = "card";
  card.description = "Add-on 3-D card";
  card.kind = PlatDeviceKind::NonDisplay;
  card.hasGuid = true;
  card.guid = GUID{7, 7, 7, {7, 7, 7, 7, 7, 7, 7, 7}};
  PlatReset({PlatDefaultDevice(), card});
  ASSERT_EQ(Init(), 1);
  EXPECT_EQ(Current().Dev, 0);  // the one without a GUID
  ASSERT_EQ(Lists().deviceCount, 2);
  EXPECT_STREQ(Lists().deviceNames[1], "Add-on 3-D card");
  Configuration c = Current();
  c.Dev = 1;
  ASSERT_EQ(lib_->InternalApplyConfiguration(&c), 1);
  EXPECT_EQ(Current().Dev, 1);
  EXPECT_EQ(PlatGetLiveObjects().directDraws, 1);
  EXPECT_EQ(PlatLiveDirectDraws().front().device, 1);
  FillTarget(0x5555);
  lib_->StartFrame(1);
  EXPECT_EQ(lib_->EndFrame(), 0);
}

// A window on a 32-bit desktop: the back buffer is in the desktop's format,
// and the host's 16-bit pixels reach it through the conversion surface.
TEST_F(Direct3DHost, WindowOnAThirtyTwoBitDesktopConvertsTheHostsPixels) {
  PlatDeviceConfig device = PlatDefaultDevice();
  device.desktop = PlatModeBits(1024, 768, 32);
  PlatReset({device});
  ASSERT_EQ(Init(1), 1);
  EXPECT_TRUE(Logged("Unknown Rendertarget pixelformat, using BitBlt"));
  std::vector<uint16_t> red(800 * 600, 0xF800);
  Target()->WriteRect(red.data(), 0, 0, -1, -1);
  lib_->StartFrame(1);
  EXPECT_EQ(lib_->EndFrame(), 0);
  PlatImage client;
  ASSERT_TRUE(PlatGetWindowImage(Window(), &client));
  ASSERT_EQ(client.width, 800);
  EXPECT_EQ(client.Pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(client.Pixel(799, 599) & 0xFFFFFF, 0xFF0000u);
}

// The layout the core composes in follows the cache's 16-bit texture format:
// 5-5-5 for the 5-5-5 layouts, else 5-6-5 (a generic format too).
struct LayoutCase {
  const char* name;
  std::vector<DDPIXELFORMAT> formats;
  const char* found;  // the cache's line for the 16-bit format
  int32_t rgb565;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Direct3DLayout : public Direct3DHostBase, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Direct3DLayout, FollowsTheTextureFormat) {
  PlatDeviceConfig config = PlatDefaultDevice();
  config.textureFormats = GetParam().formats;
  PlatReset({config});
  ASSERT_EQ(Init(), 1);
  EXPECT_EQ(Info(kMorvaneInfoRGB565), GetParam().rgb565);
  ExpectInOrder(Log(), {GetParam().found, GetParam().rgb565 ? "565 mode" : "555 mode"});
  FillTarget(0x8410);
  lib_->StartFrame(1);
  EXPECT_EQ(lib_->EndFrame(), 0);
}

const DDPIXELFORMAT kArgb4444 = PlatTextureFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);

INSTANTIATE_TEST_SUITE_P(
    Formats, Direct3DLayout,
    ::testing::Values(
        LayoutCase{"FiveSixFive", {PlatTextureFormat(16, 0xF800, 0x07E0, 0x001F, 0), kArgb4444},
                   "16bpp texture format is 5-6-5 :", 1},
        LayoutCase{"FiveFiveFive", {PlatTextureFormat(16, 0x7C00, 0x03E0, 0x001F, 0), kArgb4444},
                   "16bpp texture format is 5-5-5 :", 0},
        LayoutCase{"Generic", {PlatTextureFormat(16, 0x0F00, 0x00F0, 0x000F, 0), kArgb4444},
                   "16bpp texture format is Generic Unknown :", 1}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

}  // namespace
