// The Direct3D entity layer drawing: cell strips (mirrored, flipped), corner
// colours, blending by opacity, shadows, cover-tile fans, glow quads, the
// reflections on water, the empty-cache frame and the failure texts.
#include <algorithm>
#include <deque>
#include <memory>

#include "AmbientField.h"
#include "DepthBuffer.h"
#include "EntityCacheEntry.h"
#include "EntityGroup.h"
#include "LightManager.h"
#include "ObjectLightGrid.h"
#include "OccluderList.h"
#include "Processor.h"
#include "ShroudMap.h"
#include "TileUnit.h"
#include "WorldRenderer.h"
#include "d3d6_draw_support.h"

namespace {

constexpr int W = 256, H = 192;

class D3D6Entities : public ::testing::Test {
 protected:
  D3D6Entities() = default;
  explicit D3D6Entities(int alphaBit) : bench{W, H, alphaBit} {}
  void SetUp() override {
    FillWaveTable();  // as the renderer object's construction does
    tiles.SetEntityGroup(&group);
    ground.assign(64 * 64, 0x0000);
  }

  int32_t* Key(int id) {
    keys_.push_back({100, id, 0, 0});
    return keys_.back().data();
  }
  EntityRecord Record(const TestSprite& s, int x, int y, int depth, int flags, int opacity = 255) {
    EntityRecord r{};
    r.sprite = reinterpret_cast<RunSprite*>(const_cast<uint32_t*>(s.storage.data()));
    r.x = x;
    r.y = y;
    r.key = Key(static_cast<int>(keys_.size()));
    r.flags = flags;
    r.mode = 2;
    r.depth = depth;
    r.opacity = opacity;
    return r;
  }
  void Lit(const EntityRecord& r) {
    const EntityLightBlock none{};
    group.QueueForDraw(&r, &none);
  }
  // A frame's layers up to the entity drawing; flags(k) for the k-th cell.
  void Prepare() {
    group.SetOrigin(0, 0);
    tiles.Scroll(0, 0);
    shroud.BeginFrame(0, 0, 0);
  }
  void Place(int flaggedCell = -1, int flags = 0) {
    for (int k = 0; tiles.CursorY() < H; ++k) tiles.PlaceTile(ground.data(), nullptr, 0, 0, 0, k == flaggedCell ? flags : 0, 0);
    tiles.Prepare();
    group.FramePass();
    // Every corner at level 63: colours 252, which leave pure colours as they are.
    for (int i = 0; i < group.EntryCount(); ++i) {
      CObjectLightGrid* g = group.Entry(i)->Grid();
      for (int c = 0; c < g->rows * g->columns; ++c) g->cells[c] = LightLevels{{63, 63, 63, 0}};
    }
    PlatClearDrawCalls();
  }
  static std::vector<PlatDrawCall> Strips(const std::vector<PlatDrawCall>& calls) {
    std::vector<PlatDrawCall> out;
    for (const PlatDrawCall& c : calls)
      if (c.primitive == D3DPT_TRIANGLESTRIP) out.push_back(c);
    return out;
  }

  DrawBench bench{W, H};
  std::vector<uint16_t> ground;
  std::deque<std::vector<int32_t>> keys_;
  LayerLighting lighting{W, H};
  CLightManager& lights = lighting.lights;
  CAmbientField& ambient = lighting.ambient;
  CShroudMap& shroud = lighting.shroud;
  CTileUnit tiles{W, H, &lights, &ambient, &shroud, &bench.part};
  CEntityGroup group{W, H, &lights, &tiles, &ambient, &shroud, 0, &bench.part};
};

int g_fired = 0;
void Count(CVideoMem*, void*) { ++g_fired; }

TEST_F(D3D6Entities, AFrameWithoutCacheEntriesDrawsNoEntityButTheGroundAndTheShroud) {
  const TestSprite s = BuildSprite(32, 32, 2, [](int, int) { return 0xF800u; });
  Prepare();
  const EntityRecord r = Record(s, 10, 10, 5, 0);
  group.Queue(&r, 0);
  group.AddCallback(&Count, 7, nullptr);
  group.AddCallback(&Count, -3, nullptr);
  Place();
  shroud.Cells()[0] = 8;
  g_fired = 0;
  group.Draw(nullptr);
  const auto calls = PlatDrawCalls();
  EXPECT_TRUE(Strips(calls).empty());
  EXPECT_EQ(g_fired, 2);
  EXPECT_EQ(calls.size(), 12u + 1u);  // every cell once, then the one shrouded corner's cell
  EXPECT_EQ(calls.back().states.colorOp, DWORD{D3DTOP_DISABLE});
}

TEST_F(D3D6Entities, StripsWalkTheCellsColumnByColumnMirroredAndFlipped) {
  // Left half red, right half blue.
  const TestSprite s = BuildSprite(64, 64, 2, [](int x, int) { return x < 32 ? 0xF800u : 0x001Fu; });
  const struct {
    int flags;
    float firstX, secondX, firstY, rowStep;
  } cases[] = {
      {0, 99.5f, 131.5f, 19.5f, 32},
      {kEntityMirrored, 163.5f, 131.5f, 19.5f, 32},                        // 164 - 0.5, walking left
      {kEntityFlipped, 99.5f, 131.5f, 20 + 64 - 1 - 0.5f, -32},            // top + height - 1
      {kEntityMirrored | kEntityFlipped, 163.5f, 131.5f, 82.5f, -32},
  };
  for (const auto& c : cases) {
    group.MarkLightingStale();
    Prepare();
    Lit(Record(s, 100, 20, 5, c.flags));
    Place();
    bench.Fill(0);
    group.Draw(nullptr);
    const auto strips = Strips(PlatDrawCalls());
    ASSERT_EQ(strips.size(), 2u) << c.flags;
    const CObjectLightGrid* grid = group.Entry(0)->Grid();
    for (int column = 0; column < 2; ++column) {
      const PlatDrawCall& strip = strips[column];
      ASSERT_EQ(strip.vertices.size(), 6u);
      EXPECT_EQ(strip.flags, DWORD{D3DDP_DONOTCLIP});
      EXPECT_EQ(strip.states.alphaBlendEnable, 0u);
      const float left = column == 0 ? c.firstX : c.secondX;
      const float step = (c.flags & kEntityMirrored) ? -32.0f : 32.0f;
      for (int j = 0; j < 3; ++j) {
        const D3DTLVERTEX144& l = strip.vertices[2 * j];
        const D3DTLVERTEX144& r = strip.vertices[2 * j + 1];
        EXPECT_FLOAT_EQ(l.sx, left) << c.flags;
        EXPECT_FLOAT_EQ(r.sx, left + step) << c.flags;
        EXPECT_FLOAT_EQ(l.sy, c.firstY + j * c.rowStep) << c.flags;
        EXPECT_FLOAT_EQ(l.tu, 0.5f * column);
        EXPECT_FLOAT_EQ(r.tu, 0.5f * (column + 1));
        EXPECT_FLOAT_EQ(l.tv, 0.5f * j);
        const LightLevels& cl = const_cast<CObjectLightGrid*>(grid)->At(j, column);
        const LightLevels& cr = const_cast<CObjectLightGrid*>(grid)->At(j, column + 1);
        EXPECT_EQ(l.diffuse, 0xFF000000u | uint32_t(4 * cl.lane[2]) << 16 | uint32_t(4 * cl.lane[1]) << 8 | uint32_t(4 * cl.lane[0]));
        EXPECT_EQ(r.diffuse, 0xFF000000u | uint32_t(4 * cr.lane[2]) << 16 | uint32_t(4 * cr.lane[1]) << 8 | uint32_t(4 * cr.lane[0]));
      }
    }
  }
  // The last frame drawn mirrored and flipped: red on the right.
  EXPECT_EQ(bench.Pixel(160, 40), 0xF800u);
  EXPECT_EQ(bench.Pixel(105, 40), 0x001Fu);
}

TEST_F(D3D6Entities, OpacityChoosesTheBlending) {
  const TestSprite s = BuildSprite(32, 32, 2, [](int, int) { return 0xF800u; });
  const struct {
    int opacity, flags;
    DWORD enable, destination;
  } cases[] = {{255, 0, 0, 0}, {254, 0, 1, D3DBLEND_INVSRCALPHA}, {255, kEntityAdditive, 1, D3DBLEND_ONE}, {100, 0, 1, D3DBLEND_INVSRCALPHA}};
  for (const auto& c : cases) {
    Prepare();
    Lit(Record(s, 10, 10, 5, c.flags, c.opacity));
    Place();
    group.Draw(nullptr);
    const auto strips = Strips(PlatDrawCalls());
    ASSERT_FALSE(strips.empty());
    EXPECT_EQ(strips[0].states.alphaBlendEnable, c.enable) << c.opacity;
    if (c.enable) {
      EXPECT_EQ(strips[0].states.srcBlend, DWORD{D3DBLEND_SRCALPHA});
      EXPECT_EQ(strips[0].states.destBlend, c.destination);
    }
    EXPECT_EQ(strips[0].vertices[0].diffuse >> 24, uint32_t(c.opacity));
  }
}

TEST_F(D3D6Entities, ShadowRecordsAreSilhouettesAtHalfTheirOpacity) {
  const TestSprite s = BuildSprite(64, 64, 2, [](int, int) { return 0xF800u; });
  Prepare();
  EntityRecord shadow = Record(s, 40, 30, 5, kEntityShadowRecord, 100);
  shadow.baseOffset = 8;
  Lit(shadow);
  Place();
  group.Draw(nullptr);
  const auto strips = Strips(PlatDrawCalls());
  ASSERT_EQ(strips.size(), 2u);  // the shadow only: the record itself is not drawn
  const PlatDrawCall& first = strips[0];
  EXPECT_EQ(first.vertices[0].diffuse >> 24, 50u);
  EXPECT_EQ(first.states.colorOp, DWORD{D3DTOP_SELECTARG2});
  EXPECT_EQ(first.states.alphaOp, DWORD{D3DTOP_MODULATE});
  EXPECT_EQ(first.states.srcBlend, DWORD{D3DBLEND_SRCALPHA});
  EXPECT_EQ(first.states.destBlend, DWORD{D3DBLEND_INVSRCALPHA});
  EXPECT_FLOAT_EQ(first.vertices[0].sx, 40 + 2 - 0.5f);  // moved by baseOffset / 4, baseOffset / 2
  EXPECT_FLOAT_EQ(first.vertices[0].sy, 30 + 4 - 0.5f);
  // Level 63 fogs nothing: the colour is black.
  EXPECT_EQ(first.vertices[0].diffuse & 0xFFFFFFu, 0u);
}

// A flat shadow covers the lower half of the sprite's rectangle (a 64-pixel
// sprite at y 100: 132 to 164), each row 8 pixels right of the row below it,
// flipped or not; a flipped one walks its rows upwards from the bottom, one
// pixel higher as every flipped strip does. The lower edge is at the sprite's
// x whatever its height: a 40-row sprite's shadow (120 to 140) has its bottom
// row from x 40 and its top row from x 50, though its strips reach on to the
// end of the 64-row texture cell.
TEST_F(D3D6Entities, FlatShadowsHaveRowsOfSixteenShearedEightPixelsAPerRow) {
  ground.assign(64 * 64, 0xFFFF);  // white: the shadow darkens it
  const struct {
    int height, flags;
    float firstY, rowStep;
    float lowerEdge;  // the y of the vertices whose shear is 0
  } cases[] = {{64, 0, 132 - 0.5f, 16, 164 - 0.5f},
               {64, kEntityFlipped, 164 - 1 - 0.5f, -16, 164 - 1 - 0.5f},
               {40, 0, 120 - 0.5f, 16, 140 - 0.5f},
               {48, 0, 124 - 0.5f, 16, 148 - 0.5f},
               {40, kEntityFlipped, 140 - 1 - 0.5f, -16, 140 - 1 - 0.5f}};
  for (const auto& c : cases) {
    const TestSprite s = BuildSprite(64, c.height, 2, [](int, int) { return 0xF800u; });
    group.MarkLightingStale();
    Prepare();
    Lit(Record(s, 40, 100, 5, kEntityShadowRecord | kEntitySquashed | c.flags, 100));
    Place();
    group.Draw(nullptr);
    const auto strips = Strips(PlatDrawCalls());
    ASSERT_EQ(strips.size(), 2u) << c.flags;
    const D3DTLVERTEX144* v = strips[0].vertices.data();
    for (int j = 0; j < 3; ++j) {
      EXPECT_FLOAT_EQ(v[2 * j].sy, c.firstY + c.rowStep * j) << c.flags;
      // The upper edge a quarter of the height to the right of the lower one.
      EXPECT_FLOAT_EQ(v[2 * j].sx, 40 - 0.5f + 8 * (c.lowerEdge - v[2 * j].sy) / 16)
          << c.height << " rows, flags " << c.flags << ", row " << j;
    }
    // On screen: the bottom row from x 40, the top row from x 40 + height / 4.
    const int bottom = static_cast<int>(c.lowerEdge - 0.5f), top = bottom - c.height / 2 + 1;
    const uint32_t white = bench.Pixel(20, top);
    for (const auto& [y, x] : {std::pair{bottom, 40}, std::pair{top, 40 + c.height / 4}}) {
      EXPECT_EQ(bench.Pixel(x - 1, y), white) << c.height << " rows, flags " << c.flags << ", y " << y;
      EXPECT_NE(bench.Pixel(x, y), white) << c.height << " rows, flags " << c.flags << ", y " << y;
    }
    EXPECT_EQ(bench.Pixel(60, bottom + 1), white) << c.height << " rows, flags " << c.flags;
    EXPECT_EQ(bench.Pixel(60, top - 1), white) << c.height << " rows, flags " << c.flags;
  }
}

TEST_F(D3D6Entities, CoverTilesAreOneFanOfTenAndOnlyWhenOpaque) {
  const TestSprite s = BuildSprite(64, 64, 2, [](int, int) { return 0x07E0u; });
  Prepare();
  Lit(Record(s, 64, 64, 100000, kEntityCoverTile));
  Lit(Record(s, 128, 64, 100000, kEntityCoverTile | kEntityMainPass, 254));
  Place();
  group.Draw(nullptr);
  const auto calls = PlatDrawCalls();
  std::vector<PlatDrawCall> fans;
  for (const PlatDrawCall& c : calls)
    if (c.primitive == D3DPT_TRIANGLEFAN && c.vertices.size() == 10 && c.vertices[0].sx == 95.5f &&
        c.vertices[0].sy == 95.5f && (c.vertices[0].diffuse >> 24) == 0)  // not the ground's fan there
      fans.push_back(c);
  ASSERT_EQ(fans.size(), 1u);
  const float u[10] = {0.5f, 0, 0.5f, 1, 1, 1, 0.5f, 0, 0, 0}, v[10] = {0.5f, 0, 0, 0, 0.5f, 1, 1, 1, 0.5f, 0};
  for (int i = 0; i < 10; ++i) {
    EXPECT_FLOAT_EQ(fans[0].vertices[i].tu, u[i]) << i;
    EXPECT_FLOAT_EQ(fans[0].vertices[i].tv, v[i]) << i;
    EXPECT_EQ(fans[0].vertices[i].diffuse >> 24, 0u);
    EXPECT_FLOAT_EQ(fans[0].vertices[i].sx, 63.5f + 64 * u[i]);
  }
  EXPECT_EQ(fans[0].states.alphaBlendEnable, 0u);
  // The translucent one is drawn by the main pass as strips.
  const auto strips = Strips(calls);
  ASSERT_EQ(strips.size(), 2u);
  EXPECT_FLOAT_EQ(strips[0].vertices[0].sx, 127.5f);
  EXPECT_EQ(bench.Pixel(70, 70), 0x07E0u);
}

// With the alpha bit the alpha test keys the texels, and a cover tile's fan
// carries alpha 0: its pixels show only by the texel's alpha, and its
// transparent texels still leave the ground.
class D3D6EntitiesWithAlphaBit : public D3D6Entities {
 protected:
  D3D6EntitiesWithAlphaBit() : D3D6Entities(1) {}
};

TEST_F(D3D6EntitiesWithAlphaBit, AnOpaqueCoverTileShowsItsPixelsAndNotItsTransparentTexels) {
  ASSERT_EQ(g_D3D6.alphaBitInForce, 1);
  ground.assign(64 * 64, 0xF800);
  // Blue (the same in the 1-5-5-5 texture), its top-left corner (x + y < 40) transparent.
  const TestSprite s = BuildSprite(64, 64, 2, [](int x, int y) { return x + y < 40 ? 0u : 0x001Fu; });
  Prepare();
  Lit(Record(s, 64, 64, 100000, kEntityCoverTile));
  Place();
  group.Draw(nullptr);
  int fans = 0;
  for (const PlatDrawCall& c : PlatDrawCalls())
    if (c.primitive == D3DPT_TRIANGLEFAN && c.vertices.size() == 10 && c.vertices[0].sx == 95.5f &&
        c.vertices[0].sy == 95.5f && (c.vertices[0].diffuse >> 24) == 0)  // not the ground's fan there
      ++fans;
  ASSERT_EQ(fans, 1);
  EXPECT_TRUE(Strips(PlatDrawCalls()).empty());  // the main pass does not draw it again
  const uint32_t red = bench.Pixel(150, 100);    // ground beside it
  EXPECT_NE(red, 0x001Fu);
  for (const auto& [x, y] : {std::pair{64 + 40, 64}, std::pair{64, 64 + 40}, std::pair{64 + 63, 64 + 63},
                             std::pair{64 + 20, 64 + 20}})
    EXPECT_EQ(bench.Pixel(x, y), 0x001Fu) << x << "," << y;
  for (const auto& [x, y] : {std::pair{64, 64}, std::pair{64 + 38, 64}, std::pair{64 + 19, 64 + 19}})
    EXPECT_EQ(bench.Pixel(x, y), red) << x << "," << y;
}

TEST_F(D3D6Entities, GlowAndCoverageCellsAreFittedQuadsInTheTint) {
  const TestSprite grey = BuildSprite(20, 10, 1, [](int, int) { return 0x80u; });
  const struct {
    int flags;
    DWORD source, destination;
    float uMax, vMax;  // the cell in a 32 x 32 grey texture, or a 64 x 64 alpha one
  } cases[] = {{kEntityGlow, D3DBLEND_ONE, D3DBLEND_ONE, 20.0f / 32, 10.0f / 32},
               {kEntityCoverageTint, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 20.0f / 64, 10.0f / 64}};
  for (const auto& c : cases) {
    Prepare();
    EntityRecord r = Record(grey, 30, 40, 5, c.flags);
    r.colour = 0x123456;
    Lit(r);
    Place();
    group.Draw(nullptr);
    std::vector<PlatDrawCall> quads;
    for (const PlatDrawCall& call : PlatDrawCalls())
      if (call.primitive == D3DPT_TRIANGLEFAN && call.vertices.size() == 4) quads.push_back(call);
    ASSERT_EQ(quads.size(), 1u);
    ExpectQuad(quads[0], 29.5f, 39.5f, 49.5f, 49.5f, 0x00123456u, c.uMax, c.vMax);
    EXPECT_EQ(quads[0].states.srcBlend, c.source);
    EXPECT_EQ(quads[0].states.destBlend, c.destination);
  }
}

// Over water a strip's u moves by the wave table at int(origin x + origin y
// + the strip's left x + its top y) + time / 2 (mod 128): per row advancing
// by the row step, or one index for the whole column of a fog-lit item. The
// view origin is in it, so the ripple moves with the water as the view
// scrolls (whole cells here, so the water stays at screen (64, 64)).
TEST_F(D3D6Entities, ReflectionsOnWaterAreFlippedAndRippled) {
  ASSERT_NE(g_WaveTable[1], g_WaveTable[2]);  // a table of zeros would pass any index
  const TestSprite s = BuildSprite(64, 32, 2, [](int, int) { return 0xF800u; });
  const struct {
    int originX, originY, time;
    bool fogLit;
  } cases[] = {{0, 0, 10, false}, {1024, 0, 10, false}, {128, -192, 7, false}, {0, 0, 10, true}, {-64, 640, 3, true}};
  for (const auto& c : cases) {
    group.SetOrigin(c.originX, c.originY);
    tiles.Scroll(c.originX, c.originY);
    shroud.BeginFrame(c.originX, c.originY, 0);
    EntityRecord r = Record(s, 70, 0, 5, 0, 200);
    r.reflectionOffset = 20;  // reflection top 0 + 32 + 40 = 72: on the cell at (64, 64)
    Lit(r);
    EntityRecord low = Record(s, 10, 150, 6, 0);  // its reflection would start below the screen
    Lit(low);
    g_FrameTime = c.time;
    Place(5, 2);  // the cell at (64, 64) is water
    for (int i = 0; i < group.EntryCount(); ++i) group.Entry(i)->ambientOnly = c.fogLit ? 1 : 0;
    group.Draw(nullptr);
    const auto strips = Strips(PlatDrawCalls());
    // The reflection's two columns first, then the main pass's two items.
    ASSERT_EQ(strips.size(), 6u) << c.originX << "," << c.originY;
    for (int column = 0; column < 2; ++column) {
      const PlatDrawCall& reflection = strips[static_cast<size_t>(column)];
      EXPECT_EQ(reflection.states.alphaBlendEnable, 1u);
      EXPECT_EQ(reflection.vertices[0].diffuse >> 24, 200u);
      const float left = 69.5f + 32 * column, top = 72 + 32 - 1 - 0.5f;  // flipped: from the bottom row up
      EXPECT_FLOAT_EQ(reflection.vertices[0].sx, left);
      EXPECT_FLOAT_EQ(reflection.vertices[0].sy, top);
      EXPECT_FLOAT_EQ(reflection.vertices[2].sy, top - 32);
      const int64_t start = static_cast<int64_t>(double(c.originX) + c.originY + left + top) + c.time / 2;
      const int64_t next = c.fogLit ? start : start - 32;
      EXPECT_FLOAT_EQ(reflection.vertices[0].tu, 0.5f * column + g_WaveTable[start & 127])
          << c.originX << "," << c.originY << " column " << column;
      EXPECT_FLOAT_EQ(reflection.vertices[1].tu, 0.5f * (column + 1) + g_WaveTable[start & 127]);
      EXPECT_FLOAT_EQ(reflection.vertices[2].tu, 0.5f * column + g_WaveTable[next & 127])
          << c.originX << "," << c.originY << " column " << column;
    }
    group.MarkLightingStale();
  }
  g_FrameTime = 0;
}

// Passes whose translucency is the vertex alpha take it whatever alpha
// operation the device was left with: a fog-lit red entity of opacity 128
// (main pass), a cover tile drawn only by the 50 % pass (opacity 254: alpha
// 127) and a reflection of opacity 128 on water, each over blue ground, on a
// device as set up, after an earlier drawing left the texture's alpha in
// force (as a coverage-tint, 32-bit or cover-tile drawing does), and after a
// coverage-tint record of the same frame.
class D3D6EntitiesVertexAlpha : public D3D6Entities {
 protected:
  explicit D3D6EntitiesVertexAlpha(int alphaBit = 0) : D3D6Entities(alphaBit) {}
  void HalfRedOverBlue() {
    const TestSprite red = BuildSprite(32, 32, 2, [](int, int) { return 0xF800u; });
    const TestSprite coverage = BuildSprite(16, 16, 1, [](int, int) { return 0xFFu; });
    ground.assign(64 * 64, 0x001F);
    enum Pass { kMain, kHalf, kReflection };
    enum Earlier { kSetUp, kTextureAlphaLeft, kCoverageTint };
    for (Pass pass : {kMain, kHalf, kReflection})
      for (Earlier earlier : {kSetUp, kTextureAlphaLeft, kCoverageTint}) {
        Prepare();
        EntityRecord r = pass == kHalf ? Record(red, 10, 10, 5, kEntityCoverTile | kEntityBlend50Pass, 254)
                                       : Record(red, pass == kReflection ? 70 : 10, pass == kReflection ? 0 : 10, 5, 0, 128);
        r.reflectionOffset = 20;  // reflection top 72: on the cell at (64, 64)
        Lit(r);
        if (earlier == kCoverageTint) {
          EntityRecord tint = Record(coverage, 200, 150, 10, kEntityCoverageTint);
          tint.colour = 0x00FF00;
          Lit(tint);
        }
        Place(pass == kReflection ? 5 : -1, 2);
        for (int i = 0; i < group.EntryCount(); ++i)
          if (group.Entry(i)->record.sprite == r.sprite) group.Entry(i)->ambientOnly = 1;  // fog-lit
        bench.Fill(0x001F);
        if (earlier == kTextureAlphaLeft) SetAlphaOp(bench.Device(), D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        tiles.Draw(nullptr);
        group.Draw(nullptr);
        const Rgb565 redC = Channels(0xF800);
        if (pass == kReflection) {
          // Water (measured beside the reflection) under the reflection, and
          // again at alpha 127 over it.
          const Rgb565 water = Channels(bench.Pixel(120, 120));
          EXPECT_TRUE(NearPixel(bench.Pixel(80, 90), Blended(water, Blended(redC, water, 128), 127)))
              << "reflection, earlier " << earlier;
        } else {
          const Rgb565 under = Channels(bench.Pixel(50, 50));  // the same ground cell
          EXPECT_TRUE(NearPixel(bench.Pixel(20, 20), Blended(redC, under, pass == kHalf ? 127 : 128)))
              << (pass == kHalf ? "50 % pass" : "main pass") << ", earlier " << earlier;
        }
        group.MarkLightingStale();
      }
  }
};
class D3D6EntitiesVertexAlphaWithAlphaBit : public D3D6EntitiesVertexAlpha {
 protected:
  D3D6EntitiesVertexAlphaWithAlphaBit() : D3D6EntitiesVertexAlpha(1) {}
};

TEST_F(D3D6EntitiesVertexAlpha, FogLitItemsAreTranslucentByTheirVertexAlpha) { HalfRedOverBlue(); }
TEST_F(D3D6EntitiesVertexAlphaWithAlphaBit, FogLitItemsAreTranslucentByTheirVertexAlpha) {
  ASSERT_EQ(g_D3D6.alphaBitInForce, 1);
  HalfRedOverBlue();
}

TEST_F(D3D6Entities, ShadowsSplitOffOnlyWithFogAtHalfTheOpacity) {
  g_MMXFlag = 1;  // outdoors with fog: the shadow is split off as a record of its own
  const TestSprite s = BuildSprite(64, 64, 2, [](int, int) { return 0xF800u; });
  for (int doFog : {1, 0}) {
    bench.part.context.DoFog = doFog;
    CEntityGroup layer(W, H, &lights, &tiles, &ambient, &shroud, 0, &bench.part);
    ambient.BeginFrame(0, 0);
    for (int i = 0; i < 64; ++i) ambient.Feed(1.0f);
    layer.SetOrigin(0, 0);
    const EntityLightBlock none{};
    EntityRecord r = Record(s, 40, 30, 5, kEntityShadow, 200);
    layer.QueueForDraw(&r, &none);
    EXPECT_EQ(layer.RequestCount(), doFog ? 2 : 1);
    layer.FramePass();
    int shadows = 0;
    for (int i = 0; i < layer.EntryCount(); ++i) {
      const EntityRecord& e = layer.Entry(i)->record;
      if (!(e.flags & kEntityShadowRecord)) continue;
      ++shadows;
      EXPECT_EQ(e.opacity, 100);
      EXPECT_EQ(e.flags & kEntityMainPass, 0);
    }
    EXPECT_EQ(shadows, doFog ? 1 : 0);
  }
}

TEST_F(D3D6Entities, APartlyShroudedEntityKeepsItsShadow) {
  const TestSprite s = BuildSprite(64, 64, 2, [](int, int) { return 0xF800u; });
  shroud.Cells()[0] = 15;  // one covered cell under the sprite, the rest revealed
  Prepare();
  Lit(Record(s, 0, 0, 5, kEntityShadow));
  group.FramePass();
  ASSERT_EQ(group.EntryCount(), 1);
  EXPECT_EQ(group.Entry(0)->record.flags & kEntityShadow, kEntityShadow);
}

TEST_F(D3D6Entities, AReusedEntryShowsANewSpriteWithoutCountingAsChanged) {
  const TestSprite red = BuildSprite(32, 32, 2, [](int, int) { return 0xF800u; });
  const TestSprite blue = BuildSprite(32, 32, 2, [](int, int) { return 0x001Fu; });
  int32_t* key = Key(77);
  for (const TestSprite* sprite : {&red, &blue}) {
    Prepare();
    EntityRecord r = Record(*sprite, 10, 10, 5, 0);
    r.key = key;
    Lit(r);
    Place();
    bench.cache->NewFrame();
    group.Draw(nullptr);
  }
  ASSERT_EQ(group.EntryCount(), 1);
  EXPECT_EQ(group.Entry(0)->renderFlag, 0);  // only the first frame forced its upload
  EXPECT_EQ(g_TextureForcedRequests, 0);
  EXPECT_EQ(bench.Pixel(20, 20), 0x001Fu);
}

TEST_F(D3D6Entities, QueuedRecordsTallerThanTheNeutralGridRepeatItsLastCorners) {
  const TestSprite small = BuildSprite(32, 32, 2, [](int, int) { return 0xF800u; });
  const TestSprite tall = BuildSprite(32, 2112, 2, [](int, int) { return 0x07E0u; });  // 67 corner rows
  Prepare();
  Lit(Record(small, 0, 0, 5, 0));
  const EntityRecord r = Record(tall, 100, -2000, 4, 0);
  group.Queue(&r, 0);
  Place();
  group.Draw(nullptr);
  const auto strips = Strips(PlatDrawCalls());
  ASSERT_EQ(strips.size(), 1u + 33u);
  // Its last cell's bottom row reads corner row 66 of a 65-row grid: the last one.
  const CObjectLightGrid* neutral = group.NeutralGrid();
  ASSERT_EQ(neutral->rows, 65);
  const LightLevels& last = neutral->cells[64 * neutral->columns];
  const uint32_t want = 0xFF000000u | uint32_t(4 * last.lane[2]) << 16 | uint32_t(4 * last.lane[1]) << 8 | uint32_t(4 * last.lane[0]);
  EXPECT_EQ(strips.back().vertices.back().diffuse & 0xFF000000u, 0xFF000000u);
  EXPECT_EQ(strips.back().vertices[4].diffuse, want);
}

// An entry only lights its corners: its pixel buffers are never drawn into,
// its image is its source sprite, and the shroud is not asked (a partly
// shrouded sprite with MMX, area 0 and level mode 0 is still fog-lit).
TEST_F(D3D6Entities, AnEntryComputesItsLightGridOnly) {
  const TestSprite s = BuildSprite(64, 64, 2, [](int x, int y) { return x + y < 40 ? 0u : 0xF800u; });
  const struct {
    int mmx, levelMode, shroudLevel;
    int fogLit;
  } cases[] = {
      {1, 0, 0, 1},
      {1, 0, 15, 1},  // one covered cell under the sprite
      {1, 2, 0, 0},   // lit by the lights
      {0, 0, 15, 0},
  };
  for (const auto& c : cases) {
    g_MMXFlag = c.mmx;
    lights.SetLevelMode(c.levelMode);
    shroud.Cells()[0] = static_cast<uint8_t>(c.shroudLevel);
    CEntityGroup layer{W, H, &lights, &tiles, &ambient, &shroud, 0, &bench.part};
    layer.SetOrigin(0, 0);
    shroud.BeginFrame(0, 0, 0);
    const EntityRecord r = Record(s, 0, 0, 5, 0);
    const EntityLightBlock none{};
    layer.QueueForDraw(&r, &none);
    layer.FramePass();
    ASSERT_EQ(layer.EntryCount(), 1) << c.levelMode;
    const CEntityCacheEntry* e = layer.Entry(0);
    EXPECT_EQ(e->ambientOnly, c.fogLit) << c.mmx << c.levelMode << c.shroudLevel;
    EXPECT_EQ(e->Image(), r.sprite);
    ASSERT_NE(e->first, nullptr);
    EXPECT_TRUE(std::all_of(e->first, e->first + e->spriteBytes, [](uint8_t b) { return b == 0; }));
  }
  // An entry made for alternate rows is fog-lit whatever lit it.
  lights.SetLevelMode(2);
  CEntityCacheEntry alternate(&lights, &ambient, &shroud, 0, s.get(), 1, &bench.part);
  alternate.record = Record(s, 0, 0, 5, 0);
  alternate.Render(1);
  EXPECT_EQ(alternate.ambientOnly, 1);
  EXPECT_EQ(alternate.renderFlag, 1);
}

// The depth pass writes under the source sprite's own pixels (the entry
// composes none), inside the dirty rectangles.
TEST_F(D3D6Entities, TheDepthPassFollowsTheSourceSpritesMask) {
  const TestSprite s = BuildSprite(64, 64, 2, [](int x, int y) { return x + y < 40 ? 0u : 0xF800u; });
  CDepthBuffer depth(W, H);
  group.SetDepthBuffer(&depth);
  constexpr uint16_t kOld = 0xDDDD;
  std::fill(depth.Pixels(), depth.Pixels() + W * H, kOld);
  depth.Reset();
  depth.AddDirtyRect(0, 0, 100, 60);
  Prepare();
  EntityRecord r = Record(s, 20, 10, 5, kEntityMirrored);
  r.modeValue = 1234;  // mode 2: one depth for the whole sprite
  Lit(r);
  Place();
  group.Draw(nullptr);
  int wrong = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int sx = 63 - (x - 20), sy = y - 10;  // mirrored
      const bool opaque = sx >= 0 && sx < 64 && sy >= 0 && sy < 64 && sx + sy >= 40;
      const uint16_t want = opaque && x < 100 && y < 60 ? 1234 : kOld;
      if (depth.Pixels()[y * W + x] != want && ++wrong <= 5)
        ADD_FAILURE() << "depth at " << x << "," << y << ": " << depth.Pixels()[y * W + x] << " want " << want;
    }
  EXPECT_EQ(wrong, 0);
  group.SetDepthBuffer(nullptr);
}

TEST_F(D3D6Entities, EveryFailedDrawIsLoggedWithItsPassText) {
  const TestSprite s = BuildSprite(32, 32, 2, [](int, int) { return 0xF800u; });
  const TestSprite argb = BuildSprite(32, 32, 4, [](int, int) { return 0xFF0000FFu; });
  const TestSprite grey = BuildSprite(16, 16, 1, [](int, int) { return 0x80u; });
  Prepare();
  Lit(Record(s, 10, 10, 5, 0));
  Lit(Record(s, 64, 64, 100000, kEntityCoverTile));
  Lit(Record(s, 70, 0, 6, kEntityShadowRecord, 100));
  Lit(Record(argb, 20, 20, 7, kEntityAlpha));
  Lit(Record(grey, 30, 30, 8, kEntityGlow));
  EntityRecord r = Record(s, 70, 0, 9, kEntityBlend50Pass);
  r.reflectionOffset = 20;
  Lit(r);
  Place(5, 2);
  bench.Device()->EndScene();
  const size_t before = D3D6LogLines().size();
  group.Draw(nullptr);
  const auto lines = D3D6LogSince(before);
  for (const char* text : {"CEntityGroup::(RGB)DrawPrimitive fails", "CEntityGroup::(Covertile, RGB)DrawPrimitive fails",
                           "CEntityGroup::(Shadow, ForcedBlack)DrawPrimitive fails",
                           "CEntityGroup::(32bpp)DrawPrimitive fails", "COverlay::(8bpp)DrawPrimitive fails",
                           "CEntityGroup::(Reflections, !DoFog)DrawPrimitive fails"})
    EXPECT_GE(CountLines(lines, text), 1) << text;
  bench.Device()->BeginScene();
}

}  // namespace
