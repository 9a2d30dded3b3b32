// The four cell row copiers against a per-pixel model of what a cell at
// (x, y) shows on a width x height screen: every target pixel is the cell's
// pixel under it, zero for a covered cell without an image, or untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CellRows.h"
#include "Processor.h"

namespace {

constexpr int kExtraPitch = 3;  // odd: rows start at every alignment
constexpr uint16_t kUntouched = 0xA5A5;  // the same byte twice: Screen::Reset fills bytes

enum class Copier { Whole, ClipX, ClipY, ClipXY };

void RunCopier(Copier c, uint16_t* target, int width, int height, const uint16_t* image, int x, int y,
               int covered) {
  switch (c) {
    case Copier::Whole: return CopyCellRows(target, width, image, x, y, kExtraPitch, covered);
    case Copier::ClipX: return CopyCellRowsClipX(target, width, image, x, y, kExtraPitch, covered);
    case Copier::ClipY: return CopyCellRowsClipY(target, width, height, image, x, y, kExtraPitch, covered);
    case Copier::ClipXY: return CopyCellRowsClipXY(target, width, height, image, x, y, kExtraPitch, covered);
  }
}

std::vector<uint16_t> CellImage() {
  std::vector<uint16_t> image(kCellSize * kCellSize);
  for (int i = 0; i < kCellSize * kCellSize; ++i) image[i] = static_cast<uint16_t>(i * 40503u + 7);
  return image;
}

// A screen of width x height pixels (plus the extra pitch) placed `offset`
// bytes past a 32-byte boundary, filled with kUntouched.
class Screen {
 public:
  Screen(int width, int height, size_t offset)
      : width_(width), height_(height), pitch_(width + kExtraPitch),
        bytes_(static_cast<size_t>(pitch_) * height * 2),
        base_(static_cast<uint8_t*>(std::aligned_alloc(32, (bytes_ + offset + 31) / 32 * 32))), offset_(offset) {
    Reset();
  }
  // Every pixel back to kUntouched (both of its bytes are 0xA5).
  void Reset() { std::memset(base_ + offset_, kUntouched & 0xFF, bytes_); }
  ~Screen() { std::free(base_); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  uint16_t* Pixels() { return reinterpret_cast<uint16_t*>(base_ + offset_); }
  uint16_t At(int x, int y) const {
    uint16_t v;
    std::memcpy(&v, base_ + offset_ + (static_cast<size_t>(y) * pitch_ + x) * 2, 2);
    return v;
  }
  bool SameBytes(const Screen& other) const {
    return bytes_ == other.bytes_ && std::memcmp(base_ + offset_, other.base_ + other.offset_, bytes_) == 0;
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Pitch() const { return pitch_; }

 private:
  int width_, height_, pitch_;
  size_t bytes_;
  uint8_t* base_;
  size_t offset_;
};

// The model: what each pixel of the screen (pitch padding included) holds.
void ExpectModel(const Screen& s, const uint16_t* image, int x, int y, int covered, const std::string& what) {
  int wrong = 0;
  for (int sy = 0; sy < s.Height(); ++sy)
    for (int sx = 0; sx < s.Pitch(); ++sx) {
      const int cx = sx - x, cy = sy - y;
      uint16_t want = kUntouched;
      if (sx < s.Width() && cx >= 0 && cx < kCellSize && cy >= 0 && cy < kCellSize) {
        if (image)
          want = image[cy * kCellSize + cx];
        else if (covered)
          want = 0;
      }
      if (s.At(sx, sy) != want && ++wrong <= 3)
        ADD_FAILURE() << what << ": pixel (" << sx << ", " << sy << ") is " << s.At(sx, sy) << ", want " << want;
    }
}

struct Case {
  const char* name;
  Copier copier;
  int width, height, x, y;
};

// Cells placed as the tile walk places them, and the edges it must survive:
// cut at each side, exactly at or past an edge (a visible width or height of
// 0 or less), and a screen narrower than a cell.
const Case kCases[] = {
    {"inside", Copier::Whole, 800, 600, 64, 128},
    {"inside_odd_place", Copier::Whole, 800, 600, 3, 5},
    {"left_cut_10", Copier::ClipX, 800, 600, -10, 64},
    {"right_cut_20_left", Copier::ClipX, 800, 600, 780, 64},
    {"at_right_edge", Copier::ClipX, 800, 600, 800, 64},
    {"past_right_edge", Copier::ClipX, 800, 600, 830, 64},
    {"left_gone", Copier::ClipX, 800, 600, -64, 64},
    {"left_far_gone", Copier::ClipX, 800, 600, -100, 64},
    {"narrow_screen", Copier::ClipX, 40, 100, -10, 0},
    {"inside_clip_x", Copier::ClipX, 800, 600, 128, 0},
    {"top_cut", Copier::ClipY, 800, 600, 64, -30},
    {"bottom_cut", Copier::ClipY, 800, 600, 64, 580},
    {"at_bottom_edge", Copier::ClipY, 768, 512, 64, 512},
    {"top_gone", Copier::ClipY, 800, 600, 64, -64},
    {"low_screen", Copier::ClipY, 200, 20, 10, -5},
    {"corner_top_left", Copier::ClipXY, 800, 600, -10, -20},
    {"corner_bottom_right", Copier::ClipXY, 800, 600, 790, 570},
    {"corner_right_gone", Copier::ClipXY, 768, 600, 768, 570},
    {"corner_bottom_gone", Copier::ClipXY, 800, 576, 100, 600},
    {"corner_inside", Copier::ClipXY, 800, 600, 0, 0},
};

TEST(CellRows, EveryCopierMatchesTheModelForImageCoverAndNothing) {
  const std::vector<uint16_t> image = CellImage();
  for (const Case& c : kCases) {
    for (int mode = 0; mode < 3; ++mode) {
      const uint16_t* img = mode == 0 ? image.data() : nullptr;
      const int covered = mode == 1 ? 1 : 0;
      Screen s(c.width, c.height, 0);
      RunCopier(c.copier, s.Pixels(), c.width, c.height, img, c.x, c.y, covered);
      ExpectModel(s, img, c.x, c.y, covered,
                  std::string(c.name) + (mode == 0 ? " image" : mode == 1 ? " covered" : " empty"));
    }
  }
}

TEST(CellRows, LeftCutCopiesFiftyFourPixelsFromTheEleventh) {
  const std::vector<uint16_t> image = CellImage();
  Screen s(640, 480, 0);
  CopyCellRowsClipX(s.Pixels(), 640, image.data(), -10, 64, kExtraPitch, 0);
  for (int row = 0; row < kCellSize; ++row) {
    EXPECT_EQ(s.At(0, 64 + row), image[row * kCellSize + 10]);
    EXPECT_EQ(s.At(53, 64 + row), image[row * kCellSize + 63]);
    EXPECT_EQ(s.At(54, 64 + row), kUntouched);
  }
}

TEST(CellRows, RightCutCopiesTwentyPixels) {
  const std::vector<uint16_t> image = CellImage();
  Screen s(640, 480, 0);
  CopyCellRowsClipXY(s.Pixels(), 640, 480, image.data(), 620, 0, kExtraPitch, 0);
  EXPECT_EQ(s.At(619, 0), kUntouched);
  EXPECT_EQ(s.At(620, 0), image[0]);
  EXPECT_EQ(s.At(639, 63), image[63 * kCellSize + 19]);
  EXPECT_EQ(s.At(640, 0), kUntouched);  // the pitch padding
}

TEST(CellRows, VisibleSpansAreClampedAtZero) {
  struct Span {
    int pos, extent, skip, count;
  };
  for (const Span& t : {Span{0, 800, 0, 64}, Span{-10, 800, 10, 54}, Span{780, 800, 0, 20}, Span{800, 800, 0, 0},
                        Span{900, 800, 0, 0}, Span{-64, 800, 64, 0}, Span{-200, 800, 200, 0},
                        Span{-10, 40, 10, 40}, Span{10, 40, 0, 30}}) {
    const CellSpan s = VisibleCellSpan(t.pos, t.extent);
    EXPECT_EQ(s.count, t.count) << t.pos << " on " << t.extent;
    if (s.count) {
      EXPECT_EQ(s.skip, t.skip) << t.pos << " on " << t.extent;
    }
  }
}

// The processor path changes only speed: both MMX flag values give the same
// bytes at every destination alignment, for whole, cut and zero-filled cells.
TEST(CellRows, MmxFlagGivesIdenticalBytesAtEveryAlignment) {
  const std::vector<uint16_t> image = CellImage();
  const int saved = g_MMXFlag;
  for (size_t offset = 0; offset < 32; ++offset) {
    for (const Case& c : kCases) {
      Screen screens[2] = {{c.width, c.height, offset}, {c.width, c.height, offset}};  // MMX off, on
      for (int mode = 0; mode < 2; ++mode) {
        const uint16_t* img = mode == 0 ? image.data() : nullptr;
        for (int mmx = 0; mmx < 2; ++mmx) {
          Screen& s = screens[mmx];
          g_MMXFlag = mmx;
          s.Reset();
          RunCopier(c.copier, s.Pixels(), c.width, c.height, img, c.x, c.y, 1);
          if (offset % 7 == 0) ExpectModel(s, img, c.x, c.y, 1, std::string(c.name) + " at offset " + std::to_string(offset));
        }
        ASSERT_TRUE(screens[0].SameBytes(screens[1])) << c.name << " at offset " << offset
                                                      << (mode ? " covered" : " image");
      }
    }
  }
  g_MMXFlag = saved;
}

}  // namespace
