// The two processor-drawn plug-ins side by side: the same host scene, frame
// after frame, through morva3 on a display that cannot blit (its layers then
// draw with the processor) and through morva4 on that display and on one
// that can blit (morva4 never blits). Every presented frame must be the same
// bytes in all three.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Morvane.h"
#include "MorvaneScene.h"
#include "RunSprite.h"
#include "morvane_library.h"
#include "plat/testing.h"
#include "plugin_rows_support.h"
#include "run_sprite_support.h"
#include "scratch_dir_support.h"

namespace {

constexpr int W = 640, H = 480;

// Sprite pixels: a disc of `colour` with a darker rim, transparent (0)
// outside it.
SpritePtr Disc(int w, int h, uint16_t colour) {
  std::vector<uint16_t> px(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = 2 * x - w + 1, dy = 2 * y - h + 1;
      const int d = dx * dx * h * h + dy * dy * w * w, r = w * w * h * h;
      if (d < r) px[static_cast<size_t>(y) * w + x] = d * 5 < r * 4 ? colour : static_cast<uint16_t>((colour >> 1) & 0x7BEF);
    }
  return SpritePtr(ConvertToRunSprite(px.data(), w, h));
}

// What a scene uses: tiles, sprites, and the frames it draws.
struct SceneData {
  std::vector<std::vector<uint16_t>> tiles;
  SpritePtr leaf = Disc(24, 16, 0x07E0), rock = Disc(40, 30, 0x8410), lamp = Disc(20, 20, 0xFFE0);
  SceneData() {
    for (int i = 0; i < 16; ++i) {
      tiles.emplace_back(64 * 64);
      for (int p = 0; p < 64 * 64; ++p)
        tiles[i][p] = static_cast<uint16_t>(((i * 3 + p % 64 / 4) & 31) | (((p / 64 + i * 5) & 63) << 5) | ((i * 2) << 11));
    }
  }
};

// One frame's host calls between BeginFrame and PrepareFrame.
using FrameFn = std::function<void(CWorldRenderer&, const SceneData&, int frame, int x, int y)>;

struct ParityScene {
  const char* name;
  int frames;
  std::function<void(CWorldRenderer&)> setUp;  // once, after Init
  std::function<void(int frame, int* x, int* y)> view;
  FrameFn requests;
};

// Every visible cell placed, its tile chosen by its world cell; some cells
// carry an overlay in their own plane (composed into the cell), some one in
// another plane (handed on as a cover tile), some are flagged, one column has
// no tile.
void PlaceTiles(CWorldRenderer& r, const SceneData& d, int x, int y) {
  const int x0 = -(x % 64), y0 = -(y % 64);
  for (int cy = y0; cy < H; cy += 64)
    for (int cx = x0; cx < W; cx += 64) {
      const int wx = (x + cx) / 64 + 100, wy = (y + cy) / 64 + 100;
      const int i = (wx * 7 + wy * 3) % 16;
      const uint16_t* tile = wx % 9 == 4 ? nullptr : d.tiles[i].data();
      const RunSprite* own = i % 5 == 0 ? d.leaf.get() : nullptr;
      const RunSprite* cover = i % 6 == 1 ? d.rock.get() : nullptr;
      r.PlaceTile(tile, own, cover, 1, 0, i % 4 == 0 ? 1 : 0, 0, cover ? 40 : -9999);
    }
}

// A lamp light that wanders with the frames.
void AddLamp(CWorldRenderer& r, int frame) {
  LightRecord lamp{};
  lamp.x = -120 + frame * 23;
  lamp.y = 20;
  lamp.z = 40 - frame * 11;
  lamp.red = 1.0f, lamp.green = 0.85f, lamp.blue = 0.5f;
  lamp.contrast = 1.0f;
  lamp.id = 7;
  lamp.time = 40;
  lamp.area = -1;
  lamp.point = {260, 40, 0, 0, 0, 0};
  r.AddLight0(&lamp);
}

// The fresh shroud (all covered) revealed around the view's middle.
void RevealMiddle(CWorldRenderer& r) {
  r.SetShroud(1);
  for (int i = 0; i < 16; ++i) r.RevealShroud(2000, 2000, 0, 0, 14);
}

const ParityScene kScenes[] = {
    {"unlit_tiles_scrolling", 6, [](CWorldRenderer& r) { r.ClearShroud(); r.SetLightColour(0, 1.0f, 1.0f, 1.0f); },
     [](int f, int* x, int* y) { *x = 13 + f * 37; *y = 29 - f * 41; },
     [](CWorldRenderer& r, const SceneData& d, int, int x, int y) { PlaceTiles(r, d, x, y); }},
    {"lit_tiles_moving_lamp", 5, [](CWorldRenderer& r) { r.ClearShroud(); r.SetLightColour(2, 0.3f, 0.3f, 0.4f); },
     [](int f, int* x, int* y) { *x = -10 + f; *y = 5; },
     [](CWorldRenderer& r, const SceneData& d, int f, int x, int y) {
       AddLamp(r, f);
       PlaceTiles(r, d, x, y);
     }},
    {"shrouded_lit_tiles_cache_cycle", 6,
     [](CWorldRenderer& r) {
       RevealMiddle(r);
       r.SetLightColour(2, 0.4f, 0.35f, 0.3f);
       r.SetTileCacheMode(4, 1);
     },
     [](int f, int* x, int* y) { *x = 2000 - 320 + f * 64; *y = 2000 - 240 + f * 3; },
     [](CWorldRenderer& r, const SceneData& d, int f, int x, int y) {
       AddLamp(r, f);
       PlaceTiles(r, d, x, y);
     }},
};

// Frame `f` of a scene through a started plug-in.
using PlayFn = std::function<void(MorvaneLibrary& lib, int f)>;

// The presented frames through `library` on a display that can blit (with a
// colour key) or not.
std::vector<PlatImage> Frames(const char* library, bool canBlit, int count,
                              const std::function<PlayFn(MorvaneLibrary&)>& start) {
  std::vector<PlatImage> frames;
  std::optional<ScratchDirectory> scratch;
  scratch.emplace("parity_host");
  PlatDeviceConfig device = PlatDefaultDevice();
  if (!canBlit) device.caps &= ~static_cast<DWORD>(DDCAPS_BLT | DDCAPS_COLORKEY);
  PlatReset({device});
  {
    MorvaneLibrary lib(library);
    EXPECT_TRUE(lib.Loaded()) << lib.Error();
    if (!lib.Loaded() || lib.Init(GetModuleHandleA(nullptr), &DefWindowProcA, 1) != 1) {
      ADD_FAILURE() << "cannot start " << library;
      return frames;
    }
    const PlayFn play = start(lib);
    for (int f = 0; f < count; ++f) {
      std::vector<uint16_t> clear(static_cast<size_t>(W) * H, 0x1234);
      lib.Target()->WriteRect(clear.data(), 0, 0, W, H);
      play(lib, f);
      frames.emplace_back();
      EXPECT_TRUE(PlatGetWindowImage(lib.Window(), &frames.back()));
    }
    lib.Shutdown();
  }
  EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
  return frames;
}

// A scene of calls written out here.
PlayFn CallScene(const ParityScene& scene, const SceneData& data, MorvaneLibrary& lib) {
  scene.setUp(*lib.Renderer());
  return [&scene, &data](MorvaneLibrary& l, int f) {
    CWorldRenderer& r = *l.Renderer();
    int x = 0, y = 0;
    scene.view(f, &x, &y);
    l.StartFrame(16);
    r.BeginFrame(x, y);
    scene.requests(r, data, f, x, y);
    r.PrepareFrame();
    r.RenderFrame(l.Target());
    r.FinishFrame(l.Target());
    EXPECT_EQ(l.EndFrame(), 0);
  };
}

// How many pixels of a frame differ, the first reported.
int Differences(const PlatImage& a, const PlatImage& b, const std::string& what) {
  if (a.width != b.width || a.height != b.height) {
    ADD_FAILURE() << what << ": sizes differ";
    return 1;
  }
  int bad = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y) && bad++ == 0)
        ADD_FAILURE() << what << " at " << x << "," << y << ": " << a.Pixel(x, y) << " against " << b.Pixel(x, y);
  return bad;
}

class PluginParity : public ::testing::TestWithParam<ParityScene> {};
INSTANTIATE_TEST_SUITE_P(Scenes, PluginParity, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<ParityScene>& info) { return std::string(info.param.name); });

// Frame for frame the same pixels from morva3 without blits, morva4 without
// them and morva4 on a display that can blit; and no blank frames.
void ExpectParity(int count, const std::function<PlayFn(MorvaneLibrary&)>& start) {
  const auto reference = Frames(PluginRowNamed("morva3").library, false, count, start);
  const auto software = Frames(PluginRowNamed("morva4").library, false, count, start);
  const auto softwareOnBlitter = Frames(PluginRowNamed("morva4").library, true, count, start);
  ASSERT_EQ(reference.size(), static_cast<size_t>(count));
  ASSERT_EQ(software.size(), reference.size());
  ASSERT_EQ(softwareOnBlitter.size(), reference.size());
  for (size_t f = 0; f < reference.size(); ++f) {
    const std::string what = "frame " + std::to_string(f);
    EXPECT_EQ(Differences(reference[f], software[f], what), 0);
    EXPECT_EQ(Differences(reference[f], softwareOnBlitter[f], what + " on a blitter"), 0);
    int drawn = 0;
    for (int y = 0; y < reference[f].height; y += 7)
      for (int x = 0; x < reference[f].width; x += 7) drawn += reference[f].Pixel(x, y) != 0x1234 ? 1 : 0;
    EXPECT_GT(drawn, 1000) << what;
  }
}

TEST_P(PluginParity, Morva4DrawsWhatMorva3DrawsWithoutBlits) {
  const SceneData data;
  const ParityScene& scene = GetParam();
  ExpectParity(scene.frames, [&](MorvaneLibrary& lib) { return CallScene(scene, data, lib); });
}

// Scenes in the scene text: the benchmark frame scene in each regime, and
// entities of every pass over lit floor and flagged cells (no shroud) with
// overlapping depth callbacks (their order shows in the picture), the entity cache
// double-buffered and cycling.
struct TextScene {
  const char* name;
  int frames;
  std::string text;
};

const char* kPasses = R"(
sprite man 40 60 31
sprite wide 70 40 35
sprite ghost 36 36 33 alpha
sprite spark 30 30 34 glow
sprite rug 40 30 7
tile a 1 mode 1 0
tile b 2 mode 1 0 flags 1
tile c 3 mode 2 0 overlay rug overplane 40
tile d 4 mode 1 0 sprite rug
set dark 0
set colour 2 0.2 0.2 0.25
set entitycache 4
set tilecache 2 1
set clearshroud
frame 1 5 3
place map a b c d b a
light 0 0 20 0 1.0 0.9 0.7 0 0 0 1.0 1 -1 300 60 0 0
light 0 200 20 100 0.5 0.7 1.0 0 0 0 1.0 2 -1 200 40 0 0
entity man 100 100 900 key 1 flags 0x8 base 16 light -300 -200 -8 300 200 8
entity man 140 120 800 key 2 flags 0x88 base 24 light -300 -200 -8 300 200 8
entity wide 200 150 700 key 3 flags 0x20 reflect 4
entity man 260 90 650 key 4 flags 0x60 opacity 150
entity wide 300 200 600 key 5 flags 0x100 opacity 240
entity ghost 350 120 550 key 6 flags 0x4000
entity spark 380 160 500 key 7 flags 0x8000 colour 0xFFA040
entity man 420 200 450 key 8 flags 0x200000
entity man 470 250 400 key 9 flags 0x80008 base 8
entity man -20 300 350 key 10 opacity 230
entity wide 600 420 300 key 11 flags 0x40
plain man 500 100 625 flags 0x20 opacity 90
plain wide 520 300 320
callback 860 90 90 200 80 0x001F
callback 600 150 110 200 80 0x07E0
callback 600 160 130 40 40 0xF800
callback -2000000 0 0 30 30 0xFFFF
motion lights 7 3
motion view 5 2
)";

const TextScene kTextScenes[] = {
    {"frame_scene_steady", 4, scene::FrameSceneText(W, H, 40, 8, 0)},
    {"frame_scene_moving_lights", 6, scene::FrameSceneText(W, H, 40, 8, 1)},
    {"frame_scene_scrolling", 6, scene::FrameSceneText(W, H, 40, 8, 2)},
    {"frame_scene_worst", 5, scene::FrameSceneText(W, H, 40, 8, 3)},
    {"every_pass_moving", 9, kPasses},
};

class TextParity : public ::testing::TestWithParam<TextScene> {};
INSTANTIATE_TEST_SUITE_P(Scenes, TextParity, ::testing::ValuesIn(kTextScenes),
                         [](const ::testing::TestParamInfo<TextScene>& info) { return std::string(info.param.name); });

TEST_P(TextParity, Morva4DrawsWhatMorva3DrawsWithoutBlits) {
  const TextScene& text = GetParam();
  ExpectParity(text.frames, [&](MorvaneLibrary&) -> PlayFn {
    auto sc = std::make_shared<scene::Scene>(scene::Parse(text.text));
    EXPECT_EQ(sc->error, "");
    return [sc](MorvaneLibrary& l, int f) {
      const scene::Player p{l.Renderer(), l.Target(), l.StartFrame, l.EndFrame};
      EXPECT_EQ(scene::PlayFrame(*sc, p, f), 0);
    };
  });
}

}  // namespace
