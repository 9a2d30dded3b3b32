// Lit spans against a scalar model of their 16-bit lane arithmetic (MMX
// forms) and against their formulas (grey span, darkeners, tinted spans).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "LitSpans.h"
#include "blend_oracle.h"
#include "lit_span_model.h"

namespace {

using oracle::Format;

using oracle::Back;
using oracle::Levels;
using oracle::ModelSpan;
using oracle::Widen;

// Draws n random pixels from the generator. 555 pixels are masked to 15 bits so their top bit is
// always clear; 565 pixels use all 16 bits.
std::vector<uint16_t> Pixels(oracle::Rng& r, int n, bool is565) {
  std::vector<uint16_t> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<uint16_t>(r.Next() & (is565 ? 0xFFFF : 0x7FFF)));
  return v;
}

// For each format and dark mode, every one of the 16 table entries gets 300 random spans, and each
// result must equal ModelSpan word for word, including the guard words on both sides.
TEST(LitSpans, MmxTableMatchesTheLaneModelForEveryClass) {
  oracle::Rng r{77};
  for (int is565 = 0; is565 < 2; ++is565)
    for (int dark = 0; dark < 2; ++dark) {
      // Installing also sets the globals LitIs565 and LitUnlitLevel. The unlit level is 16 in dark
      // mode and 32 otherwise, and classes 0 to 7 below pin channels to it.
      InstallLitBlitters(dark, is565, 1);
      EXPECT_EQ(LitIs565, is565);
      EXPECT_EQ(LitUnlitLevel, dark ? 16 : 32);
      const Format f{is565 != 0};
      for (int cls = 0; cls < 16; ++cls)
        for (int trial = 0; trial < 300; ++trial) {
          // Count runs 1 to 33 and offset 0 to 31, so count plus offset may run past 32 here,
          // unlike in the grey test.
          const int count = 1 + static_cast<int>(r.Below(33)), offset = static_cast<int>(r.Below(32));
          Levels lv;
          const bool anyLane = trial % 5 == 0;  // any 16-bit lane value must still agree
          for (int c = 0; c < 3; ++c) {
            // Most trials keep each lane below 64 x 256, which is levels 0 to 63 in 8.8. Every
            // fifth trial uses any 16-bit value.
            lv.left[c] = static_cast<uint16_t>(anyLane ? r.Next() : r.Below(64 * 256));
            lv.right[c] = static_cast<uint16_t>(anyLane ? r.Next() : r.Below(64 * 256));
            // For classes 0 to 7, bit c of the class pins channel c to the unlit level at both
            // ends. For example, class 5 pins channels 0 and 2. Classes 8 and up leave every
            // channel random.
            if (cls < 8 && ((cls >> c) & 1)) lv.left[c] = lv.right[c] = static_cast<uint16_t>(LitUnlitLevel << 8);
          }
          const std::vector<uint16_t> src = Pixels(r, count, is565);
          // One guard word of 0x5A5A sits on each side, and the span writes from index 1. A write
          // outside the count pixels changes a guard and fails the comparison.
          std::vector<uint16_t> got(static_cast<size_t>(count) + 2, 0x5A5A);
          // The split into lo and hi words matches the unlit test below: the first word carries
          // two lanes in its 16-bit halves and the second word carries the third lane.
          LitBlitterTable[cls](got.data() + 1, src.data(), lv.lo(lv.left), lv.hi(lv.left), lv.lo(lv.right),
                               lv.hi(lv.right), count, offset);
          // Class 15 must write black. Class 8 is expected to behave like class 0, the general
          // span. Every other class is modelled under its own number.
          std::vector<uint16_t> want = cls == 15 ? std::vector<uint16_t>(static_cast<size_t>(count), 0)
                                                 : ModelSpan(f, cls == 8 ? 0 : cls, dark, lv, src, offset);
          want.insert(want.begin(), 0x5A5A);
          want.push_back(0x5A5A);
          ASSERT_EQ(got, want) << "class " << cls << " dark " << dark << " 565 " << is565 << " count " << count
                               << " offset " << offset;
        }
    }
}

// Entry 7 (every channel at the unlit level) shifts whole pixels, whatever
// the span's length, its offset in the block, the destination's alignment or
// the processor path: no pixel of a uniformly unlit block goes through the
// multiply.
TEST(LitSpans, EntrySevenIsTheWholePixelShiftInEveryTable) {
  // Every span length from 1 to 40 at every block offset is tried for both processor paths, both
  // formats and both modes.
  oracle::Rng r{28};
  for (int mmx = 0; mmx < 2; ++mmx)
    for (int is565 = 0; is565 < 2; ++is565)
      for (int dark = 0; dark < 2; ++dark) {
        InstallLitBlitters(dark, is565, mmx);
        const Format f{is565 != 0};
        // The unlit level is put in 8.8 form, and lo repeats it in both halves, the same packing
        // the lane test uses.
        const uint32_t unlit = static_cast<uint32_t>(LitUnlitLevel) << 8, lo = unlit | unlit << 16;
        for (int count = 1; count <= 40; ++count)
          for (int offset = 0; offset < 32; ++offset) {
            std::vector<uint16_t> src = Pixels(r, count, is565);
            // The first pixel is forced to all channels at maximum, so each run checks the largest
            // channel values at least once.
            src[0] = is565 ? 0xFFFF : 0x7FFF;
            // Lead runs 0 to 3 and offsets the destination start. The words before the lead and
            // the one word after the span must keep the 0x5A5A guard.
            const int lead = (count + offset) % 4;  // destination alignment varies too
            std::vector<uint16_t> got(static_cast<size_t>(count + lead) + 1, 0x5A5A);
            LitBlitterTable[7](got.data() + lead, src.data(), lo, unlit, lo, unlit, count, offset);
            // Every word is checked, the leading guards and the trailing one included, so a
            // whole-pixel shift that writes past the span shows up.
            for (int i = 0; i < count + lead + 1; ++i) {
              const int k = i - lead;
              const uint16_t want =
                  k >= 0 && k < count ? oracle::ModelUnlitShift(f, dark != 0, src[static_cast<size_t>(k)]) : 0x5A5A;
              ASSERT_EQ(got[static_cast<size_t>(i)], want) << "mmx " << mmx << " 565 " << is565 << " dark " << dark
                                                           << " count " << count << " offset " << offset << " at " << k;
            }
          }
      }
  // The audit's figures: Dark RGB565, four white pixels give 0x39E7 (not
  // 0x4208); normal mode, 20 pixels at offset 3 are 0x7BEF at both ends and
  // in the middle alike.
  InstallLitBlitters(1, 1, 1);
  std::vector<uint16_t> white(20, 0xFFFF), out(20, 0);
  const uint32_t d16 = 16u << 8, d32 = 32u << 8;
  // Dark mode, 565, level 16 at both ends, four pixels at offset 0. The first and the last pixel
  // must both be a quarter of white.
  LitBlitterTable[7](out.data(), white.data(), d16 | d16 << 16, d16, d16 | d16 << 16, d16, 4, 0);
  EXPECT_EQ(out[0], 0x39E7);
  EXPECT_EQ(out[3], 0x39E7);
  InstallLitBlitters(0, 1, 1);
  // Normal mode with 20 pixels at offset 3 crosses lane-group boundaries. The whole vector, not
  // just its ends, must be half of white.
  LitBlitterTable[7](out.data(), white.data(), d32 | d32 << 16, d32, d32 | d32 << 16, d32, 20, 3);
  EXPECT_EQ(out, std::vector<uint16_t>(20, 0x7BEF));
}

TEST(LitSpans, GeneralSpanAnchors) {
  InstallLitBlitters(0, 1, 1);
  const uint16_t white[1] = {0xFFFF};
  uint16_t out = 0;
  // Level 63 in every lane, the top of the 0 to 63 range.
  const uint32_t l63 = 63u << 8 | (63u << 8) << 16;
  // Even at level 63, white comes back as 0xF7DE rather than 0xFFFF, so the general span never
  // returns the source unchanged.
  LitBlitterTable[0](&out, white, l63, 63u << 8, l63, 63u << 8, 1, 0);
  EXPECT_EQ(out, 0xF7DE);
  // right - left = 31 (in 8.8) gives a zero step: every pixel at the left level.
  std::vector<uint16_t> src(32, 0xFFFF), dst(32);
  // Right exceeds left by 31 fractional units in every lane, which is below what one step needs.
  const uint32_t l40 = 40u << 8 | (40u << 8) << 16, r40 = ((40u << 8) + 31) | ((40u << 8) + 31) << 16;
  LitBlitterTable[0](dst.data(), src.data(), l40, 40u << 8, r40, (40u << 8) + 31, 32, 0);
  // Only the two ends are compared. Equal ends show that no step builds up over the 32 pixels.
  EXPECT_EQ(dst.front(), dst.back());
}

TEST(LitSpans, PlainInstallFillsEveryEntry) {
  for (int is565 = 0; is565 < 2; ++is565)
    for (int dark = 0; dark < 2; ++dark) {
      // The table is cleared first, so the not-null check proves that this install writes all 16
      // entries and does not keep earlier ones.
      for (LitSpan& e : LitBlitterTable) e = nullptr;
      // Third argument 0: every entry except 7 and 15 must be the format's grey span.
      InstallLitBlitters(dark, is565, 0);
      const LitSpan grey = is565 ? LitSpanGrey565 : LitSpanGrey555;
      for (int c = 0; c < 16; ++c) {
        ASSERT_NE(LitBlitterTable[c], nullptr) << c;
        if (c != 7 && c != 15) {
          EXPECT_EQ(LitBlitterTable[c], grey) << c;
        }
      }
      EXPECT_EQ(LitBlitterTable[15], BlackSpan);
      // Entry 7: a quarter in Dark mode, a half otherwise.
      const uint16_t white = is565 ? 0xFFFF : 0x7FFF;
      uint16_t out = 0;
      // All level arguments are zero, yet entry 7 still gives a quarter or a half. The whole-pixel
      // shift does not read the levels.
      LitBlitterTable[7](&out, &white, 0, 0, 0, 0, 1, 0);
      EXPECT_EQ(out, dark ? (is565 ? 0x39E7 : 0x1CE7) : (is565 ? 0x7BEF : 0x3DEF));
    }
}

// Grey: one level from the blue lanes, channel x (level / 2) / 32, the
// accumulator starting at (left / 2) x 256 + offset x step.
TEST(LitSpans, GreySpanFollowsItsAccumulator) {
  oracle::Rng r{5};
  for (int is565 = 0; is565 < 2; ++is565) {
    const Format f{is565 != 0};
    for (int trial = 0; trial < 500; ++trial) {
      // Both end levels lie in 0 to 63 in 8.8.
      const int left = static_cast<int>(r.Below(64 * 256)), right = static_cast<int>(r.Below(64 * 256));
      // A span stays inside its 32-pixel block.
      const int offset = static_cast<int>(r.Below(32)), count = 1 + static_cast<int>(r.Below(32 - offset));
      const std::vector<uint16_t> src = Pixels(r, count, is565);
      // The call puts junk in the upper half of the left word and passes 7 and 9 as the other
      // words. The model uses left and right alone, so the grey span must read only the low 16
      // bits.
      std::vector<uint16_t> got(static_cast<size_t>(count));
      (is565 ? LitSpanGrey565 : LitSpanGrey555)(got.data(), src.data(), static_cast<uint32_t>(left) | 0x12340000u,
                                                 7, static_cast<uint32_t>(right), 9, count, offset);
      // The step is truncated twice. For left 0 and right 62 << 8 it is 7936 x 8 = 63488, and
      // after 32 pixels the accumulator gives 32 x 63488 >> 16 = 31. Negative differences truncate
      // toward zero.
      const int step = (right - left) / 2 * 8;
      for (int i = 0; i < count; ++i) {
        // Each channel is scaled by m / 32, with the product truncated.
        const int m = ((left / 2) * 256 + (offset + i) * step) >> 16;
        const uint16_t p = src[static_cast<size_t>(i)];
        ASSERT_EQ(got[static_cast<size_t>(i)], f.pack(f.r(p) * m / 32, f.g(p) * m / 32, f.b(p) * m / 32))
            << trial << " " << i;
      }
    }
  }
  // After 32 pixels the level has reached right / 2.
  uint16_t px[33], out[33];
  std::fill(std::begin(px), std::end(px), 0xFFFF);
  // Pixel 0 starts at level 0 and comes out black. At pixel 32, m = 31, so red 31 x 31 / 32 = 30,
  // green 63 x 31 / 32 = 61 and blue 30.
  LitSpanGrey565(out, px, 0, 0, 62u << 8, 0, 33, 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[32], (30 << 11) | (61 << 5) | 30);  // level / 2 = 31
}

TEST(LitSpans, PickLevelBlitterDarkensByEighths) {
  // Every pair in the table fits eighths = (level + 3) / 8. For example, 4 gives 0, 5 gives 1, 12
  // gives 1 and 60 gives 7.
  struct Case {
    int level, eighths;
  } cases[] = {{0, 0}, {4, 0}, {5, 1}, {12, 1}, {13, 2}, {20, 2}, {21, 3}, {28, 3}, {29, 4},
               {36, 4}, {37, 5}, {44, 5}, {45, 6}, {52, 6}, {53, 7}, {60, 7}};
  oracle::Rng r{9};
  for (int is565 = 0; is565 < 2; ++is565) {
    InstallLitBlitters(0, is565, 1);
    const Format f{is565 != 0};
    // Levels 61 and 63 get no span at all, so callers must handle a null result. Level 4, which
    // keeps zero eighths, returns BlackSpan itself.
    EXPECT_EQ(PickLevelBlitter(61), nullptr);
    EXPECT_EQ(PickLevelBlitter(63), nullptr);
    EXPECT_EQ(PickLevelBlitter(4), BlackSpan);
    for (const Case& c : cases) {
      // Each fraction is a sum of separately truncated shifts. For 3/8 of 31 that is 31 / 4 + 31 /
      // 8 = 7 + 3 = 10, where 31 x 3 / 8 would give 11.
      auto part = [&](int v) {
        switch (c.eighths) {
          case 0: return 0;
          case 1: return v / 8;
          case 2: return v / 4;
          case 3: return v / 4 + v / 8;
          case 4: return v / 2;
          case 5: return v / 2 + v / 8;
          case 6: return v - v / 4;
          default: return v - v / 8;
        }
      };
      const LitSpan span = PickLevelBlitter(c.level);
      ASSERT_NE(span, nullptr);
      // Shifts 0 to 3 move the 29-pixel span through each destination alignment. The 34-word
      // buffer keeps 0x7777 around it as a guard.
      for (int shift = 0; shift < 4; ++shift) {
        const std::vector<uint16_t> src = Pixels(r, 29, is565);
        std::vector<uint16_t> got(34, 0x7777);
        span(got.data() + shift, src.data(), 0, 0, 0, 0, 29, 0);
        for (int i = 0; i < 34; ++i) {
          const int k = i - shift;
          const uint16_t p = k >= 0 && k < 29 ? src[static_cast<size_t>(k)] : 0;
          const uint16_t want = (k >= 0 && k < 29) ? f.pack(part(f.r(p)), part(f.g(p)), part(f.b(p))) : 0x7777;
          ASSERT_EQ(got[static_cast<size_t>(i)], want) << "level " << c.level << " 565 " << is565;
        }
      }
    }
  }
  InstallLitBlitters(0, 1, 1);
  uint16_t white = 0xFFFF, out = 0;
  // Level 32 keeps four eighths, so white halves to 0x7BEF. Level 48 keeps six eighths and gives
  // 0xC618.
  PickLevelBlitter(32)(&out, &white, 0, 0, 0, 0, 1, 0);
  EXPECT_EQ(out, 0x7BEF);
  PickLevelBlitter(48)(&out, &white, 0, 0, 0, 0, 1, 0);
  EXPECT_EQ(out, 0xC618);
}

// Tinted spans: lanes of (c - t) x level + 64 t, or t x (64 - level).
TEST(LitSpans, TintedSpansMatchTheLaneModel) {
  oracle::Rng r{13};
  // A full tint stores 255 per channel. With it, a tinted span at level 0 at both ends turns any
  // pixel white, for example 0x1234 into 0xFFFF.
  SetLightTint(1.0f, 1.0f, 1.0f);
  EXPECT_EQ(CurrentLightTint().red, 255);
  EXPECT_EQ(CurrentLightTint().green, 255);
  EXPECT_EQ(CurrentLightTint().blue, 255);
  uint16_t px = 0x1234, out = 0;
  LitSpanTinted565(&out, &px, 0, 0, 1, 0);
  EXPECT_EQ(out, 0xFFFF);
  SetLightTint(0.5f, 0.5f, 0.5f);
  EXPECT_EQ(CurrentLightTint().red, 128);  // 127.5 + 0.5
  const TintSpan spans[] = {LitSpanTinted565, LitSpanTinted555, LitSpanTintFill565, LitSpanTintFill555};
  for (int trial = 0; trial < 400; ++trial) {
    SetLightTint(static_cast<float>(r.Below(256)) / 255.0f, static_cast<float>(r.Below(256)) / 255.0f,
                 static_cast<float>(r.Below(256)) / 255.0f);
    const LightTint t = CurrentLightTint();
    // The tint is given to the model in blue, green, red order.
    const int tint[3] = {t.blue, t.green, t.red};
    for (int which = 0; which < 4; ++which) {
      // Even indexes are 565 and odd ones 555; indexes 2 and 3 are the fill forms.
      const bool is565 = which % 2 == 0, fill = which >= 2;
      const Format f{is565};
      const int count = 1 + static_cast<int>(r.Below(33)), offset = static_cast<int>(r.Below(32));
      const bool anyLane = trial % 4 == 0;
      const uint16_t left = static_cast<uint16_t>(anyLane ? r.Next() : r.Below(64 * 256));
      const uint16_t right = static_cast<uint16_t>(anyLane ? r.Next() : r.Below(64 * 256));
      const std::vector<uint16_t> src = Pixels(r, count, is565);
      std::vector<uint16_t> got(static_cast<size_t>(count));
      // Junk in the upper half of the left word must be ignored, because the model is given left
      // alone.
      spans[which](got.data(), src.data(), left | 0x55550000u, right, count, offset);
      EXPECT_EQ(got, oracle::ModelTinted(f, tint, fill, left, right, src, offset)) << which << " " << trial;
    }
  }
  // Leaves the tint at full white, the value the test first set.
  SetLightTint(1.0f, 1.0f, 1.0f);
}

}  // namespace
