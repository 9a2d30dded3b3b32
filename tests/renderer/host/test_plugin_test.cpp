// A plug-in built from the shared code with two units of its own (identity,
// a frame unit; tile_draw, a drawing unit) and the reference for the rest:
// a host sees exactly the fourteen exports, its identity and its tile
// drawing, and the reference overlay drawing on top.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Morvane.h"
#include "RunSprite.h"
#include "elf_exports_support.h"
#include "morvane_library.h"
#include "plat/testing.h"
#include "run_sprite_support.h"
#include "scratch_dir_support.h"

namespace {

namespace fs = std::filesystem;

class TestPlugin : public ::testing::Test {
 protected:
  void SetUp() override { PlatReset(); }
  ScratchDirectory scratch_{"test_plugin"};
};

TEST_F(TestPlugin, ExportsTheFourteenNames) {
  EXPECT_EQ(ExportedNames(MORVANE_TEST_PLUGIN_LIBRARY), PluginExportNames());
}

TEST_F(TestPlugin, HostSeesItsOwnIdentityAndTileDrawingOverTheSharedFrame) {
  const MorvaneLibrary lib(MORVANE_TEST_PLUGIN_LIBRARY);
  ASSERT_TRUE(lib.Loaded()) << lib.Error();
  EXPECT_STREQ(lib.GetIdentification(), "Test R");

  // No configuration file: its own defaults, windowed 800 x 600.
  ASSERT_EQ(lib.Init(GetModuleHandleA(nullptr), &DefWindowProcA, 0), 1);
  EXPECT_EQ(lib.Current().ResX, 800);
  EXPECT_EQ(lib.Current().ResY, 600);
  EXPECT_EQ(lib.Current().Fullscreen, 0);
  std::ifstream log("debug.lst");
  std::string banner, start;
  std::getline(log, banner);
  std::getline(log, start);
  EXPECT_EQ(start, "DllMorvaneInit started (Test R)");

  CWorldRenderer* renderer = lib.Renderer();
  CVideoMem* target = lib.Target();
  ASSERT_NE(renderer, nullptr);
  ASSERT_NE(target, nullptr);
  const std::vector<uint16_t> tile(64 * 64, 0x1234);
  const std::vector<uint16_t> red(4 * 4, 0xF800);
  SpritePtr sprite(ConvertToRunSprite(red.data(), 4, 4));
  ASSERT_NE(sprite, nullptr);

  renderer->ClearShroud();  // a covered tile would be dropped
  lib.StartFrame(1);
  renderer->BeginFrame(0, 0);
  renderer->PlaceTile(tile.data(), nullptr, nullptr, 0, 0, 0, 0, -9999);
  renderer->DrawOverlaySprite(sprite.get(), 10, 20, 0, 0, 0, 0, 0);
  renderer->PrepareFrame();
  renderer->RenderFrame(target);
  renderer->FinishFrame(target);
  EXPECT_EQ(renderer->CountTileCells(0), 1);
  ASSERT_EQ(lib.EndFrame(), 0);

  PlatImage shown;
  ASSERT_TRUE(PlatGetWindowImage(lib.Window(), &shown));
  ASSERT_EQ(shown.width, 800);
  ASSERT_EQ(shown.height, 600);
  EXPECT_EQ(shown.Pixel(0, 0), 0x1234u);
  EXPECT_EQ(shown.Pixel(799, 599), 0x1234u);
  EXPECT_EQ(shown.Pixel(9, 20), 0x1234u);
  EXPECT_EQ(shown.Pixel(10, 20), 0xF800u);
  EXPECT_EQ(shown.Pixel(13, 23), 0xF800u);
  EXPECT_EQ(shown.Pixel(14, 23), 0x1234u);

  lib.Shutdown();
  EXPECT_TRUE(fs::exists("morvane-test.cfg"));
  EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
}

}  // namespace
