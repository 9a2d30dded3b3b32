// The Direct3D tile layer: cell fans, their corner colours, flagged cells
// drawn before and over the reflections, the ripple, the shroud, the
// flagged-cell query, and the cell rules of this device (light grids only,
// forced uploads only when all-dirty, work buffers forgotten).
#include <algorithm>
#include <memory>
#include <optional>

#include "AmbientField.h"
#include "LightManager.h"
#include "ObjectLightGrid.h"
#include "OccluderList.h"
#include "Processor.h"
#include "ShroudMap.h"
#include "TileCell.h"
#include "TileUnit.h"
#include "WorldRenderer.h"
#include "d3d6_draw_support.h"

namespace {

constexpr int W = 256, H = 192;  // 4 x 3 visible cells at a whole-cell origin

// The fan of a cell: grid point (column, row) and u, v of each vertex.
struct FanPoint {
  int column, row;
  float u, v;
};
constexpr FanPoint kFan[10] = {{1, 1, 0.5f, 0.5f}, {0, 0, 0, 0},       {1, 0, 0.5f, 0}, {2, 0, 1, 0},
                               {2, 1, 1, 0.5f},    {2, 2, 1, 1},       {1, 2, 0.5f, 1}, {0, 2, 0, 1},
                               {0, 1, 0, 0.5f},    {0, 0, 0, 0}};

// Distinct corner levels: lanes (10 + 3 (3r + c), 20 + ..., 30 + ...).
LightLevels Corner(int row, int column) {
  const int16_t base = static_cast<int16_t>(3 * (3 * row + column));
  return LightLevels{{static_cast<int16_t>(10 + base), static_cast<int16_t>(20 + base), static_cast<int16_t>(30 + base), 0}};
}

uint32_t Light(const LightLevels& l, uint32_t alpha) {
  return alpha << 24 | uint32_t(4 * l.lane[2]) << 16 | uint32_t(4 * l.lane[1]) << 8 | uint32_t(4 * l.lane[0]);
}
uint32_t Fog(const LightLevels& l, uint32_t alpha) {
  const uint32_t f = uint32_t(252 - 4 * l.lane[0]);
  return alpha << 24 | f << 16 | f << 8 | f;
}

class D3D6Tiles : public ::testing::Test {
 protected:
  D3D6Tiles() = default;
  explicit D3D6Tiles(int alphaBit) : bench{W, H, alphaBit} {}
  void SetUp() override {
    FillWaveTable();  // as the renderer object's construction does
    white.assign(64 * 64, 0xFFFF);
    red.assign(64 * 64, 0xF800);
    layer = std::make_unique<CTileUnit>(W, H, &lights, &ambient, &shroud, &bench.part);
  }
  void TearDown() override { g_FrameTime = 0; }

  // One frame at (x, y): the k-th visible cell gets flags(k) and tile(k).
  template <class Flags, class Tile>
  void Frame(int x, int y, Flags flags, Tile tile) {
    layer->Scroll(x, y);
    shroud.BeginFrame(x, y, 0);
    for (int k = 0; layer->CursorY() < H; ++k) layer->PlaceTile(tile(k), nullptr, 0, 0, 0, flags(k), 0);
    layer->Prepare();
  }
  void Frame(int x = 0, int y = 0, int flaggedCell = -1, int flags = 0) {
    Frame(x, y, [&](int k) { return k == flaggedCell ? flags : 0; }, [&](int) { return white.data(); });
  }
  // Every visible cell's corners set to Corner().
  void SetCorners() {
    layer->ForEachVisible([](CTileCell& cell, int, int) {
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) cell.Grid()->At(r, c) = Corner(r, c);
    });
  }
  CTileCell& CellAt(int x, int y) { return *layer->CellAt(x, y); }
  // The draw call whose second vertex (the cell's top-left point) is at (x - 0.5, y - 0.5).
  std::optional<PlatDrawCall> CallAt(const std::vector<PlatDrawCall>& calls, int x, int y) {
    for (const PlatDrawCall& c : calls)
      if (c.vertices.size() == 10 && c.vertices[1].sx == x - 0.5f && c.vertices[1].sy == y - 0.5f) return c;
    return std::nullopt;
  }
  void ExpectFan(const PlatDrawCall& call, int x, int y, uint32_t (*colour)(const LightLevels&, uint32_t),
                 uint32_t alpha) {
    std::vector<WantVertex> want;
    for (const FanPoint& p : kFan)
      want.push_back({x - 0.5f + 32 * p.column, y - 0.5f + 32 * p.row, colour(Corner(p.row, p.column), alpha), p.u, p.v});
    ExpectVertices(call, want);
    EXPECT_EQ(call.primitive, DWORD{D3DPT_TRIANGLEFAN});
    EXPECT_EQ(call.flags, DWORD{D3DDP_DONOTCLIP});
  }

  // The water cell (red, at (64, 64)) drawn by DrawReflections over blue.
  void ExpectHalfRedWater() {
    for (bool textureAlphaLeft : {false, true}) {
      Frame(0, 0, [](int k) { return k == 5 ? 2 : 0; }, [&](int k) { return k == 5 ? red.data() : white.data(); });
      layer->ForEachVisible([](CTileCell& cell, int, int) {
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) cell.Grid()->At(r, c) = LightLevels{{63, 63, 63, 0}};
      });
      bench.Fill(0x001F);
      if (textureAlphaLeft) SetAlphaOp(bench.Device(), D3DTOP_SELECTARG1, D3DTA_TEXTURE);
      layer->DrawReflections();
      // The lit stage: each channel times 252 / 255.
      const double lit = 252 / 255.0;
      EXPECT_TRUE(NearPixel(bench.Pixel(90, 90), Blended(Rgb565{31 * lit, 0, 0}, Channels(0x001F), 127)))
          << "texture alpha left " << textureAlphaLeft;
      EXPECT_TRUE(NearPixel(bench.Pixel(10, 10), Rgb565{31 * lit, 63 * lit, 31 * lit}));
    }
  }

  DrawBench bench{W, H};
  std::vector<uint16_t> white, red;
  LayerLighting lighting{W, H};
  CLightManager& lights = lighting.lights;
  CAmbientField& ambient = lighting.ambient;
  CShroudMap& shroud = lighting.shroud;
  std::unique_ptr<CTileUnit> layer;
};

TEST_F(D3D6Tiles, WithoutFlaggedCellsDrawDrawsNothingAndReflectionsEveryCellOpaque) {
  Frame();
  SetCorners();
  layer->Draw(nullptr);
  EXPECT_TRUE(PlatDrawCalls().empty());
  EXPECT_EQ(layer->FindFlaggedCell(0, 0, W, H), 0);
  layer->DrawReflections();
  const auto calls = PlatDrawCalls();
  ASSERT_EQ(calls.size(), 12u);
  for (const PlatDrawCall& c : calls) {
    EXPECT_EQ(c.states.alphaBlendEnable, 0u);
    EXPECT_EQ(c.states.colorOp, DWORD{D3DTOP_MODULATE});
    EXPECT_EQ(c.states.colorKeyEnable, 0u);
    EXPECT_NE(c.texture, nullptr);
  }
  std::optional<PlatDrawCall> cell = CallAt(calls, 128, 64);
  ASSERT_TRUE(cell);
  ExpectFan(*cell, 128, 64, Light, 255);
}

TEST_F(D3D6Tiles, UnlitWhiteCellsCoverTheScreenExactly) {
  Frame();
  layer->ForEachVisible([](CTileCell& cell, int, int) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) cell.Grid()->At(r, c) = LightLevels{{63, 63, 63, 0}};
  });
  bench.Fill(0x1234);
  layer->DrawReflections();
  for (int y = 0; y < H; y += 7)
    for (int x = 0; x < W; x += 5) ASSERT_EQ(bench.Pixel(x, y), 0xFFFFu) << x << "," << y;
}

TEST_F(D3D6Tiles, AWaterCellIsDrawnOpaqueThenAgainHalfTransparent) {
  Frame(0, 0, 5, 2);  // the cell at (64, 64)
  SetCorners();
  layer->Draw(nullptr);
  auto calls = PlatDrawCalls();
  ASSERT_EQ(calls.size(), 1u);
  ExpectFan(calls[0], 64, 64, Light, 0);
  EXPECT_EQ(calls[0].states.alphaBlendEnable, 0u);
  EXPECT_EQ(calls[0].states.colorOp, DWORD{D3DTOP_MODULATE});

  PlatClearDrawCalls();
  layer->DrawReflections();
  calls = PlatDrawCalls();
  ASSERT_EQ(calls.size(), 12u);
  std::optional<PlatDrawCall> water = CallAt(calls, 64, 64);
  ASSERT_TRUE(water);
  ExpectFan(*water, 64, 64, Light, 127);
  EXPECT_EQ(water->states.alphaBlendEnable, 1u);
  EXPECT_EQ(water->states.srcBlend, DWORD{D3DBLEND_SRCALPHA});
  EXPECT_EQ(water->states.destBlend, DWORD{D3DBLEND_INVSRCALPHA});
  std::optional<PlatDrawCall> ground = CallAt(calls, 0, 64);
  ASSERT_TRUE(ground);
  EXPECT_EQ(ground->states.alphaBlendEnable, 0u);
  EXPECT_EQ(ground->vertices[0].diffuse >> 24, 255u);
}

// The water cell's second drawing is half transparent by its vertex alpha
// 127, whatever alpha operation the device was left with: red water over
// blue, on a device as set up and after an earlier drawing left the
// texture's alpha in force; the other cells stay opaque.
class D3D6TilesWithAlphaBit : public D3D6Tiles {
 protected:
  D3D6TilesWithAlphaBit() : D3D6Tiles(1) {}
};

TEST_F(D3D6Tiles, TheWaterCellsSecondDrawingIsHalfTransparentByItsVertexAlpha) {
  ExpectHalfRedWater();
}
TEST_F(D3D6TilesWithAlphaBit, TheWaterCellsSecondDrawingIsHalfTransparentByItsVertexAlpha) {
  ASSERT_EQ(g_D3D6.alphaBitInForce, 1);
  ExpectHalfRedWater();
}

TEST_F(D3D6Tiles, FindFlaggedCellGivesTheFlagsOfTheFirstOverlappingFlaggedCell) {
  Frame(0, 0, 5, 2 | 4);
  const struct {
    int left, top, right, bottom, want;
  } cases[] = {
      {70, 70, 80, 80, 6},     {0, 0, 65, 65, 6},       {127, 127, 200, 200, 6}, {0, 0, 64, 64, 0},
      {128, 64, 192, 128, 0},  {300, 0, 400, 50, 0},    {W, 64, W + 10, 100, 0}, {-50, -50, 0, 0, 0},
      {60, 100, 70, H + 100, 6}, {70, -100, 80, 65, 6},
  };
  for (const auto& c : cases)
    EXPECT_EQ(layer->FindFlaggedCell(c.left, c.top, c.right, c.bottom), c.want)
        << c.left << "," << c.top << "," << c.right << "," << c.bottom;
}

// At origins off the cell grid, with two flagged cells: the answer is that
// of the first flagged cell, in row order, that overlaps the rectangle (the
// oracle looks at every visible cell).
TEST_F(D3D6Tiles, FindFlaggedCellAtUnalignedOriginsMatchesAWalkOverEveryCell) {
  const struct {
    int x, y;
  } origins[] = {{0, 0}, {-20, 37}, {100, -70}, {-129, -1}};
  for (const auto& o : origins) {
    Frame(o.x, o.y, [](int k) { return k == 4 ? 1 : k == 6 ? 2 | 8 : 0; }, [&](int) { return white.data(); });
    auto oracle = [&](int left, int top, int right, int bottom) {
      int found = 0;
      layer->ForEachVisible([&](const CTileCell& cell, int x, int y) {
        if (!found && (cell.placementFlags & 3) && x < right && y < bottom && left < x + 64 && top < y + 64)
          found = cell.placementFlags;
      });
      return right <= 0 || bottom <= 0 || left >= W || top >= H ? 0 : found;
    };
    int checked = 0;
    for (int left = -70; left < W + 10; left += 23)
      for (int top = -70; top < H + 10; top += 19)
        for (int size : {1, 40, 64, 130}) {
          ASSERT_EQ(layer->FindFlaggedCell(left, top, left + size, top + size), oracle(left, top, left + size, top + size))
              << o.x << "," << o.y << ": " << left << "," << top << " size " << size;
          checked += oracle(left, top, left + size, top + size) != 0;
        }
    EXPECT_GT(checked, 0) << o.x << "," << o.y;
  }
}

TEST_F(D3D6Tiles, FogLitCellsTakeTheFoggedStageAndFogColours) {
  for (int doFog : {1, 0}) {
    bench.part.context.DoFog = doFog;
    layer = std::make_unique<CTileUnit>(W, H, &lights, &ambient, &shroud, &bench.part);
    Frame(0, 0, 5, 1);
    SetCorners();
    CellAt(64, 64).ambientOnly = 1;
    PlatClearDrawCalls();
    layer->Draw(nullptr);
    auto calls = PlatDrawCalls();
    ASSERT_EQ(calls.size(), 1u);
    ExpectFan(calls[0], 64, 64, Fog, 0);
    EXPECT_EQ(calls[0].states.colorOp, DWORD(doFog ? D3DTOP_ADDSMOOTH : D3DTOP_SELECTARG1));
    PlatClearDrawCalls();
    layer->DrawReflections();
    calls = PlatDrawCalls();
    std::optional<PlatDrawCall> cell = CallAt(calls, 64, 64);
    ASSERT_TRUE(cell);
    if (doFog) {
      ExpectFan(*cell, 64, 64, Fog, 127);
    } else {
      for (const D3DTLVERTEX144& v : cell->vertices) EXPECT_EQ(v.diffuse, 127u << 24);
    }
    EXPECT_EQ(cell->states.colorOp, DWORD(doFog ? D3DTOP_ADDSMOOTH : D3DTOP_SELECTARG1));
    // The next cell goes back to the lit stage.
    EXPECT_EQ(CallAt(calls, 128, 64)->states.colorOp, DWORD{D3DTOP_MODULATE});
  }
}

TEST_F(D3D6Tiles, VertexColoursAreHeldToAByte) {
  Frame(0, 0, 0, 1);
  layer->ForEachVisible([](CTileCell& cell, int, int) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) cell.Grid()->At(r, c) = LightLevels{{70, -5, 64, 0}};
  });
  layer->Draw(nullptr);
  ASSERT_EQ(PlatDrawCalls().size(), 1u);
  EXPECT_EQ(PlatDrawCalls()[0].vertices[0].diffuse, 0x00FF00FFu);
  CellAt(0, 0).ambientOnly = 1;
  PlatClearDrawCalls();
  layer->Draw(nullptr);
  EXPECT_EQ(PlatDrawCalls()[0].vertices[0].diffuse, 0x00000000u);
}

// u = plain u + wave table at (x + view x + view y + time + y + 9675 + k) mod 128.
TEST_F(D3D6Tiles, RippledCellsShiftTheirUByTheWaveTable) {
  const int kAll[10] = {-64, 32, 32, -64, -32, 0, -32, -64, 32, 32};
  const int kNone = 999;
  const int kBottom[10] = {kNone, kNone, kNone, kNone, kNone, 0, -32, -64, kNone, kNone};
  const struct {
    int originX, originY, time, flags;
  } cases[] = {{0, 0, 1000, 1 | 4}, {-70, -5, 0x7FFFFFF0, 2 | 4}, {-1000, 333, 12345, 1 | 8}, {5, -9000, 77, 2 | 8 | 4}};
  ASSERT_NE(g_WaveTable[1], g_WaveTable[2]);  // a table of zeros would pass any index
  for (const auto& c : cases) {
    g_FrameTime = c.time;
    Frame(c.originX, c.originY, 0, c.flags);
    PlatClearDrawCalls();
    layer->Draw(nullptr);
    const auto calls = PlatDrawCalls();
    ASSERT_EQ(calls.size(), 1u);
    const D3DTLVERTEX144* v = calls[0].vertices.data();
    const int64_t cx = static_cast<int64_t>(v[1].sx + 0.5f), cy = static_cast<int64_t>(v[1].sy + 0.5f);
    const int64_t h = cx + c.originX + c.originY + int64_t{c.time} + cy + 9675;
    const int* k = (c.flags & 4) ? kAll : kBottom;
    for (int i = 0; i < 10; ++i) {
      const float u = k[i] == kNone ? kFan[i].u : kFan[i].u + g_WaveTable[((h + k[i]) % 128 + 128) % 128];
      EXPECT_FLOAT_EQ(v[i].tu, u) << "vertex " << i << " flags " << c.flags;
      EXPECT_FLOAT_EQ(v[i].tv, kFan[i].v);
    }
  }
}

TEST_F(D3D6Tiles, ShroudLevelsGiveBlackFansWithAlphaSeventeenTimesTheLevel) {
  Frame();
  uint8_t* cells = shroud.Cells();
  auto at = [&](int column, int row) -> uint8_t& { return cells[row * CShroudMap::kColumns + column]; };
  at(1, 1) = 15;  // the top-left corner of the cell at (64, 64)
  layer->DrawShroud();
  auto calls = PlatDrawCalls();
  ASSERT_EQ(calls.size(), 4u);  // the four cells sharing that corner
  std::optional<PlatDrawCall> cell = CallAt(calls, 64, 64);
  ASSERT_TRUE(cell);
  // Centre 15 / 4 = 3, edge middles 15 / 2 = 7, the corner 15, the rest 0.
  const uint32_t alphas[10] = {51, 255, 119, 0, 0, 0, 0, 0, 119, 255};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(cell->vertices[i].diffuse, alphas[i] << 24) << i;
  EXPECT_EQ(cell->states.colorOp, DWORD{D3DTOP_DISABLE});
  EXPECT_EQ(cell->states.alphaOp, DWORD{D3DTOP_SELECTARG2});
  EXPECT_EQ(cell->states.alphaArg2, DWORD{D3DTA_DIFFUSE});
  EXPECT_EQ(cell->states.alphaBlendEnable, 1u);
  EXPECT_EQ(cell->states.srcBlend, DWORD{D3DBLEND_SRCALPHA});
  EXPECT_EQ(cell->states.destBlend, DWORD{D3DBLEND_INVSRCALPHA});

  // Four 15s: an opaque black fan over white ground.
  at(2, 1) = at(1, 2) = at(2, 2) = 15;
  bench.Fill(0xFFFF);
  PlatClearDrawCalls();
  layer->DrawShroud();
  cell = CallAt(PlatDrawCalls(), 64, 64);
  ASSERT_TRUE(cell);
  for (const D3DTLVERTEX144& v : cell->vertices) EXPECT_EQ(v.diffuse, 0xFF000000u);
  EXPECT_EQ(bench.Pixel(64, 64), 0u);
  EXPECT_EQ(bench.Pixel(127, 127), 0u);
  EXPECT_EQ(bench.Pixel(200, 10), 0xFFFFu);  // a cell whose four shroud corners are 0

  // With the shroud switched off nothing is drawn.
  shroud.shroudEnabled = 0;
  PlatClearDrawCalls();
  layer->DrawShroud();
  EXPECT_TRUE(PlatDrawCalls().empty());
}

TEST_F(D3D6Tiles, CoveredCellsAreDrawnBlack) {
  shroud.Clear();
  uint8_t* cells = shroud.Cells();
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) cells[row * CShroudMap::kColumns + column] = 15;
  Frame();
  CTileCell& covered = CellAt(64, 64);
  ASSERT_EQ(covered.covered, 1);
  bench.Fill(0xFFFF);
  layer->DrawReflections();
  std::optional<PlatDrawCall> black = CallAt(PlatDrawCalls(), 64, 64);
  ASSERT_TRUE(black);
  EXPECT_EQ(black->states.colorOp, DWORD{D3DTOP_DISABLE});
  EXPECT_EQ(black->states.alphaBlendEnable, 0u);
  for (const D3DTLVERTEX144& v : black->vertices) EXPECT_EQ(v.diffuse, 0u);
  EXPECT_EQ(bench.Pixel(64, 64), 0u);
  EXPECT_EQ(bench.Pixel(127, 127), 0u);

  PlatClearDrawCalls();
  layer->DrawShroud();
  black = CallAt(PlatDrawCalls(), 64, 64);
  ASSERT_TRUE(black);
  EXPECT_EQ(black->states.srcBlend, DWORD{D3DBLEND_ZERO});
  EXPECT_EQ(black->states.destBlend, DWORD{D3DBLEND_ZERO});
  for (const D3DTLVERTEX144& v : black->vertices) EXPECT_EQ(v.diffuse, 0u);
}

TEST_F(D3D6Tiles, ShroudNearTheMapsEdgesRepeatsTheEdgeCell) {
  shroud.Clear();
  shroud.Cells()[0] = 15;  // column 0, row 0
  Frame(-200, -200);       // aligned -192, first cell at screen (8, 8): columns and rows before the map
  PlatClearDrawCalls();
  layer->DrawShroud();
  // Every cell left of and above the map reads cell (0, 0) at its corners.
  std::optional<PlatDrawCall> first = CallAt(PlatDrawCalls(), 8, 8);
  ASSERT_TRUE(first);
  for (const D3DTLVERTEX144& v : first->vertices) EXPECT_EQ(v.diffuse, 0xFF000000u);
  // Far right and below: the last column and row repeat.
  shroud.Clear();
  shroud.Cells()[static_cast<size_t>(CShroudMap::kRows) * CShroudMap::kColumns - 1] = 15;
  Frame(64 * 600, 64 * 1100);
  PlatClearDrawCalls();
  layer->DrawShroud();
  EXPECT_EQ(PlatDrawCalls().size(), 12u);
}

TEST_F(D3D6Tiles, CellsLightOnlyTheirGridsAndIgnoreTheShroud) {
  g_MMXFlag = 1;
  uint8_t* cells = shroud.Cells();
  cells[1 * CShroudMap::kColumns + 1] = 5;  // partly shrouded ground under the cell at (64, 64)
  Frame();
  const CTileCell& cell = CellAt(64, 64);
  EXPECT_EQ(cell.shrouded, 0);
  ASSERT_NE(cell.current, nullptr);
  EXPECT_TRUE(std::all_of(cell.current, cell.current + 64 * 64, [](uint16_t p) { return p == 0; }));
}

TEST_F(D3D6Tiles, PlacementsForceUploadsOnlyWhileAllDirty) {
  Frame();
  bench.cache->NewFrame();
  layer->DrawReflections();
  EXPECT_EQ(g_TextureForcedRequests, 12);
  // A new tile in every cell: placed (the picture changes) but not forced.
  Frame(0, 0, [](int) { return 0; }, [&](int) { return red.data(); });
  EXPECT_EQ(CellAt(64, 64).changed, 0);
  EXPECT_EQ(CellAt(64, 64).tileSource, red.data());
  bench.cache->NewFrame();
  layer->DrawReflections();
  EXPECT_EQ(g_TextureForcedRequests, 0);
  EXPECT_EQ(bench.Pixel(70, 70), 0xF800u);
}

TEST_F(D3D6Tiles, AWorkBufferRewrittenForANewOverlayIsUploadedAgain) {
  const TestSprite blue = BuildSprite(64, 64, 2, [](int, int) { return 0x001Fu; });
  const TestSprite green = BuildSprite(64, 64, 2, [](int, int) { return 0x07E0u; });
  for (const TestSprite* overlay : {&blue, &green}) {
    layer->Scroll(0, 0);
    for (int k = 0; layer->CursorY() < H; ++k)
      layer->PlaceTile(white.data(), k == 0 ? reinterpret_cast<const RunSprite*>(overlay->get()) : nullptr, 0, 0, 0, 0, 0);
    layer->Prepare();
    bench.cache->NewFrame();
    layer->DrawReflections();
  }
  EXPECT_EQ(bench.Pixel(10, 10), 0x07E0u);
}

TEST_F(D3D6Tiles, EveryFailedFanIsLoggedWithItsPassAndTheWalkGoesOn) {
  Frame(0, 0, 5, 2);
  CellAt(128, 64).placementFlags = 1;
  CellAt(128, 64).ambientOnly = 1;
  shroud.Cells()[1 * CShroudMap::kColumns + 1] = 8;
  bench.Device()->EndScene();
  const size_t before = D3D6LogLines().size();
  layer->Draw(nullptr);
  layer->DrawReflections();
  layer->DrawShroud();
  EXPECT_EQ(PlatDrawCalls().size(), 2u + 12u + 4u);
  const auto lines = D3D6LogSince(before);
  EXPECT_EQ(CountLines(lines, "CTileUnit::(RGB)DrawPrimitive fails"), 1);
  EXPECT_EQ(CountLines(lines, "CTileUnit::(DoFog)DrawPrimitive fails"), 1);
  EXPECT_EQ(CountLines(lines, "CTileUnit::(RGB, Reflection)DrawPrimitive fails"), 11);
  EXPECT_EQ(CountLines(lines, "CTileUnit::(DoFog, Reflections)DrawPrimitive fails"), 1);
  EXPECT_EQ(CountLines(lines, "CTileUnit::(IsBlack)DrawPrimitive fails"), 4);
  bench.Device()->BeginScene();
}

}  // namespace
