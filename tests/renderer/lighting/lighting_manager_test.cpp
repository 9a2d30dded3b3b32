#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "LightManager.h"
#include "OccluderList.h"

namespace {

LightRecord Point(int x, float red, int outer = 100, int inner = 40) {
  LightRecord r{};
  r.x = x;
  r.red = red, r.green = red, r.blue = red;
  r.contrast = 1;
  r.id = x;
  r.area = 1;
  r.point = {outer, inner, 1, 1, 0, 0};
  return r;
}

LightRecord Ring() {
  LightRecord r{};
  r.red = r.green = r.blue = 1;
  r.contrast = 1;
  r.time = 10;
  r.ring = {20, 3, 100, 10, 1, 0, 0, 0, 0, 0};
  return r;
}

struct ManagerTest : ::testing::Test {
  COccluderList occluders;
  CLightManager m{&occluders, 1};
};

}  // namespace

TEST_F(ManagerTest, ConstructionAndLevelsFollowDarkColourAndMode) {
  EXPECT_EQ(m.dark, 1);
  EXPECT_EQ(m.levelMode, 2);
  EXPECT_EQ(m.detail, 1);
  EXPECT_EQ(m.enabled, 1);
  EXPECT_EQ(m.unlitLevels.lane[0], 16);
  EXPECT_EQ(m.ambientLevels.lane[2], 16);
  m.SetLevelMode(1);
  m.SetColour(1, 0, 0);
  EXPECT_EQ(m.ambientLevels.lane[0], 15);  // blue: integer part of 15.75
  EXPECT_EQ(m.ambientLevels.lane[1], 15);
  EXPECT_EQ(m.ambientLevels.lane[2], 63);
  m.SetMode(0);
  EXPECT_EQ(m.unlitLevels.lane[1], 32);
  EXPECT_FLOAT_EQ(m.base, 0.5f);
  EXPECT_EQ(m.ambientLevels.lane[2], 63);  // (0.5 + 0.5) x 63
  EXPECT_EQ(m.ambientLevels.lane[0], 31);
  m.SetLevelMode(0);
  EXPECT_EQ(m.ambientLevels.lane[0], 63);
  m.SetLevelMode(9);  // unknown modes keep the levels
  EXPECT_EQ(m.ambientLevels.lane[0], 63);
}

// Two point lights and a ring fill slots 0, 1, 2; the next frame's lights of
// the same types and order land in the same objects.
TEST_F(ManagerTest, PoolReusesObjectsByTypeAcrossFrames) {
  LightRecord a = Point(0, 1), b = Point(5, 1), r = Ring();
  m.AddLight0(&a);
  m.AddLight0(&b);
  m.AddLight1(&r);
  ASSERT_EQ(m.capacity, 4);
  EXPECT_EQ(m.lights[2]->GetType(), 1);
  CLightSource* first[3] = {m.lights[0], m.lights[1], m.lights[2]};
  m.ReleaseAll();
  m.AddLight1(&r);  // the ring's own object, not a free slot of another type
  EXPECT_EQ(m.inUse[2], 1);
  m.AddLight0(&a);
  EXPECT_EQ(m.inUse[0], 1);
  EXPECT_EQ(m.inUse[1], 0);
  EXPECT_EQ(m.FindById(5), nullptr);  // added in an earlier frame only
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.lights[i], first[i]);
  for (int i = 0; i < 4; ++i) m.AddLight3(&a);  // grows by four
  EXPECT_EQ(m.capacity, 8);
  EXPECT_EQ(m.lights[3]->GetType(), 3);
  EXPECT_EQ(m.lights[6]->GetType(), 3);
}

// Tracing off clears the point light's occluder flags (in the host's record
// too) but not the segment light's; the detail becomes every colour mode.
// The host's record may hold just its type's fields.
TEST_F(ManagerTest, AddWritesOnlyTheTypesFieldsOfTheHostsRecord) {
  m.noBlockers = m.noOpenings = 1;
  m.detail = 3;
  LightRecord full = Point(0, 0.2f);
  std::vector<int32_t> shortRecord(18);
  std::memcpy(shortRecord.data(), &full, 18 * 4);
  m.AddLight0(reinterpret_cast<LightRecord*>(shortRecord.data()));
  LightRecord back{};
  std::memcpy(&back, shortRecord.data(), 18 * 4);
  EXPECT_EQ(back.point.blockedByOccluders, 0);
  EXPECT_EQ(back.point.throughOpenings, 0);
  EXPECT_EQ(back.point.colourMode, 3);
  EXPECT_EQ(back.red, 1.0f);
  EXPECT_EQ(m.lights[0]->copy.point.blockedByOccluders, 0);

  LightRecord seg{};
  seg.segment.blockedByOccluders = seg.segment.throughOpenings = 1;
  std::vector<int32_t> segRecord(29);
  std::memcpy(segRecord.data(), &seg, 29 * 4);
  m.AddLight5(reinterpret_cast<LightRecord*>(segRecord.data()));
  std::memcpy(&seg, segRecord.data(), 29 * 4);
  EXPECT_EQ(seg.segment.blockedByOccluders, 1);
  EXPECT_EQ(seg.segment.throughOpenings, 1);
  EXPECT_EQ(seg.segment.colourMode, 3);
  m.AddLight2(nullptr);  // nothing to add
  m.enabled = 0;
  m.AddLight0(&full);
  EXPECT_EQ(m.lights[2], nullptr);
}

TEST_F(ManagerTest, ApplyStartsFromTheAreasLevelsAndStopsAtSaturation) {
  const int32_t at[3] = {0, 0, 0};
  LightLevels l{};
  m.SetLevelMode(0);
  LightRecord strong = Point(0, 1);
  strong.area = 0;
  m.AddLight0(&strong);
  m.ApplyLights(at, 0, &l, 0, 1);  // outdoors at full light: no light at all
  EXPECT_EQ(l.lane[0], 63);
  m.ApplyLights(at, 4, &l, 0, 1);  // an interior point starts unlit
  EXPECT_EQ(l.lane[0], 16);

  m.SetLevelMode(2);
  m.ReleaseAll();
  LightRecord weak = Point(0, 0.2f), full = Point(1, 1), other = Point(2, 0.9f);
  m.AddLight0(&weak);
  m.AddLight0(&full);
  m.AddLight0(&other);
  m.lights[2]->copy.blend = 1;  // would pull the levels down if reached
  m.ApplyLights(at, 1, &l, 0, 1);
  EXPECT_EQ(l.lane[2], 63);  // the second light saturated the point: the third never ran
  m.ApplyLight(at, 1, &l, 0);
  EXPECT_EQ(l.lane[2], static_cast<int>((0.75f * 0.2f + 0.25f) * 63 + 0.5f));
  l = LightLevels{{20, 20, 20, 0}};
  m.ApplyLights(at, 1, &l, 1, 1);  // keep: starts from the given levels
  EXPECT_EQ(l.lane[2], 63);

  // Individual lights are passed over unless all is set.
  m.lights[1]->copy.individual = 1;
  m.ApplyLights(at, 1, &l, 0, 0);
  EXPECT_EQ(l.lane[2], 57);  // the weak light, then the blending one pulls to 0.9 x 63
}

TEST_F(ManagerTest, CullingAndActivationTouchOnlyLightsInUse) {
  LightRecord a = Point(0, 1), b = Point(1000, 1);
  m.AddLight0(&a);
  m.AddLight0(&b);
  const int32_t box[6] = {-10, -10, -10, 10, 10, 10};
  m.CullLights(box, 2, 0);
  EXPECT_EQ(m.lights[0]->active, 1);
  EXPECT_EQ(m.lights[1]->active, 0);
  m.ReleaseAll();
  m.AddLight0(&a);
  m.lights[0]->active = 0;
  m.ActivateAll();
  EXPECT_EQ(m.lights[0]->active, 1);
  EXPECT_EQ(m.lights[1]->active, 0);  // released: left alone
  EXPECT_EQ(m.FindById(0), m.lights[0]);
}
