// The Direct3D glow exports: fans, vertex colours, render states, pixels.
#include "Morvane.h"
#include "d3d6_draw_support.h"

namespace {

// 0xFFFF in 5-6-5 as a vertex colour: each channel's bits at the top of its byte.
constexpr uint32_t kWhite565 = 0x00F8FCF8;

// Each case draws a one-colour quad and reads the third vertex's diffuse. Every channel is shifted
// up to the top of its byte, and the low bits are left zero. For example, 0x0841 in 5-6-5 is red
// 1, green 2 and blue 1. Shifted by 3, 2 and 3 they give 0x08, 0x08 and 0x08. In 5-5-5, 0x0421 is
// 1, 1, 1, and each is shifted by 3.
TEST(D3D6Glow, ColoursPlaceEachChannelAtTheTopOfItsByte) {
  DrawBench bench;
  const struct {
    int is565;
    uint16_t colour;
    uint32_t want;
  } cases[] = {
      {1, 0xFFFF, kWhite565}, {1, 0xF800, 0x00F80000}, {1, 0x07E0, 0x0000FC00}, {1, 0x001F, 0x000000F8},
      {1, 0x0841, 0x00080808}, {0, 0x7FFF, 0x00F8F8F8}, {0, 0x03E0, 0x0000F800}, {0, 0x0421, 0x00080808},
  };
  for (const auto& c : cases) {
    // The colour depth is a global that the conversion reads at draw time, so each case sets it
    // before drawing, and the test puts back 5-6-5 at the end for the tests that follow.
    InitColourDepth(c.is565);
    PlatClearDrawCalls();
    DllMorvaneGlowDrawQuad(0, 0, c.colour, 10, 0, c.colour, 10, 10, c.colour, 0, 10, c.colour, 0);
    ASSERT_EQ(PlatDrawCalls().size(), 1u);
    EXPECT_EQ(PlatDrawCalls()[0].vertices[2].diffuse, c.want) << std::hex << c.colour;
  }
  InitColourDepth(1);
}

// The line from (0,0) to (100,10) is shallow, so each fan moves y. It moves by half the start
// width (8 / 2 = 4) at the start and half the end width (4 / 2 = 2) at the end. The line's own two
// vertices are white and the outer edge is black, so the glow fades outward.
TEST(D3D6Glow, LineIsTwoFansOfHalfWidthsBrightestOnTheLine) {
  DrawBench bench;
  DllMorvaneGlowDrawLine(0, 0, 100, 10, 0xFFFF, 8, 4, nullptr);
  const auto calls = PlatDrawCalls();
  ASSERT_EQ(calls.size(), 2u);
  for (const PlatDrawCall& c : calls) {
    EXPECT_EQ(c.primitive, DWORD{D3DPT_TRIANGLEFAN});
    EXPECT_EQ(c.vertexFormat, 0x144u);
    EXPECT_EQ(c.flags, DWORD{D3DDP_WAIT | D3DDP_DONOTCLIP});
    EXPECT_EQ(c.texture, nullptr);
    EXPECT_EQ(c.states.alphaBlendEnable, 1u);
    EXPECT_EQ(c.states.srcBlend, DWORD{D3DBLEND_ONE});
    EXPECT_EQ(c.states.destBlend, DWORD{D3DBLEND_ONE});
    EXPECT_EQ(c.states.colorKeyEnable, 0u);
  }
  ExpectVertices(calls[0], {{0, -4, 0, 0, 0}, {0, 0, kWhite565, 0, 0}, {100, 10, kWhite565, 0, 0}, {100, 8, 0, 0, 0}});
  ExpectVertices(calls[1], {{0, 4, 0, 0, 0}, {0, 0, kWhite565, 0, 0}, {100, 10, kWhite565, 0, 0}, {100, 12, 0, 0, 0}});
  // At x 50 the line is at y 5 and the band 3 pixels to either side.
  const uint32_t onLine = bench.Pixel(50, 5), near = bench.Pixel(50, 7), off = bench.Pixel(50, 9);
  // The red bits must fall off from the line to 2 pixels away. They must be zero at 4 pixels away,
  // past the 3-pixel band. Pixel (50, 1) is on the other fan's side and also past its band.
  EXPECT_GT(onLine & 0xF800, near & 0xF800);
  EXPECT_GT(near & 0xF800, 0u);
  EXPECT_EQ(off, 0u);
  EXPECT_EQ(bench.Pixel(50, 1), 0u);
  // Keying back on, blending left on.
  EXPECT_EQ(bench.States().colorKeyEnable, 1u);
  EXPECT_EQ(bench.States().alphaBlendEnable, 1u);
}

// From (10,0) to (12,50) the line is steep, so the offsets go on x instead. They are 6 / 2 = 3 at
// the start (7 and 13) and 3 / 2 = 1.5 at the end (10.5 and 13.5).
TEST(D3D6Glow, SteepLineMovesItsXByTheHalfWidths) {
  DrawBench bench;
  DllMorvaneGlowDrawLine(10, 0, 12, 50, 0xFFFF, 6, 3, nullptr);
  const auto calls = PlatDrawCalls();
  ASSERT_EQ(calls.size(), 2u);
  ExpectVertices(calls[0], {{7, 0, 0, 0, 0}, {10, 0, kWhite565, 0, 0}, {12, 50, kWhite565, 0, 0}, {10.5f, 50, 0, 0, 0}});
  ExpectVertices(calls[1], {{13, 0, 0, 0, 0}, {10, 0, kWhite565, 0, 0}, {12, 50, kWhite565, 0, 0}, {13.5f, 50, 0, 0, 0}});
}

// The centre of (10,20)-(30,40) is (20,30). Each corner fan runs from a corner to the middle of
// its horizontal edge, then to the centre, then to the middle of its vertical edge. Only the
// centre carries the colour.
TEST(D3D6Glow, SquareIsFourCornerFansAboutTheRotatedCentre) {
  DrawBench bench;
  DllMorvaneGlowDrawSquare(10, 20, 30, 40, 0xFFFF, 0.0f, 1.0f);
  auto calls = PlatDrawCalls();
  ASSERT_EQ(calls.size(), 4u);
  // Corner, middle of its horizontal edge, centre (the colour), middle of its vertical edge.
  ExpectVertices(calls[0], {{10, 20, 0, 0, 0}, {20, 20, 0, 0, 0}, {20, 30, kWhite565, 0, 0}, {10, 30, 0, 0, 0}});
  ExpectVertices(calls[2], {{30, 40, 0, 0, 0}, {20, 40, 0, 0, 0}, {20, 30, kWhite565, 0, 0}, {30, 30, 0, 0, 0}});
  EXPECT_EQ(calls[0].states.srcBlend, DWORD{D3DBLEND_ONE});
  EXPECT_EQ(calls[0].states.destBlend, DWORD{D3DBLEND_ONE});

  // Turned by 90 degrees (x' = dy, y' = -dx) with the edge middles at half their offset.
  PlatClearDrawCalls();
  // Worked through for corner fan 0: the corner offset (-10,-10) turns to (-10,10), which gives
  // (10,40). The edge middle (0,-10), halved to (0,-5), turns to (-5,0), which gives (15,30). The
  // other middle (-10,0), halved to (-5,0), turns to (0,5), which gives (20,35).
  DllMorvaneGlowDrawSquare(10, 20, 30, 40, 0xFFFF, 90.0f, 0.5f);
  calls = PlatDrawCalls();
  ASSERT_EQ(calls.size(), 4u);
  const D3DTLVERTEX144* v = calls[0].vertices.data();
  EXPECT_NEAR(v[0].sx, 10.0f, 1e-4);
  EXPECT_NEAR(v[0].sy, 40.0f, 1e-4);
  EXPECT_NEAR(v[1].sx, 15.0f, 1e-4);
  EXPECT_NEAR(v[1].sy, 30.0f, 1e-4);
  EXPECT_NEAR(v[3].sx, 20.0f, 1e-4);
  EXPECT_NEAR(v[3].sy, 35.0f, 1e-4);
}

// Mode 0 turns blending off, 1 multiplies the target by the colour, and 2 adds. Any other mode,
// negative or too large, leaves blending as SetBlend put it before the draw.
TEST(D3D6Glow, QuadModesSetTheBlendingOrLeaveIt) {
  DrawBench bench;
  const struct {
    int mode;
    DWORD enable, source, destination;
  } cases[] = {
      {0, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
      {1, 1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},
      {2, 1, D3DBLEND_ONE, D3DBLEND_ONE},
      {-1, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},  // as the previous drawing left it
      {7, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
  };
  for (const auto& c : cases) {
    // The blend is reset before each case so that the "leave it" cases are compared against a
    // known state, not whatever the last case set.
    SetBlend(bench.Device(), D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    PlatClearDrawCalls();
    DllMorvaneGlowDrawQuad(1, 2, 0xF800, 30, 3, 0x07E0, 31, 40, 0x001F, 4, 41, 0xFFFF, c.mode);
    const auto calls = PlatDrawCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].states.alphaBlendEnable, c.enable) << c.mode;
    EXPECT_EQ(calls[0].states.srcBlend, c.source) << c.mode;
    EXPECT_EQ(calls[0].states.destBlend, c.destination) << c.mode;
    EXPECT_EQ(calls[0].flags, DWORD{D3DDP_WAIT | D3DDP_DONOTCLIP});
    // The four corners keep their own colours, each converted as in the first test.
    ExpectVertices(calls[0], {{1, 2, 0x00F80000, 0, 0},
                              {30, 3, 0x0000FC00, 0, 0},
                              {31, 40, 0x000000F8, 0, 0},
                              {4, 41, kWhite565, 0, 0}});
  }
}

// The quad uses mode 1 (multiply) over white. If the vertex colour were not selected, the stale
// texture colour op would change the result. Only the pixel inside the quad at (10,10) turns grey;
// the one at (40,10) is outside the 32-pixel quad and stays white.
TEST(D3D6Glow, UntexturedDrawingShowsTheVertexColourWhateverTheLastPassLeft) {
  DrawBench bench;
  bench.Fill(0xFFFF);
  // A textured pass left the texture's colour selected (or an added one).
  for (DWORD op : {DWORD{D3DTOP_SELECTARG1}, DWORD{D3DTOP_ADDSMOOTH}}) {
    SetColourOp(bench.Device(), op);
    PlatClearDrawCalls();
    // Multiplying white by mid grey gives mid grey, not white.
    DllMorvaneGlowDrawQuad(0, 0, 0x8410, 32, 0, 0x8410, 32, 32, 0x8410, 0, 32, 0x8410, 1);
    ASSERT_EQ(PlatDrawCalls().size(), 1u);
    EXPECT_EQ(PlatDrawCalls()[0].states.colorOp, DWORD{D3DTOP_SELECTARG2});
    EXPECT_EQ(PlatDrawCalls()[0].states.colorArg2, DWORD{D3DTA_DIFFUSE});
    EXPECT_EQ(bench.Pixel(10, 10), 0x8410u) << op;
    EXPECT_EQ(bench.Pixel(40, 10), 0xFFFFu);
    bench.Fill(0xFFFF);
  }
}

// The bench's third argument puts the alpha bit in force. Glow must disable the alpha test only
// for its own draw. It must then restore the test and the texture-alpha stage, even though the
// alpha op was set to SELECTARG2 beforehand.
TEST(D3D6Glow, WithTheAlphaBitTheAlphaTestIsTurnedOffAndBackOn) {
  DrawBench bench(128, 128, 1);
  ASSERT_EQ(g_D3D6.alphaBitInForce, 1);
  SetAlphaOp(bench.Device(), D3DTOP_SELECTARG2);
  DllMorvaneGlowDrawQuad(0, 0, 0xFFFF, 8, 0, 0xFFFF, 8, 8, 0xFFFF, 0, 8, 0xFFFF, 2);
  ASSERT_EQ(PlatDrawCalls().size(), 1u);
  EXPECT_EQ(PlatDrawCalls()[0].states.alphaTestEnable, 0u);
  EXPECT_EQ(bench.States().alphaTestEnable, 1u);
  EXPECT_EQ(bench.States().alphaOp, DWORD{D3DTOP_SELECTARG1});
  EXPECT_EQ(bench.States().alphaArg1, DWORD{D3DTA_TEXTURE});
}

// Outside a scene every draw fails, but each is still recorded: 2 line fans, 4 square fans and 1
// quad make 7 calls. The quad's failure is logged with the line's text, which gives 3 line lines.
TEST(D3D6Glow, FailedFansAreLoggedAndTheRestDrawn) {
  DrawBench bench;
  bench.Device()->EndScene();  // the device refuses every draw outside a scene
  const size_t before = D3D6LogLines().size();
  DllMorvaneGlowDrawLine(0, 0, 50, 5, 0xFFFF, 4, 4, nullptr);
  DllMorvaneGlowDrawSquare(10, 10, 20, 20, 0xFFFF, 0.0f, 1.0f);
  DllMorvaneGlowDrawQuad(0, 0, 0xFFFF, 8, 0, 0xFFFF, 8, 8, 0xFFFF, 0, 8, 0xFFFF, 2);
  EXPECT_EQ(PlatDrawCalls().size(), 7u);
  const auto lines = D3D6LogSince(before);
  EXPECT_EQ(CountLines(lines, "GlowDrawLine::DrawPrimitive fails"), 3);
  EXPECT_EQ(CountLines(lines, "GlowDrawSquare::DrawPrimitive fails"), 4);
  bench.Device()->BeginScene();
}

// With a null device each export returns before recording anything.
TEST(D3D6Glow, WithoutADeviceNothingHappens) {
  DrawBench bench;
  g_D3D6.device = nullptr;
  DllMorvaneGlowDrawLine(0, 0, 50, 5, 0xFFFF, 4, 4, nullptr);
  DllMorvaneGlowDrawSquare(10, 10, 20, 20, 0xFFFF, 0.0f, 1.0f);
  DllMorvaneGlowDrawQuad(0, 0, 0xFFFF, 8, 0, 0xFFFF, 8, 8, 0xFFFF, 0, 8, 0xFFFF, 2);
  EXPECT_TRUE(PlatDrawCalls().empty());
}

}  // namespace
