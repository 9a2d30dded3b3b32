// The structural check of the host's sprites: every converted sprite passes,
// every kind of damage is named, a group is checked child by child, and the
// pixel size checked is the one the drawing of an entity or overlay reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "RunSprite.h"
#include "run_sprite_support.h"
#include "SpriteCheck.h"
#include "damaged_sprites.h"

namespace {

struct Shape {
  const char* name;
  int width, height;
  uint16_t (*pixel)(int x, int y);  // 0 is transparent
};

TEST(SpriteCheck, EveryConvertedSpritePasses) {
  const Shape shapes[] = {
      {"empty", 0, 0, [](int, int) -> uint16_t { return 1; }},
      {"no rows", 5, 0, [](int, int) -> uint16_t { return 1; }},
      {"no columns", 0, 4, [](int, int) -> uint16_t { return 1; }},
      {"one pixel", 1, 1, [](int, int) -> uint16_t { return 0xFFFF; }},
      {"one transparent pixel", 1, 1, [](int, int) -> uint16_t { return 0; }},
      {"fully transparent", 30, 20, [](int, int) -> uint16_t { return 0; }},
      {"solid", 64, 96, [](int x, int y) { return static_cast<uint16_t>(1 + x + y); }},
      {"ends only", 9, 3, [](int x, int) -> uint16_t { return x == 0 || x == 8 ? 7 : 0; }},
      {"checkerboard", 33, 17, [](int x, int y) -> uint16_t { return (x + y) % 2 ? 0x1234 : 0; }},
      {"diagonal", 40, 40, [](int x, int y) -> uint16_t { return x == y ? 0xF800 : 0; }},
      {"holes", 100, 40, [](int x, int y) -> uint16_t { return (x * 7 + y * 3) % 5 ? 0 : 0x07E0; }},
      {"wide row", 32767, 1, [](int x, int) -> uint16_t { return x % 1000 < 3 ? 0 : 1; }},
      {"tall column", 1, 3000, [](int, int y) -> uint16_t { return y % 3 ? 5 : 0; }},
  };
  for (const Shape& shape : shapes) {
    std::vector<uint16_t> img(static_cast<size_t>(shape.width) * shape.height);
    for (int y = 0; y < shape.height; ++y)
      for (int x = 0; x < shape.width; ++x) img[static_cast<size_t>(y) * shape.width + x] = shape.pixel(x, y);
    SpritePtr s(ConvertToRunSprite(img.data(), shape.width, shape.height));
    ASSERT_NE(s, nullptr) << shape.name;
    EXPECT_EQ(FindHostSpriteFault(s.get(), 2), nullptr) << shape.name;
    // Its 16-bit pixels hold as many bytes as a coverage mask would read.
    EXPECT_EQ(FindHostSpriteFault(s.get(), 1), nullptr) << shape.name;
    EXPECT_TRUE(CheckRunSprite(s.get(), s->totalSize, 2)) << shape.name;
  }
}

TEST(SpriteCheck, EveryKindOfDamageIsNamed) {
  for (const damaged::Kind& kind : damaged::Kinds()) {
    const damaged::Block block(kind.make());
    const char* fault = FindHostSpriteFault(block.Sprite(), 2);
    ASSERT_NE(fault, nullptr) << kind.name;
    EXPECT_STREQ(fault, kind.fault) << kind.name;
    EXPECT_FALSE(CheckRunSprite(block.bytes.get(), block.size, 2)) << kind.name;
  }
}

TEST(SpriteCheck, TheBuilderMakesSoundSpritesOtherwise) {
  // The damage table's sprites before their damage: the check's verdicts
  // above come from the damage alone.
  const auto sound = damaged::Build(8, 2, {{{0, 2}, {4, 2}}, {{7, 1}}});
  const damaged::Block block(sound);
  EXPECT_EQ(FindHostSpriteFault(block.Sprite(), 2), nullptr);
  // Touching runs are allowed; a zero-length one is not.
  EXPECT_EQ(FindHostSpriteFault(damaged::Block(damaged::Build(8, 1, {{{0, 4}, {4, 4}}})).Sprite(), 2), nullptr);
  EXPECT_STREQ(FindHostSpriteFault(damaged::Block(damaged::Build(8, 1, {{{0, 0}}})).Sprite(), 2), "empty run");
}

TEST(SpriteCheck, AGroupIsCheckedChildByChild) {
  const damaged::Block a(damaged::Build(8, 1, {{{0, 8}}})), b(damaged::Build(4, 2, {{{1, 2}}, {}}));
  const damaged::Block bad(damaged::Kinds().front().make());
  struct Group2 {
    uint32_t zero, count;
    const void* children[2];
  };
  const Group2 inner{0, 2, {a.Sprite(), b.Sprite()}};
  const Group2 outer{0, 2, {&inner, a.Sprite()}};
  EXPECT_EQ(FindHostSpriteFault(&outer, 2), nullptr);

  const Group2 withBad{0, 2, {a.Sprite(), bad.Sprite()}};
  const Group2 deep{0, 1, {&withBad, nullptr}};
  EXPECT_STREQ(FindHostSpriteFault(&deep, 2), damaged::Kinds().front().fault);

  const Group2 withNull{0, 2, {a.Sprite(), nullptr}};
  EXPECT_STREQ(FindHostSpriteFault(&withNull, 2), "null child in a group");

  Group2 cycle{0, 1, {nullptr, nullptr}};
  cycle.children[0] = &cycle;
  EXPECT_STREQ(FindHostSpriteFault(&cycle, 2), "group nested too deep");
}

TEST(SpriteCheck, PixelSizeIsTheOneTheDrawingReads) {
  // overlay: as the blitting plug-ins read a mode (the whole word); bits: as
  // the Direct3D plug-in does (bit by bit).
  struct Case {
    int word, entity, overlay, bits;
  };
  const Case cases[] = {
      {0, 2, 2, 2},
      {kEntityAlpha, 4, 4, 4},                                     // premultiplied R, G, B, A
      {kEntityGlow, 1, 1, 1},                                      // intensities
      {kEntityCoverageTint, 1, 1, 1},                              // coverage
      {kEntityAdditive, 2, 2, 2},
      {kEntityGlow | kEntityBlend50Pass, 2, 2, 1},                 // the 50 % pass copies 16-bit pixels
      {kEntityCoverageTint | kEntityCoverTile, 2, 2, 1},           // so does the cover-tile pass
      {kEntityGlow | kEntityAlpha, 4, 2, 4},
      {kOverlaySilhouette, 2, 2, 2},
      {int{kOverlayGlow} | int{kEntityRelight}, 1, 2, 1},          // a whole word with extra bits is a plain copy
      {int{kOverlayCoverageTint} | int{kEntityRelight}, 1, 2, 1},
      {kOverlayAlpha | 1, 4, 2, 4},
      {kOverlayGlow | kOverlayBlend50, 1, 2, 2},
  };
  const OverlayRules wholeWord{.modeByBits = 0}, byBits{.modeByBits = 1};
  for (const Case& c : cases) {
    EXPECT_EQ(EntityPixelSize(c.word), c.entity) << std::hex << c.word;
    EXPECT_EQ(OverlayPixelSize(c.word, wholeWord), c.overlay) << std::hex << c.word;
    EXPECT_EQ(OverlayPixelSize(c.word, byBits), c.bits) << std::hex << c.word;
    EXPECT_EQ(OverlayPixelSize(c.word), c.overlay) << "the reference units compare the whole word";
  }
}

}  // namespace
