// Applying a configuration: what each change rebuilds, and the renderer
// object that a mode change makes anew gets the lighting settings in force,
// not only Sampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ColourDepth.h"
#include "LightManager.h"
#include "Morvane.h"
#include "MorvaneState.h"
#include "Processor.h"
#include "WorldRenderer.h"
#include "plat/cpu.h"
#include "plat/testing.h"
#include "frame_unit_env.h"

namespace {

// The log lines written since `before` lines were there.
std::vector<std::string> LogSince(size_t before) {
  const std::vector<std::string> lines = FrameLogLines();
  return before < lines.size() ? std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end())
                               : std::vector<std::string>{};
}

CLightManager* Lights() { return static_cast<CMorvaneWorldRenderer*>(g_Frame.renderer)->Lights(); }

}  // namespace

TEST(FrameLifecycle, RebuiltRendererKeepsDarkAndTracing) {
  PlatReset();
  ASSERT_EQ(DllMorvaneInit(GetModuleHandleA(nullptr), &DefWindowProcA, 1), 1);
  Configuration c = g_Frame.current;
  c.Dark = 1;
  c.Tracing = 0;
  c.Sampling = 6;
  ASSERT_EQ(DllMorvaneInternalApplyConfiguration(&c), 1);
  ASSERT_NE(g_Frame.renderer, nullptr);
  EXPECT_EQ(Lights()->dark, 1);
  EXPECT_EQ(Lights()->noBlockers, 1);

  // A new resolution, then a new buffering setting: each makes a new renderer object.
  c.ResX = 800;
  c.ResY = 600;
  ASSERT_EQ(DllMorvaneInternalApplyConfiguration(&c), 1);
  EXPECT_EQ(g_Frame.renderer->GetScreenWidth(), 800);
  EXPECT_EQ(Lights()->dark, 1);
  EXPECT_EQ(Lights()->noBlockers, 1);
  EXPECT_EQ(g_Frame.renderer->GetSampling(), 6);
  c.DoubleBufferTextures = 1;
  ASSERT_EQ(DllMorvaneInternalApplyConfiguration(&c), 1);
  EXPECT_EQ(Lights()->dark, 1);
  EXPECT_EQ(Lights()->noOpenings, 1);

  DllMorvaneShutdown();
  EXPECT_EQ(g_Frame.renderer, nullptr);
  EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
  EXPECT_EQ(PlatUseAfterReleaseCount(), 0);
}

TEST(FrameLifecycle, InitTakesTheMmxFlagFromTheProcessorAndFramesTakeTheHostsTime) {
  PlatReset();
  PlatSetMmxOff(true);
  ASSERT_EQ(DllMorvaneInit(GetModuleHandleA(nullptr), &DefWindowProcA, 1), 1);
  EXPECT_EQ(g_MMXFlag, 0);
  DllMorvaneStartFrame(1234);
  EXPECT_EQ(g_FrameTime, 1234);
  DllMorvaneShutdown();
  PlatSetMmxOff(false);
  ASSERT_EQ(DllMorvaneInit(GetModuleHandleA(nullptr), &DefWindowProcA, 1), 1);
  EXPECT_EQ(g_MMXFlag, HasMMX());
  DllMorvaneShutdown();
  EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
}

TEST(FrameLifecycle, ApplyTouchesOnlyWhatChanged) {
  PlatReset();
  ASSERT_EQ(DllMorvaneInit(GetModuleHandleA(nullptr), &DefWindowProcA, 1), 1);
  Configuration c = g_Frame.current;

  // Sampling alone: handed to the renderer object in place, nothing rebuilt.
  CWorldRenderer* renderer = g_Frame.renderer;
  const uint64_t creations = PlatGetCounters().createSurface;
  c.Sampling = 11;
  size_t before = FrameLogLines().size();
  ASSERT_EQ(DllMorvaneInternalApplyConfiguration(&c), 1);
  EXPECT_EQ(LogSince(before), std::vector<std::string>{"DMIAC:Ok"});
  EXPECT_EQ(g_Frame.renderer, renderer);
  EXPECT_EQ(g_Frame.renderer->GetSampling(), 11);
  EXPECT_EQ(PlatGetCounters().createSurface, creations);

  // ForceSystemUpload alone: surfaces and renderer object made anew, the
  // sampling kept; Main, SubDevice and UseAlphaBit are not applied.
  c.ForceSystemUpload = 1;
  c.Main = 5;
  c.SubDevice = 3;
  c.UseAlphaBit = 1;
  before = FrameLogLines().size();
  ASSERT_EQ(DllMorvaneInternalApplyConfiguration(&c), 1);
  const std::vector<std::string> lines = LogSince(before);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "DMIAC:Switching resolution");
  EXPECT_EQ(lines.back(), "DMIAC:Ok");
  EXPECT_GT(PlatGetCounters().createSurface, creations);
  EXPECT_EQ(g_Frame.renderer->GetSampling(), 11);
  EXPECT_EQ(g_Frame.current.ForceSystemUpload, 1);
  EXPECT_EQ(g_Frame.current.Main, 2);
  EXPECT_EQ(g_Frame.current.SubDevice, -1);
  EXPECT_EQ(g_Frame.current.UseAlphaBit, 0);

  DllMorvaneShutdown();
  EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
}

// The display's green mask decides the pixel format, the colour key and the
// colour-depth pair, full screen from the mode set and windowed from the desktop.
TEST(FrameLifecycle, PixelFormatFollowsTheDisplaysGreenMask) {
  struct Case {
    bool rgb555;
    int32_t noConfigSave;  // 1: windowed on the desktop
  };
  for (const Case k : {Case{false, 0}, Case{true, 0}, Case{false, 1}, Case{true, 1}}) {
    PlatDeviceConfig device = PlatDefaultDevice();
    if (k.rgb555) {
      device.modes = {PlatMode555(640, 480)};
      device.desktop = PlatMode555(1024, 768);
    }
    PlatReset({device});
    const size_t before = FrameLogLines().size();
    ASSERT_EQ(DllMorvaneInit(GetModuleHandleA(nullptr), &DefWindowProcA, k.noConfigSave), 1);
    const std::vector<std::string> lines = LogSince(before);
    const char* line = k.rgb555 ? "Pixelformat is RGB555" : "Pixelformat is RGB565";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
    EXPECT_EQ(DllMorvaneGetInfo(kMorvaneInfoRGB565), k.rgb555 ? 0 : 1);
    EXPECT_EQ(g_Frame.colourKey, k.rgb555 ? 0x7C1F : 0xF81F);
    EXPECT_EQ(g_ColourDepth.is565, k.rgb555 ? 0 : 1);
    EXPECT_EQ(g_ColourDepth.greenMax, k.rgb555 ? 31 : 63);
    DllMorvaneShutdown();
  }
  InitColourDepth(1);
}
