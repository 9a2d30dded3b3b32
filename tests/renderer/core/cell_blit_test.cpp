// The cell-reference blends and cell shadows against the oracle: every
// member, both formats, squash, clip rectangles inside and outside the cell,
// the shadow's two processor paths.
#include <gtest/gtest.h>

#include "Blit.h"
#include "Processor.h"
#include "blend_oracle.h"

namespace {

using oracle::Canvas;
using oracle::Format;

// The oracle's placements are chosen around a 48 x 24 target.
const int kW = 48, kH = 24;

struct CellSetup {
  int cellX, cellY;
};
// Origins of the 64 x 64 cell in target coordinates. Negative ones put part of the cell above or
// left of the target, so the cell's own edges clip the drawing.
const CellSetup kCells[] = {{0, 0}, {-10, -20}, {8, -3}, {-30, 5}};

struct Clip {
  const char* what;
  int l, t, r, b;
};
// A right or bottom of -1 stands for the target's full width or height, as Expect maps it. The
// last clip reaches past both target and cell, so those two must do the clipping.
const Clip kClips[] = {
    {"whole target", 0, 0, -1, -1},
    {"inner", 4, 2, 37, 21},
    {"beyond target and cell", -50, -50, 200, 200},
};

enum class Kind { k50, k75, kShadow };

// Exactly one of blend and shadow is set; Draw calls the blend when it is non-null and the shadow
// otherwise.
struct Member {
  const char* name;
  Kind kind;
  bool mirror, flip;
  CellBlender blend;
  CellShadower shadow;
};
const Member kMembers[] = {
    {"BlitCellBlend50", Kind::k50, false, false, BlitCellBlend50, nullptr},
    {"BlitCellBlend50Mirrored", Kind::k50, true, false, BlitCellBlend50Mirrored, nullptr},
    {"BlitCellBlend50Flipped", Kind::k50, false, true, BlitCellBlend50Flipped, nullptr},
    {"BlitCellBlend50MirroredFlipped", Kind::k50, true, true, BlitCellBlend50MirroredFlipped, nullptr},
    {"BlitCellBlend75", Kind::k75, false, false, BlitCellBlend75, nullptr},
    {"BlitCellBlend75Mirrored", Kind::k75, true, false, BlitCellBlend75Mirrored, nullptr},
    {"BlitCellBlend75Flipped", Kind::k75, false, true, BlitCellBlend75Flipped, nullptr},
    {"BlitCellBlend75MirroredFlipped", Kind::k75, true, true, BlitCellBlend75MirroredFlipped, nullptr},
    {"BlitCellShadow", Kind::kShadow, false, false, nullptr, BlitCellShadow},
    {"BlitCellShadowMirrored", Kind::kShadow, true, false, nullptr, BlitCellShadowMirrored},
    {"BlitCellShadowFlipped", Kind::kShadow, false, true, nullptr, BlitCellShadowFlipped},
    {"BlitCellShadowMirroredFlipped", Kind::kShadow, true, true, nullptr, BlitCellShadowMirroredFlipped},
};

// Expected pixel from sprite value s over cell value k, per channel. Blend 50 is a / 2 + b / 2, so
// 31 over 31 gives 15 + 15 = 30. Blend 75 is a - a / 4 + b / 4, so equal inputs come back
// unchanged. Shadows ignore s: level 0 keeps a quarter of the cell channel (31 gives 7, 565 green
// 63 gives 15), level 1 a half, and any other level gives black.
uint16_t Result(Kind kind, int level, Format f, uint32_t s, uint32_t k) {
  if (kind == Kind::k50) return f.each(s, k, [](int a, int b, int) { return a / 2 + b / 2; });
  if (kind == Kind::k75) return f.each(s, k, [](int a, int b, int) { return a - a / 4 + b / 4; });
  if (level == 0) return f.each(k, 0, [](int a, int, int) { return a / 4; });
  if (level == 1) return f.each(k, 0, [](int a, int, int) { return a / 2; });
  return 0;
}

struct Cell {
  std::vector<uint16_t> px;
  // 64 x 64 pixels with a row stride of 64, filled from a seeded generator and masked to the
  // format's bits.
  Cell(uint32_t seed, uint16_t keep) : px(64 * 64) {
    oracle::Rng r{seed};
    for (uint16_t& p : px) p = static_cast<uint16_t>(r.Next() & keep);
  }
};

// Passes the target as kW x kH with the given row padding; only shadows also get the level.
void Draw(const Member& m, uint16_t* dst, const oracle::Sprite& s, const Cell& cell, CellSetup c, int is565,
          int squash, int level, int x, int y, int extra, const Clip& clip) {
  if (m.blend)
    m.blend(dst, s.get(), kW, kH, cell.px.data(), c.cellX, c.cellY, is565, squash, x, y, extra, clip.l, clip.t,
            clip.r, clip.b);
  else
    m.shadow(dst, s.get(), kW, kH, cell.px.data(), c.cellX, c.cellY, is565, squash, level, x, y, extra, clip.l,
             clip.t, clip.r, clip.b);
}

// Rewrites in the expected canvas just the pixels the oracle walk visits. Every other pixel, guard
// rows and padding included, must stay as seeded.
void Expect(Canvas& t, const Member& m, const oracle::Sprite& s, const Cell& cell, CellSetup c, Format f, int squash,
            int level, int x, int y, const Clip& clip) {
  const int r = clip.r == -1 ? kW : clip.r, b = clip.b == -1 ? kH : clip.b;
  // The drawable area is the intersection of clip, target and cell. Blends take the even flip step
  // and shadows do not, so a squashed, flipped sprite of even height h draws rows h - 2 - 2j for
  // blends but h - 1 - 2j for shadows.
  oracle::Walk k{x, y, m.mirror, m.flip, std::max({clip.l, 0, c.cellX}), std::max({clip.t, 0, c.cellY}),
                 std::min({r, kW, c.cellX + 64}), std::min({b, kH, c.cellY + 64}), squash != 0,
                 m.kind != Kind::kShadow};
  for (const oracle::Piece& p : oracle::Pieces(s, k))
    for (size_t i = 0; i < p.cols.size(); ++i) {
      // The cell pixel under target (col, row), offset by the cell origin and the 64-pixel stride.
      const uint16_t under = cell.px[static_cast<size_t>((p.row - c.cellY) * 64 + p.cols[i] - c.cellX)];
      t.at(p.cols[i], p.row) = Result(m.kind, level, f, p.src[i], under);
    }
}

TEST(CellBlits, EveryMemberMatchesTheOracle) {
  for (int is565 = 0; is565 < 2; ++is565) {
    const Format f{is565 != 0};
    // 555 values keep bit 15 clear.
    const uint16_t keep = is565 ? 0xFFFF : 0x7FFF;
    auto value = [keep](oracle::Rng& r) { return static_cast<uint32_t>(r.Next() & keep); };
    // One sprite is wider than the target (62), and one is only 2 rows high, which Random fills
    // without its empty middle row.
    const oracle::Sprite sprites[] = {oracle::Random(40, 20, 2, 21, value), oracle::Random(62, 13, 2, 22, value),
                                      oracle::Random(9, 7, 2, 23, value), oracle::Random(5, 2, 2, 24, value)};
    const Cell cell(31, keep);
    for (const oracle::Sprite& s : sprites)
      for (const oracle::Place& pl : oracle::Places())
        for (const CellSetup& c : kCells)
          for (const Clip& clip : kClips)
            for (const Member& m : kMembers)
              for (int squash = 0; squash < 2; ++squash)
                for (int level : m.blend ? std::vector<int>{0} : std::vector<int>{0, 1, 2, 7})
                  for (int mmx = 0; mmx < (m.blend ? 1 : 2); ++mmx) {
                    g_MMXFlag = mmx;
                    // Both canvases use seed 4, so they are equal before drawing.
                    Canvas expect(kW, kH, pl.extra, 4, keep), got(kW, kH, pl.extra, 4, keep);
                    Expect(expect, m, s, cell, c, f, squash, level, pl.x, pl.y, clip);
                    Draw(m, got.origin(), s, cell, c, is565, squash, level, pl.x, pl.y, pl.extra, clip);
                    ASSERT_EQ(got.buf, expect.buf)
                        << m.name << " " << pl.what << " " << s.w << "x" << s.h << " cell " << c.cellX << ","
                        << c.cellY << " " << clip.what << " squash " << squash << " level " << level << " MMX "
                        << mmx << " 565 " << is565;
                  }
  }
  // Leaves the flag on the plain path for the tests that follow.
  g_MMXFlag = 0;
}

// Which sprite row a squashed sprite of height 2 or 3 draws, and where.
TEST(CellBlits, SquashOfShortSpritesDrawsTheRowsAsWritten) {
  // Each case gives a member, a height and the sprite row expected to be drawn. Squashing h = 2 or
  // 3 draws h / 2 = 1 row at y + 1 = 3 with shear 1 / 2 = 0.
  struct Case {
    const Member* m;
    int h, row;
  } cases[] = {
      {&kMembers[0], 2, 0}, {&kMembers[0], 3, 0}, {&kMembers[2], 2, 0},
      {&kMembers[2], 3, 2}, {&kMembers[10], 2, 1}, {&kMembers[10], 3, 2},
  };
  for (const Case& c : cases) {
    std::vector<oracle::Row> rows;
    // Row r holds one pixel 0x0800 * (r + 1), red r + 1 in 565, so the drawn value tells the rows
    // apart.
    for (int r = 0; r < c.h; ++r) rows.push_back({{0, {static_cast<uint32_t>(0x0800 * (r + 1))}}});
    const oracle::Sprite s = oracle::Build(1, c.h, 2, rows);
    std::vector<uint16_t> cell(64 * 64, 0), t(16 * 8, 0xFFFF);
    // 565, squash on, x 4, y 2, whole-target clip, black cell; shadows at level 2.
    if (c.m->blend)
      c.m->blend(t.data(), s.get(), 16, 8, cell.data(), 0, 0, 1, 1, 4, 2, 0, 0, 0, -1, -1);
    else
      c.m->shadow(t.data(), s.get(), 16, 8, cell.data(), 0, 0, 1, 1, 2, 4, 2, 0, 0, 0, -1, -1);
    // One row at y + h / 2 = 3, shear 0, column 4.
    for (int i = 0; i < 16 * 8; ++i) {
      // A blend over black halves each channel, that is v >> 1 masked with 0x7BEF to drop bits
      // shifted in from the next channel: row 2 of 3 is 0x1800 (red 3) and gives 0x0800 (red 1).
      // Shadows at level 2 give 0.
      const uint16_t want = i == 3 * 16 + 4 ? (c.m->blend ? static_cast<uint16_t>((0x0800 * (c.row + 1)) >> 1 & 0x7BEF) : 0)
                                            : 0xFFFF;
      ASSERT_EQ(t[static_cast<size_t>(i)], want) << c.m->name << " height " << c.h << " pixel " << i;
    }
  }
}

// A 12-row squash at y 0 (6 rows drawn from target row 6, shear 3 at the
// top) with the clip's top at row 9: rows 6 .. 8 are cut, one of them (7)
// odd, so the first visible row leans 3 - 1 = 2 columns right.
TEST(CellBlits, SquashShearAfterATopCut) {
  std::vector<oracle::Row> rows;
  for (int r = 0; r < 12; ++r) rows.push_back({{0, {0xFFFF}}});
  const oracle::Sprite s = oracle::Build(1, 12, 2, rows);
  std::vector<uint16_t> cell(64 * 64, 0xFFFF), t(32 * 16, 0);
  // Level 1 over a white cell writes 0x7BEF, which marks the drawn pixels; the sprite is one
  // column wide, so row 9 holds one of them.
  BlitCellShadow(t.data(), s.get(), 32, 16, cell.data(), 0, 0, 1, 1, 1, 5, 0, 0, 0, 9, -1, -1);
  int col = -1;
  for (int x = 0; x < 32; ++x)
    if (t[9 * 32 + static_cast<size_t>(x)] == 0x7BEF) col = x;
  EXPECT_EQ(col, 5 + 2);
}

TEST(CellBlits, AnchorValues) {
  // 0x8C51 has channels 17, 34, 17. Blend 50 of equal values gives 8 + 8 = 16, 17 + 17 = 34 and
  // 16, which is the value with each channel's lowest bit cleared: 0x8450. Blend 75 returns equal
  // inputs unchanged.
  const oracle::Sprite s = oracle::Build(2, 1, 2, {{{0, {0x8C51, 0x8C51}}}});
  std::vector<uint16_t> cell(64 * 64, 0x8C51), t(4, 0x1234);
  BlitCellBlend50(t.data(), s.get(), 4, 1, cell.data(), 0, 0, 1, 0, 0, 0, 0, 0, 0, -1, -1);
  EXPECT_EQ(t[0], 0x8C51 & 0xF7DE);
  BlitCellBlend75(t.data(), s.get(), 4, 1, cell.data(), 0, 0, 1, 0, 0, 0, 0, 0, 0, -1, -1);
  EXPECT_EQ(t[1], 0x8C51);
  std::fill(cell.begin(), cell.end(), 0xFFFF);
  for (int level : {0, 1, 2}) {
    // Over white, level 0 gives 7, 15, 7 = 0x39E7 and level 1 gives 15, 31, 15 = 0x7BEF.
    BlitCellShadow(t.data(), s.get(), 4, 1, cell.data(), 0, 0, 1, 0, level, 0, 0, 0, 0, 0, -1, -1);
    EXPECT_EQ(t[0], level == 0 ? 0x39E7 : level == 1 ? 0x7BEF : 0) << level;
  }
  // The sprite is two pixels wide, so the third target pixel is never written.
  EXPECT_EQ(t[2], 0x1234);
}

// The shadow's two paths give identical targets at every destination
// alignment, for runs long enough to take the 8-pixel groups.
TEST(CellBlits, ShadowPathsAgreeAtEveryAlignment) {
  auto value = [](oracle::Rng& r) { return r.Next() & 0xFFFF; };
  const oracle::Sprite s = oracle::Random(60, 10, 2, 41, value);
  const Cell cell(42, 0xFFFF);
  // Moving the target start one 16-bit pixel at a time covers every 2-byte alignment within 32
  // bytes; the buffer has 16 spare pixels for the largest shift.
  for (int shift = 0; shift <= 15; ++shift)
    for (int level = 0; level < 3; ++level) {
      std::vector<uint16_t> out[2];
      for (int mmx = 0; mmx < 2; ++mmx) {
        g_MMXFlag = mmx;
        std::vector<uint16_t> t(64 * 12 + 16, 0x5555);
        BlitCellShadowMirrored(t.data() + shift, s.get(), 64, 12, cell.px.data(), 0, 0, 1, 0, level, 2, 1, 0, 0, 0,
                               -1, -1);
        out[mmx] = t;
      }
      // The whole buffers, untouched parts included, must be equal.
      EXPECT_EQ(out[0], out[1]) << "alignment " << 2 * shift << " level " << level;
    }
  // Leaves the flag on the plain path.
  g_MMXFlag = 0;
}

}  // namespace
