/*
 * Tests the run-length sprite format byte by byte. The format is a 12-byte header (total size,
 * pixel offset, width, height), then one entry per row (run count, 4-byte offset into the pixels,
 * 4 bytes per run of start and length, run count again), then 2-byte pixels of the opaque runs
 * only. Converted sprites are compared against little-endian byte lists built by Le. They are then
 * round-tripped through the decoder, relocation, flattening and the structural check.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Processor.h"
#include "RunSprite.h"
#include "core_sprite_model.h"
#include "run_sprite_support.h"

namespace {

// An empty vector passes a null pixel pointer, so the height-zero case converts with no pixel data
// at all.
SpritePtr Convert(const std::vector<uint16_t>& px, int w, int h) {
  return SpritePtr(ConvertToRunSprite(px.empty() ? nullptr : px.data(), w, h));
}

// Copies exactly totalSize bytes from the sprite's start, so the header's own size field decides
// how much is compared.
std::vector<uint8_t> Bytes(const RunSprite* s) {
  const auto* b = reinterpret_cast<const uint8_t*>(s);
  return std::vector<uint8_t>(b, b + s->totalSize);
}

// Each pair is a value and its byte count, written least significant byte first: {28, 4} gives 1C
// 00 00 00 and {5, 2} gives 05 00.
std::vector<uint8_t> Le(std::initializer_list<std::pair<uint32_t, int>> fields) {
  std::vector<uint8_t> out;
  for (auto [v, n] : fields)
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}

TEST(RunSpriteConvert, ThreeByOneGivesTheDocumentedBytes) {
  auto s = Convert({0, 5, 7}, 3, 1);
  ASSERT_TRUE(s);
  // total 28, pixel offset 24, 3 x 1; row: n 1, offset 0, run (1, 2), n 1; pixels 5, 7.
  EXPECT_EQ(Bytes(s.get()), Le({{28, 4}, {24, 4}, {3, 2}, {1, 2}, {1, 2}, {0, 4}, {1, 2}, {2, 2}, {1, 2}, {5, 2}, {7, 2}}));
}

TEST(RunSpriteConvert, TransparentRowIsAnEightByteEntryWithoutPixels) {
  auto s = Convert({0, 0, 3, 0}, 2, 2);
  ASSERT_TRUE(s);
  // row 0: n 0, offset 0, n 0; row 1: n 1, offset 0, (0, 1), n 1; pixel 3.
  EXPECT_EQ(Bytes(s.get()),
            Le({{34, 4}, {32, 4}, {2, 2}, {2, 2}, {0, 2}, {0, 4}, {0, 2}, {1, 2}, {0, 4}, {0, 2}, {1, 2}, {1, 2}, {3, 2}}));
}

TEST(RunSpriteConvert, FirstAndLastPixelGiveTwoRunsAndRowOffsetsAccumulate) {
  // Zero pixels are transparent and split a row into runs; row 1's pixel offset of 4 skips the two
  // 2-byte pixels of row 0.
  auto s = Convert({9, 0, 0, 8, 0, 4, 4, 0}, 4, 2);
  ASSERT_TRUE(s);
  // row 0: runs (0, 1) and (3, 1), 2 pixel bytes each; row 1 starts 4 bytes in.
  EXPECT_EQ(Bytes(s.get()), Le({{48, 4}, {40, 4}, {4, 2}, {2, 2},
                                {2, 2}, {0, 4}, {0, 2}, {1, 2}, {3, 2}, {1, 2}, {2, 2},
                                {1, 2}, {4, 4}, {1, 2}, {2, 2}, {1, 2},
                                {9, 2}, {8, 2}, {4, 2}, {4, 2}}));
}

TEST(RunSpriteConvert, HeightZeroGivesTheBareHeader) {
  auto s = Convert({}, 5, 0);
  ASSERT_TRUE(s);
  EXPECT_EQ(Bytes(s.get()), Le({{12, 4}, {12, 4}, {5, 2}, {0, 2}}));
}

TEST(RunSpriteConvert, RejectsSizesTheFormatCannotHold) {
  std::vector<uint16_t> px(4, 1);
  EXPECT_EQ(ConvertToRunSprite(px.data(), -1, 1), nullptr);
  EXPECT_EQ(ConvertToRunSprite(px.data(), 1, -1), nullptr);
  // Width 40000 is refused even when there are no rows to convert.
  EXPECT_EQ(ConvertToRunSprite(px.data(), 40000, 0), nullptr);
  // A null pixel pointer is refused once there are pixels to read.
  EXPECT_EQ(ConvertToRunSprite(nullptr, 2, 2), nullptr);
}

// Enough runs that the table outgrows the first 64 KiB, so the buffer grows
// while it is written; every pixel must come back at its place.
TEST(RunSpriteConvert, LargeImageRoundTripsThroughTheDecoder) {
  // Odd rows start at x 1 and even rows at x 0, giving 150 or 151 one-pixel runs per row, about
  // 600 bytes per entry over 257 entries; values 1 + x + y are never 0, so no pixel reads as
  // transparent.
  const int w = 301, h = 257;
  std::vector<uint16_t> img(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = (y & 1); x < w; x += 2) img[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(1 + x + y);
  auto s = Convert(img, w, h);
  ASSERT_TRUE(s);
  EXPECT_GT(s->pixelOffset, 65536u);
  EXPECT_TRUE(CheckRunSprite(s.get(), s->totalSize, 2));
  std::vector<uint16_t> back(img.size(), 0);
  auto d = model::Decode(s.get());
  EXPECT_EQ(d.width, w);
  EXPECT_EQ(d.height, h);
  for (auto& p : d.pixels) back[static_cast<size_t>(p.y) * w + p.x] = p.value;
  EXPECT_EQ(back, img);
}

TEST(RunSpriteRelocate, RelocateThenUnrelocateKeepsTheBytesAndReturnsTheSize) {
  auto img = model::MakeImage(40, 9, 3);
  auto s = Convert(img, 40, 9);
  ASSERT_TRUE(s);
  auto before = Bytes(s.get());
  RelocateSprite(s.get());
  EXPECT_EQ(UnrelocateSprite(s.get()), s->totalSize);
  EXPECT_EQ(Bytes(s.get()), before);
}

TEST(RunSpriteRelocate, GroupSizeCountsHeaderPointersAndChildren) {
  auto a = Convert({0, 5, 7}, 3, 1);  // 28 bytes
  std::vector<uint16_t> img(12, 0);
  img[0] = 1;
  img[2] = 2;
  img[5] = 3;
  auto b = Convert(img, 6, 2);  // 12 + (8 + 3 x 4) + 8 + 6
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->totalSize, 28u);
  ASSERT_EQ(b->totalSize, 46u);
  // A group has a 0 word where a sprite holds its total size, then a child count, then child
  // pointers; its expected size is 8 header bytes, 8 per pointer, plus each child's total size.
  struct {
    uint32_t zero, count;
    void* children[2];
  } group{0, 2, {a.get(), b.get()}};
  RelocateSprite(&group);
  EXPECT_EQ(UnrelocateSprite(&group), 8u + 8u * 2u + 28u + 46u);

  struct {
    uint32_t zero, count;
    void* children[1];
  } outer{0, 1, {&group}};
  // The nested group counts whole, contributing its own 98 bytes.
  EXPECT_EQ(UnrelocateSprite(&outer), 8u + 8u + (8u + 16u + 74u));
}

TEST(RunSpriteFlatten, CopiesTheWholeSpriteAtAnyAlignmentWithAndWithoutMMX) {
  auto img = model::MakeImage(120, 20, 11);
  auto s = Convert(img, 120, 20);
  ASSERT_TRUE(s);
  const auto expect = Bytes(s.get());
  for (int mmx = 0; mmx < 2; ++mmx) {
    g_MMXFlag = mmx;
    for (size_t shift = 0; shift < 8; ++shift) {
      // 16 bytes of 0xCD slack around the copy expose any write before the start or past the end.
      std::vector<uint8_t> buf(expect.size() + 16, 0xCD);
      FlattenSprite(buf.data() + shift, s.get());
      EXPECT_TRUE(std::equal(expect.begin(), expect.end(), buf.begin() + shift)) << "mmx " << mmx << " shift " << shift;
      for (size_t i = 0; i < shift; ++i) EXPECT_EQ(buf[i], 0xCD);
      for (size_t i = shift + expect.size(); i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xCD);
    }
  }
  // g_MMXFlag is global, so it is reset to keep later tests on the non-MMX path.
  g_MMXFlag = 0;
}

TEST(RunSpriteCheck, AcceptsConvertedSpritesAndRejectsDamagedOnes) {
  auto img = model::MakeImage(33, 7, 5);
  auto s = Convert(img, 33, 7);
  ASSERT_TRUE(s);
  const auto good = Bytes(s.get());
  EXPECT_TRUE(CheckRunSprite(good.data(), good.size(), 2));
  EXPECT_FALSE(CheckRunSprite(good.data(), good.size() - 1, 2));  // total size beyond the buffer
  EXPECT_FALSE(CheckRunSprite(good.data(), good.size(), 4));      // pixels of 4 bytes don't fit

  // Changes one byte of a copy of the good sprite and runs the check on that copy.
  auto damaged = [&](size_t at, uint8_t value) {
    auto bad = good;
    bad[at] = value;
    return CheckRunSprite(bad.data(), bad.size(), 2);
  };
  // Offsets follow the layout: 4 is the pixel offset, 8 the width, 11 the height's high byte, 12
  // the first row's run count, 14 its pixel offset and 20 its first run's length.
  EXPECT_FALSE(damaged(12, 0x7F));  // first row's run count runs past the table
  EXPECT_FALSE(damaged(11, 0x80));  // negative height
  EXPECT_FALSE(damaged(8, 2));      // runs beyond the width
  EXPECT_FALSE(damaged(4, 13));     // pixel offset not at the end of the table
  // A run length of 0.
  EXPECT_FALSE(damaged(12 + 8, 0));
  EXPECT_FALSE(damaged(14, 1));     // odd row offset: misaligned 16-bit pixels
  // A buffer shorter than the 12-byte header is refused.
  EXPECT_FALSE(CheckRunSprite(good.data(), 11, 2));
}

}  // namespace
