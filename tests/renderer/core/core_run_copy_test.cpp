// The row and run copies at every length class boundary and alignment,
// checked against memmove and against the decode-then-place sprite model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Blit.h"
#include "Processor.h"
#include "RunSprite.h"
#include "core_sprite_model.h"
#include "run_sprite_support.h"

namespace {

// Every byte length 0 to 261 (runs of 0 to 130 pixels and the odd lengths
// between) and 2,000 to 2,021 (runs of 1,000 to 1,010 pixels), every source
// and destination alignment 0 to 30 bytes, both processor paths: the result
// is what memmove gives, and the guard bytes around the destination stay.
TEST(RowCopy, MatchesMemmoveAtEveryLengthClassAndAlignment) {
  constexpr size_t kGuard = 64, kMaxLen = 2021, kMaxAlign = 30;
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 261; ++n) lengths.push_back(n);
  for (size_t n = 2000; n <= kMaxLen; ++n) lengths.push_back(n);

  // 32-byte aligned buffers, so that alignment 0 is a real 32-byte boundary.
  const size_t size = (kGuard + kMaxAlign + kMaxLen + kGuard + 31) / 32 * 32;
  auto* srcBase = static_cast<uint8_t*>(std::aligned_alloc(32, size));
  auto* dstBase = static_cast<uint8_t*>(std::aligned_alloc(32, size));
  std::vector<uint8_t> expect(size);
  for (size_t i = 0; i < size; ++i) srcBase[i] = static_cast<uint8_t>(i * 131 + 17);

  for (int mmx = 0; mmx < 2; ++mmx) {
    g_MMXFlag = mmx;
    for (size_t n : lengths)
      for (size_t da = 0; da <= kMaxAlign; ++da)
        for (size_t sa = 0; sa <= kMaxAlign; ++sa) {
          std::memset(dstBase, 0xA5, size);
          std::memcpy(expect.data(), dstBase, size);
          std::memmove(expect.data() + kGuard + da, srcBase + kGuard + sa, n);
          CopyRow(dstBase + kGuard + da, srcBase + kGuard + sa, n);
          if (std::memcmp(dstBase, expect.data(), size) != 0) {
            size_t i = 0;
            while (dstBase[i] == expect[i]) ++i;
            const bool guard = i < kGuard + da || i >= kGuard + da + n;
            FAIL() << (guard ? "guard byte " : "byte ") << i << " wrong: length " << n << ", dst+" << da << ", src+"
                   << sa << ", MMX " << mmx;
          }
        }
  }
  g_MMXFlag = 0;
  std::free(srcBase);
  std::free(dstBase);
}

// One-row sprites whose single run is 1 to 200 pixels long, at target
// columns 0 to 8 (every pixel alignment of a 16-byte block), in all four
// orientations, with the run whole and cut at either edge.
TEST(RunCopy, EveryRunLengthAndColumnMatchesTheModelInEveryOrientation) {
  struct Orientation {
    void (*fn)(uint16_t*, const RunSprite*, int, int, int, int, int);
    bool mirror, flip;
  };
  const Orientation kOrientations[] = {{BlitOpaque, false, false},
                                       {BlitOpaqueMirrored, true, false},
                                       {BlitOpaqueFlipped, false, true},
                                       {BlitOpaqueMirroredFlipped, true, true}};
  constexpr int kW = 230;
  for (int len = 1; len <= 200; ++len) {
    std::vector<uint16_t> img(static_cast<size_t>(len) + 1, 0);
    for (int i = 0; i < len; ++i) img[static_cast<size_t>(i) + 1] = static_cast<uint16_t>(0x1000 + i * 7);
    SpritePtr sprite(ConvertToRunSprite(img.data(), len + 1, 1));
    ASSERT_TRUE(sprite);
    const auto decoded = model::Decode(sprite.get());
    for (int x : {-5, 0, 1, 2, 3, 4, 5, 6, 7, 8, kW - len + 3})
      for (const Orientation& o : kOrientations)
        for (int mmx = 0; mmx < 2; ++mmx) {
          g_MMXFlag = mmx;
          model::Target expect(kW, 1, 0), got(kW, 1, 0);
          model::Place(expect, decoded, x, 0, o.mirror, o.flip, false);
          o.fn(got.px.data(), sprite.get(), kW, 1, x, 0, 0);
          ASSERT_EQ(got.px, expect.px) << "length " << len << " x " << x << " mirror " << o.mirror << " flip "
                                       << o.flip << " MMX " << mmx;
        }
  }
  g_MMXFlag = 0;
}

}  // namespace
