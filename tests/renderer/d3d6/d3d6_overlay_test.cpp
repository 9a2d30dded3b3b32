// The Direct3D overlay list and its sweep: quads scaled about the screen
// centre, the mode bits' render states, the framed box, drop shadows, the
// silhouette, the wipe's vertex alphas, the failure texts and the pixels.
#include <vector>

#include "Morvane.h"
#include "Overlay.h"
#include "d3d6_draw_support.h"

namespace {

// The diffuse of a record drawn unmodulated: opaque white.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Every element holds `value`. A value of 0 would mark every element uncovered and leave the
// sprite empty.
TestSprite Solid(int w, int h, int elemSize, uint32_t value) {
  return BuildSprite(w, h, elemSize, [=](int, int) { return value; });
}

// The arguments are given in a different order from the OverlayRecord fields. The struct order is
// sprite, x, y, depth, mode, colour, extra, scale.
OverlayRecord Record(const TestSprite& sprite, int x, int y, int mode, float scale = 1.0f, int extra = 0,
                     int colour = 0, int depth = 0) {
  return OverlayRecord{sprite.get(), x, y, depth, mode, colour, extra, scale};
}

// The draw calls of one DrawAll of the given records.
std::vector<PlatDrawCall> DrawRecords(DrawBench& bench, const std::vector<OverlayRecord>& records) {
  // The list keeps the records' addresses, so `records` must outlive DrawAll. The calls are
  // cleared after Append so that only DrawAll's calls are returned.
  COverlay list(1, &bench.part);
  for (const OverlayRecord& r : records) list.Append(&r);
  PlatClearDrawCalls();
  list.DrawAll(nullptr);
  return PlatDrawCalls();
}

// A scale of 1.005 still counts as one for filtering, so sampling stays point. The vertices are
// still scaled about the centre: 64 - 8.04 - 0.5 = 55.46 and 64 + 8.04 - 0.5 = 71.54. The covered
// pixels remain 56 to 72. Overlay draws pass only DONOTCLIP, without the glow's WAIT.
TEST(D3D6Overlay, ScaleNearOneDrawsPointSampledAtItsOwnSize) {
  DrawBench bench;  // 128 x 128: centre (64, 64)
  const TestSprite red = Solid(16, 16, 2, 0xF800);
  const auto calls = DrawRecords(bench, {Record(red, 56, 56, 0, 1.005f)});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].states.magFilter, DWORD{D3DTFG_POINT});
  EXPECT_EQ(calls[0].states.minFilter, DWORD{D3DTFN_POINT});
  EXPECT_EQ(calls[0].flags, DWORD{D3DDP_DONOTCLIP});
  const float lo = 64 + 1.005f * (56 - 64) - 0.5f, hi = 64 + 1.005f * (72 - 64) - 0.5f;
  ExpectQuad(calls[0], lo, lo, hi, hi, kWhite, 1, 1);
  ExpectRectPixels(bench, 56, 56, 72, 72, 0xF800u, 0u);
}

// For 56..72 scaled by 2 about 64: 64 + 2 x (-8) - 0.5 = 47.5 and 64 + 2 x 8 - 0.5 = 79.5. The
// pixels 48 to 80 are red.
TEST(D3D6Overlay, ScaleTwoDrawsLinearAndTwiceAsLargeAboutTheCentre) {
  DrawBench bench;
  const TestSprite red = Solid(16, 16, 2, 0xF800);
  const auto calls = DrawRecords(bench, {Record(red, 56, 56, 0, 2.0f)});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].states.magFilter, DWORD{D3DTFG_LINEAR});
  EXPECT_EQ(calls[0].states.minFilter, DWORD{D3DTFN_LINEAR});
  ExpectQuad(calls[0], 47.5f, 47.5f, 79.5f, 79.5f, kWhite, 1, 1);
  ExpectRectPixels(bench, 48, 48, 80, 80, 0xF800u, 0u);
}

// Several bits together take the states of the first one tested. The 0x40000 and 0x200000 bits
// yield to mode 2, and 0x800000 yields to 0x8000. Mode 2 is the half record, with vertex alpha 127
// (0x7F). 0x8000 and 0x800000 carry the record's colour 0x123456 as diffuse. Mode 8 turns colour
// keying off and blends ZERO/ZERO.
TEST(D3D6Overlay, ModeBitsChooseTheStatesFirstMatchWinning) {
  const struct {
    int mode;
    int elemSize;
    DWORD blend, source, destination, colourOp;
    uint32_t diffuse;
    DWORD colourKey;
  } cases[] = {
      {2, 2, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE, 0x7FFFFFFF, 1},
      {2 | 0x40000 | 0x200000, 2, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE, 0x7FFFFFFF, 1},
      {10, 2, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE, 0x7FFFFFFF, 1},
      {0x4000, 4, 1, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DTOP_SELECTARG1, kWhite, 1},
      {0x8000, 1, 1, D3DBLEND_ONE, D3DBLEND_ONE, D3DTOP_MODULATE, 0x00123456, 1},
      {0x8000 | 0x800000, 1, 1, D3DBLEND_ONE, D3DBLEND_ONE, D3DTOP_MODULATE, 0x00123456, 1},
      {0x800000, 1, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE, 0x00123456, 1},
      {8, 2, 1, D3DBLEND_ZERO, D3DBLEND_ZERO, 0, kWhite, 0},
      {0, 2, 0, 0, 0, D3DTOP_MODULATE, kWhite, 1},
      {0x40000, 2, 0, 0, 0, D3DTOP_MODULATE, kWhite, 1},
      {0x200000, 2, 1, D3DBLEND_ONE, D3DBLEND_ONE, D3DTOP_MODULATE, kWhite, 1},
  };
  for (const auto& c : cases) {
    DrawBench bench;
    // A 4-byte sprite gets an opaque ARGB element, and every other size gets 0x8421.
    const TestSprite sprite = Solid(16, 16, c.elemSize, c.elemSize == 4 ? 0xFF204060u : 0x8421u);
    const auto calls = DrawRecords(bench, {Record(sprite, 10, 10, c.mode, 1.0f, 0, 0x123456)});
    ASSERT_EQ(calls.size(), 1u) << std::hex << c.mode;
    const PlatD3DStates& s = calls[0].states;
    EXPECT_EQ(s.alphaBlendEnable, c.blend) << std::hex << c.mode;
    // A blend or colour op of 0 in the table means the field is not checked for that case.
    if (c.blend) {
      EXPECT_EQ(s.srcBlend, c.source) << std::hex << c.mode;
      EXPECT_EQ(s.destBlend, c.destination) << std::hex << c.mode;
    }
    if (c.colourOp) {
      EXPECT_EQ(s.colorOp, c.colourOp) << std::hex << c.mode;
    }
    EXPECT_EQ(s.colorKeyEnable, c.colourKey) << std::hex << c.mode;
    EXPECT_EQ(calls[0].vertices[0].diffuse, c.diffuse) << std::hex << c.mode;
    EXPECT_EQ(calls[0].result, D3D_OK) << std::hex << c.mode;
  }
}

// The 0x4000 record takes its alpha from the texture for its own draw. Afterwards the stage alpha
// goes back to the diffuse alpha, so later records are not affected.
TEST(D3D6Overlay, PremultipliedSpritesLeaveTheStageAlphaTheDiffuseOne) {
  DrawBench bench;
  const TestSprite argb = Solid(16, 16, 4, 0x80404040u);
  const auto calls = DrawRecords(bench, {Record(argb, 0, 0, 0x4000)});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].states.alphaOp, DWORD{D3DTOP_SELECTARG1});
  EXPECT_EQ(calls[0].states.alphaArg1, DWORD{D3DTA_TEXTURE});
  EXPECT_EQ(bench.States().alphaOp, DWORD{D3DTOP_SELECTARG2});
  EXPECT_EQ(bench.States().alphaArg2, DWORD{D3DTA_DIFFUSE});
}

// The same sprite is drawn twice. The plain record uploads it. The 0x40000 record counts one
// forced request and uploads it again instead of hitting the cache, so there are 2 uploads, not 1.
TEST(D3D6Overlay, ForcedRecordsUploadAgain) {
  DrawBench bench;
  const TestSprite sprite = Solid(16, 16, 2, 0x8421);
  COverlay list(1, &bench.part);
  const OverlayRecord plain = Record(sprite, 0, 0, 0), forced = Record(sprite, 0, 0, 0x40000);
  list.Append(&plain);
  list.Append(&forced);
  g_TextureForcedRequests = 0;
  g_TextureUploads = 0;
  list.DrawAll(nullptr);
  EXPECT_EQ(g_TextureForcedRequests, 1);
  EXPECT_EQ(g_TextureUploads, 2);
}

// Mode 8 draws the sprite's rectangle with no texture request at all. A 16 x 12 sprite at (20,30)
// covers 19.5..35.5 by 29.5..41.5 and turns those pixels black over the white fill.
TEST(D3D6Overlay, SilhouetteRequestsNoTextureAndDrawsBlack) {
  DrawBench bench;
  bench.Fill(0xFFFF);
  const TestSprite sprite = Solid(16, 12, 2, 0x8421);
  const int requests = g_TextureRequests;
  const auto calls = DrawRecords(bench, {Record(sprite, 20, 30, 8)});
  EXPECT_EQ(g_TextureRequests, requests);
  ASSERT_EQ(calls.size(), 1u);
  ExpectQuad(calls[0], 19.5f, 29.5f, 35.5f, 41.5f, kWhite);
  ExpectRectPixels(bench, 20, 30, 36, 42, 0u, 0xFFFFu);
}

// With no sprite, the record's mode (20) and colour (10) fields act as width and height, and its
// extra field is the 5-6-5 colour. This is shown by the quad from (5,6) to (25,16). The scale of 2
// and the half-pixel shift are not applied. 0x8410 becomes 0x80 per channel, so white multiplied
// turns mid grey.
TEST(D3D6Overlay, RectangleRecordsMultiplyUnscaled) {
  DrawBench bench;
  bench.Fill(0xFFFF);
  const OverlayRecord rect{nullptr, 5, 6, 0, 20, 10, 0x8410, 2.0f};
  const auto calls = DrawRecords(bench, {rect});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].states.srcBlend, DWORD{D3DBLEND_ZERO});
  EXPECT_EQ(calls[0].states.destBlend, DWORD{D3DBLEND_SRCCOLOR});
  ExpectQuad(calls[0], 5, 6, 25, 16, 0x00808080);
  ExpectRectPixels(bench, 5, 6, 25, 16, 0x8410u, 0xFFFFu);
}

// Extra 3 adds an 8-pixel frame. It runs down the right of the 16-pixel sprite (x 36 to 44, y 30
// to 54) and along its bottom (y 46 to 54, x 20 to 44), in 5 multiplied quads whose corners shade
// grey or paper. The sprite is drawn after them, unblended and modulated by white.
TEST(D3D6Overlay, FramedBoxIsFiveMultipliedQuadsThenTheSprite) {
  DrawBench bench;
  constexpr uint32_t kGrey = 0x00585C58, kPaper = 0x00F8FCF8;  // 0x5AEB and 0xFFFF
  const TestSprite sprite = Solid(16, 16, 2, 0x8421);
  const auto calls = DrawRecords(bench, {Record(sprite, 20, 30, 0, 1.0f, 3)});
  ASSERT_EQ(calls.size(), 6u);
  const struct {
    float l, t, r, b;
    uint32_t tl, tr, br, bl;
  } quads[5] = {
      {36, 30, 44, 38, kPaper, kPaper, kPaper, kGrey},
      {36, 38, 44, 46, kGrey, kPaper, kPaper, kGrey},
      {36, 46, 44, 54, kGrey, kPaper, kPaper, kPaper},
      {28, 46, 36, 54, kGrey, kGrey, kPaper, kPaper},
      {20, 46, 28, 54, kPaper, kGrey, kPaper, kPaper},
  };
  for (int i = 0; i < 5; ++i) {
    const auto& q = quads[i];
    ExpectVertices(calls[i], {{q.l, q.t, q.tl, 0, 0}, {q.r, q.t, q.tr, 0, 0}, {q.r, q.b, q.br, 0, 0}, {q.l, q.b, q.bl, 0, 0}});
    EXPECT_EQ(calls[i].states.destBlend, DWORD{D3DBLEND_SRCCOLOR}) << i;
  }
  EXPECT_NE(calls[5].texture, nullptr);
  EXPECT_EQ(calls[5].states.alphaBlendEnable, 0u);
  EXPECT_EQ(calls[5].states.colorOp, DWORD{D3DTOP_MODULATE});
  EXPECT_EQ(calls[5].vertices[0].diffuse, kWhite);

  // A sprite smaller than 8 pixels gets a box of 8.
  const TestSprite tiny = Solid(4, 2, 2, 0x8421);
  // The 4 x 2 sprite at (0,0) is treated as 8 x 8, so the right column starts at x 8 and the
  // corner quad at y 8.
  const auto small = DrawRecords(bench, {Record(tiny, 0, 0, 0, 1.0f, 3)});
  ASSERT_EQ(small.size(), 6u);
  EXPECT_FLOAT_EQ(small[0].vertices[0].sx, 8.0f);
  EXPECT_FLOAT_EQ(small[2].vertices[0].sy, 8.0f);
}

// The shadow quad comes first and is linear-filtered with texture alpha. Its u and v stop at the
// shadow's texels over a 64-texel texture. The sprite follows, point-sampled and at its own place
// (10 - 0.5 = 9.5).
TEST(D3D6Overlay, DropShadowsComeFromTheShadowTextures) {
  const struct {
    int extra;
    float from, to, uMax;
  } cases[] = {
      {1, 14 - 0.5f, 14 + 18 * 4 - 0.5f, 18.0f / 64},  // 18 texels of 4 pixels, 4 pixels down and right
      {2, 10 - 0.5f, 10 + 10 * 8 - 0.5f, 10.0f / 64},  // 10 texels of 8 pixels, in place
  };
  for (const auto& c : cases) {
    DrawBench bench;
    const TestSprite sprite = Solid(64, 64, 2, 0x8421);
    const auto calls = DrawRecords(bench, {Record(sprite, 10, 10, 0, 1.0f, c.extra)});
    ASSERT_EQ(calls.size(), 2u);
    const PlatDrawCall& shadow = calls[0];
    ExpectQuad(shadow, c.from, c.from, c.to, c.to, 0, c.uMax, c.uMax);
    EXPECT_EQ(shadow.states.magFilter, DWORD{D3DTFG_LINEAR});
    EXPECT_EQ(shadow.states.alphaOp, DWORD{D3DTOP_SELECTARG1});
    EXPECT_EQ(shadow.states.srcBlend, DWORD{D3DBLEND_SRCALPHA});
    EXPECT_EQ(shadow.states.destBlend, DWORD{D3DBLEND_INVSRCALPHA});
    EXPECT_EQ(calls[1].states.magFilter, DWORD{D3DTFG_POINT});
    EXPECT_EQ(calls[1].vertices[0].diffuse, kWhite);
    EXPECT_FLOAT_EQ(calls[1].vertices[0].sx, 9.5f);
  }
}

// Records are appended with depths 5, 50 and 20 and come out as 50, 20, 5. This is read from their
// x, since x equals depth here.
TEST(D3D6Overlay, RecordsAreDrawnLargerDepthFirst) {
  DrawBench bench;
  const TestSprite sprite = Solid(16, 16, 2, 0x8421);
  const auto calls = DrawRecords(bench, {Record(sprite, 5, 0, 0, 1.0f, 0, 0, 5), Record(sprite, 50, 0, 0, 1.0f, 0, 0, 50),
                                         Record(sprite, 20, 0, 0, 1.0f, 0, 0, 20)});
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_FLOAT_EQ(calls[0].vertices[0].sx, 49.5f);
  EXPECT_FLOAT_EQ(calls[1].vertices[0].sx, 19.5f);
  EXPECT_FLOAT_EQ(calls[2].vertices[0].sx, 4.5f);
}

// Under the alpha bit, the ordinary sprite (depth 2, drawn first) uses the alpha test on the
// texture alpha to drop uncovered texels. The 0x8000 record that follows has the test off.
TEST(D3D6Overlay, WithTheAlphaBitTheAlphaTestStandsInForTheColourKey) {
  DrawBench bench(128, 128, 1);
  ASSERT_EQ(g_D3D6.alphaBitInForce, 1);
  const TestSprite sprite = Solid(16, 16, 2, 0x8421);
  const TestSprite grey = Solid(16, 16, 1, 0x80);
  const auto calls = DrawRecords(bench, {Record(sprite, 0, 0, 0, 1.0f, 0, 0, 2), Record(grey, 0, 0, 0x8000, 1.0f, 0, 0, 1)});
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].states.alphaTestEnable, 1u);
  EXPECT_EQ(calls[0].states.alphaOp, DWORD{D3DTOP_SELECTARG1});
  EXPECT_EQ(calls[0].states.alphaArg1, DWORD{D3DTA_TEXTURE});
  EXPECT_EQ(calls[1].states.alphaTestEnable, 0u);
}

// A 50 % record is half transparent by its vertex alpha 127 whatever came
// before it in the frame (a coverage-tint record or a drop shadow leaves the
// texture's alpha in force), with and without the alpha bit: red over blue.
TEST(D3D6Overlay, HalfRecordsAreTranslucentByTheirVertexAlphaAfterAnyRecord) {
  // Each earlier record has depth 2, so it is drawn before the red record at depth 1. It sits at
  // (90,90), away from the red sprite, so it can affect the red one only through the states it
  // leaves behind. Pixel (28,28) lies inside the red sprite at (20,20).
  for (int alphaBit : {0, 1}) {
    const struct {
      const char* earlier;
      int mode, extra, elemSize;
    } cases[] = {{"none", -1, 0, 2}, {"coverage tint", 0x800000, 0, 1}, {"drop shadow", 0, 1, 2}, {"glow", 0x8000, 0, 1}};
    for (const auto& c : cases) {
      DrawBench bench(128, 128, alphaBit);
      ASSERT_EQ(g_D3D6.alphaBitInForce, alphaBit);
      bench.Fill(0x001F);
      const TestSprite red = Solid(16, 16, 2, 0xF800), other = Solid(8, 8, c.elemSize, c.elemSize == 1 ? 0xFF : 0x8421);
      std::vector<OverlayRecord> records{Record(red, 20, 20, 2, 1.0f, 0, 0, 1)};
      if (c.mode >= 0) records.push_back(Record(other, 90, 90, c.mode, 1.0f, c.extra, 0x00FF00, 2));  // drawn first
      DrawRecords(bench, records);
      EXPECT_TRUE(NearPixel(bench.Pixel(28, 28), Blended(Channels(0xF800), Channels(0x001F), 127)))
          << "after " << c.earlier << ", alpha bit " << alphaBit;
    }
  }
}

// Depths 6 down to 2 make the records draw in array order. The last record's shadow and sprite
// fail under the same 16bpp text. Together with the one sweep call that gives 1 + 1 + 1 + 1 + 2 +
// 1 = 7 failed draws.
TEST(D3D6Overlay, EveryFailedDrawIsLoggedWithItsTextAndDrawingGoesOn) {
  DrawBench bench;
  const TestSprite sprite = Solid(16, 16, 2, 0x8421), argb = Solid(16, 16, 4, 0xFF000000u), grey = Solid(16, 16, 1, 9);
  COverlay list(1, &bench.part);
  const OverlayRecord records[] = {Record(sprite, 0, 0, 2, 1.0f, 0, 0, 6), Record(argb, 0, 0, 0x4000, 1.0f, 0, 0, 5),
                                   Record(grey, 0, 0, 0x8000, 1.0f, 0, 0, 4), Record(sprite, 0, 0, 8, 1.0f, 0, 0, 3),
                                   Record(sprite, 0, 0, 0, 1.0f, 1, 0, 2)};
  for (const OverlayRecord& r : records) list.Append(&r);
  bench.Device()->EndScene();
  const size_t before = D3D6LogLines().size();
  PlatClearDrawCalls();
  list.DrawAll(nullptr);
  list.Hook()->Draw(reinterpret_cast<intptr_t>(sprite.get()), 0, 0);
  EXPECT_EQ(PlatDrawCalls().size(), 7u);
  const auto lines = D3D6LogSince(before);
  EXPECT_EQ(CountLines(lines, "COverlay::(16bpp/50%)DrawPrimitive fails"), 1);
  EXPECT_EQ(CountLines(lines, "COverlay::(32bpp)DrawPrimitive fails"), 1);
  EXPECT_EQ(CountLines(lines, "COverlay::(8bpp)DrawPrimitive fails"), 1);
  EXPECT_EQ(CountLines(lines, "COverlay::(REALBLACK)DrawPrimitive fails"), 1);
  EXPECT_EQ(CountLines(lines, "COverlay::(16bpp)DrawPrimitive fails"), 2);
  EXPECT_EQ(CountLines(lines, "COverlaySweep::(RGB)DrawPrimitive fails"), 1);
  bench.Device()->BeginScene();
}

// The 512 x 384 sprite is drawn in 48 quads, 8 across and 6 down, whose corners fall on multiples
// of 64 less half a pixel. Alpha is 255 up to l = 1400 and falls by 2.55 a unit to 0 at l = 1500.
// So pixel (100,100) stays white, while (500,350) has l = 1600 and is transparent.
TEST(D3D6OverlaySweep, FadesFromXPlusY650OverAHundredPixelsAtProgress18) {
  DrawBench bench(800, 600);
  const TestSprite white = Solid(512, 384, 2, 0xFFFF);
  COverlay list(1, &bench.part);
  PlatClearDrawCalls();
  list.Hook()->Draw(reinterpret_cast<intptr_t>(white.get()), 18, 0);
  const auto calls = PlatDrawCalls();
  ASSERT_EQ(calls.size(), 48u);
  // d = 1400, shift = 18 x 1500 / 36 = 750: l = x + y + 750.
  auto alphaOf = [&](float x, float y) -> int {
    for (const PlatDrawCall& c : calls)
      for (const D3DTLVERTEX144& v : c.vertices)
        if (v.sx == x && v.sy == y) return static_cast<int>(v.diffuse >> 24);
    return -1;
  };
  EXPECT_EQ(alphaOf(-0.5f, -0.5f), 255);
  EXPECT_EQ(alphaOf(319.5f, 319.5f), 255);  // l = 1389
  EXPECT_EQ(alphaOf(383.5f, 319.5f), 120);  // l = 1453: 255 - 53 x 2.55
  EXPECT_EQ(alphaOf(447.5f, 319.5f), 0);    // l = 1517
  for (const PlatDrawCall& c : calls) {
    EXPECT_EQ(c.states.colorKeyEnable, 0u);
    EXPECT_EQ(c.states.alphaBlendEnable, 1u);
    EXPECT_EQ(c.states.srcBlend, DWORD{D3DBLEND_SRCALPHA});
    EXPECT_EQ(c.states.destBlend, DWORD{D3DBLEND_INVSRCALPHA});
    EXPECT_EQ(c.vertices[0].diffuse & 0xFFFFFFu, 0xFFFFFFu);
  }
  EXPECT_EQ(bench.Pixel(100, 100), 0xFFFFu);
  EXPECT_EQ(bench.Pixel(500, 350), 0u);
  // The sweep draws with keying off and alpha blending on, then restores keying on and blending
  // off.
  EXPECT_EQ(bench.States().colorKeyEnable, 1u);
  EXPECT_EQ(bench.States().alphaBlendEnable, 0u);
}

// A stale texture alpha op is left selected first. At progress 36 the shift is 1500, so every
// vertex has l of at least 1500 and alpha 0, and nothing shows. At progress 0, l at most 126 gives
// alpha 255 and the sprite shows fully white.
TEST(D3D6OverlaySweep, TheFadeTakesTheVertexAlphaWhateverTheLastPassLeft) {
  DrawBench bench(800, 600);
  const TestSprite white = Solid(64, 64, 2, 0xFFFF);
  COverlay list(1, &bench.part);
  SetAlphaOp(bench.Device(), D3DTOP_SELECTARG1, D3DTA_TEXTURE);
  // Progress 36 hides the whole sprite.
  list.Hook()->Draw(reinterpret_cast<intptr_t>(white.get()), 36, 0);
  EXPECT_EQ(bench.Pixel(10, 10), 0u);
  list.Hook()->Draw(reinterpret_cast<intptr_t>(white.get()), 0, 0);
  EXPECT_EQ(bench.Pixel(10, 10), 0xFFFFu);
  list.Hook()->Draw(0, 0, 0);  // no sprite: nothing
}

}  // namespace
