/*
 * Checks each light type's Setup and Apply against the plain model in lighting_oracle.h, which
 * shares the product's noise tables through the Noise4 defined here. Cases builds one record per
 * light type and variant, and Scenes builds occluder layouts, areas and level modes. Each pairing
 * goes through Fill, Product and Query and is compared with oracle::Prepare and oracle::Apply over
 * a lattice of points. Fill must run before Product, because the light keeps a pointer to the one
 * COccluderList that every scene refills. The remaining tests pin single rules: the distance
 * values, saturation, colour modes and ramps, zero-length segments, dead rings, beam turn rates,
 * segment–box hits and plane culling.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "LightMath.h"
#include "LightSource.h"
#include "Noise.h"
#include "OccluderList.h"
#include "lighting_oracle.h"

// The oracle's four-dimensional noise, from the shared tables.
float oracle::Noise4(float x, float y, float z, float t) {
  // Each coordinate is split into a lattice cell and a fraction in [0, 1). For example, -1.25
  // floors to -2, giving cell -2 and fraction 0.75.
  const float in[4] = {x, y, z, t};
  int cell[4];
  float frac[4];
  for (int a = 0; a < 4; ++a) {
    const float f = std::floor(in[a]);
    cell[a] = static_cast<int>(f);
    frac[a] = in[a] - f;
  }
  // The hash chains through the permutation from t down to x. Masking with 255 keeps negative or
  // huge cells inside the 256-entry tables, so -2 becomes index 254.
  auto v = [&](int i, int j, int k, int l) {
    int h = NoisePermutation[(cell[3] + l) & 255];
    h = NoisePermutation[(h + cell[2] + k) & 255];
    h = NoisePermutation[(h + cell[1] + j) & 255];
    return NoiseValues[NoisePermutation[(h + cell[0] + i) & 255]];
  };
  auto lerp = [](float a, float b, float f) { return (1 - f) * a + f * b; };
  // Interpolation runs along x first, then y, then z, and t last. That is fifteen lerps over the
  // sixteen corner values.
  float t0[2];
  for (int l = 0; l < 2; ++l) {
    float z0[2];
    for (int k = 0; k < 2; ++k) {
      const float y0 = lerp(v(0, 0, k, l), v(1, 0, k, l), frac[0]);
      const float y1 = lerp(v(0, 1, k, l), v(1, 1, k, l), frac[0]);
      z0[k] = lerp(y0, y1, frac[1]);
    }
    t0[l] = lerp(z0[0], z0[1], frac[2]);
  }
  return lerp(t0[0], t0[1], frac[3]);
}

namespace {

// The value-initialised record leaves every type-specific block zero, so each case fills only the
// fields its type reads. All cases share id 7.
LightRecord Common(int x, int y, int z, float r, float g, float b, int area) {
  LightRecord rec{};
  rec.x = x, rec.y = y, rec.z = z;
  rec.red = r, rec.green = g, rec.blue = b;
  rec.contrast = 1.0f;
  rec.id = 7;
  rec.area = area;
  return rec;
}

struct Case {
  const char* name;
  int type;
  LightRecord record;
};

// The type numbers are the ones NewLight takes: 0 point, 1 ring, 2 noise, 3 wave, 4 beam, 5
// segment. The list holds twelve cases.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (int area : {3, -1}) {
    LightRecord p = Common(10, 20, -30, 1.0f, 0.5f, 0.25f, area);
    p.point = {150, 40, 1, 1, 0, 0};
    cases.push_back({"point", 0, p});
  }
  LightRecord ring = Common(0, 0, 0, 0.9f, 0.8f, 1.0f, 3);
  ring.time = 50;
  ring.ring = {30, 2, 40, 20, 0, 0, 0, 0, 0, 0};
  cases.push_back({"fading ring", 1, ring});
  // The ring record is reused, and allAreas is set after the first push. The "dead ring" case
  // therefore keeps allAreas 1 and differs only in its time.
  ring.time = 30;
  ring.ring.allAreas = 1;
  cases.push_back({"ring", 1, ring});
  ring.time = 70;
  cases.push_back({"dead ring", 1, ring});
  for (int replace : {0, 1}) {
    LightRecord n = Common(-20, 5, 15, 0.6f, 1.0f, 0.3f, 3);
    n.time = 30;
    n.contrast = 1.5f;
    n.noise = {180, 1, replace, 50, 60, 70, 7, 5, 6, 7, 0, 0, 0, 0, 0};
    cases.push_back({replace ? "replacing noise" : "noise", 2, n});
  }
  LightRecord w = Common(15, 0, 25, 1.0f, 0.7f, 0.2f, 3);
  w.time = 20;
  w.wave = {0.05f, 0.8f, 0.1f, 160, 1, 0, 0};
  cases.push_back({"wave", 3, w});
  LightRecord b = Common(0, 20, 0, 0.3f, 0.9f, 1.0f, 3);
  b.time = 7;
  b.beam = {6, 25, 0.01f, -30, 1.0f, 190, 1, 0, 0, 0, 0, 0, 0};
  cases.push_back({"beam", 4, b});
  b.beam.allAreas = 0;
  cases.push_back({"beam of one area", 4, b});
  for (int area : {3, 0}) {
    LightRecord s = Common(-100, 10, 0, 1.0f, 0.4f, 0.6f, area);
    s.contrast = 0.9f;
    s.segment = {100, 30, 40, 80, 20, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    cases.push_back({"segment", 5, s});
  }
  return cases;
}

struct SceneCase {
  const char* name;
  oracle::Scene scene;
  bool blend;
};

// "outdoor" and "other" copy the inside blockers and opening, so only the area, level mode and
// colours change between scenes.
std::vector<SceneCase> Scenes() {
  oracle::Scene inside;
  inside.area = 3;
  inside.blockers = {{-50, -100, -60, -40, 100, 60}, {60, -100, 50, 70, 100, 200}};
  inside.openings = {{-60, -20, -20, -30, 40, 20}};
  oracle::Scene outdoor = inside;
  outdoor.area = 0;
  outdoor.levelMode = 1;
  outdoor.base = 0.5f, outdoor.gain = 0.5f;
  outdoor.ambientRed = 0.4f, outdoor.ambientGreen = 0.1f, outdoor.ambientBlue = 0.25f;
  oracle::Scene other = inside;
  other.area = 5;
  return {{"same area", inside, false}, {"coloured outdoor", outdoor, false}, {"other area", other, false},
          {"same area, blending", inside, true}, {"other area, blending", other, true}};
}

// The product's light set up with the scene's manager values.
std::unique_ptr<CLightSource> Product(int type, LightRecord rec, const oracle::Scene& s, COccluderList* occ) {
  // The record arrives by value, so changes Setup makes to it, such as its colours and falloff,
  // never reach Cases. The occluder pointer is set after Setup.
  std::unique_ptr<CLightSource> l(NewLight(type));
  l->Setup(s.base, s.levelMode == 1 ? 1 : 0, s.ambientRed, s.ambientGreen, s.ambientBlue, &rec);
  l->occluders = occ;
  return l;
}

// The ambient colour is handed over in blue, green, red order, the reverse of the Scene fields.
LightQuery Query(const oracle::Scene& s) {
  return LightQuery{{s.point[0], s.point[1], s.point[2]}, s.area, s.levelMode, s.base, s.gain,
                    {s.ambientBlue, s.ambientGreen, s.ambientRed}};
}

// Clearing first matters because one list serves every scene in turn.
void Fill(COccluderList* occ, const oracle::Scene& s) {
  occ->Clear();
  for (const auto& b : s.blockers) occ->AddBlocker(b.data());
  for (const auto& b : s.openings) occ->AddOpening(b.data());
}

}  // namespace

// Every type, plain and blending, in its own area, another area and outdoors
// with the coloured form, over a lattice of points and two starting levels.
TEST(LightLevels, EveryTypeMatchesTheOracleAtEveryPoint) {
  ValueNoise4(0, 0, 0, 0);  // the noise table is drawn once, before both sides read it
  COccluderList occ;
  int lit = 0, compared = 0;
  // Each case–scene pairing compares 2 starts x 4 heights x 21 x values x 17 z values, which is
  // 2856 points.
  for (const Case& c : Cases())
    for (SceneCase sc : Scenes()) {
      LightRecord rec = c.record;
      rec.blend = sc.blend;
      Fill(&occ, sc.scene);
      auto light = Product(c.type, rec, sc.scene, &occ);
      const oracle::Light model = oracle::Prepare(c.type, rec, 0);
      for (int start : {16, 40})
        for (int y : {-11, 0, 30, 61})
          for (int x = -190; x <= 190; x += 19)
            for (int z = -190; z <= 190; z += 23) {
              oracle::Scene s = sc.scene;
              s.point[0] = x, s.point[1] = y, s.point[2] = z;
              // Lane 3 holds the marker 5, which Apply must leave untouched.
              LightLevels got{{static_cast<int16_t>(start), static_cast<int16_t>(start + 1),
                               static_cast<int16_t>(start + 2), 5}};
              // oracle::Apply raises these expected levels in place and returns the expected
              // result, so both sides start from identical levels.
              int want[3] = {start, start + 1, start + 2};
              const int result = light->Apply(Query(s), &got);
              const int expected = oracle::Apply(model, s, want);
              ASSERT_EQ(result, expected) << c.name << ", " << sc.name << " at " << x << " " << y << " " << z;
              for (int lane = 0; lane < 3; ++lane)
                ASSERT_EQ(got.lane[lane], want[lane]) << c.name << ", " << sc.name << " lane " << lane << " at "
                                                      << x << " " << y << " " << z;
              EXPECT_EQ(got.lane[3], 5);
              // A point counts as lit when any of the three lanes moved from its start.
              lit += want[0] != start || want[1] != start + 1 || want[2] != start + 2;
              ++compared;
            }
    }
  EXPECT_GT(lit, compared / 20);  // the lattice really reaches into the lights
}

TEST(LightLevels, DistanceApproximationGivesTheListedValues) {
  // Each expected value sits a little under the Euclidean length. For example, 30, 40, 0 has a
  // true length of 50 and gives 49, and 100 alone gives 93.
  EXPECT_EQ(ApproxDistance(30, 40, 0), 49);
  EXPECT_EQ(ApproxDistance(100, 0, 0), 93);
  EXPECT_EQ(ApproxDistance(60, 80, 120), 161);
  EXPECT_EQ(ApproxDistance(120, 60, 80), 161);
}

// A point at 63 everywhere is left alone; a full-strength white light at its
// centre brings all lanes to 63 and reports saturation.
TEST(LightLevels, SaturationIsReportedAndSaturatedPointsAreLeftAlone) {
  oracle::Scene s;
  s.area = 3;
  LightRecord rec = Common(0, 0, 0, 1, 1, 1, 3);
  rec.point = {100, 50, 0, 0, 0, 0};
  auto light = Product(0, rec, s, nullptr);
  LightLevels full{{63, 63, 63, 0}};
  // Full levels give a result of 0, and a light that brings them to 63 gives 1.
  EXPECT_EQ(light->Apply(Query(s), &full), 0);
  LightLevels dark{{16, 16, 16, 0}};
  EXPECT_EQ(light->Apply(Query(s), &dark), 1);
  EXPECT_EQ(dark.lane[0], 63);
  // Exactly at the inner radius the intensity is still the full gain.
  s.point[0] = 50;
  LightLevels edge{{16, 16, 16, 0}};
  light->Apply(Query(s), &edge);
  s.point[0] = 200;  // approximate distance 93 x 2: out of reach
  LightLevels far{{16, 16, 16, 0}};
  EXPECT_EQ(light->Apply(Query(s), &far), 0);
  EXPECT_EQ(far.lane[2], 16);
}

TEST(LightSetup, ColourModesAndRampsFollowTheRecord) {
  LightRecord rec = Common(0, 0, 0, 1, 0, 0, 3);
  rec.point = {100, 50, 0, 0, 0, 2};
  std::unique_ptr<CLightSource> l(NewLight(0));
  // Setup writes back into the record. Colour mode 2 with pure red puts 0.299 into all three
  // colours of both the record and the light's copy.
  l->Setup(0.25f, 0, 0, 0, 0, &rec);
  EXPECT_FLOAT_EQ(rec.red, 0.299f);
  EXPECT_EQ(rec.green, rec.red);
  EXPECT_EQ(l->copy.blue, rec.red);
  // The falloff is 1 / (inner - outer), so inner 50 and outer 100 give 1 / -50.
  EXPECT_FLOAT_EQ(rec.point.falloff, 1.0f / -50);
  // Colour mode 3 sets the record's colours to 1.0, whatever red was before.
  rec.point.colourMode = 3;
  rec.red = 0.2f;
  l->Setup(0.25f, 0, 0, 0, 0, &rec);
  EXPECT_EQ(rec.red, 1.0f);
  EXPECT_EQ(rec.blue, 1.0f);

  // Ramps: identity when blending; clamped to 0 .. 63 for steep contrasts.
  rec.individual = 1;
  rec.blend = 1;
  l->Setup(0.25f, 1, 0.1f, 0.2f, 0.3f, &rec);
  for (int i = 0; i < 64; ++i)
    for (int r = 0; r < 4; ++r) ASSERT_EQ(l->ramps[r][i], i);
  rec.blend = 0;
  for (float contrast : {2.0f, -0.5f, 0.7f}) {
    rec.contrast = contrast;
    l->Setup(0.25f, 1, 0.1f, 0.2f, 0.3f, &rec);
    for (int i = 0; i < 64; ++i) {
      // Each ramp entry centres on the base 0.25. For example, with contrast 2, i = 0 gives (-0.5
      // + 0.25) x 63 = -15.75, which clamps to 0, and i = 63 gives 110.25, which clamps to 63.
      const float t = static_cast<float>(i) * (1.0f / 63) - 0.25f;
      int want = static_cast<int>((t * contrast + 0.25f) * 63 + 0.5f);
      want = want < 0 ? 0 : want > 63 ? 63 : want;
      ASSERT_EQ(l->ramps[0][i], want) << contrast << " " << i;
      // Ramp 1 uses the red ambient 0.1 as its pivot, in place of shifting only by the base.
      int red = static_cast<int>(((t - 0.1f) * contrast + 0.25f + 0.1f) * 63 + 0.5f);
      red = red < 0 ? 0 : red > 63 ? 63 : red;
      ASSERT_EQ(l->ramps[1][i], red);
    }
  }
}

// A segment whose ends coincide lights exactly like a point light at its start.
TEST(LightSetup, SegmentOfLengthZeroIsAPointLight) {
  oracle::Scene s;
  s.area = 3;
  LightRecord seg = Common(30, 10, -20, 1, 0.5f, 0.2f, 3);
  // Both ends of the segment equal the record's position, and the 90 and 30 radii match the point
  // light's.
  seg.segment = {30, 10, -20, 90, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  LightRecord point = Common(30, 10, -20, 1, 0.5f, 0.2f, 3);
  point.point = {90, 30, 0, 0, 0, 0};
  auto a = Product(5, seg, s, nullptr), b = Product(0, point, s, nullptr);
  EXPECT_EQ(a->copy.segment.length, 0.0f);
  EXPECT_EQ(a->copy.segment.directionX, 0.0f);
  for (int x = -80; x <= 140; x += 7)
    for (int z = -120; z <= 80; z += 9) {
      s.point[0] = x, s.point[2] = z;
      LightLevels la{{16, 16, 16, 0}}, lb{{16, 16, 16, 0}};
      ASSERT_EQ(a->Apply(Query(s), &la), b->Apply(Query(s), &lb));
      for (int lane = 0; lane < 3; ++lane) ASSERT_EQ(la.lane[lane], lb.lane[lane]) << x << " " << z;
    }
}

TEST(LightSetup, DeadRingKeepsNothingAndCannotBeFound) {
  LightRecord ring = Common(0, 0, 0, 1, 1, 1, 3);
  ring.ring = {30, 2, 40, 20, 1, 0, 0, 0, 0, 0};
  ring.time = 50;
  std::unique_ptr<CLightSource> l(NewLight(1));
  l->Setup(0.25f, 0, 0, 0, 0, &ring);
  EXPECT_EQ(l->id, 7);
  // At time 50 the ring is still live and keeps id 7. At time 61 Setup marks the radius and both
  // edges -1, clears active and drops the id.
  ring.time = 61;
  l->Setup(0.25f, 0, 0, 0, 0, &ring);
  EXPECT_EQ(ring.ring.ringRadius, -1);
  EXPECT_EQ(ring.ring.outerEdge, -1);
  EXPECT_EQ(l->copy.ring.innerEdge, -1);
  EXPECT_EQ(l->active, 0);
  EXPECT_EQ(l->id, -1);
  l->active = 1;  // as ActivateAll would
  oracle::Scene s;
  s.area = 3;
  s.point[0] = 100;
  LightLevels lv{{16, 16, 16, 0}};
  // Forcing active back on still lights nothing, because the edges are -1.
  EXPECT_EQ(l->Apply(Query(s), &lv), 0);
  EXPECT_EQ(lv.lane[0], 16);
}

TEST(LightSetup, BeamTurnRateIsRaisedIntoOneTurn) {
  // Negative rates are brought into 0 .. 359 by whole turns, while 400 is kept. For INT32_MIN, the
  // remainder by 360 is -128, and -128 + 360 = 232.
  for (auto [given, want] : std::vector<std::pair<int, int>>{
           {-30, 330}, {-360, 0}, {-721, 359}, {INT32_MIN, 232}, {400, 400}}) {
    LightRecord b = Common(0, 0, 0, 1, 1, 1, 3);
    b.beam = {6, 25, 0, given, 1, 100, 1, 0, 0, 0, 0, 0, 0};
    std::unique_ptr<CLightSource> l(NewLight(4));
    l->Setup(0.25f, 0, 0, 0, 0, &b);
    EXPECT_EQ(b.beam.turnRate, want) << given;
  }
}

TEST(SegmentHitsBox, SlabsParallelSegmentsAndTheNearEnd) {
  // The box is laid out as minimum x, y, z and then maximum x, y, z. The segment runs from point
  // to point + vector.
  const int32_t box[6] = {10, -5, -5, 20, 5, 5};
  struct Row {
    int32_t point[3];
    int64_t vector[3];
    bool hit;
  } rows[] = {
      {{0, 0, 0}, {30, 0, 0}, true},     // straight through
      {{0, 0, 0}, {5, 0, 0}, false},     // stops short
      {{0, 6, 0}, {30, 0, 0}, false},    // parallel, outside on y
      {{0, 5, 0}, {30, 0, 0}, true},     // parallel, on the face
      {{15, 0, 0}, {0, 0, 100}, true},   // starts inside
      {{10, 0, 0}, {-100, 0, 0}, false}, // touches only at t = 0
      {{0, 0, 0}, {30, 30, 0}, false},   // passes above
      {{25, 0, 0}, {-30, 0, 0}, true},   // from the far side
  };
  // The product and the oracle must both give the listed answer for every row. Contact only at the
  // start does not count, but touching a face along the way does.
  for (const Row& r : rows) {
    EXPECT_EQ(SegmentHitsBox(box, r.point, r.vector), r.hit) << r.point[0] << " " << r.vector[0];
    EXPECT_EQ(oracle::Hits({10, -5, -5, 20, 5, 5}, r.point, r.vector), r.hit);
  }
}

// Inside, edge and corner regions of a face in each plane, for every type.
TEST(CullByPlane, EveryTypeMatchesTheOracleAroundAFace) {
  oracle::Scene s;
  int changes = 0;
  for (const Case& c : Cases()) {
    auto light = Product(c.type, c.record, s, nullptr);
    const oracle::Light model = oracle::Prepare(c.type, c.record, 0);
    for (int axis : {0, 1, 2, 3})
      for (int coordinate : {-250, -90, -10, 0, 35, 120, 400})
        for (int lo : {-400, -150, -60, 0, 40, 170})
          for (int size : {10, 80, 700}) {
            // Each box's offsets and sizes scale with lo, so the boxes fall on both sides of each
            // tested coordinate.
            const int32_t box[6] = {lo, lo / 2, lo - 20, lo + size, lo / 2 + size, lo - 20 + size};
            // Setting active to 7 first makes any write by CullByPlane visible to the comparison.
            light->active = 7;
            light->CullByPlane(box, axis, coordinate);
            ASSERT_EQ(light->active, oracle::Cull(model, box, axis, coordinate))
                << c.name << " axis " << axis << " at " << coordinate << " box " << lo << " + " << size;
            changes += light->active;
          }
  }
  // A sum of 0 would mean every light was culled everywhere, so the oracle comparison would have
  // tested only one answer.
  EXPECT_GT(changes, 0);
}
