// The renderer core as a host sees it: each plug-in loaded with dlopen,
// drawing through the exports and the renderer object, checked on what the
// window shows after the frame is presented.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../core/blend_oracle.h"
#include "Morvane.h"
#include "Processor.h"
#include "RunSprite.h"
#include "morvane_library.h"
#include "plat/testing.h"
#include "plugin_rows_support.h"
#include "run_sprite_support.h"
#include "scratch_dir_support.h"

namespace {

namespace fs = std::filesystem;

// Each parameter row names one plug-in library: SetUp loads it, initialises it and fetches its
// render target and renderer through GetInfo, and TearDown shuts it down before checking the
// platform's live-object and use-after-release counts.
class CoreHost : public ::testing::TestWithParam<PluginRow> {
 protected:
  void SetUp() override {
    // The scratch directory is made before the library loads and is reset in TearDown only after
    // the library is gone, so it outlives every use the library makes of it.
    scratch_.emplace("core_host");
    PlatReset();
    lib_ = std::make_unique<MorvaneLibrary>(GetParam().library);
    ASSERT_TRUE(lib_->Loaded()) << lib_->Error();
    ASSERT_EQ(lib_->Init(GetModuleHandleA(nullptr), &DefWindowProcA, 1), 1);  // windowed, the default size, RGB565
    // GetInfo hands back an integer value that is cast to each object's pointer type; the two
    // ASSERT_NE checks below catch a plug-in that does not answer.
    target_ = reinterpret_cast<CVideoMem*>(lib_->GetInfo(kMorvaneInfoRenderTarget));
    renderer_ = reinterpret_cast<CWorldRenderer*>(lib_->GetInfo(kMorvaneInfoRenderer));
    ASSERT_NE(target_, nullptr);
    ASSERT_NE(renderer_, nullptr);
  }
  void TearDown() override {
    // lib_ is null only when SetUp stopped before creating it; then nothing is shut down or
    // counted.
    if (lib_) {
      lib_->Shutdown();
      // The counts are read after Shutdown, so any object the plug-in made and did not release by
      // then fails the test.
      EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
      EXPECT_EQ(PlatUseAfterReleaseCount(), 0);
      lib_.reset();
    }
    scratch_.reset();
  }
  // The size comes from the row's defaults because Init was asked for the default size.
  int W() const { return GetParam().defaults.ResX; }
  int H() const { return GetParam().defaults.ResY; }
  void Fill(uint16_t v) {
    std::vector<uint16_t> px(static_cast<size_t>(W()) * H(), v);
    // The buffer holds W() * H() pixels of the one value, enough for the whole target.
    target_->WriteRect(px.data(), 0, 0, -1, -1);
  }
  // EndFrame must return 0; the window image is then read and must have the target's size.
  PlatImage Present() {
    EXPECT_EQ(lib_->EndFrame(), 0);
    PlatImage shown;
    EXPECT_TRUE(PlatGetWindowImage(reinterpret_cast<HWND>(lib_->GetInfo(kMorvaneInfoWindow)), &shown));
    EXPECT_EQ(shown.width, W());
    EXPECT_EQ(shown.height, H());
    return shown;
  }

  std::optional<ScratchDirectory> scratch_;
  std::unique_ptr<MorvaneLibrary> lib_;
  CVideoMem* target_ = nullptr;
  CWorldRenderer* renderer_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Plugins, CoreHost, EveryPlugin(), RowName());

// The glow and blend pixels the processor gives, on the plug-ins that draw
// them so; the Direct3D plug-in's glow is a Gouraud-shaded triangle fan
// (tests/renderer/d3d6), checked here only for where it lands.
class CoreHostProcessorPixels : public CoreHost {};

// Only the blitter rows, whose glow and blend pixels follow the processor's exact arithmetic.
INSTANTIATE_TEST_SUITE_P(Plugins, CoreHostProcessorPixels, ::testing::ValuesIn(BlitterPluginRows()), RowName());

// No masking: r and b must be 0..31 and g 0..63. For example, Rgb565(2, 4, 2) is 0x1082.
uint32_t Rgb565(int r, int g, int b) { return static_cast<uint32_t>((r << 11) | (g << 5) | b); }

TEST_P(CoreHostProcessorPixels, GlowLineOfWidthEightPutsTheTriangularProfileOnScreen) {
  Fill(0);
  lib_->GlowDrawLine(100, 100, 200, 100, 0x4208, 0, 8, target_);
  const PlatImage shown = Present();
  // Columns 99 and 201 lie one past each end, so the line covers 100..200 inclusive and goes no
  // further.
  for (int x : {99, 100, 150, 200, 201})
    for (int y = 90; y <= 110; ++y) {
      const int d = std::abs(y - 100);
      // At the centre row (d = 0) the wanted pixel is Rgb565(10, 20, 10). At d = 4 it falls to
      // Rgb565(2, 4, 2). From d = 5 on, and outside x 100..200, it is 0.
      const uint32_t want = (x >= 100 && x <= 200 && d <= 4) ? Rgb565(2 * (5 - d), 4 * (5 - d), 2 * (5 - d)) : 0;
      EXPECT_EQ(shown.Pixel(x, y), want) << x << "," << y;
    }
}

// Width 2 (half 1): each edge's centre line gets twice 0x0841, its neighbours
// once; the inside stays as it was.
TEST_P(CoreHostProcessorPixels, GlowRectDrawsItsFourEdges) {
  Fill(0);
  lib_->GlowDrawRect(20, 20, 70, 60, 0x0841, 2, target_);
  const PlatImage shown = Present();
  struct Probe {
    int x, y;
    uint32_t want;
  } probes[] = {
      {20, 40, 0x1082}, {19, 40, 0x0841}, {21, 40, 0x0841}, {18, 40, 0},  // left
      {45, 20, 0x1082}, {45, 19, 0x0841}, {45, 21, 0x0841},               // top
      {45, 60, 0x1082}, {45, 61, 0x0841},                                 // bottom
      {70, 40, 0x1082}, {71, 40, 0x0841}, {72, 40, 0},                    // right
      {45, 40, 0},                                                        // inside
  };
  for (const Probe& p : probes) EXPECT_EQ(shown.Pixel(p.x, p.y), p.want) << p.x << "," << p.y;
}

TEST_P(CoreHostProcessorPixels, FullScreenAddAndMultiplyGiveTheirChannelValues) {
  Fill(0x0841);
  const int w = W(), h = H();
  // Fill is not called again between the three quads, so each quad lands on whatever the target
  // held after the previous present.
  lib_->GlowDrawQuad(0, 0, 0x0841, w, 0, 0x0841, w, h, 0x0841, 0, h, 0x0841, 2);
  PlatImage shown = Present();
  EXPECT_EQ(shown.Pixel(0, 0), 0x1082u);
  EXPECT_EQ(shown.Pixel(w - 1, h - 1), 0x1082u);
  lib_->GlowDrawQuad(0, 0, 0xFFFF, w, 0, 0xFFFF, w, h, 0xFFFF, 0, h, 0xFFFF, 2);
  shown = Present();
  // Adding 0xFFFF over 0x1082 must stop at 0xFFFF rather than carry between channels.
  EXPECT_EQ(shown.Pixel(320, 240), 0xFFFFu);
  lib_->GlowDrawQuad(0, 0, 0xFFFF, w, 0, 0xFFFF, w, h, 0xFFFF, 0, h, 0xFFFF, -1);
  shown = Present();
  // Mode -1 over white gives 30, 62, 30 per channel, one below each channel's maximum.
  EXPECT_EQ(shown.Pixel(0, 0), 0xF7DEu);
  EXPECT_EQ(shown.Pixel(w - 1, h - 1), 0xF7DEu);
}

// A glow line lights a band about its centre line and nothing away from it;
// its centre is the brightest.
TEST_P(CoreHost, GlowLineLandsOnItsBand) {
  lib_->StartFrame(1);
  Fill(0);
  lib_->GlowDrawLine(100, 100, 200, 100, 0x4208, 0, 8, target_);
  const PlatImage shown = Present();
  for (int x : {110, 150, 190}) {
    EXPECT_NE(shown.Pixel(x, 100), 0u) << x;
    // Shifting by 11 keeps only the red channel: the centre row must be at least as red as the row
    // three below it.
    EXPECT_GE(shown.Pixel(x, 100) >> 11, shown.Pixel(x, 103) >> 11) << x;
    // These rows are 6 and 10 away from the centre and lie outside the band of a width-8 line.
    for (int y : {90, 94, 106, 110}) EXPECT_EQ(shown.Pixel(x, y), 0u) << x << "," << y;
  }
  for (int x : {80, 95, 205, 220}) EXPECT_EQ(shown.Pixel(x, 100), 0u) << x;
}

// Three solid 4 x 4 overlays at (100, 100), (101, 101) and (102, 102), with depths 50, 20 and 5,
// overlap along the diagonal.
TEST_P(CoreHost, FrameTintThenOverlaysByDepthAreDrawnAndPresented) {
  std::vector<uint16_t> px(16, 0);
  SpritePtr a, b, c;
  std::fill(px.begin(), px.end(), 0x001F);
  a.reset(ConvertToRunSprite(px.data(), 4, 4));
  std::fill(px.begin(), px.end(), 0x07E0);
  b.reset(ConvertToRunSprite(px.data(), 4, 4));
  std::fill(px.begin(), px.end(), 0x0010);
  c.reset(ConvertToRunSprite(px.data(), 4, 4));
  Fill(0);
  lib_->StartFrame(1);
  // Calls run in this order within a frame: StartFrame, BeginFrame, the requests, PrepareFrame,
  // RenderFrame, FinishFrame, and then EndFrame inside Present.
  renderer_->BeginFrame(0, 0);
  renderer_->SetFrameTint(1.0f, 0.0f, 0.0f);
  renderer_->DrawOverlaySprite(a.get(), 102, 102, 5, 0, 0, 0, 0);
  renderer_->DrawOverlaySprite(b.get(), 100, 100, 50, 0, 0, 0, 0);
  renderer_->DrawOverlaySprite(c.get(), 101, 101, 20, 0, 0, 0, 0);
  renderer_->PrepareFrame();
  renderer_->RenderFrame(target_);
  renderer_->FinishFrame(target_);
  const PlatImage shown = Present();
  EXPECT_EQ(shown.Pixel(0, 0), 0xF800u);      // the tint, added everywhere
  EXPECT_EQ(shown.Pixel(100, 100), 0x07E0u);  // depth 50 first
  EXPECT_EQ(shown.Pixel(101, 101), 0x0010u);  // depth 20 over it
  EXPECT_EQ(shown.Pixel(103, 103), 0x001Fu);  // depth 5 last
  // (101, 104) is inside the depth-20 sprite but left of the depth-5 one. (105, 105) is covered
  // only by the depth-5 one. (106, 106) is past all three and shows the tint alone.
  EXPECT_EQ(shown.Pixel(101, 104), 0x0010u);
  EXPECT_EQ(shown.Pixel(105, 105), 0x001Fu);
  EXPECT_EQ(shown.Pixel(106, 106), 0xF800u);
}

// Overlays of the blending modes over a colour-filled back buffer put the
// channel formulas' values on the presented front buffer (RGB565; the
// plug-in takes the MMX members when the processor has MMX).
TEST_P(CoreHostProcessorPixels, BlendingOverlayModesReachTheFrontBuffer) {
  const oracle::Format f{true};
  // The expected value for each pixel follows the MMX formula or the plain one, matching the path
  // the plug-in takes.
  const bool mmx = HasMMX() != 0;
  auto solid = [](int elem, uint32_t v) {
    return oracle::Build(4, 4, elem, std::vector<oracle::Row>(4, oracle::Row{{0, std::vector<uint32_t>(4, v)}}));
  };
  const oracle::Sprite white = solid(2, 0xFFFF), alpha = solid(4, 96u | 64u << 8 | 32u << 16 | 128u << 24),
                       glow = solid(1, 200), coverage = solid(1, 100), add = solid(2, 0x18C3);
  // Tint 0xFF8000: bytes 255, 128, 0; channel values 31, 32, 0.
  const int t8[3] = {255, 128, 0}, tc[3] = {31, 32, 0};
  // A black fill and a non-zero fill test each formula both with and without a destination colour.
  for (uint16_t fill : {uint16_t(0), uint16_t(0x4208)}) {
    Fill(fill);
    lib_->StartFrame(1);
    renderer_->BeginFrame(0, 0);
    renderer_->DrawOverlaySprite(white.get(), 10, 10, 5, 2, 0, 0, 0);
    renderer_->DrawOverlaySprite(alpha.get(), 20, 10, 5, 0x4000, 0, 0, 0);
    renderer_->DrawOverlaySprite(glow.get(), 30, 10, 5, 0x8000, 0xFF8000, 0, 0);
    renderer_->DrawOverlaySprite(coverage.get(), 40, 10, 5, 0x800000, 0xFF8000, 0, 0);
    renderer_->DrawOverlaySprite(add.get(), 50, 10, 5, 0x200000, 0, 0, 0);
    renderer_->PrepareFrame();
    renderer_->RenderFrame(target_);
    renderer_->FinishFrame(target_);
    const PlatImage shown = Present();
    const int d[3] = {f.r(fill), f.g(fill), f.b(fill)}, widen[3] = {3, 2, 3}, max[3] = {31, 63, 31};
    const int a[3] = {96, 64, 32};
    int half[3], al[3], gl[3], cv[3], ad[3];
    for (int c = 0; c < 3; ++c) {
      // top is 8 plus widen (11 for the 5-bit channels, 10 for green), so a 16-bit product comes
      // down to the channel's width.
      const int d8 = d[c] << widen[c], top = c == 1 ? 10 : 11;
      // Over black, half gives 15, 31, 15, which packs to 0x7BEF as checked below.
      half[c] = max[c] / 2 + d[c] / 2;
      // Over black both branches agree: (256 * 96 + 128) >> 11 = 12, and (0 + 96) >> 3 = 12.
      al[c] = mmx ? std::min(65535, 256 * a[c] + 128 * d8 + 128) >> top
                  : std::min(max[c], ((((d[c] * 128) << widen[c]) >> 8) + a[c]) >> widen[c]);
      gl[c] = mmx ? std::min(65535, t8[c] * 200 + 256 * d8 + 128) >> top : std::min(max[c], ((tc[c] * 200) >> 8) + d[c]);
      cv[c] = mmx ? std::min(65535, std::max(0, t8[c] - d8) * 100 + 256 * d8 + 128) >> top
                  : std::min(max[c], (d[c] * 155 + tc[c] * 100) >> 8);
      // The add sprite's channel values are added per channel and clamped at each channel's
      // maximum.
      ad[c] = std::min(max[c], d[c] + (c == 1 ? 6 : 3));
    }
    const struct {
      int x;
      uint16_t want;
    } probes[] = {{10, f.pack(half[0], half[1], half[2])}, {20, f.pack(al[0], al[1], al[2])},
                  {30, f.pack(gl[0], gl[1], gl[2])},       {40, f.pack(cv[0], cv[1], cv[2])},
                  {50, f.pack(ad[0], ad[1], ad[2])},       {60, fill}};
    for (const auto& p : probes) {
      EXPECT_EQ(shown.Pixel(p.x, 10), p.want) << "overlay at " << p.x << " over " << fill;
      // (x + 3, 13) is each sprite's last pixel, and (x + 4, 14) lies diagonally just past it.
      EXPECT_EQ(shown.Pixel(p.x + 3, 13), p.want) << "overlay at " << p.x << " over " << fill;
      EXPECT_EQ(shown.Pixel(p.x + 4, 14), fill) << "beside the overlay at " << p.x;
    }
    if (fill == 0) {
      EXPECT_EQ(shown.Pixel(10, 10), 0x7BEFu);  // 50 % of white over black
    }
  }
}

}  // namespace
