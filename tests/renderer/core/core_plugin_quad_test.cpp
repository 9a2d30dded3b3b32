// The reference quad as the core tests' stand-in plug-in supplies it, and the
// shared code's use of it: the frame tint and the coloured overlay rectangles
// go through the plug-in's quad, onto the plug-in's own render target.
#include <gtest/gtest.h>

#include "ColourDepth.h"
#include "Glow.h"
#include "Morvane.h"
#include "Overlay.h"
#include "WorldRenderer.h"
#include "core_fake_target.h"
#include "core_plugin_quad.h"

CVideoMem* g_PluginTarget = nullptr;

void DllMorvaneGlowDrawQuad(int32_t x0, int32_t y0, uint16_t c0, int32_t x1, int32_t y1, uint16_t c1, int32_t x2,
                            int32_t y2, uint16_t c2, int32_t x3, int32_t y3, uint16_t c3, int32_t mode) {
  GlowQuad(g_PluginTarget, g_ColourDepth.is565, x0, y0, c0, x1, y1, c1, x2, y2, c2, x3, y3, c3, mode);
}

namespace {

TEST(PluginQuad, FrameTintAndRectanglesLandOnThePluginsOwnTarget) {
  struct Case {
    int is565;
    float r, g, b;
    uint16_t tint, rect;  // the tinted pixel, then that pixel times the rectangle's colour
  } cases[] = {
      // Blue 31, multiplied by (15, 31, 15): 31 x 15 >> 5 = 14.
      {1, 0.0f, 0.0f, 1.0f, 0x001F, 14},
      // RGB555 green 31 (0x03E0), times green 15: 31 x 15 >> 5 = 14.
      {0, 0.0f, 1.0f, 0.0f, 0x03E0, 14 << 5},
  };
  for (const Case& c : cases) {
    InitColourDepth(c.is565);
    CMorvaneWorldRenderer r(64, 48, c.is565, nullptr);
    MemoryTarget own(64, 48), passed(64, 48);
    PluginTargetScope scope(&own);
    r.BeginFrame(0, 0);
    r.SetFrameTint(c.r, c.g, c.b);
    r.DrawColouredRect(10, 20, 0, 4, 3, 0.5f, 0.5f, 0.5f);
    r.FinishFrame(&passed);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const bool inRect = x >= 10 && x < 14 && y >= 20 && y < 23;
        ASSERT_EQ(own.At(x, y), inRect ? c.rect : c.tint) << c.is565 << " " << x << "," << y;
        ASSERT_EQ(passed.At(x, y), 0) << c.is565 << " " << x << "," << y;
      }
    EXPECT_EQ(own.LockCount(), 0);
    EXPECT_EQ(passed.LockCount(), 0);
  }
  InitColourDepth(1);
}

}  // namespace
