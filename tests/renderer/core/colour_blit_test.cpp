// Premultiplied alpha, glow, coverage tint and additive against the oracle:
// plain members by their channel formulas, MMX members by a scalar model of
// their 16-bit lane arithmetic, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "Blit.h"
#include "Processor.h"
#include "blend_oracle.h"

namespace {

using oracle::Canvas;
using oracle::Format;

const int kW = 48, kH = 24;

// Tint bytes as passed to SetTintBytes, 0 to 255 per channel.
struct Tint {
  int r8, g8, b8;
};

// A channel of the target: value, width-to-8-bits shift, maximum.
struct Chan {
  int c, widen, max;
};
// Channel which (0 red, 1 green, 2 blue) of target pixel d. widen is the shift up to 8 bits: 3 for
// 5-bit channels and 2 for 565's 6-bit green.
Chan Channel(Format f, uint32_t d, int which) {
  if (which == 0) return {f.r(d), 3, 31};
  if (which == 1) return {f.g(d), f.is565 ? 2 : 3, f.gmax()};
  return {f.b(d), 3, 31};
}
uint16_t Pack(Format f, const int* c) { return f.pack(c[0], c[1], c[2]); }
// A 16-bit lane: the sum limited to 65535, taken back from its top bits.
int Lane(Format f, int which, long v) {
  v = std::min(v, 65535L);
  return static_cast<int>(v >> ((which == 1 && f.is565) ? 10 : 11));
}

// kind 0 alpha, 1 glow, 2 coverage; s the sprite value (RGBA word or byte).
uint16_t Colour(int kind, bool mmx, Format f, Tint t, uint32_t s, uint32_t d) {
  // Colour bytes come from bits 0 to 23 and A from the top byte. For 1-byte sprites the byte
  // itself, i, is the intensity.
  const int src[3] = {static_cast<int>(s & 0xFF), static_cast<int>(s >> 8 & 0xFF), static_cast<int>(s >> 16 & 0xFF)};
  const int a = static_cast<int>(s >> 24), i = static_cast<int>(s & 0xFF);
  const int t8[3] = {t.r8, t.g8, t.b8};
  int out[3] = {0, 0, 0};
  for (int ch = 0; ch < 3; ++ch) {
    const Chan c = Channel(f, d, ch);
    const int d8 = c.c << c.widen, tc = t8[ch] >> c.widen;
    // Plain alpha scales the target by (256 - A) / 256 at 8-bit precision, adds the premultiplied
    // source byte and caps the result. For A 0, source 0, target 31: (31 * 256) << 3 >> 8 = 248,
    // and 248 >> 3 = 31. MMX does the same in one rounded lane.
    if (kind == 0 && !mmx) out[ch] = std::min(c.max, (((((c.c * (256 - a)) << c.widen) >> 8) + src[ch]) >> c.widen));
    if (kind == 0 && mmx) out[ch] = Lane(f, ch, 256L * src[ch] + (256L - a) * d8 + 128);
    // Glow adds tint times intensity / 256 to the target: the plain form narrows the tint first
    // and caps the sum, the MMX form adds at 8 bits in a lane.
    if (kind == 1 && !mmx) out[ch] = std::min(c.max, ((tc * i) >> 8) + c.c);
    if (kind == 1 && mmx) out[ch] = Lane(f, ch, 1L * t8[ch] * i + 256L * d8 + 128);
    // Coverage mixes target and tint by intensity. The MMX form adds only max(0, tint - target),
    // so a tint darker than the target leaves it unchanged.
    if (kind == 2 && !mmx) out[ch] = std::min(c.max, (c.c * (255 - i) + tc * i) >> 8);
    if (kind == 2 && mmx) out[ch] = Lane(f, ch, std::max(0L, 1L * t8[ch] - d8) * i + 256L * d8 + 128);
  }
  return Pack(f, out);
}

using Member = void (*)(uint16_t*, const RunSprite*, int, int, int, int, int);
struct ColourMember {
  const char* name;
  Member fn;
  int kind;
  bool mmx, is565;
};
const ColourMember kMembers[] = {
    {"BlitAlphaSprite565", BlitAlphaSprite565, 0, false, true},
    {"BlitAlphaSprite555", BlitAlphaSprite555, 0, false, false},
    {"BlitAlphaSprite565MMX", BlitAlphaSprite565MMX, 0, true, true},
    {"BlitAlphaSprite555MMX", BlitAlphaSprite555MMX, 0, true, false},
    {"BlitGlowSprite565", BlitGlowSprite565, 1, false, true},
    {"BlitGlowSprite555", BlitGlowSprite555, 1, false, false},
    {"BlitGlowSprite565MMX", BlitGlowSprite565MMX, 1, true, true},
    {"BlitGlowSprite555MMX", BlitGlowSprite555MMX, 1, true, false},
    {"BlitCoverageTint565", BlitCoverageTint565, 2, false, true},
    {"BlitCoverageTint555", BlitCoverageTint555, 2, false, false},
    {"BlitCoverageTint565MMX", BlitCoverageTint565MMX, 2, true, true},
    {"BlitCoverageTint555MMX", BlitCoverageTint555MMX, 2, true, false},
};
using Dispatcher = void (*)(uint16_t*, const RunSprite*, int, int, int, int, int, int);
// Indexed by kind. Dispatchers take is565 before x and must land on the member matching it and
// g_MMXFlag.
const Dispatcher kDispatchers[] = {BlitAlphaSprite, BlitGlowSprite, BlitCoverageTint};

// Premultiplied pixels (each colour byte at most A), with every tenth one
// not premultiplied.
uint32_t AlphaPixel(oracle::Rng& r) {
  // A bounds each colour byte. Pixels are packed R, G, B from the low byte up with A on top, as
  // Colour reads them. Below(10) == 0 makes about one pixel in ten ignore the bound.
  const uint32_t a = r.Below(256), over = r.Below(10) == 0;
  auto byte = [&] { return over ? r.Below(256) : r.Below(a + 1); };
  const uint32_t red = byte(), green = byte(), blue = byte();
  return red | green << 8 | blue << 16 | a << 24;
}

oracle::Sprite SpriteFor(int kind, int w, int h, uint32_t seed) {
  // Alpha sprites hold 4-byte RGBA pixels; glow and coverage sprites hold 1-byte intensities.
  if (kind == 0) return oracle::Random(w, h, 4, seed, AlphaPixel);
  return oracle::Random(w, h, 1, seed, [](oracle::Rng& r) { return r.Below(256); });
}

TEST(ColourBlits, EveryMemberMatchesItsFormulaAndTheDispatchersChoose) {
  // The first tint includes a full and a zero channel.
  const Tint tints[] = {{255, 128, 0}, {37, 250, 91}};
  for (const Tint& t : tints)
    for (const ColourMember& m : kMembers)
      for (int shape = 0; shape < 2; ++shape) {
        // Shapes 40 x 20 and 62 x 13, the second wider than the target.
        const oracle::Sprite s = SpriteFor(m.kind, shape ? 62 : 40, shape ? 13 : 20, 50u + shape);
        const Format f{m.is565};
        const uint16_t keep = m.is565 ? 0xFFFF : 0x7FFF;
        for (const oracle::Place& pl : oracle::Places()) {
          // Members read the tint from shared state, so it is set before each placement.
          SetTintBytes(m.is565, static_cast<uint8_t>(t.r8), static_cast<uint8_t>(t.g8), static_cast<uint8_t>(t.b8));
          // All three canvases share seed 6, and viaDispatch starts as a copy of got before
          // anything is drawn.
          Canvas expect(kW, kH, pl.extra, 6, keep), got(kW, kH, pl.extra, 6, keep), viaDispatch = got;
          // Unmirrored, unflipped walk clipped to the whole target; each visited pixel is replaced
          // by the member's formula applied to its old value.
          for (const oracle::Piece& p : oracle::Pieces(s, {pl.x, pl.y, false, false, 0, 0, kW, kH}))
            for (size_t i = 0; i < p.cols.size(); ++i) {
              uint16_t& d = expect.at(p.cols[i], p.row);
              d = Colour(m.kind, m.mmx, f, t, p.src[i], d);
            }
          m.fn(got.origin(), s.get(), kW, kH, pl.x, pl.y, pl.extra);
          ASSERT_EQ(got.buf, expect.buf) << m.name << " " << pl.what << " shape " << shape;
          // The flag is reset before the assertion, so a failure, which returns at once, does not
          // leave it set.
          g_MMXFlag = m.mmx;
          kDispatchers[m.kind](viaDispatch.origin(), s.get(), kW, kH, m.is565, pl.x, pl.y, pl.extra);
          g_MMXFlag = 0;
          ASSERT_EQ(viaDispatch.buf, expect.buf) << m.name << " through its dispatcher";
        }
      }
}

// Runs of 1 to 33 pixels: the MMX groups write exactly the run.
TEST(ColourBlits, MmxGroupsStopAtTheRunsEnd) {
  // Each run of length 1 to 33 is drawn at column 3 of a 40-pixel row. Pixels before column 3 and
  // from 3 + len on must stay as seeded, so a final partial group must not spill.
  for (int len = 1; len <= 33; ++len)
    for (const ColourMember& m : kMembers) {
      if (!m.mmx) continue;
      std::vector<uint32_t> px;
      oracle::Rng r{static_cast<uint32_t>(len)};
      for (int i = 0; i < len; ++i) px.push_back(m.kind == 0 ? AlphaPixel(r) : r.Below(256));
      const oracle::Sprite s = oracle::Build(len, 1, m.kind == 0 ? 4 : 1, {{{0, px}}});
      // got starts as a copy of expect.
      Canvas expect(40, 1, 0, 8), got = expect;
      SetTintBytes(m.is565, 200, 100, 50);
      for (int i = 0; i < len; ++i) {
        uint16_t& d = expect.at(3 + i, 0);
        d = Colour(m.kind, true, Format{m.is565}, {200, 100, 50}, px[static_cast<size_t>(i)], d);
      }
      m.fn(got.origin(), s.get(), 40, 1, 3, 0, 0);
      ASSERT_EQ(got.buf, expect.buf) << m.name << " length " << len;
    }
}

// Plain and MMX alpha differ by at most one step per channel over every A,
// every premultiplied source byte and every target channel value.
TEST(ColourBlits, AlphaFormsDifferByAtMostOneStep) {
  for (int is565 = 0; is565 < 2; ++is565) {
    const Format f{is565 != 0};
    // For each A, one row holds every premultiplied grey source v = 0 to A.
    for (int a = 0; a < 256; ++a) {
      std::vector<uint32_t> px;
      for (int v = 0; v <= a; ++v) px.push_back(static_cast<uint32_t>(v | v << 8 | v << 16 | a << 24));
      const oracle::Sprite s = oracle::Build(a + 1, 1, 4, {{{0, px}}});
      for (int c = 0; c < 64; ++c) {
        // Each target value c = 0 to 63 is masked to each channel's width, so red and blue wrap at
        // 32.
        const uint16_t d = f.pack(c & 31, c & f.gmax(), c & 31);
        std::vector<uint16_t> plain(px.size(), d), mmx(px.size(), d);
        (is565 ? BlitAlphaSprite565 : BlitAlphaSprite555)(plain.data(), s.get(), a + 1, 1, 0, 0, 0);
        (is565 ? BlitAlphaSprite565MMX : BlitAlphaSprite555MMX)(mmx.data(), s.get(), a + 1, 1, 0, 0, 0);
        for (size_t i = 0; i < px.size(); ++i) {
          ASSERT_LE(std::abs(f.r(plain[i]) - f.r(mmx[i])), 1) << a << " " << i << " " << c;
          ASSERT_LE(std::abs(f.g(plain[i]) - f.g(mmx[i])), 1) << a << " " << i << " " << c;
          ASSERT_LE(std::abs(f.b(plain[i]) - f.b(mmx[i])), 1) << a << " " << i << " " << c;
        }
      }
    }
  }
}

TEST(ColourBlits, AnchorValues) {
  // clear is all-zero RGBA and opaqueWhite all ones with A 255; zero and full are 1-byte
  // intensities 0 and 255.
  const oracle::Sprite clear = oracle::Build(1, 1, 4, {{{0, {0u}}}});
  const oracle::Sprite opaqueWhite = oracle::Build(1, 1, 4, {{{0, {0xFFFFFFFFu}}}});
  const oracle::Sprite zero = oracle::Build(1, 1, 1, {{{0, {0u}}}});
  const oracle::Sprite full = oracle::Build(1, 1, 1, {{{0, {255u}}}});
  for (const ColourMember& m : kMembers) {
    const uint16_t white = m.is565 ? 0xFFFF : 0x7FFF;
    uint16_t px = 0x1234 & white;
    // A clear source leaves the target, and an opaque white one gives white over black and over
    // white.
    if (m.kind == 0) {
      m.fn(&px, clear.get(), 1, 1, 0, 0, 0);
      EXPECT_EQ(px, 0x1234 & white) << m.name;
      for (uint16_t under : {uint16_t(0), white}) {
        px = under;
        m.fn(&px, opaqueWhite.get(), 1, 1, 0, 0, 0);
        EXPECT_EQ(px, white) << m.name;
      }
    } else if (m.kind == 1) {
      // With a white tint, zero intensity leaves the plain target unchanged, and full intensity
      // over white stays white by saturation.
      SetTintBytes(m.is565, 255, 255, 255);
      if (!m.mmx) {
        m.fn(&px, zero.get(), 1, 1, 0, 0, 0);
        EXPECT_EQ(px, 0x1234 & white) << m.name;
      }
      px = white;
      m.fn(&px, full.get(), 1, 1, 0, 0, 0);
      EXPECT_EQ(px, white) << m.name;
    } else if (m.mmx) {
      // Targets 0x8C51 and 0x4631 have 5-bit channels of 17, 136 at 8 bits, above the tint's 8, so
      // max(0, tint - target) is zero.
      SetTintBytes(m.is565, 8, 8, 8);  // darker than the target
      px = m.is565 ? 0x8C51 : 0x4631;
      const uint16_t before = px;
      m.fn(&px, full.get(), 1, 1, 0, 0, 0);
      EXPECT_EQ(px, before) << m.name;
    }
  }
  // Leaves the shared tint white in 565.
  SetTintBytes(1, 255, 255, 255);
}

TEST(ColourBlits, SetTintFillsTheTintState) {
  // SetTint takes channel fractions. r, g and b are the 8-bit bytes, red, green and blue the
  // channel maxima for the format, pixel the packed colour, and word the bytes as r << 16 | g << 8
  // | b.
  SetTint(1, 1.0f, 1.0f, 1.0f);
  TintState t = CurrentTint();
  EXPECT_EQ(t.r, 255);
  EXPECT_EQ(t.g, 255);
  EXPECT_EQ(t.b, 255);
  EXPECT_EQ(t.red, 31u);
  EXPECT_EQ(t.green, 63u);
  EXPECT_EQ(t.blue, 31u);
  EXPECT_EQ(t.pixel, 0xFFFF);
  EXPECT_EQ(t.word, 0xFFFFFFu);
  SetTint(0, 1.0f, 1.0f, 1.0f);
  // 555 narrows green to 5 bits, 31, and white packs to 0x7FFF.
  EXPECT_EQ(CurrentTint().green, 31u);
  EXPECT_EQ(CurrentTint().pixel, 0x7FFF);
  SetTint(1, 0.5f, 0.25f, 0.0f);
  t = CurrentTint();
  EXPECT_EQ(t.r, 127);  // 127.5 + 0.49 truncated
  EXPECT_EQ(t.g, 64);   // 63.75 + 0.49
  EXPECT_EQ(t.b, 0);
  // r 0x7F, g 0x40, b 0.
  EXPECT_EQ(t.word, 0x7F4000u);
  // Leaves the shared tint white in 565.
  SetTintBytes(1, 255, 255, 255);
}

// ---- additive -------------------------------------------------------------------
using AddFn = void (*)(uint16_t*, const RunSprite*, int, int, int, int, int, int);
struct AddMember {
  const char* name;
  AddFn fn;
  bool mirror, is565;
};
const AddMember kAdd[] = {
    {"BlitAdditiveSprite565", BlitAdditiveSprite565, false, true},
    {"BlitAdditiveSprite565Mirrored", BlitAdditiveSprite565Mirrored, true, true},
    {"BlitAdditiveSprite555", BlitAdditiveSprite555, false, false},
    {"BlitAdditiveSprite555Mirrored", BlitAdditiveSprite555Mirrored, true, false},
};

TEST(ColourBlits, AdditiveMembersAddWithSaturationInEveryOrientation) {
  // Each expected channel is the sprite channel plus the target channel, capped at that channel's
  // maximum.
  for (const AddMember& m : kAdd) {
    const uint16_t keep = m.is565 ? 0xFFFF : 0x7FFF;
    const Format f{m.is565};
    // Small values (no top bits), large ones and black pairs all occur.
    auto value = [keep](oracle::Rng& r) {
      // A quarter of the pixels are black, a quarter have each channel's top bit cleared so sums
      // stay small, and half are arbitrary.
      const uint32_t k = r.Below(4);
      return k == 0 ? 0u : k == 1 ? (r.Next() & keep & 0x7BEF & ~0x8410u) : (r.Next() & keep);
    };
    for (int shape = 0; shape < 2; ++shape) {
      const oracle::Sprite s = oracle::Random(shape ? 62 : 40, shape ? 13 : 20, 2, 70u + shape, value);
      for (const oracle::Place& pl : oracle::Places())
        for (int flipV = 0; flipV < 2; ++flipV)
          for (int small = 0; small < 2; ++small) {
            // The small fill masks the target with 0x3BEF so more sums stay under the cap; all
            // three canvases share seed 7.
            Canvas expect(kW, kH, pl.extra, 7, small ? keep & 0x3BEF : keep), got = expect, viaDispatch = expect;
            // Walks with the member's mirroring and the flipV being tested, clipped to the whole
            // target.
            for (const oracle::Piece& p : oracle::Pieces(s, {pl.x, pl.y, m.mirror, flipV != 0, 0, 0, kW, kH}))
              for (size_t i = 0; i < p.cols.size(); ++i) {
                uint16_t& d = expect.at(p.cols[i], p.row);
                d = f.each(p.src[i], d, [](int a, int b, int max) { return std::min(max, a + b); });
              }
            m.fn(got.origin(), s.get(), kW, kH, pl.x, pl.y, pl.extra, flipV);
            ASSERT_EQ(got.buf, expect.buf) << m.name << " " << pl.what << " flipV " << flipV;
            // Through the dispatcher, 32 is passed for mirrored members and 0 otherwise, with
            // flipV and is565, and the result must match the same expectation.
            BlitAdditiveSprite(viaDispatch.origin(), s.get(), kW, kH, pl.x, pl.y, pl.extra, m.mirror ? 32 : 0, flipV,
                               m.is565);
            ASSERT_EQ(viaDispatch.buf, expect.buf) << m.name << " through BlitAdditiveSprite";
          }
    }
  }
}

}  // namespace
