// The Direct3D render target: direct locking of 16-bit back buffers, the
// conversion surface for any other, clipping, device-context failures and
// the colour conversion of written rectangles.
#include "D3D6VideoMem.h"
#include "d3d6_support.h"

namespace {

// All back buffers share this size; the rectangle tests clip against it.
constexpr int kW = 40, kH = 24;

// Kinds 565 and 555 make 16-bit surfaces; any other kind makes a 32-bit surface with 8 bits per
// colour.
IDirectDrawSurface4* BackBuffer(StandIn& m, int kind) {
  switch (kind) {
    case 565: return m.CreatePlain(kW, kH, 0xF800, 0x07E0, 0x001F, 16, DDSCAPS_OFFSCREENPLAIN);
    case 555: return m.CreatePlain(kW, kH, 0x7C00, 0x03E0, 0x001F, 16, DDSCAPS_OFFSCREENPLAIN);
    default: return m.CreatePlain(kW, kH, 0xFF0000, 0xFF00, 0xFF, 32, DDSCAPS_OFFSCREENPLAIN);
  }
}

// The value is kept to 15 bits, so callers can set bit 15 themselves.
uint16_t Pattern(int x, int y) { return uint16_t((x * 517 + y * 1031) & 0x7FFF); }

// The target's pixels as 5-6-5 values (32-bit pixels by their top bits).
std::vector<uint16_t> TargetAs565(IDirectDrawSurface4* s) {
  const PlatImage image = SurfaceImage(s);
  std::vector<uint16_t> out;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.Pixel(x, y);
      // The top 5, 6 and 5 bits of the 8-bit red, green and blue are taken, so 0xFFFFFF reads as
      // 0xFFFF.
      out.push_back(image.bitsPerPixel == 32 ? uint16_t(((p >> 19) << 11) | (((p >> 10) & 0x3F) << 5) | ((p >> 3) & 0x1F))
                                             : uint16_t(p));
    }
  return out;
}

}  // namespace

TEST(D3D6VideoMem, SixteenBitBackBuffersAreLockedDirectlyOthersConverted) {
  StandIn m;
  struct Case {
    int kind, direct, target565;
    const char* log;
  };
  const Case cases[] = {{565, 1, 1, "Rendertarget is RGB565/555, using direct locking for BlockTransfer"},
                        {555, 1, 0, "Rendertarget is RGB565/555, using direct locking for BlockTransfer"},
                        {32, 0, 1, "Unknown Rendertarget pixelformat, using BitBlt"}};
  for (const Case& c : cases) {
    IDirectDrawSurface4* back = BackBuffer(m, c.kind);
    // The count is taken after the back buffer exists, so any change can only come from the
    // target's own conversion surface.
    const int surfacesBefore = PlatGetLiveObjects().surfaces;
    {
      CD3D6VideoMem target(kW, kH, m.dd, back, 1);
      EXPECT_EQ(D3D6LogLines().back(), c.log);
      EXPECT_EQ(target.Direct(), c.direct) << c.kind;
      EXPECT_EQ(target.Target565(), c.target565) << c.kind;
      EXPECT_EQ(target.ConversionSurface() != nullptr, c.direct == 0);
      EXPECT_EQ(target.GetWidth(), kW);
      target.Lock();
      EXPECT_NE(target.PixelAddress(1, 1), nullptr);
      target.Unlock();
      // Once unlocked, the target hands out no pixel address.
      EXPECT_EQ(target.PixelAddress(1, 1), nullptr);
    }
    EXPECT_EQ(PlatGetLiveObjects().surfaces, surfacesBefore) << "the conversion surface is released";
    back->Release();
  }
}

TEST(D3D6VideoMem, WholeAndPartlyOutsideRectanglesInEveryTarget) {
  for (int kind : {565, 32}) {
    StandIn m;
    IDirectDrawSurface4* back = BackBuffer(m, kind);
    CD3D6VideoMem target(kW, kH, m.dd, back, 1);
    // The whole target (w = h = -1) in and out again.
    std::vector<uint16_t> whole(kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) whole[y * kW + x] = uint16_t(Pattern(x, y) | 0x8000);
    // The last argument 1 writes the buffer to the surface; ReadRect then brings it back.
    target.BlockTransfer(whole.data(), 0, 0, -1, -1, 1);
    EXPECT_EQ(TargetAs565(back), whole) << kind;
    std::vector<uint16_t> back1(kW * kH, 0);
    target.ReadRect(back1.data(), 0, 0, -1, -1);
    EXPECT_EQ(back1, whole) << kind;

    // A 10 x 8 rectangle at (-3, -2): only its visible 7 x 6 part lands, from
    // the buffer's column 3 and row 2.
    std::vector<uint16_t> part(10 * 8);
    for (int i = 0; i < 80; ++i) part[i] = uint16_t(i + 1);
    // 10 - 3 = 7 columns and 8 - 2 = 6 rows land. Target (0, 0) takes part[2 * 10 + 3], which is
    // 24.
    target.WriteRect(part.data(), -3, -2, 10, 8);
    std::vector<uint16_t> want = whole;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 7; ++x) want[y * kW + x] = part[(y + 2) * 10 + x + 3];
    EXPECT_EQ(TargetAs565(back), want) << kind;
    // And one beyond the bottom-right corner, read back.
    std::vector<uint16_t> corner(8 * 8, 0xAAAA);
    // At (36, 21), only a 4 x 3 corner is inside; the rest of the buffer keeps 0xAAAA.
    target.ReadRect(corner.data(), kW - 4, kH - 3, 8, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool inside = x < 4 && y < 3;
        EXPECT_EQ(corner[y * 8 + x], inside ? want[(kH - 3 + y) * kW + kW - 4 + x] : 0xAAAA) << x << "," << y;
      }
    // Every transfer must release the locks it took.
    EXPECT_EQ(target.LockCount(), 0);
    back->Release();
  }
}

TEST(D3D6VideoMem, ADeviceContextFailureLeavesBufferAndSurfaceAsTheyWere) {
  StandIn m;
  IDirectDrawSurface4* back = BackBuffer(m, 32);
  CD3D6VideoMem target(kW, kH, m.dd, back, 1);
  std::vector<uint16_t> zero(kW * kH, 0);
  // The surface is zeroed first, so "surface unchanged" has a known value.
  target.WriteRect(zero.data(), 0, 0, -1, -1);
  struct Case {
    int skip, toSurface;
    const char* warning;
  };
  const Case cases[] = {{0, 0, "Warning : ConversionSurface->GetDC fails, aborting transfer"},
                        {1, 0, "Warning : RenderSurface->GetDC fails, aborting transfer"},
                        {0, 1, "Warning : ConversionSurface->GetDC fails, aborting transfer"},
                        {1, 1, "Warning : RenderSurface->GetDC fails, aborting transfer"}};
  for (const Case& c : cases) {
    std::vector<uint16_t> buffer(kW * kH, 0x1234);
    // From the warnings, a skip of 0 fails the conversion surface's GetDC and a skip of 1 fails
    // the render surface's, which is asked second.
    PlatFailNext(PlatFail::GetDC, DDERR_GENERIC, 1, c.skip);
    target.BlockTransfer(buffer.data(), 0, 0, -1, -1, c.toSurface);
    EXPECT_EQ(D3D6LogLines().back(), c.warning);
    // The buffer is only a destination when reading from the surface, so only that direction is
    // checked for it.
    if (!c.toSurface) {
      EXPECT_EQ(buffer, std::vector<uint16_t>(kW * kH, 0x1234)) << "buffer unchanged";
    }
    EXPECT_EQ(TargetAs565(back), zero) << "surface unchanged";
  }
  back->Release();
}

TEST(D3D6VideoMem, ATransferThroughTheConversionSurfaceUnderAnOuterLockIsAbandoned) {
  StandIn m;
  IDirectDrawSurface4* back = BackBuffer(m, 32);
  {
    CD3D6VideoMem target(kW, kH, m.dd, back, 1);
    // The outer lock stays held while the write below needs the render surface's device context.
    target.Lock();
    uint16_t* outer = target.PixelAddress(0, 0);
    const int pitch = target.GetPitch();
    std::vector<uint16_t> buffer(16, 0x7777);
    target.WriteRect(buffer.data(), 0, 0, 4, 4);
    EXPECT_EQ(D3D6LogLines().back(), "Warning : RenderSurface->GetDC fails, aborting transfer");
    EXPECT_EQ(target.PixelAddress(0, 0), outer) << "the outer lock is kept";
    EXPECT_EQ(target.GetPitch(), pitch);
    EXPECT_EQ(target.LockCount(), 1);
    target.Unlock();
    // Nothing from the abandoned write reaches the surface.
    EXPECT_EQ(TargetAs565(back)[0], 0);
  }
  back->Release();
}

TEST(D3D6VideoMem, WriteRectConvertedConvertsTheBufferToTheTargetsLayout) {
  struct Case {
    int core565, kind;
    uint16_t in, out;
  };
  // 0x7FFF (5-5-5 white) <-> 0xFFDF (5-6-5 white but the low green bit); a
  // red-green-blue mix 0x2A95 (5-5-5) <-> 0x5515 (5-6-5).
  const Case cases[] = {
      {0, 565, 0x7FFF, 0xFFDF}, {0, 565, 0x2A95, 0x5515},  // core 5-5-5 into a 5-6-5 target
      {0, 555, 0x2A95, 0x2A95},                            // same layout: a plain write
      {1, 565, 0x5515, 0x5515},
      {1, 555, 0x5515, 0x2A95}, {1, 555, 0xFFFF, 0x7FFF},  // core 5-6-5 into a 5-5-5 target
  };
  for (const Case& c : cases) {
    StandIn m;
    IDirectDrawSurface4* back = BackBuffer(m, c.kind);
    CD3D6VideoMem target(kW, kH, m.dd, back, c.core565);
    // 5 x 3 at (-2, 0): the two cut-off columns are not converted.
    std::vector<uint16_t> buffer(15, c.in);
    // The buffer is converted in place; 0x2A95 splits into 5-5-5 fields 0xA, 0x14 and 0x15, and
    // green doubled to 6 bits gives 0x5000 | 0x500 | 0x15 = 0x5515.
    target.WriteRectConverted(buffer.data(), -2, 0, 5, 3);
    // In each row, the first two columns are cut off at x = -2 and keep their input.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(buffer[i], i % 5 < 2 ? c.in : c.out) << c.core565 << "/" << c.kind << " " << i;
    // Target pixel (0, 0) comes from buffer column 2, the first one inside.
    EXPECT_EQ(SurfaceImage(back).Pixel(0, 0), c.out);
    back->Release();
  }
}
