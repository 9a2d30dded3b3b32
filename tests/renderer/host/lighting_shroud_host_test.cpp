// The shroud as a host sees it: each plug-in loaded with dlopen, its map
// revealed, saved, restored and scaled through the renderer object and read
// back through the cell bytes the object hands out.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "Morvane.h"
#include "morvane_library.h"
#include "plat/testing.h"
#include "plugin_rows_support.h"
#include "scratch_dir_support.h"

namespace {

class ShroudHost : public ::testing::TestWithParam<PluginRow> {
 protected:
  void SetUp() override {
    scratch_.emplace("shroud_host");
    PlatReset();
    lib_ = std::make_unique<MorvaneLibrary>(GetParam().library);
    ASSERT_TRUE(lib_->Loaded()) << lib_->Error();
    ASSERT_EQ(lib_->Init(GetModuleHandleA(nullptr), &DefWindowProcA, 1), 1);
    r_ = lib_->Renderer();
    ASSERT_NE(r_, nullptr);
    cells_ = r_->GetShroudCells();
    ASSERT_NE(cells_, nullptr);
  }
  void TearDown() override {
    if (lib_) {
      lib_->Shutdown();
      lib_.reset();
    }
    scratch_.reset();
  }
  uint8_t& Cell(int c, int r) { return cells_[r * 513 + c]; }

  std::optional<ScratchDirectory> scratch_;
  std::unique_ptr<MorvaneLibrary> lib_;
  CWorldRenderer* r_ = nullptr;
  uint8_t* cells_ = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Plugins, ShroudHost, EveryPlugin(), RowName());

}  // namespace

TEST_P(ShroudHost, AFreshMapIsCoveredUntilRevealed) {
  r_->BeginFrame(0, 0);
  EXPECT_EQ(Cell(0, 0), 15);
  EXPECT_EQ(Cell(512, 1024), 15);
  EXPECT_EQ(r_->QueryShroudRect(0, 0, 640, 480), 1);
  r_->RevealShroud(640, 640, 0, 0, 12);
  EXPECT_EQ(Cell(7, 10), 13);  // the middle row is visited twice
  EXPECT_EQ(Cell(7, 9), 14);
  EXPECT_EQ(Cell(9, 6), 14);
  EXPECT_EQ(Cell(8, 6), 15);
  EXPECT_EQ(Cell(10, 5), 15);
  for (int i = 0; i < 14; ++i) r_->RevealShroud(640, 640, 0, 0, 12);
  EXPECT_EQ(Cell(9, 14), 0);
  r_->BeginFrame(640, 640);
  EXPECT_EQ(r_->QueryShroudRect(256, 0, 320, 64), 1);  // reaches column 15, beyond the area
  EXPECT_EQ(r_->QueryShroudRect(64, 64, 128, 128), 0);
  r_->SetShroud(0);
  EXPECT_EQ(r_->QueryShroudRect(-640, -640, 0, 0), 0);
  r_->SetShroud(1);
  EXPECT_EQ(r_->ClearShroud(), 0);
  for (int i : {0, 1000, 525824}) EXPECT_EQ(cells_[i], 0);
  EXPECT_EQ(r_->QueryShroudRect(-640, -640, 640, 480), 0);
  Cell(3, 3) = 0x25;  // the host writes a byte directly: level 5
  EXPECT_EQ(r_->QueryShroudRect(-640 + 192, -640 + 192, -640 + 193, -640 + 193), 1);
}

TEST_P(ShroudHost, AreasAreReadWrittenAndScaledInVisitOrder) {
  const int count = r_->ReadShroudArea(640, 640, 12, nullptr);
  ASSERT_EQ(count, 68);
  Cell(14, 8) = 0x31;
  Cell(14, 12) = 0x42;
  std::vector<uint8_t> saved(count);
  EXPECT_EQ(r_->ReadShroudArea(640, 640, 12, saved.data()), count);
  EXPECT_EQ(saved[0], 0x31);  // right to left, upper row first
  EXPECT_EQ(saved[1], 0x42);
  EXPECT_EQ(saved[2], 15);

  std::vector<uint8_t> bytes(count);
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(0x80 | (i % 16));
  r_->WriteShroudArea(bytes.data(), 640, 640, 12);
  EXPECT_EQ(Cell(14, 8), 0x80);
  EXPECT_EQ(Cell(14, 12), 0x81);
  EXPECT_EQ(Cell(13, 8), 0x82);
  EXPECT_EQ(Cell(9, 14), 0x80 | (35 % 16));  // the last cell of the outer part

  r_->WriteShroudArea(saved.data(), 640, 640, 12);  // restores the saved bytes
  EXPECT_EQ(Cell(14, 8), 0x31);
  Cell(14, 8) = 0x1F;  // fixed: no factor for it
  std::vector<int8_t> factors(count, 8);
  factors[0] = 0;
  r_->ApplyShroudArea(factors.data(), 640, 640, 12);
  EXPECT_EQ(Cell(14, 8), 0x1F);
  EXPECT_EQ(Cell(14, 12), 0x40);  // factor 0: revealed, upper bits kept
  EXPECT_EQ(Cell(13, 8), 7);      // factor 8 halves 15
}
