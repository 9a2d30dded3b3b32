// The renderer object that a mode change makes anew gets the lighting
// settings in force, not only Sampling.
#include <gtest/gtest.h>

#include "LightManager.h"
#include "Morvane.h"
#include "MorvaneState.h"
#include "WorldRenderer.h"
#include "plat/testing.h"

namespace {

CLightManager* Lights() { return static_cast<CWorldRenderer*>(g_Frame.renderer)->Lights(); }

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
