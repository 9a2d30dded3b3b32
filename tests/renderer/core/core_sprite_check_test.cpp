// The structural check of the host's sprites: every converted sprite passes,
// every kind of damage is named, a group is checked child by child, and the
// pixel size checked is the one the drawing of an entity or overlay reads.
#include <gtest/gtest.h>

#include <algorithm>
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

// At the door, where a refusal is logged once per sprite: every kind is
// refused, and again when it comes back, with nothing read outside its
// block (which a sanitizer sees), whatever its header claims.
TEST(SpriteCheck, EveryKindOfDamageIsRefusedAtTheDoorWithinItsBlock) {
  for (const damaged::Kind& kind : damaged::Kinds()) {
    const damaged::Block block(kind.make());
    for (int call = 0; call < 2; ++call)
      EXPECT_FALSE(AcceptHostSprite(block.Sprite(), 2, "SpriteCheck test")) << kind.name << " call " << call;
  }
}

// How far the check reads, as the host's door calls it (bounded by the
// sprite's own total size): the header, then the row entries up to the one
// with the first fault, never the bytes the header merely claims.
TEST(SpriteCheck, ReadsNoFurtherThanItsFirstFault) {
  // 2 x 3, one run a row: 12 bytes of header, three 12-byte entries.
  const auto sound = damaged::Build(2, 3, {{{0, 2}}, {{0, 2}}, {{0, 2}}});
  auto changed = [&sound](void (*change)(std::vector<uint8_t>&)) {
    auto b = sound;
    change(b);
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* fault;
    size_t read;
  };
  const Case cases[] = {
      {"sound", sound, nullptr, 48},
      {"both sizes raised by 64 KiB", damaged::BothSizesRaised(sound, 0x10000), "row table ends before the pixel data",
       48},
      {"total size below the header", changed([](auto& b) { damaged::Put32(b, 0, 8); }), "total size below the header",
       0},
      {"pixel offset past the total size", changed([](auto& b) { damaged::Put32(b, 4, 4096); }),
       "pixel data outside the total size", 12},
      {"negative height", changed([](auto& b) { damaged::Put16(b, 10, -3); }), "negative width or height", 12},
      {"second row's run count negative", changed([](auto& b) { damaged::Put16(b, 24, -1); }),
       "row table past the pixel data", 26},
      {"second row's run count past the table", changed([](auto& b) { damaged::Put16(b, 24, 5000); }),
       "row table past the pixel data", 26},
      {"second row's run past the width", changed([](auto& b) { damaged::Put16(b, 24 + 6, 1); }),
       "run outside the width", 36},
      {"a fourth row claimed", changed([](auto& b) { damaged::Put16(b, 10, 4); }), "row table past the pixel data", 48},
  };
  for (const Case& c : cases) {
    const damaged::Block block(c.bytes);
    const SpriteExamination seen = ExamineSprite(block.Sprite(), block.Sprite()->totalSize, 2);
    if (c.fault) {
      EXPECT_STREQ(seen.fault, c.fault) << c.name;
    } else {
      EXPECT_EQ(seen.fault, nullptr) << c.name;
    }
    EXPECT_EQ(seen.bytesRead, c.read) << c.name;
    EXPECT_STREQ(seen.fault, FindSpriteFault(block.Sprite(), block.Sprite()->totalSize, 2)) << c.name;
  }
}

// Pixels are read where they lie in memory. A sprite whose rows' pixels
// would lie at addresses that are not a multiple of their size is refused at
// every start in a word; 8-bit masks are read anywhere. A sprite with no
// pixels to read lies anywhere.
TEST(SpriteCheck, RowPixelsAreAlignedInMemory) {
  // Rows of 3 and 2 pixels: the second's field is 6, its 4-byte pixels at
  // 12 (the 4-byte readers double the field); 10 pixels of 2 bytes stored,
  // enough for the 4-byte reading.
  const auto rows = damaged::Build(4, 2, {{{0, 3}}, {{1, 2}}}, 10);
  const auto empty = damaged::Build(4, 2, {{}, {}});
  struct Case {
    int pixelSize;
    size_t start;
    bool aligned;
  };
  const Case cases[] = {
      {1, 0, true}, {1, 1, true},  {1, 2, true},  {1, 3, true},  {2, 0, true},  {2, 1, false},
      {2, 2, true}, {2, 3, false}, {4, 0, true},  {4, 1, false}, {4, 2, false}, {4, 3, false},
      {4, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pixelSize << "-byte pixels at +" << c.start);
    for (const auto* sprite : {&rows, &empty}) {
      const std::unique_ptr<uint8_t[]> block(new uint8_t[c.start + sprite->size()]);
      std::memcpy(block.get() + c.start, sprite->data(), sprite->size());
      const void* at = block.get() + c.start;
      const bool refused = sprite == &rows && !c.aligned;
      const char* fault = FindSpriteFault(at, sprite->size(), c.pixelSize);
      if (refused) {
        EXPECT_STREQ(fault, "row pixels misaligned");
      } else {
        EXPECT_EQ(fault, nullptr);
      }
      EXPECT_STREQ(FindHostSpriteFault(at, c.pixelSize), fault);
    }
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

// The memory of sprites that passed, on its own: it holds the working set of
// a busy scene, sees every change where the check reads, and stays bounded
// while a host keeps handing in new sprites.
namespace {

// `count` copies of `sprite`, `stride` bytes apart from `offset` in one block.
struct Pool {
  Pool(const RunSprite* sprite, size_t count, size_t stride, size_t offset = 0)
      : bytes(count * stride + offset + 16), at(offset), stride(stride), count(count) {
    for (size_t i = 0; i < count; ++i) std::memcpy(Address(i), sprite, sprite->totalSize);
  }
  uint8_t* Address(size_t i) { return bytes.data() + at + i * stride; }
  const RunSprite* Sprite(size_t i) { return reinterpret_cast<const RunSprite*>(Address(i)); }
  std::vector<uint8_t> bytes;
  size_t at, stride, count;
};

TEST(PassedSprites, HoldsEverySpriteOfABusyScene) {
  // 2,000 and 4,000 distinct sprites, as a host lays them out: each in a
  // block of its own, packed one after another, or at strides that a
  // memory picking its place by address bits alone would fold together.
  const auto small = SolidSprite(5, 3, 7);
  for (const size_t n : {size_t{2000}, size_t{4000}}) {
    std::vector<SpritePtr> own;
    for (size_t i = 0; i < n; ++i)
      own.push_back(SolidSprite(16 + static_cast<int>(i % 64), 16 + static_cast<int>(i * 7 % 64), 3));
    std::vector<Pool> pools;
    for (const size_t stride : {size_t{small->totalSize}, size_t{1104}, size_t{4096}})
      pools.emplace_back(small.get(), n, stride);
    std::vector<std::vector<const RunSprite*>> layouts(1);
    for (const SpritePtr& s : own) layouts[0].push_back(s.get());
    for (Pool& pool : pools) {
      layouts.emplace_back();
      for (size_t i = 0; i < n; ++i) layouts.back().push_back(pool.Sprite(i));
    }
    for (size_t l = 0; l < layouts.size(); ++l) {
      auto memory = std::make_unique<PassedSprites>();
      for (const RunSprite* s : layouts[l]) memory->Remember(s, 2);
      size_t held = 0;
      for (const RunSprite* s : layouts[l]) held += memory->Holds(s, 2);
      // A set of 16 may now and then be asked for a few more.
      EXPECT_GE(held, n - n / 200) << "layout " << l << ", " << n << " sprites";
    }
  }
}

// Sprites whose table ends at each remainder of 16 bytes, and sprites with no
// row and with empty rows.
std::vector<std::vector<uint8_t>> Shapes() {
  return {
      damaged::Build(0, 0, {}),
      damaged::Build(4, 1, {{}}),
      damaged::Build(8, 1, {{{2, 4}}}),
      damaged::Build(8, 1, {{{0, 2}, {4, 2}}}),
      damaged::Build(8, 2, {{{0, 8}}, {}}),
      damaged::Build(9, 3, {{{0, 1}, {2, 3}, {7, 2}}, {{1, 1}}, {{0, 9}}}),
      damaged::Build(40, 6, {{{0, 40}}, {{0, 3}, {10, 3}}, {{5, 30}}, {}, {{1, 2}, {4, 2}, {7, 2}, {10, 2}}, {{39, 1}}}),
  };
}

TEST(PassedSprites, AChangeWhereTheCheckReadsIsSeenAndPixelsAreNot) {
  auto memory = std::make_unique<PassedSprites>();
  for (const std::vector<uint8_t>& shape : Shapes()) {
    const auto* model = reinterpret_cast<const RunSprite*>(shape.data());
    for (size_t offset = 0; offset < 16; ++offset) {
      SCOPED_TRACE(::testing::Message() << model->width << " x " << model->height << " at +" << offset);
      Pool pool(model, 1, shape.size(), offset);
      uint8_t* bytes = pool.Address(0);
      const RunSprite* s = pool.Sprite(0);
      memory->Remember(s, 2);
      ASSERT_TRUE(memory->Holds(s, 2));
      for (size_t i = 0; i < model->pixelOffset; ++i)
        for (int bit = 0; bit < 8; ++bit) {
          bytes[i] ^= static_cast<uint8_t>(1 << bit);
          EXPECT_FALSE(memory->Holds(s, 1)) << "byte " << i << " bit " << bit;
          bytes[i] ^= static_cast<uint8_t>(1 << bit);
        }
      for (size_t i = model->pixelOffset; i < model->totalSize; ++i) {
        bytes[i] ^= 0xFF;
        EXPECT_TRUE(memory->Holds(s, 2)) << "pixel byte " << i;
      }
      EXPECT_TRUE(memory->Holds(s, 1));
      EXPECT_FALSE(memory->Holds(s, 4)) << "passed at 2, not at 4";
    }
  }
}

TEST(PassedSprites, ASpriteRewrittenInPlaceIsNotHeld) {
  // Rewrites that keep every byte's value but not its place, and another
  // sound sprite of the same header at the same address.
  const std::vector<uint8_t> rows = damaged::Build(
      16, 8, {{{0, 4}, {8, 4}}, {{1, 4}, {9, 4}}, {{0, 16}}, {{2, 2}}, {{3, 2}}, {{0, 4}, {8, 4}}, {{4, 4}}, {{5, 4}}});
  struct Rewrite {
    const char* name;
    void (*apply)(uint8_t* table);
  };
  // Row entries: two runs 16 bytes, one run 12 bytes; rows 0, 1 and 5 have two.
  const Rewrite rewrites[] = {
      {"two runs of a row trade places",
       [](uint8_t* t) { std::swap_ranges(t + 6, t + 10, t + 10); }},
      {"two rows trade places", [](uint8_t* t) { std::swap_ranges(t, t + 16, t + 16); }},
      {"two rows of one run trade places",
       [](uint8_t* t) { std::swap_ranges(t + 16 * 2 + 12, t + 16 * 2 + 24, t + 16 * 2 + 24); }},
      {"rows far apart trade places", [](uint8_t* t) { std::swap_ranges(t, t + 16, t + 16 * 2 + 12 * 3); }},
      {"a run moves to a column 32768 to its left", [](uint8_t* t) { t[7] ^= 0x80; }},
      {"another sprite, its runs one pixel to the right",
       [](uint8_t* t) {
         for (int y = 0; y < 8; ++y) {
           const int runs = t[0];
           for (int r = 0; r < runs; ++r) ++t[6 + 4 * r];
           t += 8 + 4 * runs;
         }
       }},
  };
  auto memory = std::make_unique<PassedSprites>();
  for (const Rewrite& rewrite : rewrites) {
    for (size_t offset = 0; offset < 16; offset += 4) {
      Pool pool(reinterpret_cast<const RunSprite*>(rows.data()), 1, rows.size(), offset);
      const RunSprite* s = pool.Sprite(0);
      memory->Remember(s, 2);
      rewrite.apply(pool.Address(0) + sizeof(RunSprite));
      EXPECT_FALSE(memory->Holds(s, 2)) << rewrite.name << " at +" << offset;
    }
  }
  // Damage whose changes cancel in sums of the table's words: the same bytes
  // in a new block are refused, and so they are where the sprite lies.
  for (const damaged::InPlaceDamage& damage : damaged::InPlaceDamages()) {
    const std::vector<uint8_t> sound = damage.sound();
    for (size_t offset = 0; offset < 16; offset += 4) {
      Pool pool(reinterpret_cast<const RunSprite*>(sound.data()), 1, sound.size(), offset);
      const RunSprite* s = pool.Sprite(0);
      ASSERT_EQ(FindHostSpriteFault(s, 2), nullptr) << damage.name;
      memory->Remember(s, 2);
      damage.apply(pool.Address(0));
      EXPECT_STREQ(FindHostSpriteFault(damaged::Block({pool.Address(0), pool.Address(0) + sound.size()}).Sprite(), 2),
                   damage.fault)
          << damage.name;
      EXPECT_FALSE(memory->Holds(s, 2)) << damage.name << " at +" << offset;
    }
  }
}

// Changes that a memory knowing the table by sums of its words would miss,
// swept: +-d, +-2d on 2 to 4 words of one 64-bit lane at every spacing up to
// 8 words, and every pair of single-bit flips of a 128-byte table. None is
// held.
TEST(PassedSprites, NoPatternOfChangesInTheRowTableIsHeld) {
  auto memory = std::make_unique<PassedSprites>();
  const std::vector<uint8_t> sound = damaged::TwoRunsARow();
  const uint64_t deltas[] = {1, 0xFF, uint64_t{1} << 15, uint64_t{1} << 31, uint64_t{1} << 32, uint64_t{1} << 63};
  // The table's words start on 16-byte boundaries at +4, and straddle them at +0.
  for (const size_t offset : {size_t{0}, size_t{4}}) {
    Pool pool(reinterpret_cast<const RunSprite*>(sound.data()), 1, sound.size(), offset);
    uint8_t* bytes = pool.Address(0);
    const RunSprite* s = pool.Sprite(0);
    memory->Remember(s, 2);
    const auto tableWord = [&](size_t word, int lane) { return bytes + 16 - offset + 16 * word + 8 * lane; };
    size_t held = 0, tried = 0;
    for (int words = 2; words <= 4; ++words)
      for (int pattern = 0; pattern < 1 << (2 * words); ++pattern)  // each word's factor of -2, -1, 1 or 2
        for (size_t spacing = 1; spacing <= 8; ++spacing)
          for (const size_t first : {size_t{0}, size_t{29}})
            for (int lane = 0; lane < 2; ++lane)
              for (const uint64_t d : deltas) {
                bool changed = false;
                for (int w = 0; w < words; ++w) {
                  static constexpr int64_t kFactors[] = {-2, -1, 1, 2};
                  const uint64_t by = d * static_cast<uint64_t>(kFactors[pattern >> (2 * w) & 3]);
                  uint8_t* at = tableWord(first + spacing * static_cast<size_t>(w), lane);
                  uint64_t v;
                  std::memcpy(&v, at, 8);
                  v += by;
                  std::memcpy(at, &v, 8);
                  changed |= by != 0;
                }
                if (changed) {
                  ++tried;
                  if (memory->Holds(s, 2) && held++ < 5)
                    ADD_FAILURE() << words << " words, pattern " << pattern << ", spacing " << spacing << ", lane "
                                  << lane << ", d " << d << " at +" << offset;
                }
                std::memcpy(bytes, sound.data(), s->pixelOffset);
              }
    EXPECT_EQ(held, 0u) << "of " << tried;
    EXPECT_TRUE(memory->Holds(s, 2));
  }

  // 8 rows of two runs: a 128-byte table, every pair of its 1,024 bits.
  const std::vector<uint8_t> small = damaged::Build(8, 8, std::vector<damaged::Runs>(8, damaged::Runs{{0, 2}, {4, 2}}));
  const auto* model = reinterpret_cast<const RunSprite*>(small.data());
  ASSERT_EQ(model->pixelOffset, sizeof(RunSprite) + 128);
  Pool pool(model, 1, small.size());
  uint8_t* table = pool.Address(0) + sizeof(RunSprite);
  const RunSprite* s = pool.Sprite(0);
  memory->Remember(s, 2);
  size_t held = 0;
  for (int a = 0; a < 1024; ++a)
    for (int b = a + 1; b < 1024; ++b) {
      table[a / 8] ^= static_cast<uint8_t>(1 << a % 8);
      table[b / 8] ^= static_cast<uint8_t>(1 << b % 8);
      if (memory->Holds(s, 2) && held++ < 5) ADD_FAILURE() << "bits " << a << " and " << b;
      table[a / 8] ^= static_cast<uint8_t>(1 << a % 8);
      table[b / 8] ^= static_cast<uint8_t>(1 << b % 8);
    }
  EXPECT_EQ(held, 0u);
  EXPECT_TRUE(memory->Holds(s, 2));
}

TEST(PassedSprites, ALongRowTableIsReadWhole) {
  // Tables of 12 to 576 bytes (one run a row) at every start within 16
  // bytes: none, one and two whole runs of sixteen 16-byte words, each
  // number of words after them, and each place of the table's last bytes.
  auto memory = std::make_unique<PassedSprites>();
  for (int height = 1; height <= 48; ++height) {
    const std::vector<uint8_t> rows = damaged::Build(8, height, std::vector<damaged::Runs>(height, {{0, 8}}));
    const auto* model = reinterpret_cast<const RunSprite*>(rows.data());
    for (size_t offset = 0; offset < 16; ++offset) {
      SCOPED_TRACE(::testing::Message() << height << " rows at +" << offset);
      Pool pool(model, 1, rows.size(), offset);
      uint8_t* bytes = pool.Address(0);
      const RunSprite* s = pool.Sprite(0);
      memory->Remember(s, 2);
      for (size_t i = sizeof(RunSprite); i < model->pixelOffset; ++i)
        for (int bit = 0; bit < 8; ++bit) {
          bytes[i] ^= static_cast<uint8_t>(1 << bit);
          EXPECT_FALSE(memory->Holds(s, 2)) << "byte " << i << " bit " << bit;
          bytes[i] ^= static_cast<uint8_t>(1 << bit);
        }
      EXPECT_TRUE(memory->Holds(s, 2));
      if (height > 1) {  // the first and the last row trade places
        std::swap_ranges(bytes + sizeof(RunSprite), bytes + sizeof(RunSprite) + 12, bytes + model->pixelOffset - 12);
        EXPECT_FALSE(memory->Holds(s, 2)) << "rows trade places";
      }
    }
  }
}

TEST(PassedSprites, AHostHandingInNewSpritesKeepsItsWorkingSetAndTheBound) {
  // Every frame: a working set of 1,000 sprites, then 400 that never come
  // back; 60 frames hand in three times as many sprites as it holds.
  constexpr size_t kWorking = 1000, kNew = 400, kFrames = 60;
  const auto small = SolidSprite(3, 2, 9);
  Pool pool(small.get(), kWorking + kNew * kFrames, small->totalSize);
  auto memory = std::make_unique<PassedSprites>();
  size_t walked = 0, next = kWorking;
  for (size_t frame = 0; frame < kFrames; ++frame) {
    for (size_t i = 0; i < kWorking; ++i)
      if (!memory->Holds(pool.Sprite(i), 2)) {
        memory->Remember(pool.Sprite(i), 2);
        walked += frame > 0;
      }
    for (size_t i = 0; i < kNew; ++i, ++next)
      if (!memory->Holds(pool.Sprite(next), 2)) memory->Remember(pool.Sprite(next), 2);
  }
  EXPECT_LE(walked, kWorking * (kFrames - 1) / 200) << "the working set walked again";
  size_t held = 0;
  for (size_t i = 0; i < kWorking; ++i) held += memory->Holds(pool.Sprite(i), 2);
  EXPECT_EQ(held, kWorking);
  // ... while it still takes new sprites in: those of the last frame are held.
  held = 0;
  for (size_t i = next - kNew; i < next; ++i) held += memory->Holds(pool.Sprite(i), 2);
  EXPECT_GE(held, kNew * 9 / 10);
}

TEST(PassedSprites, ItsCopiesStayWithinTheirBoundAndANewSceneComesIn) {
  // Sprites of 1,000 empty rows (copies of 8,012 bytes): 2,000 of them, 16 MB
  // of tables, handed in twice, then a new scene of 1,000 others frame after
  // frame. The memory holds at most its bound's worth, and most of that;
  // the new scene's sprites come in.
  const std::vector<uint8_t> tall = damaged::Build(8, 1000, std::vector<damaged::Runs>(1000));
  const auto* model = reinterpret_cast<const RunSprite*>(tall.data());
  Pool first(model, 2000, tall.size()), next(model, 1000, tall.size());
  auto memory = std::make_unique<PassedSprites>();
  auto frame = [&memory](Pool& pool) {
    for (size_t i = 0; i < pool.count; ++i)
      if (!memory->Holds(pool.Sprite(i), 2)) memory->Remember(pool.Sprite(i), 2);
  };
  auto held = [&memory](Pool& pool) {
    size_t n = 0;
    for (size_t i = 0; i < pool.count; ++i) n += memory->Holds(pool.Sprite(i), 2);
    return n;
  };
  frame(first);
  frame(first);
  EXPECT_LE(held(first) * model->pixelOffset, PassedSprites::kRingBytes);
  EXPECT_GE(held(first) * model->pixelOffset, PassedSprites::kRingBytes * 9 / 10);
  for (int i = 0; i < 40; ++i) frame(next);
  EXPECT_GE(held(next), next.count * 98 / 100);
  EXPECT_LE((held(first) + held(next)) * model->pixelOffset, PassedSprites::kRingBytes);

  // A sprite whose copy would pass the largest is walked every time.
  damaged::Runs everyOther;  // 32 runs: 136 bytes an entry
  for (int x = 0; x < 64; x += 2) everyOther.push_back({x, 1});
  const size_t rows = PassedSprites::kLargestCopy / 136 + 1;
  const std::vector<uint8_t> huge = damaged::Build(64, static_cast<int>(rows), std::vector<damaged::Runs>(rows, everyOther), 0);
  ASSERT_GT(reinterpret_cast<const RunSprite*>(huge.data())->pixelOffset, PassedSprites::kLargestCopy);
  Pool hugePool(reinterpret_cast<const RunSprite*>(huge.data()), 1, huge.size());
  memory->Remember(hugePool.Sprite(0), 2);
  EXPECT_FALSE(memory->Holds(hugePool.Sprite(0), 2));
}

// A host whose sprites outgrow the memory: 20,000 distinct sprites of 16 to
// 79 pixels a side, 11.6 MB of tables, handed in every frame. Most stay held
// rather than each being walked in turn.
TEST(PassedSprites, AHostWhoseSpritesOutgrowItKeepsMostHeld) {
  std::vector<SpritePtr> sprites;
  uint32_t random = 1;
  auto side = [&random] {
    random = random * 1664525u + 1013904223u;
    return 16 + static_cast<int>((random >> 8) % 64);
  };
  size_t tableBytes = 0;
  for (int i = 0; i < 20000; ++i) {
    sprites.push_back(SolidSprite(side(), side(), 3));
    tableBytes += sprites.back()->pixelOffset;
  }
  ASSERT_GT(tableBytes, PassedSprites::kRingBytes * 5 / 4);
  auto memory = std::make_unique<PassedSprites>();
  size_t walked = 0;
  for (int frame = 0; frame < 30; ++frame)
    for (const SpritePtr& s : sprites)
      if (!memory->Holds(s.get(), 2)) {
        memory->Remember(s.get(), 2);
        walked += frame >= 20;
      }
  // What does not fit, and an eighth more: about 7,000 a frame.
  EXPECT_LE(walked / 10, sprites.size() / 2);
}

}  // namespace
