// Whole scenes through each plug-in as a host loads it, compared with the
// picture composed on the test side (scene_oracle.h), on stand-in devices
// without blits, with blits, and with blits and colour-keyed blits.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MorvaneScene.h"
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
  Session(const PluginRow& row, const Device& device) : scratch_("scene_host") {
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
  }
  bool Ready() const { return player.renderer != nullptr; }

  // Plays frame `index` and answers what the window shows.
  std::vector<uint16_t> Play(scene::Scene& sc, int index) {
    EXPECT_EQ(scene::PlayFrame(sc, player, index), 0);
    PlatImage shown;
    std::vector<uint16_t> out(static_cast<size_t>(W) * H);
    EXPECT_TRUE(PlatGetWindowImage(lib_->Window(), &shown));
    for (int y = 0; y < H && shown.width == W; ++y)
      for (int x = 0; x < W; ++x) out[static_cast<size_t>(y) * W + x] = static_cast<uint16_t>(shown.Pixel(x, y));
    return out;
  }

  scene::Player player;
  bool is565 = true;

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

// Plays every written frame and checks each against the oracle.
void ExpectFramesAsComposed(Session& s, scene::Scene& sc, const std::string& name) {
  scene_oracle::Composer oracle(W, H, s.is565);
  for (int i = 0; i < scene::FrameCount(sc); ++i) {
    const scene::Frame frame = scene::FrameAt(sc, i);
    oracle.Settings(frame);
    oracle.Tiles(sc, frame);
    EXPECT_EQ(Differences(s.Play(sc, i), oracle.screen, name + " frame " + std::to_string(i)), 0);
  }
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
INSTANTIATE_TEST_SUITE_P(Plugins, Scenes, EveryPluginWith(::testing::ValuesIn(kDevices)), DeviceName());

const char* kTiles = R"(
tile a 1 mode 1 0
tile b 2 mode 1 0
tile c 3 mode 2 0
tile d 4 mode 0 0
sprite rug 40 30 7
tile e 5 mode 1 0 sprite rug
)";

// Unlit (level mode 0, shroud cleared): every cell as placed, cut at every
// screen edge, at origins that align differently, the last one negative
// (its uncovered strip keeps the previous frame).
TEST_P(Scenes, S1UnlitTilesCoverTheScreenAtEveryOrigin) {
  Session s(Row(), Dev());
  ASSERT_TRUE(s.Ready());
  scene::Scene sc = Read(std::string(kTiles) + R"(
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
)");
  ExpectFramesAsComposed(s, sc, "unlit");
}

// Lit (level mode 2): a light over floor, wall and face tiles; every tile
// lit through its corner levels and the lit spans; Dark on and off.
TEST_P(Scenes, S2LitTilesEqualTheOracle) {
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
    Session s(Row(), Dev());
    ASSERT_TRUE(s.Ready());
    scene::Scene sc = Read(std::string(kTiles) + "set clearshroud\nset colour 2 0 0 0\n" + c.text);
    ExpectFramesAsComposed(s, sc, c.name);
  }
}

// Occluders and openings across two areas: tiles of area 1 and area 2, a
// light of area 1 behind a blocker, passing into area 2 through an opening.
TEST_P(Scenes, S3OccludersAndOpeningsAcrossTwoAreas) {
  Session s(Row(), Dev());
  ASSERT_TRUE(s.Ready());
  scene::Scene sc = Read(std::string(kTiles) + R"(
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
)");
  ExpectFramesAsComposed(s, sc, "areas");
}

// Shroud states: fresh (every tile covered: black), cleared, revealed
// step by step with partly covered cells darkened at their corners.
TEST_P(Scenes, S4ShroudStates) {
  Session s(Row(), Dev());
  ASSERT_TRUE(s.Ready());
  std::string text = std::string(kTiles) + "set colour 0 1.0 1.0 1.0\nframe 1 0 0\nplace a b c\n";
  for (int i = 0; i < 15; ++i) text += "set reveal 320 240 0 0 6\n";
  text += "frame 2 0 0\nplace a b c\n";
  for (int i = 0; i < 9; ++i) text += "set reveal 200 200 0 0 14\n";
  text += "frame 3 0 0\nplace a b c\nset clearshroud\nframe 4 0 0\nplace a b c\n";
  scene::Scene sc = Read(text);
  ExpectFramesAsComposed(s, sc, "shroud");
}

}  // namespace
