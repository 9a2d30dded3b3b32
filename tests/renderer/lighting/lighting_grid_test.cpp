#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AmbientField.h"
#include "LightManager.h"
#include "MorvaneState.h"
#include "Noise.h"
#include "ObjectLightGrid.h"
#include "OccluderList.h"
#include "ShroudMap.h"

namespace {

// A 640 x 480 screen with the renderer's components and the frame clock.
struct GridTest : ::testing::Test {
  COccluderList occluders;
  CLightManager manager{&occluders, 1};
  CAmbientField ambient{640, 480};
  CShroudMap shroud{640, 480};

  void SetUp() override {
    g_ScreenCentreX = 320;
    g_ScreenCentreY = 240;
    g_FrameTime = 0;
    shroud.Clear();
  }

  LightRecord Light(int x, int y, int z, float red, int outer = 200, int inner = 30) {
    LightRecord r{};
    r.x = x, r.y = y, r.z = z;
    r.red = red, r.green = red, r.blue = red;
    r.contrast = 1;
    r.id = 40 + x;
    r.area = 1;
    r.point = {outer, inner, 0, 0, 0, 0};
    return r;
  }
};

}  // namespace

TEST_F(GridTest, CornerCountsAndMemory) {
  struct {
    int w, h, columns, rows;
  } sizes[] = {{64, 64, 3, 3}, {1, 1, 2, 2}, {65, 33, 4, 3}, {2048, 2048, 65, 65}};
  for (auto s : sizes) {
    CObjectLightGrid g(s.w, s.h, &manager, &ambient, &shroud);
    EXPECT_EQ(g.columns, s.columns);
    EXPECT_EQ(g.rows, s.rows);
    EXPECT_EQ(g.GetMemory(), s.columns * s.rows * 16 + 80);
  }
  CObjectLightGrid broken(-100000, 5, &manager, &ambient, &shroud);
  EXPECT_EQ(broken.count, 0);
  broken.ComputeLit(0, 0, 2, 0, 1, 0, 0, nullptr, nullptr, 1);  // nothing to compute
}

// Corners on a face towards the viewer (z = p) lie at x = X - 320 - p/2,
// y = 240 - Y - p/2; each corner gets exactly what the manager gives there.
TEST_F(GridTest, CornersTakeTheManagersLevelsAtTheirWorldPoints) {
  LightRecord l = Light(0, 0, 0, 1.0f);
  manager.AddLight0(&l);
  for (int flags : {0, 32, 64, 96})
    for (int mode : {0, 1, 2}) {
      CObjectLightGrid g(65, 33, &manager, &ambient, &shroud);
      g.nextRelight = 0;
      g.ComputeLit(300, 200, mode, 10, 1, 0, flags, nullptr, nullptr, 0);
      for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c) {
          const int64_t X = 300 + ((flags & 32) ? 32 * (g.columns - 1 - c) : 32 * c);
          const int64_t Y = 200 + ((flags & 64) ? 32 * (g.rows - 1 - r) : 32 * r);
          int32_t p[3];
          if (mode == 0) p[0] = 10, p[2] = static_cast<int32_t>(2 * (X - 320 - 10)), p[1] = static_cast<int32_t>(240 - Y - (X - 320 - 10));
          if (mode == 1) p[1] = 10, p[2] = static_cast<int32_t>(2 * (240 - Y - 10)), p[0] = static_cast<int32_t>(X - 320 - (240 - Y - 10));
          if (mode == 2) p[2] = 10, p[0] = static_cast<int32_t>(X - 320 - 5), p[1] = static_cast<int32_t>(240 - Y - 5);
          LightLevels want{};
          manager.ApplyLights(p, 1, &want, 0, 1);
          for (int lane = 0; lane < 3; ++lane)
            ASSERT_EQ(g.At(r, c).lane[lane], want.lane[lane]) << mode << " " << flags << " " << r << " " << c;
        }
    }
}

// Sampling 4 from time 0: the general pass runs at 0, 4 and 8; a clock that
// goes back counts as due at once.
TEST_F(GridTest, GeneralPassFollowsTheSamplingInterval) {
  manager.sampling = 4;
  CObjectLightGrid g(64, 64, &manager, &ambient, &shroud);
  std::vector<int> runs;
  int16_t last = -1;
  for (int t : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 2}) {
    g_FrameTime = t;
    manager.ReleaseAll();
    LightRecord l = Light(0, 0, 0, 0.1f + t * 0.05f);
    manager.AddLight0(&l);
    g.ComputeLit(300, 200, 2, 0, 1, 0, 0, nullptr, nullptr, 0);
    if (g.At(1, 1).lane[2] != last) runs.push_back(t);
    last = g.At(1, 1).lane[2];
  }
  EXPECT_EQ(runs, (std::vector<int>{0, 4, 8, 2}));
}

TEST_F(GridTest, ShroudOnlyModeAndShroudDarkening) {
  CObjectLightGrid g(64, 64, &manager, &ambient, &shroud);
  g.ComputeLit(0, 0, 4, 0, 1, 0, 0, nullptr, nullptr, 0);
  for (int i = 0; i < g.count; ++i)
    for (int lane = 0; lane < 4; ++lane) ASSERT_EQ(g.cells[i].lane[lane], 63);
  // Shrouded: the brightness levels reach the cells the blitters read.
  shroud.hardEdge = 0;
  shroud.Cells()[3 * 513 + 5] = 15;
  g.ComputeLit(288, 160, 4, 0, 1, 1, 0, nullptr, nullptr, 0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int32_t x = 288 + 32 * c - 320, y = 240 - (160 + 32 * r);
      const int want = static_cast<int>(shroud.SampleBrightness(x, y, 0) * 63 + 0.45f);
      ASSERT_EQ(g.At(r, c).lane[1], want);
    }
  EXPECT_LT(g.At(1, 1).lane[0], 63);
  // With lights, covered corners pass through their darkening rows.
  CObjectLightGrid lit(64, 64, &manager, &ambient, &shroud);
  lit.ComputeLit(288, 160, 2, 0, 1, 1, 0, nullptr, nullptr, 0);
  const uint8_t* table = shroud.DarkeningTable(288 + 32 - 320, 240 - 192, 0);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(lit.At(1, 1).lane[0], table[16]);
}

TEST_F(GridTest, NeighboursShareTheirEdges) {
  LightRecord l = Light(0, 0, 0, 1.0f);
  manager.AddLight0(&l);
  CObjectLightGrid left(64, 64, &manager, &ambient, &shroud), up(64, 64, &manager, &ambient, &shroud),
      tile(64, 64, &manager, &ambient, &shroud);
  for (int i = 0; i < 9; ++i) {
    left.cells[i] = LightLevels{{static_cast<int16_t>(i), 1, 2, 3}};
    up.cells[i] = LightLevels{{static_cast<int16_t>(20 + i), 1, 2, 3}};
  }
  tile.ComputeLit(288, 160, 2, 0, 1, 0, 0, &left, &up, 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(tile.At(0, c).lane[0], 20 + 6 + c);  // the upper grid's last row
  for (int r = 1; r < 3; ++r) EXPECT_EQ(tile.At(r, 0).lane[0], 3 * r + 2);  // the left grid's last column
  EXPECT_GT(tile.At(1, 1).lane[0], 16);
}

// An individual light is evaluated into its list when the lists are built and
// then merged through its ramp; one that reaches no corner is dropped.
TEST_F(GridTest, IndividualLightsAreCachedAndMergedThroughTheirRamps) {
  LightRecord near = Light(0, 0, 0, 0.6f), far = Light(5000, 0, 0, 1.0f);
  near.individual = far.individual = 1;
  near.contrast = far.contrast = 10;  // steep ramps: even the unlit level would rise
  manager.AddLight0(&near);
  manager.AddLight0(&far);
  CObjectLightGrid g(64, 64, &manager, &ambient, &shroud);
  g.ComputeLit(288, 160, 2, 0, 1, 0, 0, nullptr, nullptr, 1);
  ASSERT_EQ(g.lightListCount, 2);
  EXPECT_EQ(g.lightListIds[0], near.id);
  EXPECT_EQ(g.lightListIds[1], -1);
  const CLightSource* light = manager.FindById(near.id);
  for (int i = 0; i < g.count; ++i) {
    const LightLevels& own = g.lightLists[0][i];
    for (int lane = 0; lane < 3; ++lane) {
      const int general = 16;  // no other light: the unlit level
      const int ramped = light->ramps[0][own.lane[lane] > 63 ? 63 : own.lane[lane]];
      ASSERT_EQ(g.cells[i].lane[lane], ramped > general ? ramped : general);
    }
  }
  // The next frame re-maps the cached list without evaluating the light again.
  manager.ReleaseAll();
  near.contrast = 0.5f;
  manager.AddLight0(&near);
  manager.AddLight0(&far);
  g.ComputeLit(288, 160, 2, 0, 1, 0, 0, nullptr, nullptr, 1);
  EXPECT_EQ(g.At(1, 1).lane[0], light->ramps[0][g.lightLists[0][4].lane[0]] > 16 ? light->ramps[0][g.lightLists[0][4].lane[0]] : 16);
  // A rebuild after ComputeAmbient builds the lists anew.
  EXPECT_EQ(g.ComputeAmbient(0, 0, 2, 0, 1, 0, 0, 0), 0);  // interior: nothing touched
  EXPECT_EQ(g.listsBuilt, 0);
}

// Ambient level 31 (fed value 1, flat noise 0.5) with the revealed fraction
// 0.5 at the first corner: 63 - (63 - 31) x 0.5 = 47.
TEST_F(GridTest, AmbientLevelsAreLiftedWhereTheShroudCovers) {
  ValueNoise2(0, 0);
  float saved[256];
  std::memcpy(saved, NoiseValues, sizeof saved);
  for (float& v : NoiseValues) v = 0.5f;
  ambient.BeginFrame(0, 0);
  for (int i = 0; i < ambient.count; ++i) ambient.Feed(1.0f);
  shroud.hardEdge = 0;
  shroud.Cells()[5 * 513 + 7] = 15;
  CObjectLightGrid g(1, 1, &manager, &ambient, &shroud);
  EXPECT_EQ(g.ComputeAmbient(5 * 64 + 32, 5 * 64, 2, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(g.At(0, 0).lane[0], 31);
  EXPECT_EQ(g.ComputeAmbient(5 * 64 + 32, 5 * 64, 2, 0, 0, 1, 0, 0), 1);
  EXPECT_EQ(g.At(0, 0).lane[0], 47);
  EXPECT_EQ(g.At(0, 0).lane[2], 47);
  // Reuse within the interval copies the previous result.
  ambient.SetInterval(10);
  g_FrameTime = 100;
  g.ComputeAmbient(5 * 64 + 32, 5 * 64, 2, 0, 0, 0, 0, 1);
  g.SwapBuffers();
  g_FrameTime = 105;
  EXPECT_EQ(g.ComputeAmbient(5 * 64 + 32, 5 * 64, 2, 0, 0, 1, 0, 1), 1);
  EXPECT_EQ(g.At(0, 0).lane[0], g.previousCells[0].lane[0]);
  EXPECT_EQ(g.At(0, 0).lane[0], 31);  // kept, not recomputed under the shroud
  // A clock restarted below the last computation recomputes at once.
  g_FrameTime = 3;
  g.ComputeAmbient(5 * 64 + 32, 5 * 64, 2, 0, 0, 1, 0, 1);
  EXPECT_EQ(g.At(0, 0).lane[0], 47);
  EXPECT_EQ(g.nextAmbient, 13);
  std::memcpy(NoiseValues, saved, sizeof saved);
}
