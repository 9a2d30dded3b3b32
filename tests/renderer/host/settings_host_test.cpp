// The renderer object's settings that only store a word (slots 28, 29 and
// 34 to 44) as a host sets them: each plug-in loaded with dlopen, every slot
// called through the host's interface and read back where it lands inside
// the plug-in's renderer object (the entity layer, the light manager, the
// tile cells, the ambient field, the shroud map). The plug-in and this test
// are built from the same classes, so the test reads the plug-in's object
// through them; the build compiles this file without the sanitizer's
// dynamic-type check, which would link the class's device code in.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "AmbientField.h"
#include "EntityGroup.h"
#include "LightManager.h"
#include "Morvane.h"
#include "ShroudMap.h"
#include "TileCell.h"
#include "TileUnit.h"
#include "WorldRenderer.h"
#include "morvane_library.h"
#include "plat/testing.h"
#include "plugin_rows_support.h"
#include "scratch_dir_support.h"

namespace {

class SettingsHost : public ::testing::TestWithParam<PluginRow> {
 protected:
  void SetUp() override {
    scratch_.emplace("settings_host");
    PlatReset();
    lib_ = std::make_unique<MorvaneLibrary>(GetParam().library);
    ASSERT_TRUE(lib_->Loaded()) << lib_->Error();
    ASSERT_EQ(lib_->Init(GetModuleHandleA(nullptr), &DefWindowProcA, 1), 1);
    renderer_ = lib_->Renderer();
    ASSERT_NE(renderer_, nullptr);
  }
  void TearDown() override {
    if (lib_) {
      lib_->Shutdown();
      lib_.reset();
    }
    scratch_.reset();
  }

  std::optional<ScratchDirectory> scratch_;
  std::unique_ptr<MorvaneLibrary> lib_;
  CWorldRenderer* renderer_ = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Plugins, SettingsHost, EveryPlugin(), RowName());

// One row per slot: how the host sets it, and where its word lands.
struct SettingSlot {
  const char* name;
  void (CWorldRenderer::*set)(int);
  int32_t (*landed)(CMorvaneWorldRenderer&);
};

// The flat-lighting word every tile cell holds (a marker when they differ).
int32_t CellWord(CMorvaneWorldRenderer& r) {
  std::optional<int32_t> word;
  bool same = true;
  r.Tiles()->ForEachCell([&](const CTileCell& cell) {
    if (word && *word != cell.flatWord) same = false;
    word = cell.flatWord;
  });
  return word && same ? *word : INT32_MIN;
}

template <EntitySwitch which>
int32_t SwitchWord(CMorvaneWorldRenderer& r) {
  return r.Entities()->Switch(which);
}

const SettingSlot kSettingSlots[] = {
    {"SetLightDetail", &CWorldRenderer::SetLightDetail, [](CMorvaneWorldRenderer& r) { return r.Lights()->detail; }},
    {"SetTileCellWord", &CWorldRenderer::SetTileCellWord, &CellWord},
    {"SetEntitySwitch5", &CWorldRenderer::SetEntitySwitch5, &SwitchWord<EntitySwitch::Reflections>},
    {"SetEntitySwitch0", &CWorldRenderer::SetEntitySwitch0, &SwitchWord<EntitySwitch::Shadows>},
    {"SetEntitySwitch1", &CWorldRenderer::SetEntitySwitch1, &SwitchWord<EntitySwitch::ForcedBlackShadows>},
    {"SetEntitySwitch7", &CWorldRenderer::SetEntitySwitch7, &SwitchWord<EntitySwitch::ShadowOpacityScale>},
    {"SetEntitySwitch3", &CWorldRenderer::SetEntitySwitch3, &SwitchWord<EntitySwitch::CoverTiles>},
    {"SetEntitySwitch4", &CWorldRenderer::SetEntitySwitch4, &SwitchWord<EntitySwitch::MainPass>},
    {"SetEntitySwitch2", &CWorldRenderer::SetEntitySwitch2, &SwitchWord<EntitySwitch::HalfPass>},
    {"SetAmbientWord", &CWorldRenderer::SetAmbientWord, [](CMorvaneWorldRenderer& r) { return r.Ambient()->hostWord; }},
    {"SetShroud", &CWorldRenderer::SetShroud, [](CMorvaneWorldRenderer& r) { return r.Shroud()->shroudEnabled; }},
    {"SetDebugOutline", &CWorldRenderer::SetDebugOutline,
     [](CMorvaneWorldRenderer& r) { return r.Entities()->Outline(); }},
};

// Each slot changes its own word and none of the others'.
TEST_P(SettingsHost, EachSettingSlotStoresItsOwnWord) {
  auto& inside = *static_cast<CMorvaneWorldRenderer*>(renderer_);
  int32_t value = 1000;
  for (const SettingSlot& slot : kSettingSlots) {
    std::vector<int32_t> before;
    for (const SettingSlot& other : kSettingSlots) before.push_back(other.landed(inside));
    (renderer_->*slot.set)(++value);
    for (size_t i = 0; i < std::size(kSettingSlots); ++i) {
      const SettingSlot& other = kSettingSlots[i];
      EXPECT_EQ(other.landed(inside), &other == &slot ? value : before[i])
          << slot.name << " then reading where " << other.name << " lands";
    }
  }
}

}  // namespace
