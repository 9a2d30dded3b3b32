// Gamma ramps, result-code names and the display-mode filter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "MorvaneDisplay.h"
#include "MorvaneState.h"

// Gamma 1 spreads each 8-bit index over the full 16-bit scale: 257 * 255 = 65535, so the ramp is
// linear and exact.
TEST(FrameGamma, OneIsTheIdentityRamp) {
  DDGAMMARAMP ramp;
  BuildGammaRamp(1.0f, &ramp);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(ramp.red[i], 257 * i) << i;
    ASSERT_EQ(ramp.green[i], 257 * i) << i;
    ASSERT_EQ(ramp.blue[i], 257 * i) << i;
  }
}

TEST(FrameGamma, LargerGammaBrightens) {
  DDGAMMARAMP ramp;
  BuildGammaRamp(2.0f, &ramp);
  // The exponents expected here and at 0.5 fit ln(0.3 + 0.2 * gamma) / ln 0.5: the base is 0.7 for
  // 2 and 0.4 for 0.5, and it reaches 1 at 3.5 and 0 at -1.5, the ends checked below.
  const double e = std::log(0.7) / std::log(0.5);  // about 0.515
  EXPECT_NEAR(e, 0.515, 0.001);
  // Indices 0 and 255 are skipped since they map to 0 and 65535 for any positive exponent; an
  // exponent below 1 lifts every inner entry above the linear 257 * i.
  for (int i = 1; i < 255; ++i) {
    ASSERT_NEAR(ramp.red[i], std::pow(i / 255.0, e) * 65535.0, 1.0) << i;
    ASSERT_GT(ramp.red[i], 257 * i) << i;
  }
  // Gamma 0.5: exponent ln 0.4 / ln 0.5, darker.
  BuildGammaRamp(0.5f, &ramp);
  // The exponent here is about 1.32, so index 128 falls below the linear 32896.
  EXPECT_NEAR(ramp.red[128], std::pow(128 / 255.0, std::log(0.4) / std::log(0.5)) * 65535.0, 1.0);
}

TEST(FrameGamma, ValuesOutsideTheCurvesDomainAreClampedToTheRamp) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // At or above 3.5 the exponent is zero or negative: every entry saturates.
  for (float gamma : {3.5f, 4.0f, 100.0f, inf}) {
    DDGAMMARAMP ramp;
    BuildGammaRamp(gamma, &ramp);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(ramp.red[i], 65535) << gamma << " " << i;
  }
  // At or below -1.5 (and for no number) the curve is undefined below full scale: black.
  for (float gamma : {-1.5f, -2.0f, -inf, nan}) {
    DDGAMMARAMP ramp;
    BuildGammaRamp(gamma, &ramp);
    // Index 255 is left out because 1 raised to any power is 1; every lower entry must be 0.
    for (int i = 0; i < 255; ++i) ASSERT_EQ(ramp.red[i], 0) << gamma << " " << i;
  }
}

// The curve is defined strictly between -1.5 and 3.5; everything else is refused.
TEST(FrameGamma, RangeIsOpenAtBothEnds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::pair<float, bool>> cases = {
      {-1.5f, false}, {std::nextafter(-1.5f, 0.0f), true}, {0.0f, true},  {1.0f, true},
      {std::nextafter(3.5f, 0.0f), true}, {3.5f, false}, {1e30f, false}, {-1e30f, false},
      {inf, false}, {-inf, false}, {nan, false}};
  // Both exact bounds must be refused; nextafter towards zero gives the nearest float just inside
  // each bound, which must be accepted.
  for (const auto& [gamma, inRange] : cases) EXPECT_EQ(GammaInRange(gamma), inRange) << gamma;
}

TEST(FrameErrorNames, PublishedCodesGetTheirNames) {
  // The codes as the published header has them.
  const std::vector<std::pair<uint32_t, std::string>> cases = {
      {0x00000000, "DD_OK"},
      {0x80004001, "DDERR_UNSUPPORTED"},
      {0x80004005, "DDERR_GENERIC"},
      {0x80070057, "DDERR_INVALIDPARAMS"},
      {0x8876006E, "DDERR_INVALIDCLIPLIST"},
      {0x88760082, "DDERR_INVALIDOBJECT"},
      {0x88760096, "DDERR_INVALIDRECT"},
      {0x887600B4, "DDERR_NOALPHAHW"},
      {0x887600CD, "DDERR_NOCLIPLIST"},
      {0x887600FA, "DDERR_NOMIRRORHW"},
      {0x88760118, "DDERR_NORASTEROPHW"},
      {0x88760122, "DDERR_NOROTATIONHW"},
      {0x88760136, "DDERR_NOSTRETCHHW"},
      {0x88760154, "DDERR_NOZBUFFERHW"},
      {0x887601AE, "DDERR_SURFACEBUSY"},
      {0x887601C2, "DDERR_SURFACELOST"},
      {0x8876021C, "DDERR_WASSTILLDRAWING"},
      {0x8876023F, "DDERR_NOBLTHW"},
      {0x88760240, "DDERR_NODDROPSHW"},
  };
  for (const auto& [code, name] : cases) {
    char buffer[kDDErrorNameSize];
    // The name is written into the caller's buffer, and that same buffer is returned.
    EXPECT_EQ(DDErrorName(static_cast<HRESULT>(code), buffer), buffer);
    EXPECT_EQ(std::string(buffer), name) << std::hex << code;
  }
}

TEST(FrameErrorNames, TheLongestNameFitsTheBuffer) {
  char buffer[kDDErrorNameSize];
  // The longest name, with its terminator, must fit in kDDErrorNameSize characters.
  DDErrorName(DDERR_OVERLAYCOLORKEYONLYONEACTIVE, buffer);
  EXPECT_EQ(std::string(buffer), "DDERR_OVERLAYCOLORKEYONLYONEACTIVE");
}

TEST(FrameErrorNames, OtherCodesAreWrittenAsNumbers) {
  char buffer[kDDErrorNameSize];
  // Unknown codes are shown as all 32 bits in hex and the low 16 bits in decimal: 0x88761234 gives
  // 0x1234 = 4660, 0xFFFFFFFF gives 65535.
  EXPECT_EQ(std::string(DDErrorName(static_cast<HRESULT>(0x88761234u), buffer)), "DDERR_??? - 0x88761234 (4660)");
  EXPECT_EQ(std::string(DDErrorName(static_cast<HRESULT>(0xFFFFFFFFu), buffer)), "DDERR_??? - 0xffffffff (65535)");
  EXPECT_EQ(std::string(DDErrorName(7, buffer)), "DDERR_??? - 0x00000007 (7)");
}

namespace {

DDSURFACEDESC2 ModeDesc(DWORD width, DWORD height, DWORD bits, DWORD pfFlags,
                        DWORD flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT) {
  // Zeroed so that fields the case does not set cannot sway the filter.
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  // By default the width, height and pixel format are all marked valid; the last three cases each
  // drop one of these marks, and such a mode must be dropped.
  d.dwFlags = flags;
  d.dwWidth = width;
  d.dwHeight = height;
  d.ddpfPixelFormat.dwSize = sizeof d.ddpfPixelFormat;
  d.ddpfPixelFormat.dwFlags = pfFlags;
  d.ddpfPixelFormat.dwRGBBitCount = bits;
  return d;
}

}  // namespace

TEST(FrameModes, OnlySixteenBitRgbModesOfAtLeast640x400AreKept) {
  struct Case {
    DDSURFACEDESC2 desc;
    bool kept;
  };
  // The exact minimum of 640 x 400 is kept, one less in either dimension is not, and only 16-bit
  // RGB passes, with any palette-indexed flag refused even when RGB is set.
  const Case cases[] = {
      {ModeDesc(640, 400, 16, DDPF_RGB), true},
      {ModeDesc(1600, 1200, 16, DDPF_RGB), true},
      {ModeDesc(639, 480, 16, DDPF_RGB), false},
      {ModeDesc(640, 399, 16, DDPF_RGB), false},
      {ModeDesc(512, 384, 16, DDPF_RGB), false},
      {ModeDesc(800, 600, 15, DDPF_RGB), false},
      {ModeDesc(800, 600, 32, DDPF_RGB), false},
      {ModeDesc(800, 600, 16, 0), false},
      {ModeDesc(800, 600, 16, DDPF_RGB | DDPF_PALETTEINDEXED8), false},
      {ModeDesc(800, 600, 16, DDPF_RGB | DDPF_PALETTEINDEXED4), false},
      {ModeDesc(800, 600, 16, DDPF_RGB | DDPF_PALETTEINDEXED2), false},
      {ModeDesc(800, 600, 16, DDPF_RGB | DDPF_PALETTEINDEXED1), false},
      {ModeDesc(800, 600, 16, DDPF_RGB, DDSD_WIDTH | DDSD_HEIGHT), false},
      {ModeDesc(800, 600, 16, DDPF_RGB, DDSD_WIDTH | DDSD_PIXELFORMAT), false},
      {ModeDesc(800, 600, 16, DDPF_RGB, DDSD_HEIGHT | DDSD_PIXELFORMAT), false},
  };
  for (const Case& c : cases) {
    std::vector<DisplayModeRecord> kept;
    DDSURFACEDESC2 desc = c.desc;
    // The callback asks for enumeration to go on whether or not the mode is kept, appending kept
    // modes to the vector passed as its context.
    EXPECT_EQ(EnumModeCallback(&desc, &kept), DDENUMRET_OK);
    EXPECT_EQ(kept.size(), c.kept ? 1u : 0u) << desc.dwWidth << "x" << desc.dwHeight << " bits "
                                             << desc.ddpfPixelFormat.dwRGBBitCount << " pf "
                                             << desc.ddpfPixelFormat.dwFlags << " flags " << desc.dwFlags;
  }
}

TEST(FrameModes, CompareOrdersByWidthThenHeight) {
  const DisplayModeRecord a{640, 480, {}}, b{800, 600, {}}, c{1024, 768, {}}, d{800, 480, {}};
  // d and b share a width of 800, so the height decides; d and a share a height of 480, so the
  // width decides.
  EXPECT_LT(CompareModes(&a, &b), 0);
  EXPECT_GT(CompareModes(&c, &b), 0);
  EXPECT_LT(CompareModes(&d, &b), 0);
  EXPECT_GT(CompareModes(&d, &a), 0);
  EXPECT_EQ(CompareModes(&b, &b), 0);
}
