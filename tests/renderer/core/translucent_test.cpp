// The 25, 50 and 75 % families against the oracle: every member, both
// formats, every placement and clip case, pairs modelled explicitly.
#include <gtest/gtest.h>

#include "Blit.h"
#include "blend_oracle.h"

namespace {

using oracle::Canvas;
using oracle::Format;
using oracle::Piece;

// k50 halves each channel. k50KeepEqual skips a pair equal to the destination. k50KeepEqualHalves
// skips a pair whose halved values match, ignoring each channel's lowest bit. k25 and k75 are the
// quarter and three-quarter mixes.
enum class Rule { k50, k50KeepEqual, k50KeepEqualHalves, k25, k75 };

// Each channel is truncated in parts. White over black gives 31 / 4 = 7 and 63 / 4 = 15 for k25
// (0x39E7). k75 keeps 31 - 7 = 24 and 63 - 15 = 48 (0xC618), and k50 gives 15 and 31 (0x7BEF).
uint16_t Mix(Rule rule, Format f, uint32_t s, uint32_t d) {
  switch (rule) {
    case Rule::k25:
      return f.each(s, d, [](int a, int b, int) { return b - b / 4 + a / 4; });
    case Rule::k75:
      return f.each(s, d, [](int a, int b, int) { return a - a / 4 + b / 4; });
    default:
      return f.each(s, d, [](int a, int b, int) { return a / 2 + b / 2; });
  }
}

// Drops each channel's lowest bit; the k50KeepEqualHalves comparison uses it.
uint16_t Halved(Format f, uint32_t p) {
  return f.each(p, 0, [](int a, int, int) { return a / 2; });
}

// An odd first pixel alone, then pairs; the skip rules look at a whole pair.
void Apply(Canvas& c, const std::vector<Piece>& pieces, Format f, Rule rule) {
  // When a piece has an odd count, its first pixel is blended alone. Only k50KeepEqual can skip
  // that lone pixel; k50KeepEqualHalves never does.
  for (const Piece& p : pieces) {
    const size_t n = p.cols.size();
    size_t i = 0;
    if (n % 2) {
      uint16_t& d = c.at(p.cols[0], p.row);
      if (!(rule == Rule::k50KeepEqual && p.src[0] == d)) d = Mix(rule, f, p.src[0], d);
      i = 1;
    }
    for (; i < n; i += 2) {
      uint16_t& d0 = c.at(p.cols[i], p.row);
      uint16_t& d1 = c.at(p.cols[i + 1], p.row);
      // A pair is skipped only when both halves match. Otherwise both pixels are written,
      // including an already equal one.
      if (rule == Rule::k50KeepEqual && p.src[i] == d0 && p.src[i + 1] == d1) continue;
      if (rule == Rule::k50KeepEqualHalves && Halved(f, p.src[i]) == Halved(f, d0) &&
          Halved(f, p.src[i + 1]) == Halved(f, d1))
        continue;
      d0 = Mix(rule, f, p.src[i], d0);
      d1 = Mix(rule, f, p.src[i + 1], d1);
    }
  }
}

using WholeFn = void (*)(uint16_t*, const RunSprite*, int, int, int, int, int, int);
// Mirroring and flipping are fixed by each function. The mirrored forms skip by halves, the others
// by exact equality.
struct WholeMember {
  const char* name;
  WholeFn fn;
  bool mirror, flip;
  Rule rule;
};
const WholeMember kWhole[] = {
    {"BlitBlend50", BlitBlend50, false, false, Rule::k50KeepEqual},
    {"BlitBlend50Mirrored", BlitBlend50Mirrored, true, false, Rule::k50KeepEqualHalves},
    {"BlitBlend50Flipped", BlitBlend50Flipped, false, true, Rule::k50KeepEqual},
    {"BlitBlend50MirroredFlipped", BlitBlend50MirroredFlipped, true, true, Rule::k50KeepEqualHalves},
};

// Clipped members take the flip as an argument and use the plain rules, which never skip.
struct ClippedMember {
  const char* name;
  TranslucentBlitter fn;
  bool mirror;
  Rule rule;
};
const ClippedMember kClipped[] = {
    {"BlitBlend50Clipped", BlitBlend50Clipped, false, Rule::k50},
    {"BlitBlend50ClippedMirrored", BlitBlend50ClippedMirrored, true, Rule::k50},
    {"BlitBlend25Clipped", BlitBlend25Clipped, false, Rule::k25},
    {"BlitBlend25ClippedMirrored", BlitBlend25ClippedMirrored, true, Rule::k25},
    {"BlitBlend75Clipped", BlitBlend75Clipped, false, Rule::k75},
    {"BlitBlend75ClippedMirrored", BlitBlend75ClippedMirrored, true, Rule::k75},
};

// In the whole-target case, r and b of -1 mean the target's far edges (48 and 24). The empty case
// has l > r, so nothing is drawn.
struct Clip {
  const char* what;
  int l, t, r, b;  // as passed
  int el, et, er, eb;  // as the oracle cuts it to the 48 x 24 target
};
const Clip kClips[] = {
    {"whole target", 0, 0, -1, -1, 0, 0, 48, 24},
    {"inner rectangle", 5, 3, 41, 19, 5, 3, 41, 19},
    {"odd inner rectangle", 7, 1, 30, 22, 7, 1, 30, 22},
    {"beyond the target", -6, -4, 90, 70, 0, 0, 48, 24},
    {"empty", 20, 5, 10, 20, 20, 5, 10, 20},
};

const int kW = 48, kH = 24;

// Three random sprites: one narrower than the target, one wider than it, and one single pixel.
std::vector<oracle::Sprite> Sprites(bool is565) {
  const uint16_t keep = is565 ? 0xFFFF : 0x7FFF;
  auto value = [keep](oracle::Rng& r) { return static_cast<uint32_t>(r.Next() & keep); };
  return {oracle::Random(40, 20, 2, 11, value), oracle::Random(62, 13, 2, 12, value),
          oracle::Random(1, 1, 2, 13, value)};
}

TEST(Translucent, WholeTargetMembersMatchTheOracle) {
  for (int is565 = 0; is565 < 2; ++is565) {
    const Format f{is565 != 0};
    for (const oracle::Sprite& s : Sprites(is565))
      for (const oracle::Place& pl : oracle::Places())
        for (const WholeMember& m : kWhole) {
          const uint16_t keep = is565 ? 0xFFFF : 0x7FFF;
          // Both canvases are built the same way, so any difference comes from the blit alone.
          Canvas expect(kW, kH, pl.extra, 5, keep), got(kW, kH, pl.extra, 5, keep);
          const oracle::Walk k{pl.x, pl.y, m.mirror, m.flip, 0, 0, kW, kH};
          Apply(expect, oracle::Pieces(s, k), f, m.rule);
          // Whole-target members get no clip rectangle; the oracle walks the full 48 x 24 target.
          m.fn(got.origin(), s.get(), kW, kH, is565, pl.x, pl.y, pl.extra);
          ASSERT_EQ(got.buf, expect.buf) << m.name << " " << pl.what << " " << s.w << "x" << s.h << " 565 " << is565;
        }
  }
}

TEST(Translucent, ClippedMembersMatchTheOracleWithFlipAndEveryClip) {
  for (int is565 = 0; is565 < 2; ++is565) {
    const Format f{is565 != 0};
    const uint16_t keep = is565 ? 0xFFFF : 0x7FFF;
    for (const oracle::Sprite& s : Sprites(is565))
      for (const oracle::Place& pl : oracle::Places())
        for (const ClippedMember& m : kClipped)
          for (const Clip& c : kClips)
            for (int flipV = 0; flipV < 2; ++flipV) {
              Canvas expect(kW, kH, pl.extra, 9, keep), got(kW, kH, pl.extra, 9, keep);
              const oracle::Walk k{pl.x, pl.y, m.mirror, flipV != 0, c.el, c.et, c.er, c.eb};
              Apply(expect, oracle::Pieces(s, k), f, m.rule);
              // The member gets the clip as passed, while the oracle walks the clip already cut to
              // the target.
              m.fn(got.origin(), s.get(), kW, kH, is565, pl.x, pl.y, pl.extra, flipV, c.l, c.t, c.r, c.b);
              ASSERT_EQ(got.buf, expect.buf)
                  << m.name << " " << pl.what << " " << c.what << " flipV " << flipV << " 565 " << is565;
              // In 555 no blend may set the top bit of any pixel on the canvas.
              if (!is565) {
                for (int y = 0; y < kH; ++y)
                  for (int x = 0; x < kW; ++x) ASSERT_EQ(got.at(x, y) & 0x8000, 0);
              }
            }
  }
}

// Runs of every length 1 to 33 ending at the clip's right edge: exactly the
// columns inside change.
TEST(Translucent, RunsOfEveryLengthAtTheRightClipEdge) {
  for (int len = 1; len <= 33; ++len) {
    std::vector<uint32_t> px;
    // Each column gets a distinct value, so a pixel put in the wrong column changes the result.
    for (int i = 0; i < len; ++i) px.push_back(0x8421u * static_cast<uint32_t>(i + 1) & 0xFFFF);
    const oracle::Sprite s = oracle::Build(len + 1, 1, 2, {{{1, px}}});
    for (const ClippedMember& m : kClipped)
      for (int x = 20; x < 24; ++x) {
        Canvas expect(kW, 1, 0, 3), got(kW, 1, 0, 3);
        const oracle::Walk k{x, 0, m.mirror, false, 2, 0, 30, 1};
        Apply(expect, oracle::Pieces(s, k), Format{true}, m.rule);
        // Only 565 is drawn here. The member gets -1 as the bottom, where the oracle uses the
        // one-row height.
        m.fn(got.origin(), s.get(), kW, 1, 1, x, 0, 0, 0, 2, 0, 30, -1);
        ASSERT_EQ(got.buf, expect.buf) << m.name << " length " << len << " x " << x;
      }
  }
}

TEST(Translucent, AnchorValues) {
  const oracle::Sprite white = oracle::Build(2, 1, 2, {{{0, {0xFFFF, 0xFFFF}}}});
  // Draws two white pixels over a two-pixel target filled with `under` and returns the first
  // pixel.
  auto over = [&](TranslucentBlitter fn, uint16_t under) {
    std::vector<uint16_t> t(2, under);
    fn(t.data(), white.get(), 2, 1, 1, 0, 0, 0, 0, 0, 0, -1, -1);
    return t[0];
  };
  // These are the values Mix gives for white over black at 50 %, 25 % and 75 %.
  EXPECT_EQ(over(BlitBlend50Clipped, 0), 0x7BEF);
  EXPECT_EQ(over(BlitBlend25Clipped, 0), 0x39E7);
  EXPECT_EQ(over(BlitBlend75Clipped, 0), 0xC618);
  // Over an identical area BlitBlend50 changes nothing, the clipped form
  // clears every channel's lowest bit.
  const oracle::Sprite grey = oracle::Build(3, 1, 2, {{{0, {0x8C51, 0x8C51, 0x8C51}}}});
  std::vector<uint16_t> t(3, 0x8C51);
  // With three pixels, the first is handled alone and then one pair; both equal the target, so
  // both are skipped.
  BlitBlend50(t.data(), grey.get(), 3, 1, 1, 0, 0, 0);
  EXPECT_EQ(t, std::vector<uint16_t>(3, 0x8C51));
  BlitBlend50Clipped(t.data(), grey.get(), 3, 1, 1, 0, 0, 0, 0, 0, 0, -1, -1);
  EXPECT_EQ(t, std::vector<uint16_t>(3, 0x8C51 & 0xF7DE));
  // The equality test is per pair: a pair with one equal half is written
  // whole, so the equal half loses its low bits too.
  const oracle::Sprite pair = oracle::Build(2, 1, 2, {{{0, {0x8C51, 0xFFFF}}}});
  // The second pixel's white over black becomes 0x7BEF, which forces the equal first pixel to be
  // rewritten as well.
  std::vector<uint16_t> u = {0x8C51, 0x0000};
  BlitBlend50(u.data(), pair.get(), 2, 1, 1, 0, 0, 0);
  EXPECT_EQ(u, (std::vector<uint16_t>{0x8C51 & 0xF7DE, 0x7BEF}));
}

TEST(Translucent, ChooseByOpacityAndMirroring) {
  struct Case {
    int opacity;
    TranslucentBlitter normal, mirrored;
  } cases[] = {
      {0, nullptr, nullptr},
      {31, nullptr, nullptr},
      {32, BlitBlend25Clipped, BlitBlend25ClippedMirrored},
      {95, BlitBlend25Clipped, BlitBlend25ClippedMirrored},
      {96, BlitBlend50Clipped, BlitBlend50ClippedMirrored},
      {159, BlitBlend50Clipped, BlitBlend50ClippedMirrored},
      {160, BlitBlend75Clipped, BlitBlend75ClippedMirrored},
      {255, BlitBlend75Clipped, BlitBlend75ClippedMirrored},
  };
  // The opacity bands are: below 32 no blitter, 32 to 95 the 25 % family, 96 to 159 the 50 %
  // family, and 160 up the 75 % family. A second argument of 32 selects the mirrored form.
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseTranslucentBlitter(c.opacity, 0), c.normal) << c.opacity;
    EXPECT_EQ(ChooseTranslucentBlitter(c.opacity, 32), c.mirrored) << c.opacity;
  }
}

}  // namespace
