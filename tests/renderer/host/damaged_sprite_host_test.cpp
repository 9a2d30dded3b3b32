// Damaged sprites as a host hands them in, through every operation that
// takes a sprite, on every plug-in: each is refused where it comes in, the
// log says so once for the sprite however many frames bring it back, and
// the sound sprite drawn in the same frames is presented as it would be
// alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Morvane.h"
#include "RunSprite.h"
#include "run_sprite_support.h"
#include "damaged_sprites.h"
#include "display_host_support.h"
#include "morvane_library.h"
#include "plat/testing.h"
#include "plugin_rows_support.h"
#include "scratch_dir_support.h"

namespace {

struct Door {
  CWorldRenderer* renderer;
  CTextureCacheWrapper* cache;
};

// One operation that takes a sprite; `call` hands the damaged one in at
// (300, 200), or wherever the operation puts it. `cacheRequest`: the
// texture cache's, which reads a sprite only where it uploads textures.
struct EntryPoint {
  const char* name;
  const char* where;  // the operation's name in the log
  void (*call)(const Door&, const RunSprite*);
  bool cacheRequest;
};
void PrintTo(const EntryPoint& e, std::ostream* os) { *os << e.name; }

// A sprite-cell request from the first cell answers no texture.
void ExpectNoTexture(const Door& d, const RunSprite* s,
                     IDirectDrawSurface4* (CTextureCacheWrapper::*request)(const RunSprite*, SpriteCellCursor*, int,
                                                                           int)) {
  ASSERT_NE(d.cache, nullptr);
  SpriteCellCursor cursor{};
  EXPECT_EQ((d.cache->*request)(s, &cursor, 0, 0), nullptr);
}

const EntryPoint kEntryPoints[] = {
    {"DrawEntity", "CWorldRenderer::DrawEntity",
     [](const Door& d, const RunSprite* s) {
       d.renderer->DrawEntity(s, 300, 200, 250, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
     },
     false},
    {"DrawEntityAsOverlay", "CWorldRenderer::DrawEntity",
     [](const Door& d, const RunSprite* s) {
       d.renderer->DrawEntity(s, 300, 200, 250, 0, kEntityOverlay, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
     },
     false},
    {"DrawEntityRecord", "CWorldRenderer::DrawEntityRecord",
     [](const Door& d, const RunSprite* s) {
       static int32_t key[4] = {7, 7, 0, 0};
       EntityRecord r{};
       r.sprite = const_cast<RunSprite*>(s);
       r.x = 300;
       r.y = 200;
       r.key = key;
       r.depth = 250;
       r.opacity = 255;
       const int32_t light[6] = {};
       d.renderer->DrawEntityRecord(&r, light, 0);
       EXPECT_EQ(r.opacity, 255);  // a refused record is left as it came
     },
     false},
    {"DrawOverlaySprite", "CWorldRenderer::DrawOverlaySprite",
     [](const Door& d, const RunSprite* s) { d.renderer->DrawOverlaySprite(s, 300, 200, 250, 0, 0, 0, 0); }, false},
    {"DrawOverlaySpriteGlow", "CWorldRenderer::DrawOverlaySprite",
     [](const Door& d, const RunSprite* s) {
       d.renderer->DrawOverlaySprite(s, 300, 200, 250, kOverlayGlow, 0xFFFFFF, 0, 0);
     },
     false},
    {"QueueEntity", "CWorldRenderer::QueueEntity",
     [](const Door& d, const RunSprite* s) { d.renderer->QueueEntity(s, 300, 200, 250, 0, 0, 0, 255, 0, 0); }, false},
    {"PlaceTileOverlay", "CWorldRenderer::PlaceTile",
     [](const Door& d, const RunSprite* s) {
       static const std::vector<uint16_t> tile(64 * 64, 0);
       d.renderer->PlaceTile(tile.data(), nullptr, s, 0, 0, 0, 0, -9999);
     },
     false},
    {"PlaceTileSprite", "CWorldRenderer::PlaceTile",
     [](const Door& d, const RunSprite* s) {
       static const std::vector<uint16_t> tile(64 * 64, 0);
       d.renderer->PlaceTile(tile.data(), s, nullptr, 0, 0, 0, 0, -9999);
     },
     false},
    {"BuildEdgeSprite", "CWorldRenderer::BuildEdgeSprite",
     [](const Door& d, const RunSprite* s) { EXPECT_EQ(d.renderer->BuildEdgeSprite(s), nullptr); }, false},
    {"RequestSprite", "CTextureCacheWrapper::RequestSprite",
     [](const Door& d, const RunSprite* s) { ExpectNoTexture(d, s, &CTextureCacheWrapper::RequestSprite); }, true},
    {"RequestSpriteFitted", "CTextureCacheWrapper::RequestSpriteFitted",
     [](const Door& d, const RunSprite* s) { ExpectNoTexture(d, s, &CTextureCacheWrapper::RequestSpriteFitted); },
     true},
};

std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  std::ifstream in("debug.lst");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// w x h, transparent where (x + y) % 7 == 0.
std::vector<uint16_t> Image(int w, int h) {
  std::vector<uint16_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y) * w + x] = (x + y) % 7 == 0 ? 0 : static_cast<uint16_t>(0x0841 + x * 3 + y * 64);
  return px;
}

// One library a plug-in and operation; every kind of damage in turn through
// it, each sprite kept alive to the end so that no two share an address (a
// sprite that passed is remembered by its address).
class DamagedSpriteHost : public ::testing::TestWithParam<std::tuple<PluginRow, EntryPoint>> {};

struct CaseName {
  std::string operator()(const ::testing::TestParamInfo<DamagedSpriteHost::ParamType>& info) const {
    const auto& [row, entry] = info.param;
    return std::string(row.name) + "_" + entry.name;
  }
};

INSTANTIATE_TEST_SUITE_P(Plugins, DamagedSpriteHost, EveryPluginWith(::testing::ValuesIn(kEntryPoints)), CaseName());

TEST_P(DamagedSpriteHost, IsRefusedAndLoggedOnceWhileTheSoundSpriteIsDrawn) {
  const auto& [row, entry] = GetParam();
  const int W = row.defaults.ResX, H = row.defaults.ResY;
  std::optional<ScratchDirectory> scratch;
  scratch.emplace("damaged_sprite_host");
  auto lib = LoadOnDisplay(row, true);
  ASSERT_NE(lib, nullptr);
  CVideoMem* target = lib->Target();
  const Door door{lib->Renderer(), reinterpret_cast<CTextureCacheWrapper*>(lib->GetInfo(kMorvaneInfoTextureCache))};
  ASSERT_NE(door.renderer, nullptr);
  door.renderer->ClearShroud();
  door.renderer->SetLightColour(0, 1.0f, 1.0f, 1.0f);  // outdoors unlit: sprites as they are

  const auto image = Image(50, 40);
  SpritePtr sound(ConvertToRunSprite(image.data(), 50, 40));
  std::vector<damaged::Block> blocks;
  blocks.reserve(damaged::Kinds().size());
  int time = 1;
  for (const damaged::Kind& kind : damaged::Kinds()) {
    SCOPED_TRACE(kind.name);
    const damaged::Block& bad = blocks.emplace_back(kind.make());
    const size_t before = LogLines().size();
    for (int frame = 0; frame < 3; ++frame) {
      lib->StartFrame(time++);
      door.renderer->BeginFrame(0, 0);
      entry.call(door, bad.Sprite());
      door.renderer->DrawEntity(sound.get(), 90, 90, 300, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
      door.renderer->PrepareFrame();
      door.renderer->RenderFrame(target);
      door.renderer->FinishFrame(target);
      ASSERT_EQ(lib->EndFrame(), 0);
    }

    // The frame holds the sound sprite and nothing else.
    PlatImage shown;
    ASSERT_TRUE(PlatGetWindowImage(lib->Window(), &shown));
    int wrong = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const bool inside = x >= 90 && x < 140 && y >= 90 && y < 130;
        const uint16_t want = inside ? image[static_cast<size_t>(y - 90) * 50 + (x - 90)] : 0;
        if (shown.Pixel(x, y) != want && wrong++ < 5)
          ADD_FAILURE() << x << "," << y << ": " << shown.Pixel(x, y) << " want " << want;
      }
    EXPECT_EQ(wrong, 0);

    // One line for the sprite in three frames; the texture cache speaks only
    // where it has textures to upload, and only when the cursor finds a cell.
    const bool read = !entry.cacheRequest || (row.rendererKind == 1 && bad.Sprite()->height > 0);
    const std::string line = std::string(entry.where) + " : damaged sprite refused (" + kind.fault + ")";
    const std::vector<std::string> log = LogLines();
    int refused = 0;
    for (size_t i = before; i < log.size(); ++i)
      if (log[i].find("damaged sprite refused") != std::string::npos) {
        ++refused;
        EXPECT_EQ(log[i], line);
      }
    EXPECT_EQ(refused, read ? 1 : 0);
  }
  lib->Shutdown();
  EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
}

}  // namespace

// One frame whose only request is what `draw` asks of the renderer.
template <typename Library, typename Draw>
void DrawOneFrame(Library& lib, int time, Draw draw) {
  CWorldRenderer* renderer = lib.Renderer();
  lib.StartFrame(time);
  renderer->BeginFrame(0, 0);
  draw(renderer);
  renderer->PrepareFrame();
  renderer->RenderFrame(lib.Target());
  renderer->FinishFrame(lib.Target());
  ASSERT_EQ(lib.EndFrame(), 0);
}

// One frame whose only request is `sprite` as an overlay at (300, 200).
template <typename Library>
void DrawOverlayFrame(Library& lib, const RunSprite* sprite, int mode, int colour, int addFlag, int time) {
  DrawOneFrame(lib, time, [&](CWorldRenderer* r) { r->DrawOverlaySprite(sprite, 300, 200, 10, mode, colour, addFlag, 0); });
}

// A sprite that passed is not walked again every frame, but one whose row
// table changed in place since (another sprite at the same address, with the
// same header) is checked again and refused.
class DamagedInPlaceHost : public ::testing::TestWithParam<PluginRow> {};
INSTANTIATE_TEST_SUITE_P(Plugins, DamagedInPlaceHost, EveryPlugin(), RowName());

// A library on the display that draws a sprite through one door, two
// frames at a time, and reads the lines "debug.lst" gained since the last
// call.
class SpriteDrawing {
 public:
  using Door = void (*)(CWorldRenderer*, const RunSprite*);
  SpriteDrawing(const PluginRow& row, Door door)
      : scratch_("damaged_in_place_host"), lib_(LoadOnDisplay(row, true)), door_(door), seen_(LogLines().size()) {}
  ~SpriteDrawing() {
    if (lib_) lib_->Shutdown();
  }
  bool Loaded() const { return lib_ && lib_->Renderer(); }
  // What the window shows after the last frame.
  bool Shown(PlatImage* image) const { return PlatGetWindowImage(lib_->Window(), image); }
  std::vector<std::string> TwoFrames(const RunSprite* sprite) {
    for (int i = 0; i < 2; ++i) DrawOneFrame(*lib_, time_++, [this, sprite](CWorldRenderer* r) { door_(r, sprite); });
    std::vector<std::string> log = LogLines();
    std::vector<std::string> added(log.begin() + static_cast<ptrdiff_t>(seen_), log.end());
    seen_ = log.size();
    return added;
  }

 private:
  ScratchDirectory scratch_;
  std::unique_ptr<MorvaneLibrary> lib_;
  Door door_;
  size_t seen_;
  int time_ = 1;
};

void AsOverlay(CWorldRenderer* r, const RunSprite* sprite) { r->DrawOverlaySprite(sprite, 300, 200, 10, 0, 0, 0, 0); }
void AsEntity(CWorldRenderer* r, const RunSprite* sprite) {
  r->DrawEntity(sprite, 300, 200, 250, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
}

// Draws a sound sprite for two frames (one walk, no log line), rewrites it
// where it lies, and draws two more: exactly one line, with `fault`.
template <typename Rewrite>
void ExpectRewriteCheckedAgain(const PluginRow& row, const std::vector<damaged::Runs>& rows, Rewrite rewrite,
                               const char* fault) {
  SpriteDrawing drawing(row, AsOverlay);
  ASSERT_TRUE(drawing.Loaded());
  const damaged::Block block(damaged::Build(8, 1, rows));
  EXPECT_TRUE(drawing.TwoFrames(block.Sprite()).empty());
  rewrite(block.bytes.get());
  EXPECT_EQ(drawing.TwoFrames(block.Sprite()),
            std::vector<std::string>{std::string("CWorldRenderer::DrawOverlaySprite : damaged sprite refused (") +
                                     fault + ")"});
}

TEST_P(DamagedInPlaceHost, ASpriteRewrittenAtTheSameAddressIsCheckedAgain) {
  // The two runs trade places: same header, same table size, descending.
  ExpectRewriteCheckedAgain(
      GetParam(), {{{0, 2}, {4, 2}}},
      [](uint8_t* bytes) {
        const size_t firstRun = 12 + 6;
        uint8_t run[4];
        std::memcpy(run, bytes + firstRun, 4);
        std::memmove(bytes + firstRun, bytes + firstRun + 4, 4);
        std::memcpy(bytes + firstRun + 4, run, 4);
      },
      "runs overlap or descend");
}

// The same for a rewrite of one bit: the top bit of a run's column, which
// moves the run 32768 pixels to the left of its row.
TEST_P(DamagedInPlaceHost, ARunMovedLeftOfItsRowInPlaceIsCheckedAgain) {
  ExpectRewriteCheckedAgain(
      GetParam(), {{{2, 4}}}, [](uint8_t* bytes) { bytes[12 + 6 + 1] ^= 0x80; }, "run outside the width");
}

// Damage in place whose changes cancel in sums of the row table's words,
// done to a sprite drawn as an entity (a memory fooled by it hands the
// entity cache runs outside the sprite), at each place in a 16-byte word the
// sprite can start: refused with one line, and drawn again without one once
// repaired.
class EntityDamagedInPlaceHost : public ::testing::TestWithParam<std::tuple<PluginRow, damaged::InPlaceDamage>> {};
struct DamageCaseName {
  std::string operator()(const ::testing::TestParamInfo<EntityDamagedInPlaceHost::ParamType>& info) const {
    const auto& [row, damage] = info.param;
    return std::string(row.name) + "_" + damage.name;
  }
};
INSTANTIATE_TEST_SUITE_P(Plugins, EntityDamagedInPlaceHost,
                         EveryPluginWith(::testing::ValuesIn(damaged::InPlaceDamages())), DamageCaseName());

std::string RefusedAsEntity(const char* fault) {
  return std::string("CWorldRenderer::DrawEntity : damaged sprite refused (") + fault + ")";
}

TEST_P(EntityDamagedInPlaceHost, IsRefusedWithOneLineWhereverTheSpriteStarts) {
  const auto& [row, damage] = GetParam();
  SpriteDrawing drawing(row, AsEntity);
  ASSERT_TRUE(drawing.Loaded());
  const std::vector<uint8_t> sound = damage.sound();
  for (const size_t offset : {0, 4, 8, 12}) {
    SCOPED_TRACE(::testing::Message() << "at +" << offset);
    // A block of exactly the sprite's bytes from `offset` on.
    const std::unique_ptr<uint8_t[]> block(new uint8_t[offset + sound.size()]);
    uint8_t* bytes = block.get() + offset;
    std::memcpy(bytes, sound.data(), sound.size());
    const auto* sprite = reinterpret_cast<const RunSprite*>(bytes);
    EXPECT_TRUE(drawing.TwoFrames(sprite).empty());
    damage.apply(bytes);
    EXPECT_EQ(drawing.TwoFrames(sprite), std::vector<std::string>{RefusedAsEntity(damage.fault)});
    std::memcpy(bytes, sound.data(), sound.size());
    EXPECT_TRUE(drawing.TwoFrames(sprite).empty());
  }
}

// One sprite damaged in one way after another at its address, repaired
// between them: each damage gets its own line.
TEST_P(DamagedInPlaceHost, EachDamageAtOneAddressGetsItsLine) {
  SpriteDrawing drawing(GetParam(), AsEntity);
  ASSERT_TRUE(drawing.Loaded());
  const std::vector<uint8_t> sound = damaged::TwoRunsARow();
  const damaged::Block block(sound);
  int damages = 0;
  for (const damaged::InPlaceDamage& damage : damaged::InPlaceDamages()) {
    if (damage.sound != damaged::TwoRunsARow) continue;
    SCOPED_TRACE(damage.name);
    ++damages;
    damage.apply(block.bytes.get());
    EXPECT_EQ(drawing.TwoFrames(block.Sprite()), std::vector<std::string>{RefusedAsEntity(damage.fault)});
    std::memcpy(block.bytes.get(), sound.data(), sound.size());
    EXPECT_TRUE(drawing.TwoFrames(block.Sprite()).empty());
  }
  EXPECT_GE(damages, 4);
}

// A glow overlay with the add flag: the blitting plug-ins compare the whole
// mode word and so copy it as 16-bit pixels, which a sprite of 8-bit
// intensities does not hold; the Direct3D plug-in reads it by its glow bit,
// as intensities, and so draws the same sprite.
class GlowWithAddFlagHost : public ::testing::TestWithParam<PluginRow> {};
INSTANTIATE_TEST_SUITE_P(Plugins, GlowWithAddFlagHost, EveryPlugin(), RowName());

TEST_P(GlowWithAddFlagHost, IsCheckedAtThePixelSizeThePluginReadsItWith) {
  std::optional<ScratchDirectory> scratch;
  scratch.emplace("glow_add_flag_host");
  auto lib = LoadOnDisplay(GetParam(), true);
  ASSERT_NE(lib, nullptr);
  CWorldRenderer* renderer = lib->Renderer();
  ASSERT_NE(renderer, nullptr);
  // One run of 8 pixels over 8 bytes: whole as intensities, half as 16-bit pixels.
  const damaged::Block block(damaged::Build(8, 1, {{{0, 8}}}, 4));
  const size_t before = LogLines().size();
  DrawOverlayFrame(*lib, block.Sprite(), kOverlayGlow, 0xFFFFFF, 1, 1);
  const std::vector<std::string> log = LogLines();
  if (std::string(GetParam().name) == "morva1") {
    EXPECT_EQ(log.size(), before);
  } else {
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_EQ(log.back().rfind("CWorldRenderer::DrawOverlaySprite : damaged sprite refused (", 0), 0u) << log.back();
  }
  lib->Shutdown();
}

// Sprites at addresses that are not a multiple of their pixels' size, sound
// otherwise, through the doors whose drawing reads 16-bit or 4-byte pixels
// (the lit entity path among them): each refused with one line, none read,
// while the same sprite at an aligned address passes without a line.
struct MisalignedCase {
  const char* name;
  SpriteDrawing::Door door;
  const char* where;
  int pixelSize;
};
void PrintTo(const MisalignedCase& c, std::ostream* os) { *os << c.name; }

// 24 x 16, transparent where (x + y) % 7 == 0: 16-bit pixels, or as many
// again stored for 4-byte ones.
std::vector<uint8_t> SpriteOfPixelSize(int pixelSize) {
  std::vector<damaged::Runs> rows(16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x)
      if ((x + y) % 7 != 0 && (x == 0 || (x - 1 + y) % 7 == 0)) {
        int end = x;
        while (end < 24 && (end + y) % 7 != 0) ++end;
        rows[y].push_back({x, end - x});
      }
  int pixels = 0;
  for (const damaged::Runs& row : rows)
    for (const auto& run : row) pixels += run.second;
  return damaged::Build(24, 16, rows, pixels * pixelSize / 2);
}

const MisalignedCase kMisalignedCases[] = {
    {"Entity", AsEntity, "CWorldRenderer::DrawEntity", 2},
    // Indoors (reference 1) with the shroud cleared: the entity cache lights
    // its pixels with the unlit level's span.
    {"EntityLitIndoors",
     [](CWorldRenderer* r, const RunSprite* s) {
       r->ClearShroud();
       r->DrawEntity(s, 300, 200, 250, 0, 0, 0, 0, 0, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
     },
     "CWorldRenderer::DrawEntity", 2},
    {"EntityAlpha",
     [](CWorldRenderer* r, const RunSprite* s) {
       r->DrawEntity(s, 300, 200, 250, 0, kEntityAlpha, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
     },
     "CWorldRenderer::DrawEntity", 4},
    {"Overlay", AsOverlay, "CWorldRenderer::DrawOverlaySprite", 2},
    {"OverlayAlpha",
     [](CWorldRenderer* r, const RunSprite* s) { r->DrawOverlaySprite(s, 300, 200, 10, kOverlayAlpha, 0, 0, 0); },
     "CWorldRenderer::DrawOverlaySprite", 4},
};

class MisalignedSpriteHost : public ::testing::TestWithParam<std::tuple<PluginRow, MisalignedCase>> {};
INSTANTIATE_TEST_SUITE_P(Plugins, MisalignedSpriteHost, EveryPluginWith(::testing::ValuesIn(kMisalignedCases)),
                         RowName());

TEST_P(MisalignedSpriteHost, IsRefusedWithOneLineWhereAnAlignedCopyPasses) {
  const auto& [row, c] = GetParam();
  SpriteDrawing drawing(row, c.door);
  ASSERT_TRUE(drawing.Loaded());
  const std::vector<uint8_t> sprite = SpriteOfPixelSize(c.pixelSize);
  for (const size_t start : {1, 2, 3, 4}) {
    SCOPED_TRACE(::testing::Message() << "at +" << start);
    const std::unique_ptr<uint8_t[]> block(new uint8_t[start + sprite.size()]);
    std::memcpy(block.get() + start, sprite.data(), sprite.size());
    const auto* at = reinterpret_cast<const RunSprite*>(block.get() + start);
    std::vector<std::string> want;
    if (start % static_cast<size_t>(c.pixelSize) != 0)
      want.push_back(std::string(c.where) + " : damaged sprite refused (row pixels misaligned)");
    EXPECT_EQ(drawing.TwoFrames(at), want);
  }
}

// A glow mask's 8-bit pixels are read at any address: the mask at each
// start in a word draws the same pixels, without a line (each on a library
// of its own: glow adds to what the last frames left).
class OddGlowMaskHost : public ::testing::TestWithParam<PluginRow> {};
INSTANTIATE_TEST_SUITE_P(Plugins, OddGlowMaskHost, EveryPlugin(), RowName());

TEST_P(OddGlowMaskHost, DrawsAsAtAnAlignedAddress) {
  // 16 x 8 intensities, every pixel visible (the rows' offsets as for
  // 16-bit pixels: half of the data is read).
  const std::vector<uint8_t> mask = damaged::Build(16, 8, std::vector<damaged::Runs>(8, damaged::Runs{{0, 16}}));
  std::vector<PlatImage> shown;
  for (const size_t start : {0, 1, 2, 3}) {
    SCOPED_TRACE(::testing::Message() << "at +" << start);
    SpriteDrawing drawing(GetParam(), [](CWorldRenderer* r, const RunSprite* s) {
      r->DrawOverlaySprite(s, 300, 200, 10, kOverlayGlow, 0xFFFFFF, 0, 0);
    });
    ASSERT_TRUE(drawing.Loaded());
    const std::unique_ptr<uint8_t[]> block(new uint8_t[start + mask.size()]);
    std::memcpy(block.get() + start, mask.data(), mask.size());
    EXPECT_EQ(drawing.TwoFrames(reinterpret_cast<const RunSprite*>(block.get() + start)), std::vector<std::string>{});
    ASSERT_TRUE(drawing.Shown(&shown.emplace_back()));
  }
  int lit = 0;
  for (int y = 0; y < shown[0].height; ++y)
    for (int x = 0; x < shown[0].width; ++x) lit += shown[0].Pixel(x, y) != 0;
  EXPECT_GT(lit, 0) << "the mask draws";
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i].pixels, shown[0].pixels) << "at +" << i;
}
