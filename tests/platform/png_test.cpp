#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "plat/png.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

class PngTest : public ::testing::Test {
 protected:
  // scratch_ is declared before dir_, so it is constructed first and dir_ can take its path.
  ScratchFolder scratch_{"plat_png"};
  fs::path dir_ = scratch_.Path();
};

// A zeroed 16-bit image with the given channel masks and rows packed with no padding, pitch w*2.
PlatImage Image16(int w, int h, uint32_t r, uint32_t g, uint32_t b) {
  PlatImage image;
  image.width = w;
  image.height = h;
  image.bitsPerPixel = 16;
  image.redMask = r;
  image.greenMask = g;
  image.blueMask = b;
  image.pitch = w * 2;
  image.pixels.assign(static_cast<size_t>(w * h * 2), 0);
  return image;
}

// Stores the pixel low byte first, the little-endian order of a 16-bit value in memory.
void Put16(PlatImage& image, int x, int y, uint16_t v) {
  image.pixels[static_cast<size_t>(y * image.pitch + x * 2)] = static_cast<uint8_t>(v);
  image.pixels[static_cast<size_t>(y * image.pitch + x * 2 + 1)] = static_cast<uint8_t>(v >> 8);
}

// The read-back image is 8-bit RGB, three bytes per pixel in row-major order; pixel (2, 1) is
// never set and stays black.
TEST_F(PngTest, Rgb565RoundTripWidensChannelsByBitRepetition) {
  PlatImage image = Image16(3, 2, 0xF800, 0x07E0, 0x001F);
  Put16(image, 0, 0, 0xF800);
  Put16(image, 1, 0, 0x07E0);
  Put16(image, 2, 0, 0x001F);
  Put16(image, 0, 1, 0x8410);
  Put16(image, 1, 1, 0xFFFF);
  const std::string path = (dir_ / "frame.png").string();
  std::string error;
  ASSERT_TRUE(PlatWritePng(path, image, &error)) << error;
  PlatRgbImage back;
  ASSERT_TRUE(PlatReadPng(path, &back, &error)) << error;
  ASSERT_EQ(back.width, 3);
  ASSERT_EQ(back.height, 2);
  // 0x8410 has only the top bit of each channel set, and widening repeats the bit pattern, so it
  // reads back as 0x84, 0x82, 0x84; 0xFFFF reads as white.
  const uint8_t expected[] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0x84, 0x82, 0x84, 0xFF, 0xFF, 0xFF, 0, 0, 0};
  ASSERT_EQ(back.rgb.size(), sizeof expected);
  for (size_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(back.rgb[i], expected[i]) << i;
}

TEST_F(PngTest, Rgb555AndTheFrontBuffer) {
  PlatImage image = Image16(1, 1, 0x7C00, 0x03E0, 0x001F);
  // In 555 masks the top bit belongs to no channel, so the pixel reads back as pure green.
  Put16(image, 0, 0, 0x03E0 | 0x8000);  // the top bit is not a channel
  const std::string path = (dir_ / "g.png").string();
  ASSERT_TRUE(PlatWritePng(path, image));
  PlatRgbImage back;
  ASSERT_TRUE(PlatReadPng(path, &back));
  EXPECT_EQ(back.rgb[0], 0);
  EXPECT_EQ(back.rgb[1], 0xFF);
  EXPECT_EQ(back.rgb[2], 0);

  // After a reset the front buffer is the default 1024x768 desktop.
  PlatReset();
  PlatImage screen;
  ASSERT_TRUE(PlatGetFrontBuffer(&screen));
  const std::string shot = (dir_ / "screen.png").string();
  ASSERT_TRUE(PlatWritePng(shot, screen));
  ASSERT_TRUE(PlatReadPng(shot, &back));
  EXPECT_EQ(back.width, 1024);
  EXPECT_EQ(back.height, 768);
}

TEST_F(PngTest, FailuresAreReportedNotThrown) {
  PlatImage empty;
  std::string error;
  // An image with no size cannot be written, and the error text is filled in.
  EXPECT_FALSE(PlatWritePng((dir_ / "x.png").string(), empty, &error));
  EXPECT_FALSE(error.empty());
  PlatImage one = Image16(1, 1, 0xF800, 0x07E0, 0x001F);
  // A folder that was never created makes the write fail.
  EXPECT_FALSE(PlatWritePng((dir_ / "missing" / "x.png").string(), one, &error));
  PlatRgbImage back;
  EXPECT_FALSE(PlatReadPng((dir_ / "none.png").string(), &back, &error));
  // A file whose content is not PNG data is refused just like a missing one.
  std::ofstream((dir_ / "bad.png").string()) << "not a png";
  EXPECT_FALSE(PlatReadPng((dir_ / "bad.png").string(), &back, &error));
}

}  // namespace
