#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ShroudMap.h"

namespace {

struct ShroudTest : ::testing::Test {
  CShroudMap map{640, 480};
  uint8_t& At(int c, int r) { return map.Cells()[r * 513 + c]; }
};

// The visit order of the reveal area, written out from its rule.
std::vector<std::pair<int, int>> Visits(int mapX, int mapY, int size) {
  std::vector<std::pair<int, int>> v;
  if (size < 2) return v;
  const int cx = mapX / 64, cy = mapY / 64, s = size / 6, w = size / 2 - size / 6;
  auto pair = [&](int up, int down, int from, int to) {
    for (int c = from; c >= to; --c) {
      for (int r : {up, down})
        if (c >= 0 && c <= 512 && r >= 0 && r <= 1024) v.push_back({c, r});
    }
  };
  for (int k = 0; k <= w - s; ++k) pair(cy - s - k, cy + s + k, cx + w - k, cx - w + k + 1);
  for (int j = 0; j <= s - 1; ++j) pair(cy - s + 1 + j, cy + s - 1 - j, cx + w, cx - w + 1);
  return v;
}

}  // namespace

TEST_F(ShroudTest, FreshMapIsCoveredAndClearRevealsIt) {
  EXPECT_EQ(map.ClassifyRect(0, 0, 640, 480), 2);
  EXPECT_EQ(map.IsRectCovered(0, 0, 640, 480), 1);
  EXPECT_EQ(map.AnyShroud(0, 0, 64, 64), 1);
  EXPECT_EQ(map.Cells()[513 * 1025 - 1], 15);
  map.Clear();
  EXPECT_EQ(map.ClassifyRect(0, 0, 640, 480), 0);
  EXPECT_EQ(map.AnyShroud(0, 0, 640, 480), 0);
  EXPECT_EQ(map.IsRectCovered(0, 0, 640, 480), 0);
  for (int x = -200; x < 400; x += 37)
    for (int z = -200; z < 300; z += 41) ASSERT_EQ(map.DarkeningTable(x, 0, z), nullptr) << x << " " << z;
  map.shroudEnabled = 0;
  EXPECT_EQ(map.SampleBrightness(0, 0, 0), 1.0f);
}

TEST_F(ShroudTest, ClassificationOfMixedAndOffMapRectangles) {
  At(3, 2) = 13;
  EXPECT_EQ(map.ClassifyRect(0, 0, 256, 192), 1);
  At(3, 2) = 14;
  EXPECT_EQ(map.ClassifyRect(0, 0, 256, 192), 2);
  EXPECT_EQ(map.IsRectCovered(0, 0, 256, 192), 1);
  At(3, 2) = 13 | 0x30;  // the upper bits are not part of the level
  EXPECT_EQ(map.IsRectCovered(0, 0, 256, 192), 0);
  for (int left : {32832, 40000})
    for (auto f : {&CShroudMap::AnyShroud, &CShroudMap::IsRectCovered, &CShroudMap::ClassifyRect})
      EXPECT_EQ((map.*f)(left, 0, left + 64, 64), 0);
  // The scroll moves the screen over the map.
  map.Clear();
  At(20, 30) = 5;
  EXPECT_EQ(map.AnyShroud(0, 0, 64, 64), 0);
  map.BeginFrame(20 * 64, 30 * 64, 0);
  EXPECT_EQ(map.AnyShroud(0, 0, 1, 1), 1);
  EXPECT_EQ(map.AnyShroud(-64, -64, -63, -63), 1);  // the range reaches one cell further
  map.shroudEnabled = 0;
  EXPECT_EQ(map.AnyShroud(0, 0, 1, 1), 0);
  EXPECT_EQ(map.IsRectCovered(0, 0, 1, 1), 0);
}

TEST_F(ShroudTest, RevealOfSizeTwelveRowByRowAndInVisitOrder) {
  map.Reveal(640, 640, 0, 0, 12);
  struct Row {
    int row, first, last, lowered;
  } rows[] = {{5, 0, -1, 0},  {6, 9, 12, 1},  {7, 8, 13, 1},  {8, 7, 14, 1}, {9, 7, 14, 1},
              {10, 7, 14, 2}, {11, 7, 14, 1}, {12, 7, 14, 1}, {13, 8, 13, 1}, {14, 9, 12, 1}, {15, 0, -1, 0}};
  for (const Row& r : rows)
    for (int c = 4; c <= 17; ++c) {
      const bool in = c >= r.first && c <= r.last;
      ASSERT_EQ(At(c, r.row), 15 - (in ? r.lowered : 0)) << "row " << r.row << " column " << c;
    }
  // The read order follows the rule; null and real buffers count alike.
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 20; ++c) At(c, r) = static_cast<uint8_t>(c * 11 + r * 3);
  const auto order = Visits(640, 640, 12);
  ASSERT_EQ(order.size(), 68u);
  EXPECT_EQ(map.ReadArea(640, 640, 12, nullptr), 68);
  std::vector<uint8_t> bytes(68);
  EXPECT_EQ(map.ReadArea(640, 640, 12, bytes.data()), 68);
  for (size_t i = 0; i < order.size(); ++i)
    ASSERT_EQ(bytes[i], At(order[i].first, order[i].second)) << i;
  // Writing the bytes back in the same order restores every cell; the
  // doubly visited row takes the later byte, which is the same.
  std::vector<uint8_t> ones(68, 0xE1);
  map.WriteArea(ones.data(), 640, 640, 12);
  EXPECT_EQ(At(10, 10), 0xE1);
  map.WriteArea(bytes.data(), 640, 640, 12);
  for (const auto& [c, r] : order) ASSERT_EQ(At(c, r), static_cast<uint8_t>(c * 11 + r * 3));
}

TEST_F(ShroudTest, AreasAtTheMapEdgeHugeAndNegativeSizes) {
  for (auto [x, y, size] : std::vector<std::tuple<int, int, int>>{
           {0, 0, 40}, {32800, 65590, 30}, {-500, 300, 50}, {640, 640, 1}, {640, 640, 7}, {640, 640, -12}}) {
    const auto order = Visits(x, y, size);
    EXPECT_EQ(map.ReadArea(x, y, size, nullptr), static_cast<int>(order.size())) << x << " " << y << " " << size;
  }
  // A huge size visits every cell once and row cy twice, in bounded work.
  EXPECT_EQ(map.ReadArea(16384, 32768, 2147483647, nullptr), 513 * 1025 + 513);
  map.Reveal(16384, 32768, 0, 0, 2147483647);
  EXPECT_EQ(At(0, 0), 14);
  EXPECT_EQ(At(500, 512), 13);
  EXPECT_EQ(map.ReadArea(0, 0, INT32_MIN, nullptr), 0);
  // Centred far off the map, the octagon still spans all of it: each row once.
  EXPECT_EQ(map.ReadArea(-2147483647, 2147483647, 2147483647, nullptr), 513 * 1025);
}

TEST_F(ShroudTest, FixedCellsAndAreaScaling) {
  const auto order = Visits(640, 640, 12);
  At(14, 8) = 15 | 16;  // fixed: the first cell visited
  map.Reveal(640, 640, 0, 0, 12);
  EXPECT_EQ(At(14, 8), 15 | 16);
  std::vector<int8_t> f(68, 8);
  f[0] = 0;  // taken by the second visit, the fixed cell consuming none
  map.ApplyArea(f.data(), 640, 640, 12);
  EXPECT_EQ(At(14, 8), 15 | 16);
  EXPECT_EQ(order[1], std::make_pair(14, 12));
  EXPECT_EQ(At(14, 12), 0);
  EXPECT_EQ(At(13, 8), 7);  // 14 x 8 / 16
  // Factors outside 0 .. 16 stay in the level bits.
  At(13, 8) = 0xA0 | 9;
  At(14, 12) = 0x40 | 9;
  std::vector<int8_t> g(68, 0);
  g[0] = 100;
  g[1] = -7;
  map.ApplyArea(g.data(), 640, 640, 12);
  EXPECT_EQ(order[2], std::make_pair(13, 8));
  EXPECT_EQ(At(14, 12), 0x40 | 15);  // 9 x 100 / 16 held at 15
  EXPECT_EQ(At(13, 8), 0xA0 | 0);    // 9 x -7 / 16 held at 0
}

TEST_F(ShroudTest, SamplesAndDarkeningTables) {
  map.Clear();
  // World (x, 0, 0) lies at map pixel (320 + x, 240): row 3, weight b = 0.25.
  At(5, 3) = 15;
  At(5, 4) = 15;
  map.hardEdge = 0;  // the Direct3D plug-in's rule
  const int x = 5 * 64 - 320 - 16;  // column 4, a = 0.25
  EXPECT_FLOAT_EQ(map.SampleBrightness(x, 0, 0), 0.25f);
  EXPECT_EQ(map.SampleRevealed(x, 0, 0), 0.0f);  // the neighbourhood of every corner holds the cover
  EXPECT_EQ(map.SampleRevealed(-3 * 64 - 320, 0, 0), 1.0f);
  const uint8_t* table = map.DarkeningTable(x, 0, 0);  // 0.75 x 15 + 0.45 = 11
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table, map.darkeningTables[11]);
  EXPECT_EQ(table[63], 63 * 4 / 15);
  map.hardEdge = 1;
  EXPECT_EQ(map.SampleBrightness(x, 0, 0), 0.0f);
  EXPECT_EQ(map.DarkeningTable(x, 0, 0), map.darkeningTables[15]);
  EXPECT_EQ(map.SampleBrightness(x - 40, 0, 0), 1.0f);
  // Outside the map: the nearest edge cell.
  At(0, 0) = 6;
  EXPECT_EQ(map.SampleBrightness(-100000, 100000, 0), 1.0f);
  map.hardEdge = 0;
  EXPECT_FLOAT_EQ(map.SampleBrightness(-100000, 100000, 0), 1 - 6 * 0.06666667f);
  for (int L = 0; L < 16; ++L)
    for (int i = 0; i < 64; ++i) ASSERT_EQ(map.darkeningTables[L][i], i * (15 - L) / 15);
}
