#pragma once
// Sprites as a damaged file gives them to the renderer: each built byte by
// byte in a block of exactly its bytes (so that a sanitizer sees a read past
// it), with the fault the structural check must name.
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "MorvaneRender.h"

namespace damaged {

using Runs = std::vector<std::pair<int, int>>;  // (x, length) of one row

// A 16-bit sprite of `width` x `height` with the given rows of runs (their
// number may differ from the height) and `stored` pixels of data (all of
// the runs' pixels when negative), every pixel visible; the total size is
// the bytes written.
inline std::vector<uint8_t> Build(int width, int height, const std::vector<Runs>& rows, int stored = -1) {
  std::vector<uint8_t> b(12);
  auto put16 = [&b](size_t at, int v) {
    const auto x = static_cast<int16_t>(v);
    std::memcpy(b.data() + at, &x, 2);
  };
  auto put32 = [&b](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  uint32_t offset = 0;
  for (const Runs& row : rows) {
    const size_t at = b.size();
    b.resize(at + 8 + 4 * row.size());
    put16(at, static_cast<int>(row.size()));
    put32(at + 2, offset);
    for (size_t i = 0; i < row.size(); ++i) {
      put16(at + 6 + 4 * i, row[i].first);
      put16(at + 8 + 4 * i, row[i].second);
      offset += 2 * static_cast<uint32_t>(row[i].second);
    }
    put16(at + 6 + 4 * row.size(), static_cast<int>(row.size()));
  }
  const size_t pixelOffset = b.size();
  const size_t pixels = stored < 0 ? offset / 2 : static_cast<size_t>(stored);
  for (size_t i = 0; i < pixels; ++i) {
    const uint16_t v = static_cast<uint16_t>(0x0841 + 37 * i);
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
  put32(0, static_cast<uint32_t>(b.size()));
  put32(4, static_cast<uint32_t>(pixelOffset));
  put16(8, width);
  put16(10, height);
  return b;
}

inline void Put16(std::vector<uint8_t>& b, size_t at, int v) {
  const auto x = static_cast<int16_t>(v);
  std::memcpy(b.data() + at, &x, 2);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Raises a sprite's total size and pixel offset by `by` together: the row
// table ends where it did, short of the pixel data the header now claims,
// and both fields point past the block.
inline std::vector<uint8_t> BothSizesRaised(std::vector<uint8_t> b, uint32_t by) {
  uint32_t total, pixelOffset;
  std::memcpy(&total, b.data(), 4);
  std::memcpy(&pixelOffset, b.data() + 4, 4);
  Put32(b, 0, total + by);
  Put32(b, 4, pixelOffset + by);
  return b;
}

struct Kind {
  const char* name;
  std::vector<uint8_t> (*make)();
  const char* fault;  // what the check names
};
inline void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

// Every kind of damage: those a damaged file was seen to give, then the
// rules of the run list one by one.
inline const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"RunPastTheWidth", [] { return Build(8, 1, {{{4, 100}}}, 16); }, "run outside the width"},
      {"RunAtMinus50", [] { return Build(8, 1, {{{-50, 4}}}); }, "run outside the width"},
      {"Height2000OneRow", [] { return Build(8, 2000, {{{0, 8}}}); }, "row table past the pixel data"},
      {"NegativeWidthAndHeight",
       [] {
         auto b = Build(8, 4, {{{0, 8}}, {{0, 8}}, {{0, 8}}, {{0, 8}}});
         Put16(b, 8, -8);
         Put16(b, 10, -4);
         return b;
       },
       "negative width or height"},
      {"TotalSize40Short",
       [] {
         auto b = Build(8, 8, std::vector<Runs>(8, Runs{{0, 8}}));
         Put32(b, 0, static_cast<uint32_t>(b.size() - 40));
         return b;
       },
       "pixels past the total size"},
      {"DescendingRuns", [] { return Build(8, 1, {{{6, 2}, {0, 2}}}); }, "runs overlap or descend"},
      {"OverlappingRuns", [] { return Build(8, 1, {{{0, 4}, {2, 4}}}); }, "runs overlap or descend"},
      {"RepeatedCountDiffers",
       [] {
         auto b = Build(8, 2, {{{0, 2}}, {{4, 2}}});
         Put16(b, 12 + 6 + 4, 2);  // the first row's trailing count
         return b;
       },
       "repeated run count differs"},
      // Every row sound and inside the block, the two sizes raised past it
      // (its 36 bytes of table and 8 of pixels): the pixel offset just past,
      // by 64 KiB, and by nearly 2 GiB.
      {"BothSizesRaisedBy12", [] { return BothSizesRaised(Build(2, 2, {{{0, 2}}, {{0, 2}}}), 12); },
       "row table ends before the pixel data"},
      {"BothSizesRaisedBy64KiB", [] { return BothSizesRaised(Build(2, 2, {{{0, 2}}, {{0, 2}}}), 0x10000); },
       "row table ends before the pixel data"},
      {"BothSizesRaisedBy0x7FF00000", [] { return BothSizesRaised(Build(2, 2, {{{0, 2}}, {{0, 2}}}), 0x7FF00000); },
       "row table ends before the pixel data"},
      {"TotalSizeBelowTheHeader",
       [] {
         auto b = Build(8, 1, {{{0, 8}}});
         Put32(b, 0, 8);
         return b;
       },
       "total size below the header"},
  };
  return kinds;
}

// Damage done in place to a sound sprite, as a host that sways or ripples a
// sprite without clamping at its edge does it: each rewrite leaves the sum
// of the row table's 64-bit lanes, and their sum weighted by place, as they
// were, so a memory that knew the sprite by such sums would still take it
// for the sound one.
struct InPlaceDamage {
  const char* name;
  std::vector<uint8_t> (*sound)();
  void (*apply)(uint8_t* sprite);
  const char* fault;  // what the check names for the damaged sprite
};
inline void PrintTo(const InPlaceDamage& d, std::ostream* os) { *os << d.name; }

// 64 x 64, two runs a row (0 to 31 and 32 to 63): each row entry is 16
// bytes, its first run's column at +6, the second's at +10 and length at
// +12, the row's pixel offset at +2.
inline std::vector<uint8_t> TwoRunsARow() { return Build(64, 64, std::vector<Runs>(64, Runs{{0, 32}, {32, 32}})); }
inline void Add16(uint8_t* sprite, int row, size_t field, int by, size_t entry = 16) {
  uint8_t* at = sprite + 12 + entry * static_cast<size_t>(row) + field;
  int16_t v;
  std::memcpy(&v, at, 2);
  v = static_cast<int16_t>(v + by);
  std::memcpy(at, &v, 2);
}
// Moves a row of TwoRunsARow by `by` columns.
inline void MoveRow(uint8_t* sprite, int row, int by) {
  Add16(sprite, row, 6, by);
  Add16(sprite, row, 10, by);
}

inline const std::vector<InPlaceDamage>& InPlaceDamages() {
  static const std::vector<InPlaceDamage> damages = {
      {"Sway", TwoRunsARow,
       [](uint8_t* s) {
         for (int i = 0; i < 4; ++i) MoveRow(s, 10 + i, i == 0 || i == 3 ? 1 : -1);
       },
       "run outside the width"},
      {"Bend", TwoRunsARow,
       [](uint8_t* s) {
         MoveRow(s, 20, 1);
         MoveRow(s, 21, -2);
         MoveRow(s, 22, 1);
       },
       "run outside the width"},
      {"BendOfOneRunARow",
       // 8 x 9, one run a row (12-byte entries): rows 0, 4 and 8, 48 bytes apart.
       [] {
         std::vector<Runs> rows(9, Runs{{0, 8}});
         rows[0] = {{4, 4}};
         rows[4] = {{2, 4}};
         rows[8] = {{2, 5}};
         return Build(8, 9, rows);
       },
       [](uint8_t* s) {
         Add16(s, 0, 6, 1, 12);   // 4 -> 5: past the width
         Add16(s, 4, 6, -2, 12);  // 2 -> 0
         Add16(s, 8, 6, 1, 12);   // 2 -> 3
       },
       "run outside the width"},
      {"SecondRunLength", TwoRunsARow,
       [](uint8_t* s) {
         for (int i = 0; i < 4; ++i) Add16(s, 30 + i, 12, i == 0 || i == 3 ? 1 : -1);
       },
       "run outside the width"},
      {"ColumnSignBitTwoRowsApart", TwoRunsARow,
       [](uint8_t* s) {
         s[12 + 16 * 40 + 6 + 1] ^= 0x80;
         s[12 + 16 * 42 + 6 + 1] ^= 0x80;
       },
       "run outside the width"},
      {"PixelOffsetBit15TwoRowsApart", TwoRunsARow,
       [](uint8_t* s) {
         s[12 + 16 * 50 + 2 + 1] ^= 0x80;  // 32,768 bytes on, past 8,192 bytes of pixels
         s[12 + 16 * 52 + 2 + 1] ^= 0x80;
       },
       "pixels past the total size"},
  };
  return damages;
}

// A copy in a block of exactly its bytes.
struct Block {
  explicit Block(const std::vector<uint8_t>& b) : bytes(new uint8_t[b.size()]), size(b.size()) {
    std::memcpy(bytes.get(), b.data(), b.size());
  }
  const RunSprite* Sprite() const { return reinterpret_cast<const RunSprite*>(bytes.get()); }
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
};

}  // namespace damaged
