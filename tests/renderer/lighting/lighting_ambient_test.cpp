#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "AmbientField.h"
#include "Noise.h"
#include "RendererRandom.h"

namespace {

// Runs body with every noise value set to v, then restores the table.
template <typename Body>
void WithFlatNoise(float v, Body body) {
  ValueNoise2(0, 0);  // both tables drawn before they are overwritten
  ValueNoise4(0, 0, 0, 0);
  float saved[256];
  std::memcpy(saved, NoiseValues, sizeof saved);
  for (float& n : NoiseValues) n = v;
  body();
  std::memcpy(NoiseValues, saved, sizeof saved);
}

void FeedAll(CAmbientField& f, float v) {
  for (int i = 0; i < f.count + 5; ++i) f.Feed(v);
}

}  // namespace

TEST(RendererRandom, StartsFromStateOneAndCanBeReplayed) {
  const uint32_t saved = RendererRandomState();
  SetRendererRandomState(1);
  const int want[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int w : want) EXPECT_EQ(RendererRandom(), w);
  SetRendererRandomState(1);
  FillNoiseValues();
  EXPECT_FLOAT_EQ(NoiseValues[0], 1 - 2 * (41.0f / 32767));
  EXPECT_FLOAT_EQ(NoiseValues[1], 1 - 2 * (18467.0f / 32767));
  EXPECT_EQ(RendererRandomState(), [] {
    uint32_t s = 1;
    for (int i = 0; i < 256; ++i) s = s * 214013u + 2531011u;
    return s;
  }());
  SetRendererRandomState(saved);
}

TEST(ValueNoise, LatticeValuesInterpolationAndOctaves) {
  EXPECT_EQ(NoisePermutation[0], 225);
  EXPECT_EQ(NoisePermutation[15], 252);
  std::vector<bool> seen(256);
  for (uint8_t v : NoisePermutation) seen[v] = true;
  for (bool b : seen) EXPECT_TRUE(b);

  ValueNoise2(0, 0);
  auto V = [](int i, int j) { return NoiseValues[NoisePermutation[(NoisePermutation[j & 255] + i) & 255]]; };
  EXPECT_EQ(ValueNoise2(3, 7), V(3, 7));
  EXPECT_EQ(ValueNoise2(-2, 300), V(-2, 300));
  const float fx = 0.25f, fy = 0.75f;
  const float want = ((1 - fx) * V(3, 7) + fx * V(4, 7)) * (1 - fy) + ((1 - fx) * V(3, 8) + fx * V(4, 8)) * fy;
  EXPECT_FLOAT_EQ(ValueNoise2(3.25f, 7.75f), want);
  EXPECT_EQ(FractalNoise(1.5f, 2.5f, 0), 0.0f);
  EXPECT_EQ(FractalNoise(1.5f, 2.5f, 1), std::fabs(ValueNoise2(1.5f, 2.5f)));
  for (float x = -20; x < 20; x += 0.7f) EXPECT_LE(FractalNoise(x, x * 0.3f, 2), 1.46296296f);
  WithFlatNoise(1.0f, [] {
    EXPECT_FLOAT_EQ(FractalNoise(0.3f, 0.6f, 2), 1.46296296f);
    EXPECT_FLOAT_EQ(FractalNoise(0.3f, 0.6f, 9.0f, 2.0f, 2), 1.46296296f);
  });
  // Not-a-number and huge coordinates stay inside the tables.
  EXPECT_TRUE(std::isnan(ValueNoise2(NAN, 1)) || std::fabs(ValueNoise2(NAN, 1)) <= 1);
  ValueNoise4(1e30f, -1e30f, INFINITY, 3);
}

TEST(AmbientField, ScrollOffsetsAndFeeding) {
  CAmbientField f(640, 480);
  EXPECT_EQ(f.columns, 12);
  EXPECT_EQ(f.rows, 10);
  f.Feed(5);  // before the first frame: ignored
  EXPECT_EQ(f.Value(0, 0), 0.0f);
  f.BeginFrame(-70, 10);
  EXPECT_EQ(f.cellOffsetX, -6);
  EXPECT_EQ(f.alignedX, -64);
  EXPECT_EQ(f.feedColumn, 6);
  EXPECT_EQ(f.skipColumn, 1);
  // A row covers screen x 6 .. 646: 11 values, then one column is skipped.
  for (int i = 0; i < 11; ++i) f.Feed(static_cast<float>(i + 1));
  f.Feed(100);
  EXPECT_EQ(f.Value(10, 0), 11.0f);
  EXPECT_EQ(f.Value(11, 0), 0.0f);
  EXPECT_EQ(f.Value(0, 1), 100.0f);
  FeedAll(f, 2);  // the surplus is dropped
  EXPECT_EQ(f.Value(10, 9), 2.0f);
  EXPECT_EQ(f.Value(11, 9), 0.0f);  // every row's skipped column
}

TEST(AmbientField, SampleInterpolatesTheFedCorners) {
  CAmbientField f(640, 480);
  f.BeginFrame(0, 0);
  for (int r = 0; r < f.rows; ++r) {
    for (int c = 0; c < f.columns - 1; ++c) f.Feed(static_cast<float>(c + 10 * r));
  }
  // Ground point x, z: screen X = 320 + x + z / 2, Y = 240 - z / 2.
  const int x = 16 - 320, z = 0;  // X = 16, Y = 240: column 0, row 3
  const float a = (64 - 16) / 64.0f, b = (4 * 64 - 240) / 64.0f;
  const float top = (1 - a) * f.Value(1, 3) + a * f.Value(0, 3), bottom = (1 - a) * f.Value(1, 4) + a * f.Value(0, 4);
  EXPECT_FLOAT_EQ(f.Sample(x, z), (top - bottom) * b + bottom);
  EXPECT_EQ(f.Sample(-5000, 0), f.Value(0, 3));     // left of the grid: the edge column
  EXPECT_EQ(f.Sample(5000, -9000), f.Value(11, 9));  // beyond the corner
  EXPECT_EQ(f.QueryRect(-900, 0, -700, 64), 0);
  EXPECT_EQ(f.QueryRect(0, 0, 10, 10), 1);
}

// Fed value 1, a flat noise and a point at or below the fog's bottom.
TEST(AmbientField, LevelsOfTheFog) {
  CAmbientField f(640, 480);
  f.BeginFrame(0, 0);
  FeedAll(f, 1.0f);
  const int32_t low[3] = {0, 2, 0}, high[3] = {0, 2 + 128 + 1, 0}, mid[3] = {0, 66, 0};
  WithFlatNoise(1.0f, [&] {
    EXPECT_EQ(f.LevelAt(low), 19);
    EXPECT_EQ(f.LevelAt(high), 63);
  });
  WithFlatNoise(0.5f, [&] {
    const float n = 0.5f + 0.5f * 0.46296296f;
    EXPECT_EQ(f.LevelAt(low), 63 - static_cast<int>(n * 0.7f * 63 + 0.5f));
    const float d = n * ((2 + 128 - 66) * 0.0078125f);
    EXPECT_EQ(f.LevelAt(mid), 63 - static_cast<int>(d * 0.7f * 63 + 0.5f));
    // A divisor of 0 or below: full fog up to the bottom, none above it.
    f.SetScale(10, 0);
    const int32_t at[3] = {0, 10, 0}, above[3] = {0, 11, 0};
    EXPECT_EQ(f.LevelAt(at), 63 - static_cast<int>(n * 0.7f * 63 + 0.5f));
    EXPECT_EQ(f.LevelAt(above), 63);
    f.SetScale(10, -5);
    EXPECT_EQ(f.LevelAt(at), 63 - static_cast<int>(n * 0.7f * 63 + 0.5f));
  });
  FeedAll(f, 0.0f);
  f.BeginFrame(0, 0);
  FeedAll(f, 0.005f);  // below 0.01: clear
  EXPECT_EQ(f.LevelAt(low), 63);
}
