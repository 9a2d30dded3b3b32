// Blt and BltFast at every depth against a per-pixel model of what a blit
// does: each target pixel inside the drawn part takes the source pixel at
// its nearest position unless that pixel lies within the key; everything
// else, the row padding included, stays as it was. A blit within one surface
// reads the source as it was before the call.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

// A surface's whole memory, padding included, as read through a lock.
struct Memory {
  // bpp counts bytes, not bits. pitch is the row stride in bytes and may exceed width × bpp; the
  // bytes between are the padding the test checks.
  int width = 0, height = 0, bpp = 0;
  long pitch = 0;
  std::vector<uint8_t> bytes;

  // Pixels are assembled little-endian from bpp bytes. For example, at bpp 3 the bytes 0x0F, 0x1E,
  // 0x3C read as 0x3C1E0F.
  uint32_t Get(int x, int y) const {
    uint32_t v = 0;
    for (int i = 0; i < bpp; ++i) v |= uint32_t{bytes[At(x, y) + static_cast<size_t>(i)]} << (8 * i);
    return v;
  }
  // Only the low bpp bytes of v are stored; higher bits, such as those of hi + 1 past the depth,
  // are dropped.
  void Set(int x, int y, uint32_t v) {
    for (int i = 0; i < bpp; ++i) bytes[At(x, y) + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  size_t At(int x, int y) const { return static_cast<size_t>(y * pitch + x * bpp); }
};

// Copies pitch × height bytes, so each row's padding is captured. It uses EXPECT rather than
// ASSERT because gtest's ASSERT macros only work in functions returning void.
Memory Read(IDirectDrawSurface* s) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  Memory m{static_cast<int>(d.dwWidth), static_cast<int>(d.dwHeight),
           static_cast<int>(d.ddpfPixelFormat.dwRGBBitCount / 8), d.lPitch, {}};
  const auto* p = static_cast<const uint8_t*>(d.lpSurface);
  m.bytes.assign(p, p + static_cast<size_t>(d.lPitch) * d.dwHeight);
  EXPECT_EQ(s->Unlock(d.lpSurface), DD_OK);
  return m;
}

// Writes back the whole memory, padding included, so the noise from Prepare also fills the
// padding.
void Write(IDirectDrawSurface* s, const Memory& m) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  std::memcpy(d.lpSurface, m.bytes.data(), m.bytes.size());
  ASSERT_EQ(s->Unlock(d.lpSurface), DD_OK);
}

enum class Op { Blt, BltFast, Fill };
enum class Key { None, Surface, Override };  // source key set on the surface, or handed in

struct Case {
  const char* name;
  Op op;
  Key key;
  int span;      // the key is [low, low + span]; -1 is an empty key; see KeyOf
  bool same;     // source and target are one surface
  int clipW;     // with a clipper on a window of this client width (0: none)
  int clipH;
  RECT d;        // BltFast: its top-left is the position
  RECT s;
};

// Both sizes are odd. The source is smaller than the target. The 16×9 clip windows are smaller
// than the target, while 40×30 leaves the surface edges to do the clipping.
constexpr int kSrcW = 13, kSrcH = 7, kDstW = 21, kDstH = 11;

// clang-format off
const Case kCases[] = {
    {"copy odd width",              Op::Blt,     Key::None,     0,  false, 0, 0,   {3, 2, 16, 9},    {0, 0, 13, 7}},
    {"copy to the far corner",      Op::Blt,     Key::None,     0,  false, 0, 0,   {8, 4, 21, 11},   {0, 0, 13, 7}},
    {"copy from the far corner",    Op::Blt,     Key::None,     0,  false, 0, 0,   {0, 0, 5, 3},     {8, 4, 13, 7}},
    {"copy one pixel",              Op::Blt,     Key::None,     0,  false, 0, 0,   {20, 10, 21, 11}, {12, 6, 13, 7}},
    {"copy one column",             Op::Blt,     Key::None,     0,  false, 0, 0,   {0, 1, 1, 8},     {5, 0, 6, 7}},
    {"copy one row",                Op::Blt,     Key::None,     0,  false, 0, 0,   {8, 0, 21, 1},    {0, 3, 13, 4}},
    {"keyed",                       Op::Blt,     Key::Surface,  0,  false, 0, 0,   {2, 3, 13, 8},    {1, 1, 12, 6}},
    {"keyed range",                 Op::Blt,     Key::Surface,  3,  false, 0, 0,   {8, 4, 21, 11},   {0, 0, 13, 7}},
    {"keyed override",              Op::Blt,     Key::Override, 3,  false, 0, 0,   {0, 0, 9, 5},     {3, 1, 12, 6}},
    {"keyed empty range",           Op::Blt,     Key::Override, -1, false, 0, 0,   {1, 2, 12, 7},    {1, 0, 12, 5}},
    {"fast keyed empty range",      Op::BltFast, Key::Surface,  -1, false, 0, 0,   {0, 0, 0, 0},     {0, 0, 13, 7}},
    {"stretch keyed empty range",   Op::Blt,     Key::Surface,  -1, false, 0, 0,   {0, 0, 7, 4},     {0, 0, 13, 7}},
    {"keyed past the top",          Op::Blt,     Key::Override, 1000, false, 0, 0, {1, 2, 12, 7},    {1, 0, 12, 5}},
    {"fast keyed above the depth",  Op::BltFast, Key::Surface,  1001, false, 0, 0, {2, 1, 0, 0},     {0, 0, 13, 7}},
    {"stretch keyed past the top",  Op::Blt,     Key::Surface,  1000, false, 0, 0, {0, 0, 7, 4},     {0, 0, 13, 7}},
    {"keyed one pixel",             Op::Blt,     Key::Surface,  0,  false, 0, 0,   {0, 10, 1, 11},   {0, 0, 1, 1}},
    {"keyed one pixel kept",        Op::Blt,     Key::Surface,  0,  false, 0, 0,   {0, 10, 1, 11},   {2, 2, 3, 3}},
    {"clip left",                   Op::Blt,     Key::None,     0,  false, 16, 9,  {-3, 2, 8, 7},    {1, 1, 12, 6}},
    {"clip top",                    Op::Blt,     Key::None,     0,  false, 16, 9,  {4, -2, 15, 3},   {1, 1, 12, 6}},
    {"clip right at the window",    Op::Blt,     Key::None,     0,  false, 16, 9,  {9, 1, 20, 6},    {1, 1, 12, 6}},
    {"clip bottom at the window",   Op::Blt,     Key::None,     0,  false, 16, 9,  {2, 6, 13, 11},   {1, 1, 12, 6}},
    {"clip right at the surface",   Op::Blt,     Key::None,     0,  false, 40, 30, {15, 0, 28, 7},   {0, 0, 13, 7}},
    {"clip bottom at the surface",  Op::Blt,     Key::None,     0,  false, 40, 30, {0, 8, 13, 15},   {0, 0, 13, 7}},
    {"clip every side",             Op::Blt,     Key::None,     0,  false, 5, 3,   {-4, -2, 9, 5},   {0, 0, 13, 7}},
    {"clip keyed",                  Op::Blt,     Key::Surface,  3,  false, 16, 9,  {-2, -1, 11, 6},  {0, 0, 13, 7}},
    {"clip keyed right",            Op::Blt,     Key::Surface,  0,  false, 16, 9,  {7, 4, 20, 11},   {0, 0, 13, 7}},
    {"clip to nothing",             Op::Blt,     Key::None,     0,  false, 16, 9,  {16, 0, 29, 7},   {0, 0, 13, 7}},
    {"overlap down right",          Op::Blt,     Key::None,     0,  true,  0, 0,   {4, 3, 14, 9},    {2, 2, 12, 8}},
    {"overlap up left",             Op::Blt,     Key::None,     0,  true,  0, 0,   {0, 1, 10, 7},    {2, 2, 12, 8}},
    {"overlap right in a row",      Op::Blt,     Key::None,     0,  true,  0, 0,   {5, 2, 16, 8},    {2, 2, 13, 8}},
    {"overlap left in a row",       Op::Blt,     Key::None,     0,  true,  0, 0,   {1, 2, 12, 8},    {2, 2, 13, 8}},
    {"overlap down",                Op::Blt,     Key::None,     0,  true,  0, 0,   {3, 5, 12, 11},   {3, 1, 12, 7}},
    {"overlap onto itself",         Op::Blt,     Key::None,     0,  true,  0, 0,   {3, 2, 12, 8},    {3, 2, 12, 8}},
    {"overlap clipped",             Op::Blt,     Key::None,     0,  true,  16, 9,  {-1, 3, 10, 9},   {2, 2, 13, 8}},
    {"overlap keyed down right",    Op::Blt,     Key::Surface,  0,  true,  0, 0,   {4, 3, 15, 9},    {2, 2, 13, 8}},
    {"overlap keyed up left",       Op::Blt,     Key::Override, 3,  true,  0, 0,   {1, 0, 12, 6},    {2, 2, 13, 8}},
    {"fast copy",                   Op::BltFast, Key::None,     0,  false, 0, 0,   {8, 4, 0, 0},     {0, 0, 13, 7}},
    {"fast copy one pixel",         Op::BltFast, Key::None,     0,  false, 0, 0,   {0, 0, 0, 0},     {12, 6, 13, 7}},
    {"fast keyed",                  Op::BltFast, Key::Surface,  0,  false, 0, 0,   {1, 3, 0, 0},     {0, 0, 13, 7}},
    {"fast keyed range",            Op::BltFast, Key::Surface,  3,  false, 0, 0,   {10, 0, 0, 0},    {1, 2, 12, 7}},
    {"fast overlap down",           Op::BltFast, Key::None,     0,  true,  0, 0,   {3, 4, 0, 0},     {2, 1, 15, 8}},
    {"fast overlap left",           Op::BltFast, Key::None,     0,  true,  0, 0,   {0, 2, 0, 0},     {3, 2, 16, 9}},
    {"fast keyed overlap",          Op::BltFast, Key::Surface,  0,  true,  0, 0,   {4, 3, 0, 0},     {2, 2, 13, 8}},
    {"stretch up",                  Op::Blt,     Key::None,     0,  false, 0, 0,   {0, 0, 21, 11},   {2, 1, 9, 5}},
    {"stretch down",                Op::Blt,     Key::None,     0,  false, 0, 0,   {1, 1, 6, 4},     {0, 0, 13, 7}},
    {"stretch keyed",               Op::Blt,     Key::Surface,  3,  false, 0, 0,   {0, 0, 19, 10},   {0, 0, 13, 7}},
    {"stretch clipped",             Op::Blt,     Key::Surface,  0,  false, 16, 9,  {-5, -3, 20, 10}, {0, 0, 13, 7}},
    {"stretch overlap",             Op::Blt,     Key::None,     0,  true,  0, 0,   {1, 1, 19, 10},   {2, 2, 11, 7}},
    {"fill odd width",              Op::Fill,    Key::None,     0,  false, 0, 0,   {3, 2, 16, 9},    {}},
    {"fill whole",                  Op::Fill,    Key::None,     0,  false, 0, 0,   {0, 0, 21, 11},   {}},
    {"fill one pixel",              Op::Fill,    Key::None,     0,  false, 0, 0,   {20, 10, 21, 11}, {}},
    {"fill clipped",                Op::Fill,    Key::None,     0,  false, 16, 9,  {-3, 4, 30, 12},  {}},
};
// clang-format on

uint32_t Mask(int bpp) { return bpp == 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1; }

// Mixes the bits of i with shifts and multiplies, so consecutive byte indices give
// unrelated-looking bytes, and the same seed always gives the same memory.
uint32_t Noise(uint32_t i) {
  i ^= i >> 16;
  i *= 0x7FEB352Du;
  i ^= i >> 15;
  i *= 0x846CA68Bu;
  return i ^ (i >> 16);
}

// Sentinel spans above every real span in kCases, the largest of which is 3; -1 is handled by the
// plain sum in KeyOf.
constexpr int kBeyondTop = 1000, kAboveTheDepth = 1001;

// The key of a case: low is a value of the depth, except for kAboveTheDepth
// (above its largest value); kBeyondTop reaches past the largest value.
DDCOLORKEY KeyOf(const Case& c, int bpp) {
  // A fixed pattern cut to the depth, with its two low bits cleared. At 8 bits this gives 0x0C and
  // at 16 bits 0x1E0C, so lo − 1 and lo + span + 1 stay within the depth for spans up to 3.
  const uint32_t lo = 0x5A3C1E0Fu & Mask(bpp) & ~3u;
  // At 8 to 24 bits, high lies above the largest pixel value, so every value from low upward is
  // keyed. At 32 bits, 0x5A3C1E0C + 0x7FFFFFFF = 0xDA3C1E0B, which does not wrap.
  if (c.span == kBeyondTop) return {lo, lo + 0x7FFFFFFFu};
  // At 8 to 24 bits, both ends lie above every pixel value, so nothing is keyed.
  if (c.span == kAboveTheDepth) return {Mask(bpp) + 1, Mask(bpp) + 5};
  // A span of -1 wraps high to low − 1; high below low makes the model's range test never true.
  return {lo, lo + static_cast<uint32_t>(c.span)};
}

// masks is indexed by bytes per pixel, so row 0 goes unused, and 24 and 32 bits share the same
// channel masks.
DDPIXELFORMAT FormatFor(int bpp) {
  static const uint32_t masks[5][3] = {
      {}, {0xE0, 0x1C, 0x03}, {0xF800, 0x07E0, 0x001F}, {0xFF0000, 0xFF00, 0xFF}, {0xFF0000, 0xFF00, 0xFF}};
  DDPIXELFORMAT f{};
  f.dwSize = sizeof f;
  f.dwFlags = DDPF_RGB;
  f.dwRGBBitCount = static_cast<DWORD>(8 * bpp);
  f.dwRBitMask = masks[bpp][0], f.dwGBitMask = masks[bpp][1], f.dwBBitMask = masks[bpp][2];
  return f;
}

class BlitTest : public PlatTest, public ::testing::WithParamInterface<int> {
 protected:
  IDirectDrawSurface* Make(IDirectDraw* dd, int w, int h) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(w);
    desc.dwHeight = static_cast<DWORD>(h);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat = FormatFor(GetParam());
    IDirectDrawSurface* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
    return s;
  }

  // Every byte of the surface from noise; then, in the source rectangle,
  // key values at the start and end of each row and in a run in the middle,
  // and values just outside the key beside them.
  void Prepare(IDirectDrawSurface* s, uint32_t seed, const Case& c, const DDCOLORKEY& key) {
    // The surface is read first to learn its pitch and size. Every byte, the padding included, is
    // then replaced with noise.
    Memory m = Read(s);
    for (size_t i = 0; i < m.bytes.size(); ++i) m.bytes[i] = static_cast<uint8_t>(Noise(seed + static_cast<uint32_t>(i)));
    if (c.key != Key::None) {
      const uint32_t lo = key.dwColorSpaceLowValue, hi = key.dwColorSpaceHighValue;
      for (int y = c.s.top; y < c.s.bottom; ++y) {
        // Requiring w > 4 keeps the five written columns distinct. With w = 4, mid + 1 would be
        // left + 3, the same as right − 1.
        const int w = c.s.right - c.s.left, mid = c.s.left + w / 2;
        m.Set(c.s.left, y, (y & 1) ? hi : lo);
        m.Set(c.s.right - 1, y, (y & 1) ? lo : hi);
        if (w > 4) {
          m.Set(mid, y, lo + (hi - lo) / 2);
          // lo − 1 and hi + 1 sit just outside the key, so a key compared off by one lets the
          // wrong pixel through. They alternate with the row parity, as the edge values do.
          m.Set(mid + 1, y, (y & 1) ? lo - 1 : hi + 1);
          m.Set(c.s.left + 1, y, (y & 1) ? hi + 1 : lo - 1);
        }
      }
    }
    Write(s, m);
  }
};

// What the blit must leave in the target, from the memories before it.
Memory Expected(const Case& c, Memory dst, const Memory& src, const RECT& clip, const DDCOLORKEY* key,
                uint32_t fill) {
  RECT d = c.d;
  // BltFast does not stretch: its target is the position plus the source size, so the right and
  // bottom of c.d are ignored.
  if (c.op == Op::BltFast) d = {c.d.left, c.d.top, c.d.left + (c.s.right - c.s.left), c.d.top + (c.s.bottom - c.s.top)};
  const long dw = d.right - d.left, dh = d.bottom - d.top, sw = c.s.right - c.s.left, sh = c.s.bottom - c.s.top;
  for (int y = d.top; y < d.bottom; ++y)
    for (int x = d.left; x < d.right; ++x) {
      // The clip rectangle, which is the window's client rectangle or the whole target, is
      // intersected with the surface bounds. With the 40×30 window, the 21×11 surface edges clip.
      if (x < std::max(0L, long{clip.left}) || y < std::max(0L, long{clip.top}) || x >= std::min(long{dst.width}, long{clip.right}) ||
          y >= std::min(long{dst.height}, long{clip.bottom}))
        continue;
      if (c.op == Op::Fill) {
        dst.Set(x, y, fill);
        continue;
      }
      // Nearest source pixel by truncating integer scaling. For "stretch down", dw = 5 and sw =
      // 13, so target x = 3 maps to 0 + 2 × 13 / 5 = 5. Clipped pixels keep their unclipped
      // mapping, so clipping never shifts the picture.
      const uint32_t v = src.Get(static_cast<int>(c.s.left + (x - d.left) * sw / dw),
                                 static_cast<int>(c.s.top + (y - d.top) * sh / dh));
      // The key is tested on the source value, so keyed pixels keep the target's old value.
      if (key && v >= key->dwColorSpaceLowValue && v <= key->dwColorSpaceHighValue) continue;
      dst.Set(x, y, v);
    }
  // dst was taken by value, so the caller's snapshot is left untouched.
  return dst;
}

TEST_P(BlitTest, EveryCaseMatchesThePerPixelModel) {
  const int bpp = GetParam();
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(8 * bpp) + " bits");
    PlatReset();
    // A window is made only for clipping cases; its client rectangle becomes the clip the model
    // uses.
    HWND window = c.clipW ? MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, c.clipW, c.clipH) : nullptr;
    IDirectDraw* dd = Windowed(window);
    IDirectDrawSurface* dst = Make(dd, kDstW, kDstH);
    // When source and target are one surface, src aliases dst, so it gets no Prepare or Release of
    // its own.
    IDirectDrawSurface* src = c.same ? dst : Make(dd, kSrcW, kSrcH);
    RECT clip = {0, 0, kDstW, kDstH};
    if (window) {
      IDirectDrawClipper* clipper = nullptr;
      ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
      ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
      ASSERT_EQ(dst->SetClipper(clipper), DD_OK);
      clipper->Release();
      ASSERT_TRUE(GetClientRect(window, &clip));
    }
    DDCOLORKEY key = KeyOf(c, bpp);
    // DDCKEY_COLORSPACE makes the range, not just its low value, take part. Override keys are
    // never set on the surface and reach the blit only through fx.
    if (c.key == Key::Surface) {
      ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT | DDCKEY_COLORSPACE, &key), DD_OK);
    }
    // The two surfaces get different seeds, so a blit that reads the wrong surface shows up. A
    // shared surface is prepared once, with seed 7.
    if (!c.same) Prepare(dst, 1000, c, key);
    Prepare(src, 7, c, key);
    // The model works only from these snapshots. For a blit within one surface, srcBefore equals
    // dstBefore, which is why overlapping cases expect the source as it was before the call.
    const Memory dstBefore = Read(dst), srcBefore = Read(src);

    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    // The fill colour has bits above every depth. The model masks it to the depth, so at 16 bits a
    // fill must write 0x9687.
    fx.dwFillColor = 0xC3A59687u;
    fx.ddckSrcColorkey = key;
    // The rectangles are copied because Blt takes non-const RECT pointers.
    RECT d = c.d, s = c.s;
    HRESULT hr = DD_OK;
    switch (c.op) {
      case Op::Blt: {
        const DWORD flags = c.key == Key::Surface    ? DWORD{DDBLT_KEYSRC}
                            : c.key == Key::Override ? DWORD{DDBLT_KEYSRCOVERRIDE}
                                                     : 0u;
        hr = dst->Blt(&d, src, &s, DDBLT_WAIT | flags, &fx);
        break;
      }
      case Op::BltFast:
        // BltFast has no override form. The flag makes it use the key set on the source surface,
        // and kCases pairs BltFast only with Key::None or Key::Surface.
        hr = dst->BltFast(static_cast<DWORD>(d.left), static_cast<DWORD>(d.top), src, &s,
                          DWORD{DDBLTFAST_WAIT} | (c.key != Key::None ? DWORD{DDBLTFAST_SRCCOLORKEY} : 0u));
        break;
      case Op::Fill:
        hr = dst->Blt(&d, nullptr, nullptr, DDBLT_WAIT | DDBLT_COLORFILL, &fx);
        break;
    }
    // Even "clip to nothing" must report DD_OK.
    ASSERT_EQ(hr, DD_OK);
    const Memory want =
        Expected(c, dstBefore, srcBefore, clip, c.key != Key::None ? &key : nullptr, fx.dwFillColor & Mask(bpp));
    const Memory got = Read(dst);
    // The per-pixel comparison names the first wrong position. The byte comparison after it also
    // catches changes in the row padding, which Get never reads.
    for (int y = 0; y < kDstH; ++y)
      for (int x = 0; x < kDstW; ++x) EXPECT_EQ(got.Get(x, y), want.Get(x, y)) << "at " << x << "," << y;
    EXPECT_TRUE(got.bytes == want.bytes) << "bytes outside the pixels changed";
    if (!c.same) {
      EXPECT_TRUE(Read(src).bytes == srcBefore.bytes) << "the source changed";
      src->Release();
    }
    dst->Release();
    dd->Release();
    if (window) DestroyWindow(window);
    // Once everything made for the case is released, no platform object may remain alive, so each
    // case also checks for leaks.
    EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
  }
}

// The parameter is bytes per pixel; the name shows bits, such as "24bit".
INSTANTIATE_TEST_SUITE_P(Depths, BlitTest, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(8 * info.param) + "bit"; });

}  // namespace
