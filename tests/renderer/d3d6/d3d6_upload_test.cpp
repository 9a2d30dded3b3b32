// Upload routines per source kind and format code, against texel formulas,
// the coverage count and the shadow builder.
#include "Processor.h"
#include "TextureFormats.h"
#include "TextureUpload.h"
#include "d3d6_support.h"

namespace {

// Both the 16-bit and the alpha code take code16, and only codeArgb is set apart. The alpha format
// is four bits per channel with alpha at 0xF000, and alpha8 fits 8-bit values into that same alpha
// mask. The colour channel fits stay at their defaults unless the caller sets them, as GenericSet
// does.
TextureFormatSet Set(int code16, int codeArgb) {
  TextureFormatSet set;
  set.code16 = set.codeAlpha = code16;
  set.codeArgb = codeArgb;
  set.formatAlpha = PlatTextureFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
  set.alpha8 = FitChannel(8, 0xF000);
  return set;
}

// A generic 16-bit format of 4 bits per channel at 0x0F00 / 0x00F0 / 0x000F,
// and a colour-with-alpha format with swapped red and blue.
TextureFormatSet GenericSet() {
  TextureFormatSet set = Set(kTexGeneric, kTexGeneric);
  set.red16 = FitChannel(5, 0x0F00);
  set.green16 = FitChannel(6, 0x00F0);
  set.blue16 = FitChannel(5, 0x000F);
  set.argbRed = FitChannel(8, 0x000F);
  set.argbGreen = FitChannel(8, 0x00F0);
  set.argbBlue = FitChannel(8, 0x0F00);
  set.argbAlpha = FitChannel(8, 0xF000);
  return set;
}

// Texel of one source element by the formulas of each routine.
uint16_t Expected(UploadRoutine routine, uint32_t e) {
  // The source element holds red in its low byte and alpha in its top byte. For example,
  // UploadSpriteARGB4444 on 0xFF563412 takes the top nibbles of a, r, g and b, which are F, 1, 3
  // and 5, and gives 0xF135.
  const unsigned r = e & 0xFF, g = (e >> 8) & 0xFF, b = (e >> 16) & 0xFF, a = e >> 24;
  if (routine == UploadSpriteOpaque) return uint16_t(e);
  if (routine == UploadSprite1555) return uint16_t(e | 0x8000);
  if (routine == UploadSpriteGeneric) {
    // This keeps the top four bits of each 5-6-5 channel: bits 12-15 for red, 7-10 for green and
    // 1-4 for blue. So 0xFFFF becomes 0x0FFF.
    const unsigned v = ((e >> 12) << 8) | (((e >> 7) & 0xF) << 4) | ((e & 0x1F) >> 1);
    // A texel that comes out as zero is raised to 1, because 0 is the transparent key.
    return uint16_t(v ? v : 1);
  }
  if (routine == UploadSpriteARGB4444) return uint16_t(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
  if (routine == UploadSpriteAlphaGeneric) return uint16_t(((a >> 4) << 12) | ((b >> 4) << 8) | ((g >> 4) << 4) | (r >> 4));
  // A grey byte of 200 gives 25 for the 5-bit fields and 50 for the 6-bit green: 0xC800 | 0x640 |
  // 0x19 = 0xCE59.
  if (routine == UploadGreySprite565) return uint16_t(((e >> 3) << 11) | ((e >> 2) << 5) | (e >> 3));
  // The same byte repeats in all three 5-bit fields with the top bit set: 200 gives 0xE739.
  if (routine == UploadGreySprite555) return uint16_t(0x8000 | ((e >> 3) << 10) | ((e >> 3) << 5) | (e >> 3));
  // The low bit is forced on, so a black grey texel never turns into the transparent 0.
  if (routine == UploadGreySpriteGeneric) return uint16_t(((e >> 4) << 8) | ((e >> 4) << 4) | (e >> 4) | 1);
  // The colour is fixed at 0x0FFF and only the top nibble of the byte becomes alpha.
  return uint16_t(0x0FFF | ((e >> 4) << 12));  // UploadAlphaSprite
}

// One routine under test, with the bytes per source element it reads and the format set it is
// given.
struct RoutineCase {
  const char* name;
  UploadRoutine routine;
  int elemSize;
  TextureFormatSet set;
};

}  // namespace

TEST(D3D6Upload, TheNamedTexelsOfEachFormat) {
  const TextureFormatSet s565 = Set(kTex565, kTex4444), s555 = Set(kTex555, kTex4444);
  uint16_t t = 0;
  // The texel is reset before each call, so a routine that writes nothing leaves 0 rather than the
  // previous result.
  auto one = [&](UploadRoutine routine, int elemSize, uint32_t value, const TextureFormatSet& set) {
    TestSprite sprite = BuildSprite(1, 1, elemSize, [&](int, int) { return value; });
    t = 0;
    // The sprite covers a 1 x 1 texture at offset (0, 0) with no extra pitch.
    routine(&t, sprite.get(), 1, 1, 0, 0, 0, set);
    return t;
  };
  EXPECT_EQ(one(UploadGreySprite565, 1, 200, s565), 0xCE59);
  EXPECT_EQ(one(UploadGreySprite555, 1, 200, s555), 0xE739);
  EXPECT_EQ(one(UploadSpriteARGB4444, 4, 0xFF563412u, s565), 0xF135);
  EXPECT_EQ(one(UploadSpriteARGB4444, 4, 0xFFFFFFFFu, s565), 0xFFFF);
  // Black stays visible: 0 is the transparent key.
  TextureFormatSet generic = GenericSet();
  EXPECT_EQ(GenericTexel(0x0000, generic), 1);
  EXPECT_EQ(GenericTexel(0xFFFF, generic), 0x0FFF);
  EXPECT_EQ(one(UploadSprite1555, 2, 0x0001, s555), 0x8001);
}

TEST(D3D6Upload, EveryRoutineConvertsEveryVisibleTexelAndLeavesTheRest) {
  const std::vector<RoutineCase> cases = {
      {"opaque", UploadSpriteOpaque, 2, Set(kTex565, kTex4444)},
      {"1555", UploadSprite1555, 2, Set(kTex1555, kTex4444)},
      {"generic", UploadSpriteGeneric, 2, GenericSet()},
      {"4444", UploadSpriteARGB4444, 4, Set(kTex565, kTex4444)},
      {"alpha generic", UploadSpriteAlphaGeneric, 4, GenericSet()},
      {"grey 565", UploadGreySprite565, 1, Set(kTex565, kTex4444)},
      {"grey 555", UploadGreySprite555, 1, Set(kTex555, kTex4444)},
      {"grey generic", UploadGreySpriteGeneric, 1, GenericSet()},
      {"alpha", UploadAlphaSprite, 1, Set(kTex565, kTex4444)},
  };
  // A 70 x 50 sprite with holes, placed so that its cell (1, 0) lands at the
  // texture's origin: x = -64, the texture is 32 x 32 with 5 texels of
  // extra pitch.
  const int w = 70, h = 50, texW = 32, texH = 32, extra = 5;
  for (const RoutineCase& c : cases) {
    // Source values are cut to the element size, so 1-byte routines only ever see a low byte.
    const uint32_t mask = c.elemSize == 1 ? 0xFF : c.elemSize == 2 ? 0xFFFF : 0xFFFFFFFF;
    auto value = [&](int x, int y) -> uint32_t {
      // Every seventh anti-diagonal is a hole; a value of 0 is transparent.
      if ((x + y) % 7 == 0) return 0;
      // The OR with 1 comes after the mask, so every non-hole value stays nonzero and the holes
      // are the only transparent cells.
      return ((uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u) ^ 0x80808080u) & mask) | 1;
    };
    TestSprite sprite = BuildSprite(w, h, c.elemSize, value);
    std::vector<uint16_t> texture(size_t(texW + extra) * texH, 0xBEEF);
    // Both the MMX and the plain path must give the same texels. The texture is refilled before
    // each pass, so the second pass cannot pass on writes left by the first.
    for (int mmx : {0, 1}) {
      g_MMXFlag = mmx;
      std::fill(texture.begin(), texture.end(), 0xBEEF);
      // With an x offset of -64, texture column x reads sprite column x + 64. Only texture columns
      // 0-5 meet the 70-wide sprite, and rows 0-31 of its 50.
      c.routine(texture.data(), sprite.get(), texW, texH, -64, 0, extra, c.set);
      for (int y = 0; y < texH; ++y)
        for (int x = 0; x < texW + extra; ++x) {
          const int sx = x + 64;
          // For example, x = 5 reads sprite column 69 and can be visible, while x = 6 would read
          // column 70 and must keep the sentinel. The padding columns at x >= texW must always
          // keep it.
          const bool visible = x < texW && sx < w && y < h && value(sx, y) != 0;
          const uint16_t want = visible ? Expected(c.routine, value(sx, y)) : 0xBEEF;
          ASSERT_EQ(texture[size_t(y) * (texW + extra) + x], want) << c.name << " at " << x << "," << y;
        }
    }
  }
  // The flag is set back to the detected capability so that later tests do not run with a forced
  // path.
  g_MMXFlag = HasMMX();
}

TEST(D3D6Upload, ChoiceByKindAndCode) {
  struct Case {
    int kind, code16, codeArgb;
    UploadRoutine want;
  };
  // For kind 0, code16 picks the routine; for kind 1, only codeArgb differs between rows. For kind
  // 2, two code16 values share the 5-5-5 grey routine. Kind 3 picks the alpha routine whatever the
  // codes are, and the unknown kind 7 gives nullptr.
  const Case cases[] = {
      {0, 5, 4, UploadSpriteGeneric},     {0, 2, 4, UploadSprite1555},       {0, 0, 4, UploadSpriteOpaque},
      {0, 1, 4, UploadSpriteOpaque},      {1, 0, 4, UploadSpriteARGB4444},  {1, 0, 5, UploadSpriteAlphaGeneric},
      {2, 5, 4, UploadGreySpriteGeneric}, {2, 1, 4, UploadGreySprite555},   {2, 2, 4, UploadGreySprite555},
      {2, 0, 4, UploadGreySprite565},     {3, 0, 4, UploadAlphaSprite},     {3, 5, 5, UploadAlphaSprite},
      {7, 0, 4, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseSpriteUpload(c.kind, Set(c.code16, c.codeArgb)), c.want) << c.kind;
}

TEST(D3D6Upload, TileInEachCode) {
  std::vector<uint16_t> tile(64 * 64);
  // i * 37, cut to 16 bits, gives widely varied texels. Texel 5 is set to zero to check how each
  // code handles black.
  for (size_t i = 0; i < tile.size(); ++i) tile[i] = uint16_t(i * 37);
  tile[5] = 0;
  // Each row is 128 bytes of texels followed by 24 bytes of padding.
  const int pitch = 64 * 2 + 24;
  for (int code : {kTex565, kTex1555, kTexGeneric}) {
    const TextureFormatSet set = code == kTexGeneric ? GenericSet() : Set(code, kTex4444);
    std::vector<uint8_t> texture(size_t(pitch) * 64 + 8, 0xAA);
    UploadTile(texture.data() + 8, pitch, tile.data(), set);  // an unaligned destination
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        uint16_t got;
        // The read goes through memcpy because the destination is offset by 8 bytes and need not
        // be aligned for uint16_t.
        std::memcpy(&got, texture.data() + 8 + size_t(y) * pitch + 2 * x, 2);
        const uint16_t p = tile[size_t(y) * 64 + x];
        const uint16_t want = code == kTex565 ? p : code == kTex1555 ? uint16_t(p | 0x8000) : GenericTexel(p, set);
        ASSERT_EQ(got, want) << code << " at " << x << "," << y;
      }
    // Byte 8 + 128 is the first padding byte after row 0's 64 texels.
    EXPECT_EQ(texture[8 + 128], 0xAA) << "the pitch padding is untouched";
  }
}

TEST(D3D6Upload, CountOpaquePixelsClipsAndSumsGroups) {
  // A 10 x 6 sprite covering every pixel but column 3.
  TestSprite sprite = BuildSprite(10, 6, 2, [](int x, int) { return x == 3 ? 0u : 1u; });
  struct Case {
    int x0, y0, x1, y1, want;
  };
  const Case cases[] = {
      {0, 0, 10, 6, 54}, {-5, -5, 100, 100, 54}, {0, 0, 4, 1, 3}, {3, 0, 4, 6, 0},
      {2, 2, 2, 5, 0},   {5, 5, 2, 2, 0},        {9, 5, 20, 20, 1}, {10, 0, 20, 6, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CountOpaquePixels(sprite.get(), c.x0, c.y0, c.x1, c.y1), c.want) << c.x0 << "," << c.y0;
  // The group is laid out as a word of 0, a child count and the child pointers. Both children are
  // the same sprite, so the expected count is twice that sprite's 3.
  struct {
    uint32_t zero = 0, count = 2;
    const void* children[2];
  } group;
  group.children[0] = sprite.get();
  group.children[1] = sprite.get();
  EXPECT_EQ(CountOpaquePixels(&group, 0, 0, 4, 1), 6);
}

namespace {

// The shadow image of a sprite computed texel by texel from the rules:
// ring transparent, alpha (n x 160) >> k of the F x F block.
uint16_t ShadowOracle(const RunSprite* s, int kind, int gx, int gy, const TextureFormatSet& set) {
  // Quarter shadows use 4 x 4 blocks and a shift of 4; eighth shadows use 8 x 8 and a shift of 6.
  // In both, a full block gives 160: 16 * 160 >> 4 and 64 * 160 >> 6.
  const int f = kind == kShadowQuarter ? 4 : 8, k = kind == kShadowQuarter ? 4 : 6;
  // The one-texel border of the image is transparent, so image texel (1, 1) maps to the sprite's
  // first block.
  if (gx < 1 || gy < 1 || gx > ShadowWidth(s, kind) - 2 || gy > ShadowHeight(s, kind) - 2) return 0;
  const int n = CountOpaquePixels(s, (gx - 1) * f, (gy - 1) * f, gx * f, gy * f);
  return uint16_t(set.AlphaWhite() | set.alpha8.Apply(uint32_t(n * 160) >> k));
}

}  // namespace

TEST(D3D6Upload, ShadowOfAnOpaqueSquareHasARingAndAlpha160) {
  const TextureFormatSet set = Set(kTex565, kTex4444);
  TestSprite sprite = BuildSprite(64, 64, 2, [](int, int) { return 1u; });
  // A 64-wide sprite gives 16 quarter blocks, plus the two-texel ring, which makes 18.
  EXPECT_EQ(ShadowWidth(sprite.get(), kShadowQuarter), 18);
  EXPECT_EQ(ShadowHeight(sprite.get(), kShadowQuarter), 18);
  std::vector<uint16_t> texture(64 * 64, 0);
  BuildShadowCell(texture.data(), 64, sprite.get(), kShadowQuarter, 0, 0, 18, 18, set);
  // 160 >> 4 is 10, so a full block's texel is 0xAFFF.
  const uint16_t full = uint16_t(0x0FFF | ((160 >> 4) << 12));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool inside = x >= 1 && x <= 16 && y >= 1 && y <= 16;
      ASSERT_EQ(texture[size_t(y) * 64 + x], inside ? full : 0) << x << "," << y;
    }
}

TEST(D3D6Upload, ShadowsOfManyCellsAreContinuousAcrossCellBorders) {
  const TextureFormatSet set = Set(kTex565, kTex4444);
  for (int kind : {kShadowQuarter, kShadowEighth}) {
    // The sizes make each shadow image more than 64 texels on each axis, so it spans several cells
    // and has cell borders to check.
    const int w = kind == kShadowQuarter ? 300 : 560, h = kind == kShadowQuarter ? 270 : 530;
    // Holes from two periodic terms leave many blocks partly covered, so the alpha varies across
    // borders.
    TestSprite sprite = BuildSprite(w, h, 2, [](int x, int y) { return (x * 3 + y) % 5 && (x / 7 + y / 3) % 4 ? 1u : 0u; });
    const int imageW = ShadowWidth(sprite.get(), kind), imageH = ShadowHeight(sprite.get(), kind);
    ASSERT_GT(imageW, 64);
    ASSERT_GT(imageH, 64);
    for (int row = 0; 64 * row < imageH; ++row)
      for (int column = 0; 64 * column < imageW; ++column) {
        // The last cell in a row or column takes what remains; an image 77 wide would give cells
        // 64 and 13 wide.
        const int cellW = std::min(imageW - 64 * column, 64), cellH = std::min(imageH - 64 * row, 64);
        std::vector<uint16_t> texture(64 * 64, 0);
        BuildShadowCell(texture.data(), 64, sprite.get(), kind, column, row, cellW, cellH, set);
        for (int y = 0; y < 64; ++y)
          for (int x = 0; x < 64; ++x) {
            const bool inCell = x < cellW && y < cellH;
            // The oracle works in whole-image coordinates, so each cell must continue its
            // neighbour exactly. Texels beyond the cell's size must stay 0.
            const uint16_t want = inCell ? ShadowOracle(sprite.get(), kind, 64 * column + x, 64 * row + y, set) : 0;
            ASSERT_EQ(texture[size_t(y) * 64 + x], want) << kind << " cell " << column << "," << row << " at " << x << "," << y;
          }
      }
  }
}
