// Whole scenes through each plug-in as a host loads it, compared with the
// picture composed on the test side (scene_oracle.h), on stand-in devices
// without blits, with blits, and with blits and colour-keyed blits. The
// Direct3D plug-in plays the same scenes (and the frame scene) on the
// stand-in's Direct3D device, which must be asked nothing outside its model;
// every plug-in leaves no object alive and calls none after its release.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MorvaneScene.h"
#include "Noise.h"
#include "morvane_library.h"
#include "plat/testing.h"
#include "plugin_rows_support.h"
#include "scene_oracle.h"
#include "scratch_dir_support.h"

// The scenes here have no noise lights, whose values come from the
// plug-in's own tables.
float oracle::Noise4(float, float, float, float) {
  ADD_FAILURE() << "no noise light is expected in these scenes";
  return 0;
}

namespace {

constexpr int W = 640, H = 480;

struct Device {
  const char* name;
  bool blit, colourKey;
};
void PrintTo(const Device& d, std::ostream* os) { *os << d.name; }
const Device kDevices[] = {{"processor", false, false}, {"blit", true, false}, {"blitkey", true, true}};

// One plug-in on one stand-in device, with its renderer ready for a scene.
class Session {
 public:
  Session(const PluginRow& row, const Device& device) : composed(row.directDrawDisplay), scratch_("scene_host") {
    PlatDeviceConfig config = PlatDefaultDevice();
    if (!device.blit) config.caps &= ~static_cast<DWORD>(DDCAPS_BLT);
    if (!device.colourKey) config.caps &= ~static_cast<DWORD>(DDCAPS_COLORKEY);
    PlatReset({config});
    lib_ = std::make_unique<MorvaneLibrary>(row.library);
    if (!lib_->Loaded() || lib_->Init(GetModuleHandleA(nullptr), &DefWindowProcA, 1) != 1) return;
    player.renderer = lib_->Renderer();
    player.target = lib_->Target();
    player.startFrame = lib_->StartFrame;
    player.endFrame = lib_->EndFrame;
    is565 = lib_->GetInfo(kMorvaneInfoRGB565) != 0;
  }
  ~Session() {
    if (player.renderer) lib_->Shutdown();
    lib_.reset();
    EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
    EXPECT_EQ(PlatUseAfterReleaseCalls(), std::vector<std::string>{});
    EXPECT_EQ(PlatUnsupported(), std::vector<std::string>{});
  }
  bool Ready() const { return player.renderer != nullptr; }

  // Plays frame `index` and answers what the window shows; the stand-in's
  // counters of the preparation and of the layers' drawing are kept.
  std::vector<uint16_t> Play(scene::Scene& sc, int index) {
    const scene::Frame frame = scene::FrameAt(sc, index);
    scene::ApplySettings(player, frame);
    scene::SubmitFrame(sc, player, frame);
    PlatResetCounters();
    player.renderer->PrepareFrame();
    prepared = PlatGetCounters();
    PlatResetCounters();
    player.renderer->RenderFrame(player.target);
    drawn = PlatGetCounters();
    player.renderer->FinishFrame(player.target);
    EXPECT_EQ(player.endFrame(), 0);
    PlatImage shown;
    std::vector<uint16_t> out(static_cast<size_t>(W) * H);
    EXPECT_TRUE(PlatGetWindowImage(lib_->Window(), &shown));
    for (int y = 0; y < H && shown.width == W; ++y)
      for (int x = 0; x < W; ++x) out[static_cast<size_t>(y) * W + x] = static_cast<uint16_t>(shown.Pixel(x, y));
    return out;
  }

  scene::Player player;
  bool is565 = true;
  // The oracle predicts the pictures of the plug-ins that compose with the
  // blitters; the Direct3D one's triangles are held to the stand-in's model.
  bool composed = true;
  PlatCounters prepared, drawn;

 private:
  ScratchDirectory scratch_;
  std::unique_ptr<MorvaneLibrary> lib_;
};

// Pixels that differ, the first few named.
int Differences(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want, const std::string& what) {
  int bad = 0;
  for (size_t i = 0; i < got.size() && i < want.size(); ++i)
    if (got[i] != want[i] && bad++ < 3)
      ADD_FAILURE() << what << " at " << i % W << "," << i / W << ": " << std::hex << got[i] << " want " << want[i];
  return bad + static_cast<int>(got.size() != want.size());
}

scene::Scene Read(const std::string& text) {
  scene::Scene sc = scene::Parse(text);
  EXPECT_EQ(sc.error, "");
  return sc;
}

// Plays frames (every written one by default) and checks each against the
// oracle; `each` sees the frame's index after it was played.
template <class Each>
void ExpectFramesAsComposed(Session& s, scene::Scene& sc, const std::string& name, int frames, Each each,
                            bool fog = false) {
  scene_oracle::Composer oracle(W, H, s.is565);
  if (fog) oracle.fog = std::make_unique<scene_oracle::Ambient>(W, H, NoisePermutation);
  for (int i = 0; i < frames; ++i) {
    const scene::Frame frame = scene::FrameAt(sc, i);
    oracle.Settings(frame);
    oracle.Tiles(sc, frame);
    oracle.Entities(sc, frame);
    const std::vector<uint16_t> shown = s.Play(sc, i);
    if (s.composed)
      EXPECT_EQ(Differences(shown, oracle.screen, name + " frame " + std::to_string(i)), 0);
    else
      EXPECT_EQ(PlatUnsupported(), std::vector<std::string>{}) << name << " frame " << i;
    each(i, frame, oracle);
  }
}
void ExpectFramesAsComposed(Session& s, scene::Scene& sc, const std::string& name) {
  ExpectFramesAsComposed(s, sc, name, scene::FrameCount(sc), [](int, const scene::Frame&, const scene_oracle::Composer&) {});
}

// A scene on a fresh plug-in, every written frame against the oracle.
void ExpectScene(const PluginRow& row, const Device& device, const std::string& text, const std::string& name) {
  Session s(row, device);
  ASSERT_TRUE(s.Ready());
  scene::Scene sc = Read(text);
  ExpectFramesAsComposed(s, sc, name);
}

class Scenes : public ::testing::TestWithParam<std::tuple<PluginRow, Device>> {
 protected:
  const PluginRow& Row() const { return std::get<0>(GetParam()); }
  const Device& Dev() const { return std::get<1>(GetParam()); }
};

struct DeviceName {
  std::string operator()(const ::testing::TestParamInfo<std::tuple<PluginRow, Device>>& info) const {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
  }
};
INSTANTIATE_TEST_SUITE_P(Plugins, Scenes, EveryBlitterPluginWith(::testing::ValuesIn(kDevices)), DeviceName());

// The scenes every plug-in plays: pictures by the oracle where it predicts
// them, the stand-in's model for the Direct3D plug-in.
class SceneTexts : public Scenes {};
INSTANTIATE_TEST_SUITE_P(Plugins, SceneTexts, EveryBlitterPluginWith(::testing::ValuesIn(kDevices)), DeviceName());
INSTANTIATE_TEST_SUITE_P(Direct3D, SceneTexts,
                         ::testing::Combine(::testing::Values(PluginRowNamed("morva1")), ::testing::Values(kDevices[2])),
                         DeviceName());

const char* kTiles = R"(
tile a 1 mode 1 0
tile b 2 mode 1 0
tile c 3 mode 2 0
tile d 4 mode 0 0
sprite rug 40 30 7
tile e 5 mode 1 0 sprite rug
)";

// Lit ground (re-lit every frame) and the first frame's light.
const char* kLitFirstFrame = R"(
set clearshroud
set colour 2 0 0 0
set sampling 1
frame 1 0 0
place a b
light 0 0 20 0 1.0 1.0 1.0 0 0 0 1.0 1 0 500 300 0 0
)";

const char* kEntities = R"(
sprite man 40 60 31
sprite wide 70 40 35
sprite ghost 36 36 33 alpha
sprite spark 30 30 34 glow
)";

// Unlit (level mode 0, shroud cleared): every cell as placed, cut at every
// screen edge, at origins that align differently, the last one negative
// (its uncovered strip keeps the previous frame).
TEST_P(SceneTexts, S1UnlitTilesCoverTheScreenAtEveryOrigin) {
  ExpectScene(Row(), Dev(), std::string(kTiles) + R"(
set clearshroud
set colour 0 1.0 1.0 1.0
frame 1 0 0
place a b c d e
frame 2 13 29
place a b c d e
frame 3 63 127
place e d c b a
frame 4 700 64
place b c
frame 5 -10 -5
place a e
)", "unlit");
}

// Lit (level mode 2): a light over floor, wall and face tiles; every tile
// lit through its corner levels and the lit spans; Dark on and off.
TEST_P(SceneTexts, S2LitTilesEqualTheOracle) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"white point", "set dark 0\nframe 1 0 0\nplace a b c d\nlight 0 0 10 0 1.0 1.0 1.0 0 0 0 1.0 1 0 260 40 0 0\n"},
      {"coloured point, dark", "set dark 1\nframe 1 32 0\nplace a c\nlight 0 -100 20 60 1.0 0.3 0.6 0 0 0 1.0 1 0 300 90 0 0\n"},
      {"segment and point", "set dark 0\nframe 1 0 0\nplace d a\nlight 5 -200 10 0 0.5 0.9 0.4 0 0 0 1.0 2 0 200 10 100 170 30 0 0\n"
                            "light 0 150 30 -80 0.7 0.7 1.0 0 0 0 1.0 3 0 150 20 0 0\n"},
  };
  for (const Case& c : cases) {
    ExpectScene(Row(), Dev(), std::string(kTiles) + "set clearshroud\nset colour 2 0 0 0\n" + c.text, c.name);
  }
}

// Occluders and openings across two areas: tiles of area 1 and area 2, a
// light of area 1 behind a blocker, passing into area 2 through an opening.
TEST_P(SceneTexts, S3OccludersAndOpeningsAcrossTwoAreas) {
  ExpectScene(Row(), Dev(), std::string(kTiles) + R"(
tile in1 8 mode 1 0 ref 1
tile in2 9 mode 1 0 ref 2
set clearshroud
set colour 2 0 0 0
set tracing 1
frame 1 0 0
place in1 in1 in2 in2 in1
light 0 -60 20 40 1.0 0.9 0.8 0 0 0 1.0 1 1 400 60 1 1
blocker -120 0 -40 -100 80 200
opening 0 0 -300 40 80 300
)", "areas");
}

// Shroud states: fresh (every tile covered: black), cleared, revealed
// step by step with partly covered cells darkened at their corners.
TEST_P(SceneTexts, S4ShroudStates) {
  std::string text = std::string(kTiles) + "set colour 0 1.0 1.0 1.0\nframe 1 0 0\nplace a b c\n";
  for (int i = 0; i < 15; ++i) text += "set reveal 320 240 0 0 6\n";
  text += "frame 2 0 0\nplace a b c\n";
  for (int i = 0; i < 9; ++i) text += "set reveal 200 200 0 0 14\n";
  text += "frame 3 0 0\nplace a b c\nset clearshroud\nframe 4 0 0\nplace a b c\n";
  ExpectScene(Row(), Dev(), text, "shroud");
}

// The layers' blits on a device that blits: BltFast for cells wholly on the
// screen, Blt for cells cut by an edge, colour fills for covered cells; none
// without blits (and none in a plug-in that does not blit its cells).
TEST_P(Scenes, CellsReachTheBackBufferByTheirBlits) {
  Session s(Row(), Dev());
  ASSERT_TRUE(s.Ready());
  std::string text = std::string(kTiles) + "set colour 0 1.0 1.0 1.0\n";
  for (int i = 0; i < 15; ++i) text += "set reveal 320 240 0 0 14\n";
  text += "frame 1 0 0\nplace a b c d e\nframe 2 13 29\nplace a b c d e\n";
  scene::Scene sc = Read(text);
  const bool blits = Dev().blit && Row().referenceDevice;
  ExpectFramesAsComposed(s, sc, "blits", 2, [&](int, const scene::Frame&, const scene_oracle::Composer& oracle) {
    uint64_t fast = 0, cut = 0;
    for (const scene::CellPlacement& c : oracle.drawn)
      (c.x >= 0 && c.y >= 0 && c.x + 64 <= W && c.y + 64 <= H ? fast : cut)++;
    EXPECT_GT(fast, 0u);
    EXPECT_GT(cut, 0u);
    EXPECT_GT(oracle.covered.size(), 0u);
    EXPECT_EQ(s.drawn.bltFast, blits ? fast : 0u);
    EXPECT_EQ(s.drawn.blt - s.drawn.bltColorFill, blits ? cut : 0u);
    EXPECT_EQ(s.drawn.bltColorFill, blits ? static_cast<uint64_t>(oracle.covered.size()) : 0u);
  });
}

// The depth map in a target of the host's (slot 46): the tiles' ramps inside
// the frame's dirty rectangles, the earlier values everywhere else; then the
// entities' values over exactly their pictures, after the tiles.
TEST_P(Scenes, DepthMapIsWrittenInsideTheDirtyRectanglesOnly) {
  Session s(Row(), Dev());
  ASSERT_TRUE(s.Ready());
  constexpr int kStride = W + 24;
  std::vector<uint16_t> depth(static_cast<size_t>(kStride) * H, 0x5555);
  s.player.renderer->SetDepthOrigin(depth.data(), kStride * 2);
  scene::Scene sc = Read(std::string(kTiles) + kEntities + R"(
tile far 11 mode 2 -700
tile none 12 mode 3 5
set clearshroud
set colour 0 1.0 1.0 1.0
frame 1 0 0
place a far c d none
dirty 30 40 300 200
dirty 400 -20 700 90
frame 2 10 0
place d a none far
dirty 100 300 500 470
frame 3 0 0
place a c
entity man 40 50 500 mode 0 7
entity man 150 60 400 mode 1 -3 flags 0x20
entity wide 260 70 300 mode 2 900 flags 0x40
entity man 400 80 200 mode 6 11 flags 0x60
entity man 500 90 100 mode 3 5
entity ghost 560 100 90 mode 2 1 flags 0x4000
dirty 20 40 330 150
dirty 380 60 620 200
)");
  std::vector<uint16_t> want = depth;
  ExpectFramesAsComposed(s, sc, "depth", 3, [&](int i, const scene::Frame& frame, const scene_oracle::Composer& oracle) {
    oracle.TileDepth(sc, frame, &want, kStride);
    oracle.EntityDepth(frame, &want, kStride);
    EXPECT_EQ(depth, want) << "frame " << i;
  });
  // Each rectangle was written somewhere.
  for (const auto& r : {std::vector<int>{30, 40, 300, 200}, {400, 0, 640, 90}, {100, 300, 500, 470}}) {
    int written = 0;
    for (int y = r[1]; y < r[3]; ++y)
      for (int x = r[0]; x < r[2]; ++x) written += want[static_cast<size_t>(y) * kStride + x] != 0x5555;
    EXPECT_GT(written, 0) << r[0] << "," << r[1];
  }
  s.player.renderer->SetDepthOrigin(nullptr, 0);
}

// Cell surfaces lost, and locks that find them still drawing, while the
// cells are refilled: restored, and the same picture.
TEST_P(Scenes, LostAndBusyCellSurfacesKeepThePicture) {
  Session s(Row(), Dev());
  ASSERT_TRUE(s.Ready());
  scene::Scene sc = Read(std::string(kTiles) + R"(
set clearshroud
set colour 2 0 0 0
set sampling 1
frame 1 0 0
place a b c d
light 0 0 10 0 1.0 1.0 1.0 0 0 0 1.0 1 0 260 40 0 0
frame 2 0 0
place d c b a
light 0 0 10 0 1.0 1.0 1.0 0 0 0 1.0 1 0 260 40 0 0
)");
  ExpectFramesAsComposed(s, sc, "lost", 2, [&](int i, const scene::Frame&, const scene_oracle::Composer&) {
    if (i != 0) return;
    for (const PlatSurfaceInfo& info : PlatLiveSurfaces())
      if (info.width == 64 && info.height == 64) PlatLoseSurface(info.surface);
    PlatFailNext(PlatFail::Lock, DDERR_WASSTILLDRAWING, 4);
  });
  if (Dev().blit && Row().referenceDevice) {
    EXPECT_GT(s.prepared.restore, 0u);
  }
}

// Cached cells over 40 frames: an unchanged frame renders no cell again (no
// refill of a cell surface), a scroll by half the screen renders only the
// cells that wrapped around, one pixel more renders every visible cell, and
// scrolling a pixel at a time keeps the picture.
TEST_P(SceneTexts, S5CellsAreKeptWhileTheViewScrolls) {
  Session s(Row(), Dev());
  ASSERT_TRUE(s.Ready());
  scene::Scene sc = Read(std::string(kTiles) + R"(
tile f 6 mode 1 0
tile g 7 mode 1 0
set clearshroud
set colour 0 1.0 1.0 1.0
frame 1 0 0
place map a b c d e f g
frame 2 0 0
place map a b c d e f g
frame 3 320 0
place map a b c d e f g
frame 4 641 0
place map a b c d e f g
motion view 1 1
)");
  const bool refills = Dev().blit && Row().referenceDevice;
  // Visible cells: 10 x 8 at an aligned origin, 11 x 8 at x = 641.
  const uint64_t rendered[] = {80, 0, 5 * 8, 11 * 8};
  ExpectFramesAsComposed(s, sc, "scroll", 40, [&](int i, const scene::Frame&, const scene_oracle::Composer&) {
    if (i < 4) {
      EXPECT_EQ(s.prepared.lock, refills ? rendered[i] : 0u) << "frame " << i;
    }
  });
}

// Unlit entities over unlit tiles: every blend mode and orientation,
// overlaps, a queued plain record, every screen edge.
TEST_P(SceneTexts, S1UnlitEntitiesInEveryModeAndOrientation) {
  ExpectScene(Row(), Dev(), std::string(kTiles) + kEntities + R"(
set clearshroud
set colour 0 1.0 1.0 1.0
frame 1 0 0
place a b c d e
entity man 10 10 900
entity man 40 20 800 flags 0x20
entity man 100 30 700 flags 0x40
entity man 130 35 600 flags 0x60
entity man 200 50 500 opacity 200
entity man 220 60 450 opacity 128 flags 0x20
entity man 240 70 440 opacity 60 flags 0x40
entity man 260 80 430 opacity 20
entity wide 250 90 425 opacity 100 flags 0x60
entity ghost 300 100 420 flags 0x4000
entity spark 330 110 410 flags 0x8000 colour 0xFFA040
entity spark 360 120 405 flags 0x800000 colour 0x2040F0
entity man 390 130 400 flags 0x200000
entity man 420 140 395 flags 0x200060
entity man -20 200 390
entity wide 600 210 380 flags 0x20
entity man 300 -30 370 flags 0x40
entity wide 320 450 360
entity man 500 300 350 flags 0x100
plain man 520 310 355
plain wide 540 320 345 opacity 128 flags 0x20
entity man 700 300 340
entity man 100 -80 330
)", "entities");
}

// One lit tile and one lit entity, pixel for pixel: a light near both so
// that every corner is lit; Dark off and on, the entity upright and turned.
TEST_P(SceneTexts, S2LitEntityOverLitTiles) {
  for (const char* setting : {"set dark 0\n", "set dark 1\n"})
    for (const char* flags : {"0", "0x20", "0x60"}) {
      ExpectScene(Row(), Dev(), std::string(kTiles) + kEntities + setting + R"(
set clearshroud
set colour 2 0 0 0
frame 1 0 0
place a
light 0 -10 20 0 1.0 0.95 0.9 0 0 0 1.0 1 0 400 250 0 0
entity wide 270 200 500 mode 2 0 light -400 -300 -8 400 300 8 flags )" + flags + "\n", std::string("lit entity ") + flags);
    }
}

// Callbacks fire in key order around the items: one keyed 450 paints over
// the entity at depth 500 and under the one at depth 400; one keyed at an
// item's depth fires after it; one below every depth fires at the end.
TEST_P(Scenes, DepthCallbacksFireBetweenTheItems) {
  ExpectScene(Row(), Dev(), std::string(kTiles) + kEntities + R"(
set clearshroud
set colour 0 1.0 1.0 1.0
frame 1 0 0
place a b
entity wide 100 100 500
entity wide 150 120 400
callback 450 90 90 200 80 0x001F
entity man 400 100 300
callback 300 380 90 20 200 0x07E0
callback -2000000 0 0 10 10 0xF800
)", "callbacks");
}

// Opaque cached entities reach the back buffer by keyed blits where the
// display can blit with a colour key; translucent and queued ones do not.
// Their surfaces lost, or busy, are refilled with the same picture.
TEST_P(Scenes, OpaqueEntriesAreKeyedBlitsAndSurviveLostSurfaces) {
  Session s(Row(), Dev());
  ASSERT_TRUE(s.Ready());
  scene::Scene sc = Read(std::string(kTiles) + kEntities + kLitFirstFrame + R"(
entity man 10 10 900
entity man 80 20 800 flags 0x20
entity wide 160 30 700 flags 0x40
entity man 260 40 600 opacity 128
plain man 330 50 500
entity man 400 60 450 flags 0x60
frame 2 0 0
place a b
light 0 0 20 0 1.0 1.0 1.0 0 0 0 1.0 1 0 500 300 0 0
entity man 10 10 900 flags 0x40000
entity man 80 20 800 flags 0x40020
entity wide 160 30 700 flags 0x40040
entity man 260 40 600 opacity 128
plain man 330 50 500
entity man 400 60 450 flags 0x40060
)");
  const bool keyed = Dev().blit && Dev().colourKey && Row().referenceDevice;
  ExpectFramesAsComposed(s, sc, "keyed", 2, [&](int i, const scene::Frame&, const scene_oracle::Composer&) {
    EXPECT_EQ(s.drawn.bltKeySrc, keyed ? 4u : 0u) << "frame " << i;
    EXPECT_EQ(s.player.renderer->CountEntities(10), keyed ? 5 : 0);
    if (i != 0) return;
    for (const PlatSurfaceInfo& info : PlatLiveSurfaces())
      if (info.hasSourceKey && !info.primary && !info.backBuffer) PlatLoseSurface(info.surface);
    PlatFailNext(PlatFail::Lock, DDERR_WASSTILLDRAWING, 3);
  });
  if (keyed) {
    EXPECT_GT(s.prepared.restore, 0u);
  }
}

// Shadows over floor cells (half the unlit ground, a quarter in Dark mode,
// black when forced; squashed and displaced), none over wall cells;
// reflections over flagged cells; the flagged cells' sprites stand in front
// as cover tiles; a cover overlay casts its shape.
TEST_P(SceneTexts, S6ShadowsAndReflectionsOverFloorAndFlaggedCells) {
  struct Case {
    const char* name;
    const char* settings;
  } cases[] = {{"half", "set dark 0\n"}, {"quarter", "set dark 1\n"}, {"black", "set dark 0\nset switch 1 1\n"}};
  for (const Case& c : cases) {
    ExpectScene(Row(), Dev(), std::string(kTiles) + kEntities + c.settings + R"(
sprite post 20 40 41
tile pool 21 mode 1 0 flags 1
tile pier 22 mode 1 0 flags 2 sprite post
tile wall 23 mode 0 0
tile rock 24 mode 1 0 overlay post
set clearshroud
set colour 2 0 0 0
frame 1 0 0
place a pool a wall pier b rock a pool wall
light 0 0 20 0 1.0 0.9 0.8 0 0 0 1.0 1 0 600 300 0 0
entity man 60 40 900 flags 0x8 base 40 mode 2 0 light -400 -300 -8 400 300 8
entity man 170 20 800 flags 0x88 base 24 mode 2 0 light -400 -300 -8 400 300 8
entity wide 300 100 700 flags 0x28 base -16 reflect 4 mode 2 0 light -400 -300 -8 400 300 8
entity man 420 120 600 flags 0x48 mode 2 0 light -400 -300 -8 400 300 8
entity man 90 150 500 reflect 2 mode 2 0 light -400 -300 -8 400 300 8
entity man 230 170 450 flags 0x100000 mode 2 0 light -400 -300 -8 400 300 8
plain wide 500 30 400 flags 0x40
entity man 600 260 300 flags 0x80008 base 8 mode 2 0 light -400 -300 -8 400 300 8
)", c.name);
  }
}

// The entity cache over 40 frames: an unchanged frame renders no entry
// again (no refill of an entry surface), a changed one does; an entry not
// asked for is dropped in the 30th frame pass after its last; a key with
// four entries, none fitting, replaces the worst fitting of them, a key
// with three gets a fourth.
TEST_P(SceneTexts, S5EntriesAreKeptReplacedAndEvicted) {
  Session s(Row(), Dev());
  ASSERT_TRUE(s.Ready());
  scene::Scene sc = Read(std::string(kTiles) + kEntities + R"(
sprite s20 20 20 51 solid 0x1234
sprite s40 40 40 52 solid 0x2345
sprite s60 60 60 53 solid 0x3456
sprite s80 80 80 54 solid 0x4567
sprite long 100 30 55 solid 0x5678
)" + kLitFirstFrame + R"(
entity man 10 10 900 key 1
entity wide 100 20 800 key 2
entity s20 10 200 700 key 7
entity s40 40 200 690 key 7
entity s60 90 200 680 key 7
entity s80 160 200 670 key 7
entity s20 300 200 660 key 8
entity s40 330 200 650 key 8
entity s60 380 200 640 key 8
frame 2 0 0
place a b
light 0 0 20 0 1.0 1.0 1.0 0 0 0 1.0 1 0 500 300 0 0
entity man 10 10 900 key 1
entity wide 100 20 800 key 2
frame 3 0 0
place a b
light 0 0 20 0 1.0 1.0 1.0 0 0 0 1.0 1 0 500 300 0 0
entity man 10 10 900 key 1 flags 0x40000
entity long 10 300 700 key 7
entity long 300 300 660 key 8
frame 4 0 0
place a b
light 0 0 20 0 1.0 1.0 1.0 0 0 0 1.0 1 0 500 300 0 0
entity man 10 10 900 key 1
)");
  const bool surfaces = Dev().blit && Dev().colourKey && Row().referenceDevice;
  // Refills (locks of entry surfaces) in the preparation of frames 0 to 2:
  // nine new entries; nothing changed; entry 1 re-rendered on request, the
  // 20 x 20 entry of key 7 replaced (still four), key 8 given a fourth.
  // Frame 0 also refills every visible cell where cells blit.
  const bool cells = Dev().blit && Row().referenceDevice;
  const std::map<int, int> refills = {{0, (surfaces ? 9 : 0) + (cells ? 80 : 0)}, {1, 0}, {2, surfaces ? 3 : 0}};
  // Entries with surfaces after frame i. Pass i + 1 drops those last asked
  // for in pass i - 29: the six of keys 7 and 8 not asked for again in
  // pass 31, entry 2 in pass 32, the two replacements in pass 33.
  const std::map<int, int> entries = {{2, 10}, {29, 10}, {30, 4}, {31, 3}, {32, 1}, {39, 1}};
  std::vector<int> memory;
  ExpectFramesAsComposed(s, sc, "cache", 40, [&](int i, const scene::Frame&, const scene_oracle::Composer&) {
    memory.push_back(s.player.renderer->GetEntityMemory());
    if (refills.count(i)) {
      EXPECT_EQ(s.prepared.lock, static_cast<uint64_t>(refills.at(i))) << "frame " << i;
    }
    if (entries.count(i)) {
      EXPECT_EQ(s.player.renderer->CountEntities(10), surfaces ? entries.at(i) : 0) << "frame " << i;
    }
  });
  EXPECT_EQ(memory[29], memory[2]);
  EXPECT_LT(memory[30], memory[29]);
  EXPECT_LT(memory[31], memory[30]);
  EXPECT_LT(memory[32], memory[31]);
  EXPECT_EQ(memory[39], memory[32]);
}

// Ground fog from fed values (level mode 0, MMX on): tiles and entities on
// revealed ground drawn through the ambient spans, moved towards the light
// tint where the fog is thick; a second frame with other values and another
// tint re-draws what changed.
TEST_P(SceneTexts, S7AmbientFogWithFedValues) {
  std::string text = std::string(kTiles) + kEntities + "set clearshroud\nset colour 0 1.0 1.0 1.0\n";
  auto feed = [&](int seed) {
    // 10 rows of 11 cells (the view at the origin), densities 0 to 1.
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 11; ++c) text += "feed " + std::to_string(((r * 7 + c * 3 + seed) % 5) * 0.25) + "\n";
  };
  text += "frame 1 0 0\nplace a b c d e\n";
  feed(0);
  text += "entity man 100 300 500 mode 2 0\nentity wide 300 380 400 mode 1 0 flags 0x20\nentity man 500 200 300 mode 2 0 flags 0x40\n";
  text += "set lighttint 0.2 0.4 0.9\nframe 2 0 0\nplace a b c d e\n";
  feed(2);
  text += "entity man 100 300 500 mode 2 0 flags 0x40000\nentity wide 300 380 400 mode 1 0 flags 0x40020\n";
  Session s(Row(), Dev());
  ASSERT_TRUE(s.Ready());
  scene::Scene sc = Read(text);
  ExpectFramesAsComposed(s, sc, "fog", 2, [](int, const scene::Frame&, const scene_oracle::Composer&) {}, true);
}

// The frame scene in every regime on the Direct3D plug-in: a few frames
// each, nothing asked of the device outside the stand-in's model.
TEST(Direct3DScenes, TheFrameSceneInEveryRegimeStaysWithinTheModel) {
  for (int regime = 0; regime < 4; ++regime) {
    Session s(PluginRowNamed("morva1"), kDevices[2]);
    ASSERT_TRUE(s.Ready());
    scene::Scene sc = Read(scene::FrameSceneText(800, 600, 40, 8, regime));
    for (int i = 0; i < 6; ++i) {
      s.Play(sc, i);
      EXPECT_EQ(PlatUnsupported(), std::vector<std::string>{}) << "regime " << regime << " frame " << i;
    }
  }
}

}  // namespace
