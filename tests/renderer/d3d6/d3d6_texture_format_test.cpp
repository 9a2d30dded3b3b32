// Mask helpers, the format callback and the three format searches.
#include <unistd.h>

#include "MorvaneLog.h"
#include "TextureFormats.h"
#include "d3d6_support.h"
#include "plat/message_box.h"

// Shift is the position of the mask's lowest bit, and scale is source bits minus mask bits. For
// example, 0x03E0 from 6 bits gives shift 5 and scale 1, and 0x8000 from 8 bits gives 15 and 7. A
// zero mask gives shift 0 and the whole source width as scale.
TEST(D3D6TextureFormat, MaskShiftScaleAndCountBits) {
  struct Case {
    int sourceBits;
    uint32_t mask;
    int shift, scale, bits;
  };
  const Case cases[] = {
      {5, 0xF800, 11, 0, 5},  {6, 0x07E0, 5, 0, 6},   {5, 0x001F, 0, 0, 5},  {5, 0x7C00, 10, 0, 5},
      {6, 0x03E0, 5, 1, 5},   {8, 0x8000, 15, 7, 1},  {8, 0xF000, 12, 4, 4}, {8, 0x000F, 0, 4, 4},
      {5, 0xFF0000, 16, -3, 8},  // wider than the source: widened by 3 bits
      {8, 0, 0, 8, 0},           // no mask
  };
  for (const Case& c : cases) {
    // Both outputs start at -99, so a value left unwritten fails every case.
    int32_t scale = -99, shift = -99;
    MaskShiftScale(c.sourceBits, c.mask, &scale, &shift);
    EXPECT_EQ(shift, c.shift) << std::hex << c.mask;
    EXPECT_EQ(scale, c.scale) << std::hex << c.mask;
    EXPECT_EQ(CountBits(c.mask), c.bits) << std::hex << c.mask;
  }
  // Applying the fit: the top of the source range lands on the top of the mask.
  EXPECT_EQ(FitChannel(8, 0x0F00).Apply(0xFF), 0x0F00u);
  // A negative scale widens the channel: 0x1F << 3 = 0xF8, then << 16 gives 0xF80000. Likewise
  // 0xFF >> 4 << 8 = 0x0F00 above.
  EXPECT_EQ(FitChannel(5, 0xFF0000).Apply(0x1F), 0xF80000u);
}

TEST(D3D6TextureFormat, CallbackSkipsNullPaletteAndAlphaMismatches) {
  TextureFormatRequest request{};
  request.bitCount = 16;
  request.minRed = request.minGreen = request.minBlue = 5;
  // A null format or a null request is skipped with D3DENUMRET_OK, so the enumeration goes on.
  EXPECT_EQ(TextureFormatCallback(nullptr, &request), D3DENUMRET_OK);
  DDPIXELFORMAT palette = PlatTextureFormat(8, 0, 0, 0, 0, DDPF_PALETTEINDEXED8);
  EXPECT_EQ(TextureFormatCallback(&palette, nullptr), D3DENUMRET_OK);
  EXPECT_EQ(TextureFormatCallback(&palette, &request), D3DENUMRET_OK);
  DDPIXELFORMAT argb1555 = PlatTextureFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
  // 1-5-5-5 has an alpha mask while the request asks for none, so it is passed over.
  EXPECT_EQ(TextureFormatCallback(&argb1555, &request), D3DENUMRET_OK);  // has alpha, none wanted
  DDPIXELFORMAT rgb565 = PlatTextureFormat(16, 0xF800, 0x07E0, 0x001F, 0);
  DDPIXELFORMAT bump = rgb565;
  bump.dwFlags |= DDPF_BUMPDUDV;
  EXPECT_EQ(TextureFormatCallback(&bump, &request), D3DENUMRET_OK);
  EXPECT_FALSE(request.found);
  // The first match is copied into the request and marked found, and D3DENUMRET_CANCEL ends the
  // enumeration.
  EXPECT_EQ(TextureFormatCallback(&rgb565, &request), D3DENUMRET_CANCEL);
  EXPECT_TRUE(request.found);
  EXPECT_EQ(request.format.dwGBitMask, 0x07E0u);

  TextureFormatRequest atLeast32{};
  // A negative bit count asks for at least that many bits, here 32.
  atLeast32.bitCount = -32;
  EXPECT_EQ(TextureFormatCallback(&rgb565, &atLeast32), D3DENUMRET_OK);  // 16 bits are too few
}

namespace {

// Turns a brace list into the vector that MachineWith takes.
std::vector<DDPIXELFORMAT> Formats(std::initializer_list<DDPIXELFORMAT> list) { return list; }
const DDPIXELFORMAT kPal8 = PlatTextureFormat(8, 0, 0, 0, 0, DDPF_PALETTEINDEXED8);
const DDPIXELFORMAT k565 = PlatTextureFormat(16, 0xF800, 0x07E0, 0x001F, 0);
const DDPIXELFORMAT k555 = PlatTextureFormat(16, 0x7C00, 0x03E0, 0x001F, 0);
const DDPIXELFORMAT k1555 = PlatTextureFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
const DDPIXELFORMAT k4444 = PlatTextureFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
const DDPIXELFORMAT kX444 = PlatTextureFormat(16, 0x0F00, 0x00F0, 0x000F, 0);
// Red and blue are swapped against k4444: red is in the low nibble and blue in bits 8 to 11.
const DDPIXELFORMAT k4444Swapped = PlatTextureFormat(16, 0x000F, 0x00F0, 0x0F00, 0xF000);

}  // namespace

TEST(D3D6TextureFormat, DefaultDeviceGives565AndFourFourFourFour) {
  StandIn machine;
  const size_t before = D3D6LogLines().size();
  // The second argument says whether the alpha bit is wanted; with false, 5-6-5 is chosen.
  const TextureFormatSet set = FindTextureFormats(machine.device, false);
  EXPECT_EQ(set.code16, kTex565);
  EXPECT_EQ(set.codeAlpha, kTex565);  // follows the 16-bit format's code
  EXPECT_EQ(set.codeArgb, kTex4444);
  EXPECT_EQ(set.formatAlpha.dwRGBAlphaBitMask, 0xF000u);  // 8 alpha bits: none; 4: the 4-4-4-4 format
  // The alpha format's mask 0xF000 holds 4 of the 8 source bits: shift 12 and scale 8 - 4 = 4.
  EXPECT_EQ(set.alpha8.shift, 12);
  EXPECT_EQ(set.alpha8.scale, 4);
  const std::vector<std::string> log = D3D6LogSince(before);
  ASSERT_GE(log.size(), 5u);
  // The report starts with an empty line, followed by its heading.
  EXPECT_EQ(log[0], "");
  EXPECT_EQ(log[1], "Texture formats : ");
  EXPECT_EQ(CountLines(log, "16bpp texture format is 5-6-5 :"), 1);
  EXPECT_EQ(CountLines(log, "Using custom upload routine for speed"), 1);
  EXPECT_EQ(CountLines(log, "8bpp texture format is 16 bit Generic Unknown 4??? : "), 1);
  // The alpha format's fit, then the colour-with-alpha format's alpha channel.
  EXPECT_EQ(CountLines(log, "AlphaShift = 12, AlphaScale = 4"), 2);
  EXPECT_EQ(CountLines(log, "32bpp texture format is 16 bit ARGB 4-4-4-4"), 1);
}

TEST(D3D6TextureFormat, AlphaBitSearchesFor1555ThenFallsBackTo555) {
  {
    StandIn machine;
    EXPECT_EQ(FindTextureFormats(machine.device, true).code16, kTex1555);
  }
  // This device lacks 1-5-5-5, so asking for the alpha bit falls back to 5-5-5.
  StandIn only555(MachineWith(1u << 30, Formats({kPal8, k555, k4444})));
  const size_t before = D3D6LogLines().size();
  const TextureFormatSet set = FindTextureFormats(only555.device, true);
  EXPECT_EQ(set.code16, kTex555);
  EXPECT_EQ(set.codeAlpha, kTex555);
  EXPECT_EQ(CountLines(D3D6LogSince(before), "16bpp texture format is 5-5-5 :"), 1);
}

TEST(D3D6TextureFormat, UnknownLayoutsGetShiftsAndScales) {
  // Neither format has a known layout, so each channel gets a shift and a scale from its mask.
  StandIn machine(MachineWith(1u << 30, Formats({kX444, k4444Swapped})));
  const size_t before = D3D6LogLines().size();
  const TextureFormatSet set = FindTextureFormats(machine.device, false);
  EXPECT_EQ(set.code16, kTexGeneric);
  // kX444's red 0x0F00 from 5 bits gives shift 8 and scale 5 - 4 = 1; its green 0x00F0 from 6 bits
  // gives shift 4 and scale 2.
  EXPECT_EQ(set.red16.shift, 8);
  EXPECT_EQ(set.red16.scale, 1);
  EXPECT_EQ(set.green16.shift, 4);
  EXPECT_EQ(set.green16.scale, 2);
  EXPECT_EQ(set.codeArgb, kTexGeneric);
  // The swapped format has red in 0x000F (shift 0) and blue in 0x0F00 (shift 8); from 8 source
  // bits each scale is 4.
  EXPECT_EQ(set.argbRed.shift, 0);
  EXPECT_EQ(set.argbBlue.shift, 8);
  const std::vector<std::string> log = D3D6LogSince(before);
  EXPECT_EQ(CountLines(log, "16bpp texture format is Generic Unknown :"), 1);
  EXPECT_EQ(CountLines(log, "RedShift = 8, RedScale = 1"), 1);  // the 16-bit format, from 5 bits
  EXPECT_EQ(CountLines(log, "RedShift = 0, RedScale = 4"), 1);  // the colour-with-alpha one, from 8
  EXPECT_EQ(CountLines(log, "Bits per pixel = 16"), 3);
  EXPECT_EQ(CountLines(log, "32bpp texture format is 16 bit Generic Unknown 4444 : "), 1);
}

namespace {

void ReportBox() {
  const auto& boxes = PlatMessageBoxCalls();
  if (!boxes.empty()) std::fprintf(stderr, "box=[%s]\n", boxes.back().text.c_str());
}

// Builds a machine offering only the given formats and runs the search, which ends the process
// when a format is missing.
void SearchOn(std::vector<DDPIXELFORMAT> formats) {
  // Registered first, so the last message box text reaches stderr when the process exits.
  std::atexit(ReportBox);
  StandIn machine(MachineWith(1u << 30, std::move(formats)));
  FindTextureFormats(machine.device, false);
}

}  // namespace

TEST(D3D6TextureFormatDeathTest, MissingFormatsEndTheProcessWithTheirText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No 16-bit colour format without alpha is offered: 4-4-4-4 has alpha and the other format is
  // palettized.
  EXPECT_EXIT(SearchOn(Formats({kPal8, k4444})), ::testing::ExitedWithCode(kFatalExitStatus),
              "box=\\[Could not create a 16bpp texture format\\]");
  // Only colour formats without alpha are offered, so the alpha search fails.
  EXPECT_EXIT(SearchOn(Formats({k565, k555})), ::testing::ExitedWithCode(kFatalExitStatus),
              "box=\\[No suitable 8bpp texture format with alpha is found\\]");
  const DDPIXELFORMAT alphaOnly = PlatTextureFormat(16, 0, 0, 0, 0xFF00);  // no colour channel
  // The alpha-only format passes the alpha search but fails the one that needs colour as well as
  // alpha.
  EXPECT_EXIT(SearchOn(Formats({k565, alphaOnly})), ::testing::ExitedWithCode(kFatalExitStatus),
              "box=\\[No suitable 6bpp texture format with alpha is found\\]");
}
