// The renderer core as a host sees it: libmorva3.so loaded with dlopen,
// drawing through the exports and the renderer object, checked on what the
// window shows after the frame is presented.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Morvane.h"
#include "RunSprite.h"
#include "plat/testing.h"

namespace {

namespace fs = std::filesystem;

// The plug-in of the same build: <build>/renderer/libmorva3.so, found by
// walking up from this test program.
fs::path PluginPath() {
  std::error_code ec;
  fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  for (int up = 0; up < 5 && !dir.empty(); ++up, dir = dir.parent_path())
    if (fs::exists(dir / "renderer" / "libmorva3.so", ec)) return dir / "renderer" / "libmorva3.so";
  return {};
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

class CoreHost : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path lib = PluginPath();
    ASSERT_FALSE(lib.empty()) << "libmorva3.so not found in the build";
    home_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("core_host_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    PlatReset();
    lib_ = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    init_ = Get<PFN_DllMorvaneInit>("DllMorvaneInit");
    getInfo_ = Get<PFN_DllMorvaneGetInfo>("DllMorvaneGetInfo");
    start_ = Get<PFN_DllMorvaneStartFrame>("DllMorvaneStartFrame");
    end_ = Get<PFN_DllMorvaneEndFrame>("DllMorvaneEndFrame");
    shutdown_ = Get<PFN_DllMorvaneShutdown>("DllMorvaneShutdown");
    line_ = Get<PFN_DllMorvaneGlowDrawLine>("DllMorvaneGlowDrawLine");
    quad_ = Get<PFN_DllMorvaneGlowDrawQuad>("DllMorvaneGlowDrawQuad");
    rect_ = Get<PFN_DllMorvaneGlowDrawRect>("DllMorvaneGlowDrawRect");
    ASSERT_EQ(init_(GetModuleHandleA(nullptr), &DefWindowProcA, 1), 1);  // windowed, 640 x 480 RGB565
    target_ = reinterpret_cast<CVideoMem*>(getInfo_(kMorvaneInfoRenderTarget));
    renderer_ = reinterpret_cast<CWorldRendererBase*>(getInfo_(kMorvaneInfoRenderer));
    ASSERT_NE(target_, nullptr);
    ASSERT_NE(renderer_, nullptr);
  }
  void TearDown() override {
    if (lib_) {
      if (shutdown_) shutdown_();
      EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
      EXPECT_EQ(PlatUseAfterReleaseCount(), 0);
      dlclose(lib_);
    }
    if (!home_.empty()) fs::current_path(home_);
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  template <typename F>
  F Get(const char* name) {
    void* f = dlsym(lib_, name);
    EXPECT_NE(f, nullptr) << name;
    return reinterpret_cast<F>(f);
  }
  void Fill(uint16_t v) {
    std::vector<uint16_t> px(640 * 480, v);
    target_->WriteRect(px.data(), 0, 0, -1, -1);
  }
  PlatImage Present() {
    EXPECT_EQ(end_(), 0);
    PlatImage shown;
    EXPECT_TRUE(PlatGetWindowImage(reinterpret_cast<HWND>(getInfo_(kMorvaneInfoWindow)), &shown));
    EXPECT_EQ(shown.width, 640);
    EXPECT_EQ(shown.height, 480);
    return shown;
  }

  fs::path home_, dir_;
  void* lib_ = nullptr;
  PFN_DllMorvaneInit init_ = nullptr;
  PFN_DllMorvaneGetInfo getInfo_ = nullptr;
  PFN_DllMorvaneStartFrame start_ = nullptr;
  PFN_DllMorvaneEndFrame end_ = nullptr;
  PFN_DllMorvaneShutdown shutdown_ = nullptr;
  PFN_DllMorvaneGlowDrawLine line_ = nullptr;
  PFN_DllMorvaneGlowDrawQuad quad_ = nullptr;
  PFN_DllMorvaneGlowDrawRect rect_ = nullptr;
  CVideoMem* target_ = nullptr;
  CWorldRendererBase* renderer_ = nullptr;
};

uint32_t Rgb565(int r, int g, int b) { return static_cast<uint32_t>((r << 11) | (g << 5) | b); }

TEST_F(CoreHost, GlowLineOfWidthEightPutsTheTriangularProfileOnScreen) {
  Fill(0);
  line_(100, 100, 200, 100, 0x4208, 0, 8, target_);
  const PlatImage shown = Present();
  for (int x : {99, 100, 150, 200, 201})
    for (int y = 90; y <= 110; ++y) {
      const int d = std::abs(y - 100);
      const uint32_t want = (x >= 100 && x <= 200 && d <= 4) ? Rgb565(2 * (5 - d), 4 * (5 - d), 2 * (5 - d)) : 0;
      EXPECT_EQ(shown.Pixel(x, y), want) << x << "," << y;
    }
}

// Width 2 (half 1): each edge's centre line gets twice 0x0841, its neighbours
// once; the inside stays as it was.
TEST_F(CoreHost, GlowRectDrawsItsFourEdges) {
  Fill(0);
  rect_(20, 20, 70, 60, 0x0841, 2, target_);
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

TEST_F(CoreHost, FullScreenAddAndMultiplyGiveTheirChannelValues) {
  Fill(0x0841);
  quad_(0, 0, 0x0841, 640, 0, 0x0841, 640, 480, 0x0841, 0, 480, 0x0841, 2);
  PlatImage shown = Present();
  EXPECT_EQ(shown.Pixel(0, 0), 0x1082u);
  EXPECT_EQ(shown.Pixel(639, 479), 0x1082u);
  quad_(0, 0, 0xFFFF, 640, 0, 0xFFFF, 640, 480, 0xFFFF, 0, 480, 0xFFFF, 2);
  shown = Present();
  EXPECT_EQ(shown.Pixel(320, 240), 0xFFFFu);
  quad_(0, 0, 0xFFFF, 640, 0, 0xFFFF, 640, 480, 0xFFFF, 0, 480, 0xFFFF, -1);
  shown = Present();
  EXPECT_EQ(shown.Pixel(0, 0), 0xF7DEu);
  EXPECT_EQ(shown.Pixel(639, 479), 0xF7DEu);
}

TEST_F(CoreHost, FrameTintThenOverlaysByDepthAreDrawnAndPresented) {
  std::vector<uint16_t> px(16, 0);
  std::unique_ptr<RunSprite, FreeDeleter> a, b, c;
  std::fill(px.begin(), px.end(), 0x001F);
  a.reset(ConvertToRunSprite(px.data(), 4, 4));
  std::fill(px.begin(), px.end(), 0x07E0);
  b.reset(ConvertToRunSprite(px.data(), 4, 4));
  std::fill(px.begin(), px.end(), 0x0010);
  c.reset(ConvertToRunSprite(px.data(), 4, 4));
  Fill(0);
  start_(1);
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
  EXPECT_EQ(shown.Pixel(101, 104), 0x0010u);
  EXPECT_EQ(shown.Pixel(105, 105), 0x001Fu);
  EXPECT_EQ(shown.Pixel(106, 106), 0xF800u);
}

}  // namespace
