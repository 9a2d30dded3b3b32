// Runs the sample host once into a fresh folder. Its exit status says whether
// every step succeeded; the outputs must then be there and be what it says:
// the quest's goal completed, the conversation's state loaded back, the
// frame's gem of depth 5 on top.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "plat/png.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return v;
}

class SampleHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<ScratchFolder>("sample_host");
    out_ = scratch_->Path() / "out";
    const std::string command = std::string("'") + SAMPLEHOST_PATH + "' --bin '" + SAMPLEHOST_BIN + "' --data '" +
                                SAMPLEHOST_DATA + "' --out '" + out_.string() + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output_.append(buffer, n);
    status_ = pclose(pipe);
  }
  static void TearDownTestSuite() { scratch_.reset(); }

  static bool Says(const std::string& text) { return output_.find(text) != std::string::npos; }

  static inline std::unique_ptr<ScratchFolder> scratch_;
  static inline fs::path out_;
  static inline std::string output_;
  static inline int status_ = -1;
};

TEST_F(SampleHost, EveryStepSucceeds) {
  ASSERT_TRUE(WIFEXITED(status_)) << output_;
  EXPECT_EQ(WEXITSTATUS(status_), 0) << output_;
  EXPECT_FALSE(Says(" failed\n")) << output_;
}

TEST_F(SampleHost, PacksAreWrittenAndReadBack) {
  for (const char* name : {"sample.flt", "sample_scrambled.flt"}) {
    const std::string pack = ReadBytes(out_ / name);
    ASSERT_GE(pack.size(), 4u) << name;
    EXPECT_EQ(Le32(pack, 0), 3u) << name;  // the three files of the list
  }
  EXPECT_TRUE(Says("Cost: 12 mana")) << output_;
}

TEST_F(SampleHost, TheQuestGoalCompletesAndItsGameIsSaved) {
  EXPECT_TRUE(Says("quest goal completed: yes\n")) << output_;
  EXPECT_FALSE(Says("quest goal completed: no")) << output_;
  EXPECT_TRUE(Says("Say(Player, \"Quest complete: the smith's hammer.\")")) << output_;
  const std::string saved = ReadBytes(out_ / "quest.sav");
  ASSERT_GT(saved.size(), 1u);
  EXPECT_EQ(saved[0], '\0');  // the format byte
  EXPECT_EQ(saved.compare(1, 18, "Ravelo save file d"), 0);
  EXPECT_NE(ReadBytes(out_ / "story_file.log").find("### Load(\"" + (out_ / "quest.sav").string() +
                                                    "\") successfully completed."),
            std::string::npos);
}

TEST_F(SampleHost, TheConversationStateLoadsBack) {
  EXPECT_TRUE(Says("loaded back (ok)")) << output_;
  const std::string state = ReadBytes(out_ / "dialog" / "inn.sav");
  ASSERT_GE(state.size(), 12u);
  EXPECT_EQ(Le32(state, 0), 1u);  // version
  // Events of 5 bytes, then the node count and nodes of 7 bytes, and no more.
  const uint32_t events = Le32(state, 4);
  ASSERT_GE(state.size(), 12u + 5u * events);
  const uint32_t nodes = Le32(state, 8 + 5 * events);
  EXPECT_EQ(state.size(), 12u + 5u * events + 7u * nodes);
  EXPECT_GT(nodes, 0u);
  EXPECT_EQ(ReadBytes(out_ / "dialog" / "inn_again.sav"), state);
}

// A written frame of width x height whose gem of depth 5 lies on top.
void ExpectTopGem(const fs::path& png, int width, int height) {
  PlatRgbImage frame;
  std::string error;
  ASSERT_TRUE(PlatReadPng(png.string(), &frame, &error)) << error;
  ASSERT_EQ(frame.width, width);
  ASSERT_EQ(frame.height, height);
  // RGB565 0xF800 widens to pure red.
  const size_t at = (static_cast<size_t>(206) * frame.width + 306) * 3;
  EXPECT_EQ(frame.rgb[at], 255);
  EXPECT_EQ(frame.rgb[at + 1], 0);
  EXPECT_EQ(frame.rgb[at + 2], 0);
}

TEST_F(SampleHost, TheFrameShowsTheTopGem) {
  EXPECT_TRUE(Says("gem of depth 5 on top: yes")) << output_;
  ExpectTopGem(out_ / "renderer_frame.png", 640, 480);
}

// The processor-only plug-in presents the same frame, byte for byte.
TEST_F(SampleHost, TheSoftwarePluginWritesTheSameFrame) {
  EXPECT_TRUE(Says("Software R: 640 x 480, RGB565")) << output_;
  ASSERT_TRUE(fs::exists(out_ / "renderer_frame_morva4.png"));
  EXPECT_EQ(ReadBytes(out_ / "renderer_frame_morva4.png"), ReadBytes(out_ / "renderer_frame.png"));
}

// The Direct3D plug-in runs at its own default size and shows the same top gem.
TEST_F(SampleHost, TheDirect3DPluginWritesItsFrame) {
  EXPECT_TRUE(Says("Direct3D 6 R: 800 x 600, RGB565")) << output_;
  ExpectTopGem(out_ / "renderer_frame_morva1.png", 800, 600);
}

// The lit scene's picture: 800 x 600, black (shrouded) corners, a lit middle.
void ExpectLitScene(const fs::path& png) {
  PlatRgbImage scene;
  std::string error;
  ASSERT_TRUE(PlatReadPng(png.string(), &scene, &error)) << error;
  ASSERT_EQ(scene.width, 800);
  ASSERT_EQ(scene.height, 600);
  auto sum = [&](int x, int y) {
    const size_t at = (static_cast<size_t>(y) * scene.width + x) * 3;
    return scene.rgb[at] + scene.rgb[at + 1] + scene.rgb[at + 2];
  };
  EXPECT_EQ(sum(0, 0) + sum(799, 0) + sum(0, 599) + sum(799, 599), 0);
  EXPECT_GT(sum(400, 300), 0);
}

// The lit scene: 800 x 600, the shroud covering the corners (black), lit
// ground in the middle, the same picture from both plug-ins.
TEST_F(SampleHost, TheLitSceneIsWrittenByBothPlugins) {
  EXPECT_TRUE(Says("DirectX R: 8 frames of the lit scene, 800 x 600")) << output_;
  ExpectLitScene(out_ / "renderer_scene.png");
  EXPECT_EQ(ReadBytes(out_ / "renderer_scene_morva4.png"), ReadBytes(out_ / "renderer_scene.png"));
}

// The Direct3D plug-in lights the scene with vertex colours: not the same
// pixels, but the same size, shrouded corners and lit middle.
TEST_F(SampleHost, TheLitSceneIsWrittenByTheDirect3DPlugin) {
  EXPECT_TRUE(Says("Direct3D 6 R: 8 frames of the lit scene, 800 x 600")) << output_;
  ExpectLitScene(out_ / "renderer_scene_morva1.png");
}

}  // namespace
