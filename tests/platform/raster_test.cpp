// The Direct3D stand-in's drawing: coverage, sampling, stage operations,
// alpha test, colour key and blending, checked against the independent
// model in raster_oracle.h or against hand-worked values.
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <tuple>

#include "d3d_fixture.h"
#include "plat/cpu.h"
#include "raster_oracle.h"

namespace {

PlatDisplayMode Xrgb(DWORD w, DWORD h) { return PlatModeBits(w, h, 32); }

const DDPIXELFORMAT k565 = PlatTextureFormat(16, 0xF800, 0x07E0, 0x001F, 0);
const DDPIXELFORMAT k4444 = PlatTextureFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
const DDPIXELFORMAT k8888 = PlatTextureFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);

}  // namespace

class RasterTest : public D3DTest {
 protected:
  // The target's raw pixels.
  oracle::Image Snapshot() {
    PlatImage image;
    EXPECT_TRUE(PlatGetSurfaceImage(target, &image));
    oracle::Image out;
    out.w = image.width;
    out.h = image.height;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) out.px.push_back(image.Pixel(x, y));
    return out;
  }

  void Fill(uint32_t value) {
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = value;
    ASSERT_EQ(target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  }

  void RenderState(D3DRENDERSTATETYPE s, DWORD v) { ASSERT_EQ(device->SetRenderState(s, v), D3D_OK); }
  void Stage(D3DTEXTURESTAGESTATETYPE s, DWORD v) { ASSERT_EQ(device->SetTextureStageState(0, s, v), D3D_OK); }

  void Apply(const PlatD3DStates& s) {
    RenderState(D3DRENDERSTATE_CULLMODE, s.cullMode);
    RenderState(D3DRENDERSTATE_ALPHABLENDENABLE, s.alphaBlendEnable);
    RenderState(D3DRENDERSTATE_SRCBLEND, s.srcBlend);
    RenderState(D3DRENDERSTATE_DESTBLEND, s.destBlend);
    RenderState(D3DRENDERSTATE_ALPHATESTENABLE, s.alphaTestEnable);
    RenderState(D3DRENDERSTATE_ALPHAREF, s.alphaRef);
    RenderState(D3DRENDERSTATE_ALPHAFUNC, s.alphaFunc);
    RenderState(D3DRENDERSTATE_COLORKEYENABLE, s.colorKeyEnable);
    Stage(D3DTSS_COLOROP, s.colorOp);
    Stage(D3DTSS_COLORARG1, s.colorArg1);
    Stage(D3DTSS_COLORARG2, s.colorArg2);
    Stage(D3DTSS_ALPHAOP, s.alphaOp);
    Stage(D3DTSS_ALPHAARG1, s.alphaArg1);
    Stage(D3DTSS_ALPHAARG2, s.alphaArg2);
    Stage(D3DTSS_MAGFILTER, s.magFilter);
    Stage(D3DTSS_MINFILTER, s.minFilter);
  }
};

// ---------------------------------------------------------------------------
// Coverage.

// The 3 x 3 point fan of a 64 x 64 cell at (x, y): centre, eight points round, the first again.
std::vector<D3DTLVERTEX144> CellFan(float x, float y, D3DCOLOR c) {
  const float px[] = {1, 0, 1, 2, 2, 2, 1, 0, 0, 0}, py[] = {1, 0, 0, 0, 1, 2, 2, 2, 1, 0};
  std::vector<D3DTLVERTEX144> v;
  for (int i = 0; i < 10; ++i)
    v.push_back(V(x - 0.5f + 32 * px[i], y - 0.5f + 32 * py[i], c, px[i] / 2, py[i] / 2));
  return v;
}

// One column strip per 32 pixels of a 64 x 64 cell; sx, sy = -1 mirror and flip it (reversing the winding).
std::vector<std::vector<D3DTLVERTEX144>> CellStrips(float x, float y, int sx, int sy, D3DCOLOR c) {
  const float ox = sx > 0 ? x - 0.5f : x + 63.5f, oy = sy > 0 ? y - 0.5f : y + 63.5f;
  std::vector<std::vector<D3DTLVERTEX144>> strips;
  for (int col = 0; col < 2; ++col) {
    std::vector<D3DTLVERTEX144> s;
    for (int row = 0; row <= 2; ++row) {
      const float yy = oy + float(sy * 32 * row);
      s.push_back(V(ox + float(sx * 32 * col), yy, c));
      s.push_back(V(ox + float(sx * 32 * (col + 1)), yy, c));
    }
    strips.push_back(s);
  }
  return strips;
}

// Additive blending of blue 1: a pixel's blue counts how often it was drawn.
TEST_F(RasterTest, FansAndStripsCoverEachPixelOfTheCellOnce) {
  Open(96, 96, Xrgb(96, 96));
  RenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  RenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  RenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  RenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
  Stage(D3DTSS_COLOROP, D3DTOP_DISABLE);
  struct Case {
    const char* what;
    std::vector<std::vector<D3DTLVERTEX144>> prims;
    D3DPRIMITIVETYPE type;
  };
  const Case cases[] = {
      {"fan", {CellFan(16, 8, 1)}, D3DPT_TRIANGLEFAN},
      {"strips", CellStrips(16, 8, 1, 1, 1), D3DPT_TRIANGLESTRIP},
      {"mirrored strips", CellStrips(16, 8, -1, 1, 1), D3DPT_TRIANGLESTRIP},
      {"flipped strips", CellStrips(16, 8, 1, -1, 1), D3DPT_TRIANGLESTRIP},
      {"mirrored and flipped strips", CellStrips(16, 8, -1, -1, 1), D3DPT_TRIANGLESTRIP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(0);
    for (const auto& p : c.prims) ASSERT_EQ(Draw(c.type, p), D3D_OK);
    int wrong = 0;
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 96; ++x) {
        const bool inside = x >= 16 && x < 80 && y >= 8 && y < 72;
        wrong += At(x, y) != (inside ? 1u : 0u);
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(RasterTest, TranslucentFanBlendsEachPixelOnce) {
  Open(80, 80, PlatMode565(80, 80));
  Fill(0x4208);  // r 8, g 16, b 8 in 5-6-5
  RenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  RenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  RenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  RenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  Stage(D3DTSS_COLOROP, D3DTOP_DISABLE);
  ASSERT_EQ(Draw(D3DPT_TRIANGLEFAN, CellFan(8, 8, 0x80F08040)), D3D_OK);
  // Background read back: r 8 -> 66, g 16 -> 65, b 8 -> 66; one blend at alpha 128.
  auto once = [](int s, int t) { return std::min(255, (s * 128 + 127) / 255 + (t * 127 + 127) / 255); };
  const uint32_t expected = uint32_t((once(0xF0, 66) >> 3) << 11 | (once(0x80, 65) >> 2) << 5 | once(0x40, 66) >> 3);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) {
      const bool inside = x >= 8 && x < 72 && y >= 8 && y < 72;
      ASSERT_EQ(At(x, y), inside ? expected : 0x4208u) << x << "," << y;
    }
}

TEST_F(RasterTest, CullingByWindingAndStripParity) {
  Open(32, 32, Xrgb(32, 32));
  // A strip of two triangles: the first clockwise on screen, the second (odd) counter-clockwise in raw order.
  const std::vector<D3DTLVERTEX144> strip = {V(0, 0, 0x10), V(16, 0, 0x10), V(0, 16, 0x10), V(16, 16, 0x10)};
  const std::vector<D3DTLVERTEX144> mirrored = {V(16, 0, 0x20), V(0, 0, 0x20), V(16, 16, 0x20), V(0, 16, 0x20)};
  Stage(D3DTSS_COLOROP, D3DTOP_DISABLE);
  struct Case {
    DWORD cull;
    uint32_t plain, mirror;
  } cases[] = {{D3DCULL_CCW, 0x10, 0}, {D3DCULL_CW, 0, 0x20}, {D3DCULL_NONE, 0x10, 0x20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cull);
    RenderState(D3DRENDERSTATE_CULLMODE, c.cull);
    Fill(0);
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, strip), D3D_OK);
    EXPECT_EQ(At(10, 5), c.plain);   // first triangle
    EXPECT_EQ(At(12, 10), c.plain);  // second triangle, same winding as the first
    Fill(0);
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, mirrored), D3D_OK);
    EXPECT_EQ(At(10, 5), c.mirror);
    EXPECT_EQ(At(5, 10), c.mirror);
  }
}

// ---------------------------------------------------------------------------
// Texturing at 1:1.

std::vector<uint32_t> Random16(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> t(static_cast<size_t>(n));
  for (auto& v : t) v = rng() & 0xFFFF;
  return t;
}

TEST_F(RasterTest, PointSamplingAtOneToOneCopiesA565TextureExactly) {
  Open(80, 72, PlatMode565(80, 72));
  const auto texels = Random16(64 * 64, 7);
  ASSERT_EQ(device->SetTexture(0, Texture(64, 64, k565, texels)), D3D_OK);
  RenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  struct Case {
    DWORD op;
    D3DCOLOR diffuse;
  } cases[] = {{D3DTOP_SELECTARG1, 0x12345678}, {D3DTOP_MODULATE, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    Fill(0);
    Stage(D3DTSS_COLOROP, c.op);
    Stage(D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    ASSERT_EQ(Draw(D3DPT_TRIANGLEFAN, CellFan(9, 5, c.diffuse)), D3D_OK);
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) wrong += At(9 + x, 5 + y) != texels[size_t(y * 64 + x)];
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(RasterTest, ModulateBy252RoundsToNearest) {
  // 8-bit green 62 modulated by 252: (62 x 252 + 127) / 255 = 61.
  Open(8, 8, Xrgb(8, 8));
  ASSERT_EQ(device->SetTexture(0, Texture(1, 1, k8888, {0x00003E00})), D3D_OK);
  Stage(D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  ASSERT_EQ(Draw(D3DPT_TRIANGLEFAN, Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFCFCFC)), D3D_OK);
  EXPECT_EQ(At(3, 3), 0x00003D00u);
  // A 6-bit green 62 widens to 251 first, and (251 x 252 + 127) / 255 = 248 keeps 62.
  ReleaseAll();
  Open(8, 8, PlatMode565(8, 8));
  ASSERT_EQ(device->SetTexture(0, Texture(1, 1, k565, {62u << 5})), D3D_OK);
  Stage(D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  ASSERT_EQ(Draw(D3DPT_TRIANGLEFAN, Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFCFCFC)), D3D_OK);
  EXPECT_EQ(At(3, 3), 62u << 5);
}

// ---------------------------------------------------------------------------
// Every operation, test and blend pair against the model.

struct Config {
  const char* name;
  PlatD3DStates states;
  bool keyed = false;
};

PlatD3DStates Base() {
  PlatD3DStates s;
  s.cullMode = D3DCULL_NONE;
  s.colorArg2 = D3DTA_DIFFUSE;
  s.alphaArg2 = D3DTA_DIFFUSE;
  return s;
}

// Base() blending with `src` / `dst`.
PlatD3DStates Blended(DWORD src = D3DBLEND_SRCALPHA, DWORD dst = D3DBLEND_INVSRCALPHA) {
  PlatD3DStates s = Base();
  s.alphaBlendEnable = 1;
  s.srcBlend = src;
  s.destBlend = dst;
  return s;
}

std::vector<Config> Configs() {
  std::vector<Config> out;
  const DWORD ops[] = {D3DTOP_MODULATE, D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_ADDSMOOTH, D3DTOP_DISABLE};
  for (DWORD op : ops) {
    Config c{"colour op", Blended()};
    c.states.colorOp = op;
    out.push_back(c);
    Config a{"alpha op", Blended()};
    a.states.alphaOp = op;
    a.states.alphaArg1 = D3DTA_DIFFUSE;
    a.states.alphaArg2 = D3DTA_TEXTURE;
    out.push_back(a);
  }
  for (DWORD f = D3DCMP_NEVER; f <= D3DCMP_ALWAYS; ++f) {
    Config c{"alpha test", Base()};
    c.states.alphaOp = D3DTOP_MODULATE;
    c.states.alphaTestEnable = 1;
    c.states.alphaRef = 96;
    c.states.alphaFunc = f;
    out.push_back(c);
  }
  const std::pair<DWORD, DWORD> pairs[] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                                           {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA},      {D3DBLEND_ONE, D3DBLEND_ONE},
                                           {D3DBLEND_ZERO, D3DBLEND_ZERO},            {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR}};
  for (auto [src, dst] : pairs) {
    Config c{"blend", Blended(src, dst)};
    c.states.alphaOp = D3DTOP_MODULATE;
    out.push_back(c);
  }
  for (DWORD filter : {DWORD{D3DTFG_POINT}, DWORD{D3DTFG_LINEAR}}) {
    Config c{"colour key", Base(), true};
    Config l{"filter, translucent", Blended()};
    l.states.alphaOp = D3DTOP_MODULATE;
    c.states.colorKeyEnable = 1;
    for (Config* k : {&c, &l}) k->states.magFilter = k->states.minFilter = filter;
    out.push_back(c);
    out.push_back(l);
  }
  Config none{"no texture", Base()};
  none.states.colorOp = D3DTOP_ADDSMOOTH;
  out.push_back(none);
  return out;
}

// The processor paths a case runs on: the plain one that the MMX override
// forces, the AVX2 ones that hiding AVX-512 leaves, and the fastest the
// processor has (on a processor without AVX-512 the last two are one).
enum class CpuPath { Plain, Avx2, Best };

const char* PathName(CpuPath p) { return p == CpuPath::Plain ? "_plain" : p == CpuPath::Avx2 ? "_avx2" : "_fast"; }

// Each case runs on every processor path.
class RasterOracleTest : public RasterTest,
                         public ::testing::WithParamInterface<std::tuple<PlatDisplayMode, CpuPath>> {
 protected:
  using Primitives = std::vector<std::vector<D3DTLVERTEX144>>;  // fans

  void SetUp() override {
    RasterTest::SetUp();
    PlatSetMmxOff(std::get<1>(GetParam()) == CpuPath::Plain);
    PlatSetAvx512Off(std::get<1>(GetParam()) == CpuPath::Avx2);
  }

  // Draws the fans `make` gives in every configuration over a random
  // background and compares the whole target with the model; `texW` x `texH` is the
  // texture's size (texels random, two of them keyed) in `texFormat`. With a
  // `viewport`, pixels outside it must keep the background. Returns the
  // number of pixels the model changed.
  int MatchTheModel(int texW, int texH, const std::function<Primitives(std::mt19937&)>& make, uint32_t seed,
                    const DDPIXELFORMAT& texFormat = k4444, const RECT* viewport = nullptr) {
    PlatDisplayMode mode = std::get<0>(GetParam());
    mode.width = DWORD(width_);
    mode.height = DWORD(height_);
    Open(width_, height_, mode);
    std::mt19937 rng(seed);
    const oracle::Format out{mode.redMask, mode.greenMask, mode.blueMask, 0};
    oracle::Tex tex;
    tex.image.w = texW;
    tex.image.h = texH;
    tex.format = {texFormat.dwRBitMask, texFormat.dwGBitMask, texFormat.dwBBitMask,
                  (texFormat.dwFlags & DDPF_ALPHAPIXELS) ? texFormat.dwRGBAlphaBitMask : 0u};
    for (int i = 0; i < texW * texH; ++i) tex.image.px.push_back(rng() & 0xFFFF);
    tex.image.at(1 % texW, 1 % texH) = tex.image.at(5 % texW, 2 % texH) = 0x0123;  // keyed: [0x0120, 0x012F]
    tex.low = 0x0120;
    tex.high = 0x012F;
    const DDCOLORKEY key{tex.low, tex.high};
    IDirect3DTexture2* plain = Texture(texW, texH, texFormat, tex.image.px);
    IDirect3DTexture2* keyed = Texture(texW, texH, texFormat, tex.image.px, &key);
    if (viewport) SetViewport(viewport->left, viewport->top, viewport->right - viewport->left,
                              viewport->bottom - viewport->top);
    auto outside = [&](size_t i) {
      const int x = int(i % size_t(width_)), y = int(i / size_t(width_));
      return viewport && (x < viewport->left || x >= viewport->right || y < viewport->top || y >= viewport->bottom);
    };
    int drawn = 0;
    for (const Config& c : Configs()) {
      SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(c.states.colorOp) + "/" +
                   std::to_string(c.states.alphaOp) + " func " + std::to_string(c.states.alphaFunc) + " blend " +
                   std::to_string(c.states.srcBlend) + "/" + std::to_string(c.states.destBlend) + " filter " +
                   std::to_string(c.states.magFilter));
      const bool textured = std::string(c.name) != "no texture";
      tex.keyed = c.keyed;
      Apply(c.states);
      EXPECT_EQ(device->SetTexture(0, textured ? (c.keyed ? keyed : plain) : nullptr), D3D_OK);
      DDSURFACEDESC2 d{};
      d.dwSize = sizeof d;
      EXPECT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
      const int bytes = int(mode.bitsPerPixel / 8);
      for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
          const uint32_t v = rng() & (mode.redMask | mode.greenMask | mode.blueMask);
          std::memcpy(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * bytes, &v, size_t(bytes));
        }
      EXPECT_EQ(target->Unlock(nullptr), DD_OK);
      oracle::Image expected = Snapshot();
      const oracle::Image before = expected;
      for (const auto& fan : make(rng)) {
        oracle::Draw(expected, out, primitive_, fan, c.states, textured ? &tex : nullptr);
        EXPECT_EQ(Draw(primitive_, fan), D3D_OK);
      }
      for (size_t i = 0; i < expected.px.size(); ++i)
        if (outside(i)) expected.px[i] = before.px[i];
      const oracle::Image got = Snapshot();
      int wrong = 0;
      for (size_t i = 0; i < got.px.size(); ++i) {
        wrong += got.px[i] != expected.px[i];
        drawn += expected.px[i] != before.px[i];
      }
      EXPECT_EQ(wrong, 0);
    }
    EXPECT_TRUE(PlatUnsupported().empty());
    return drawn;
  }

  // The target MatchTheModel draws on, and what its primitives are.
  int width_ = 40, height_ = 40;
  D3DPRIMITIVETYPE primitive_ = D3DPT_TRIANGLEFAN;
};

TEST_P(RasterOracleTest, EveryConfigurationMatchesTheModel) {
  // Five-vertex fans of random colours and coordinates reaching beyond [0, 1].
  const int drawn = MatchTheModel(8, 4, [](std::mt19937& rng) {
    std::uniform_real_distribution<float> pos(-4.0f, 44.0f), uv(-0.25f, 1.25f);
    Primitives fans(4);
    for (auto& fan : fans)
      for (int i = 0; i < 5; ++i) fan.push_back(V(pos(rng), pos(rng), rng(), uv(rng), uv(rng)));
    return fans;
  }, 11);
  EXPECT_GT(drawn, 20000);  // the cases really draw
}

// Triangles of a power-of-two area (1/256 pixel units) whose attributes lie
// on a binary grid are drawn from exact integer numerators; the results must
// not change. Sheared, mirrored and turned triangles, grids from whole
// numbers to bits beyond what the exact numerators can hold (those fall back
// to the double formula), magnified, minified and 1:1 texturing, pixel
// centres exactly on texel edges and on the linear filter's rounding points.
TEST_P(RasterOracleTest, PowerOfTwoAreasMatchTheModel) {
  for (const auto& [w, h] : {std::pair{8, 4}, std::pair{5, 3}, std::pair{64, 64}}) {
    ReleaseAll();
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " texture");
    const int drawn = MatchTheModel(w, h, [](std::mt19937& rng) {
      auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
      Primitives fans(10);
      for (auto& fan : fans) {
        // Legs of 2^p / 16 pixels along x and y, the second vertex sheared along the first leg.
        const int lx = 1 << (2 + pick(8)), ly = 1 << (2 + pick(8)), shear = pick(3) ? 0 : pick(2 * lx) - lx;
        const int x0 = pick(48 * 16) - 64, y0 = pick(48 * 16) - 64, sx = pick(2) ? 1 : -1, sy = pick(2) ? 1 : -1;
        int p[3][2] = {{0, 0}, {lx, 0}, {shear, ly}};
        const bool turn = pick(2);
        // Texture coordinates on a grid of 2^-bits, mostly coarse, sometimes too fine for the exact path.
        const int bits = pick(4) ? pick(12) : 20 + pick(30);
        const float scale = std::ldexp(1.0f, -bits);
        for (auto& q : p) {
          const int x = turn ? q[1] : q[0], y = turn ? q[0] : q[1];
          const float u = float(pick(1 << std::min(bits + 2, 24)) - (1 << std::min(bits, 22))) * scale;
          const float v = pick(3) ? u * 0.5f : float(pick(1 << std::min(bits + 1, 24))) * scale;
          fan.push_back(V(float(x0 + sx * x) / 16.0f, float(y0 + sy * y) / 16.0f, rng(), u, v));
        }
      }
      return fans;
    }, 23);
    EXPECT_GT(drawn, 1500);
  }
}

// Cells of 3 x 3 points as the plug-in draws them, texture coordinates at
// 1:1, 2:1 and 1:2 of the texture, lit corners: the exact path's main case;
// in a texture format with alpha and in the plug-in's own RGB565, whose
// texels the 16-pixel path widens by fixed shifts.
TEST_P(RasterOracleTest, CellFansMatchTheModel) {
  for (const DDPIXELFORMAT& format : {k4444, k565}) {
    ReleaseAll();
    SCOPED_TRACE(std::to_string(format.dwRBitMask) + " texture");
    const int drawn = MatchTheModel(8, 4, [](std::mt19937& rng) {
      Primitives fans;
      const float px[] = {1, 0, 1, 2, 2, 2, 1, 0, 0, 0}, py[] = {1, 0, 0, 0, 1, 2, 2, 2, 1, 0};
      for (int cell = 0; cell < 4; ++cell) {
        const float x = float(int(rng() % 40) - 20), y = float(int(rng() % 40) - 20);
        const float size = float(4 << (rng() % 4)), half = size / 2, tiles = float(1 << (rng() % 3)) / 4;
        std::vector<D3DTLVERTEX144> fan;
        for (int i = 0; i < 10; ++i)
          fan.push_back(V(x - 0.5f + half * px[i], y - 0.5f + half * py[i], rng(), px[i] * tiles, py[i] * tiles));
        fans.push_back(fan);
      }
      return fans;
    }, 31, format);
    EXPECT_GT(drawn, 5000);
  }
}

// The plug-in's own cells: 64 x 64 textures of each 16-bit format at 1:1
// (the 8-pixel path reads such rows whole), cut by every edge of the target,
// with texture coordinates shifted by whole and half texels and beyond the
// texture's edges, so blocks meet the edges of the texture too.
TEST_P(RasterOracleTest, PluginCellsAtOneToOneMatchTheModel) {
  const DDPIXELFORMAT formats[] = {k565, PlatTextureFormat(16, 0x7C00, 0x03E0, 0x001F, 0), k4444,
                                   PlatTextureFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000)};
  for (const DDPIXELFORMAT& format : formats) {
    ReleaseAll();
    SCOPED_TRACE(std::to_string(format.dwRBitMask) + " texture");
    const int drawn = MatchTheModel(64, 64, [](std::mt19937& rng) {
      Primitives fans;
      const float px[] = {1, 0, 1, 2, 2, 2, 1, 0, 0, 0}, py[] = {1, 0, 0, 0, 1, 2, 2, 2, 1, 0};
      for (int cell = 0; cell < 3; ++cell) {
        const float x = float(int(rng() % 100) - 60), y = float(int(rng() % 100) - 60);
        const float u0 = float(int(rng() % 13) - 6) / 128, v0 = float(int(rng() % 13) - 6) / 128;
        std::vector<D3DTLVERTEX144> fan;
        for (int i = 0; i < 10; ++i)
          fan.push_back(V(x - 0.5f + 32 * px[i], y - 0.5f + 32 * py[i], rng(), u0 + px[i] / 2, v0 + py[i] / 2));
        fans.push_back(fan);
      }
      return fans;
    }, 41, format);
    EXPECT_GT(drawn, 10000);
  }
}

// Thin and small triangles of power-of-two areas: rows of every length from
// one pixel up, so each partial block and each block boundary is met, and
// 1-pixel-wide slivers along both axes, cut by each edge of a viewport
// inside the target.
TEST_P(RasterOracleTest, SliversAndShortRowsMatchTheModel) {
  static constexpr RECT kInner{3, 5, 37, 34};
  const int drawn = MatchTheModel(16, 16, [](std::mt19937& rng) {
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    Primitives fans;
    for (int k = 0; k < 24; ++k) {
      // Legs of 2^a and 2^b sixteenths: from a sixteenth of a pixel to 32 pixels.
      const int a = pick(10), b = pick(10), lx = 1 << a, ly = 1 << b;
      const int x0 = pick(52 * 16) - 96, y0 = pick(52 * 16) - 96, sx = pick(2) ? 1 : -1, sy = pick(2) ? 1 : -1;
      const bool turn = pick(2);
      const int p[3][2] = {{0, 0}, {lx, 0}, {0, ly}};
      std::vector<D3DTLVERTEX144> fan;
      for (const auto& q : p) {
        const int x = turn ? q[1] : q[0], y = turn ? q[0] : q[1];
        fan.push_back(V(float(x0 + sx * x) / 16.0f, float(y0 + sy * y) / 16.0f, rng(), float(pick(33)) / 16.0f - 0.5f,
                        float(pick(33)) / 16.0f - 0.5f));
      }
      fans.push_back(fan);
    }
    return fans;
  }, 53, k4444, &kInner);
  EXPECT_GT(drawn, 1000);
}

// Corners on pixel centres: horizontal and vertical edges run along rows
// and columns of centres, which belong to a triangle only on its top or
// left edge, and slanted edges pass through centres too. Right triangles
// turned every way (the legs are top or bottom, left or right edges) and
// triangles with a slanted third corner; areas of a power of two (the exact
// and wide paths) and others (the general path).
TEST_P(RasterOracleTest, EdgesThroughPixelCentresMatchTheModel) {
  const int drawn = MatchTheModel(16, 16, [](std::mt19937& rng) {
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    Primitives fans;
    for (int k = 0; k < 24; ++k) {
      const int w = pick(2) ? 1 << pick(5) : 1 + pick(20), h = pick(2) ? 1 << pick(5) : 1 + pick(20);
      const int x0 = pick(44) - 2, y0 = pick(44) - 2, sx = pick(2) ? 1 : -1, sy = pick(2) ? 1 : -1;
      const bool turn = pick(2);
      const int p[3][2] = {{0, 0}, {w, 0}, {pick(3) ? 0 : pick(w + 1), h}};
      std::vector<D3DTLVERTEX144> fan;
      for (const auto& q : p) {
        const int x = turn ? q[1] : q[0], y = turn ? q[0] : q[1];
        fan.push_back(V(float(x0 + sx * x), float(y0 + sy * y), rng(), float(x) / 16.0f, float(y) / 16.0f));
      }
      fans.push_back(fan);
    }
    return fans;
  }, 71);
  EXPECT_GT(drawn, 2000);
}

// The plug-in's cells at 1:1 as fans and as strips of two rows (mirrored
// ones walking left through the texture, flipped ones walking up), keyed,
// blended and opaque, on targets narrower than a block of the wide paths,
// as wide as one, and a little wider: every row end meets the left and the
// right edge of the surface, and a viewport cuts the widest.
TEST_P(RasterOracleTest, CellsOnNarrowTargetsMatchTheModel) {
  for (const int w : {1, 5, 15, 16, 17, 31, 47}) {
    for (const D3DPRIMITIVETYPE type : {D3DPT_TRIANGLEFAN, D3DPT_TRIANGLESTRIP}) {
      ReleaseAll();
      SCOPED_TRACE(std::to_string(w) + " pixels wide, primitive " + std::to_string(type));
      width_ = w;
      height_ = 20;
      primitive_ = type;
      static constexpr RECT kInner{2, 3, 45, 18};
      const int drawn = MatchTheModel(64, 64, [&](std::mt19937& rng) {
        auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
        Primitives cells;
        const float px[] = {1, 0, 1, 2, 2, 2, 1, 0, 0, 0}, py[] = {1, 0, 0, 0, 1, 2, 2, 2, 1, 0};
        for (int cell = 0; cell < 3; ++cell) {
          const float x = float(pick(w + 70) - 66), y = float(pick(60) - 50);
          const float u0 = float(pick(5) - 2) / 64, v0 = float(pick(5) - 2) / 64;
          const bool mirrored = pick(2), flipped = pick(2);
          const auto u = [&](float col) { return u0 + (mirrored ? 2 - col : col) / 2; };
          const auto v = [&](float row) { return v0 + (flipped ? 2 - row : row) / 2; };
          std::vector<D3DTLVERTEX144> cellVertices;
          if (type == D3DPT_TRIANGLEFAN) {
            for (int i = 0; i < 10; ++i)
              cellVertices.push_back(V(x - 0.5f + 32 * px[i], y - 0.5f + 32 * py[i], rng(), u(px[i]), v(py[i])));
          } else {
            for (int row = 0; row <= 2; ++row)
              for (int col = 0; col <= 2; col += 2)
                cellVertices.push_back(V(x - 0.5f + 32.0f * float(col), y - 0.5f + 32.0f * float(row), rng(),
                                         u(float(col)), v(float(row))));
          }
          cells.push_back(cellVertices);
        }
        return cells;
      }, 61 + uint32_t(w), k565, w == 47 ? &kInner : nullptr);
      EXPECT_GT(drawn, w * 4);
    }
  }
}

// Linear filtering at the limits of its weights: strips of 16, 8 and 4
// pixels by 2 (power-of-two areas, texture coordinates on a 1/512-texel
// grid: numerators of 32 bits, so the wide paths draw them) at 1, 1/2 and
// 1/4 texel a pixel, started at fractions of a texel that give weights of
// 0, 1, 128, 255 and 256 (the fraction just below a whole texel) in the
// first column or the first row, reaching over all four edges of an 8 x 8
// texture; each also turned, so that v changes along a row.
TEST_P(RasterOracleTest, LinearWeightLimitsMatchTheModel) {
  // Offsets of u W at a strip's left edge, in 1/512 texel. At one texel a pixel the first pixel's
  // x = u W - 0.5 has that fraction (0, 1/512, 511/512, 510/512, 1/2, ...); at 1/2 and 1/4 texel a
  // pixel the fractions move by -1/4 and -3/8 and step by 1/2 and 1/4, so 127, 129, 191 and 193
  // bring them next to a whole texel.
  static constexpr int kOffsets[] = {0, 1, -1, -2, 256, 255, 257, 127, 129, 191, 193};
  for (const DDPIXELFORMAT& format : {k4444, k565}) {
    ReleaseAll();
    SCOPED_TRACE(std::to_string(format.dwRBitMask) + " texture");
    const int drawn = MatchTheModel(8, 8, [](std::mt19937& rng) {
      auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
      Primitives strips;
      for (const float step : {1.0f, 0.5f, 0.25f})
        for (const int offset : kOffsets)
          for (const bool turned : {false, true}) {  // turned: u down the strip, v along it
            const int w = 16 >> pick(3);
            const float x = float(pick(50) - 5), y = float(pick(44) - 2);
            // u W and v H at the strip's top left corner: a whole texel from -3 to 5 plus an offset.
            const float u0 = (float(pick(9) - 3) + float(offset) / 512.0f) / 8.0f;
            const float v0 = (float(pick(9) - 3) + float(kOffsets[pick(11)]) / 512.0f) / 8.0f;
            const float along = step * float(w) / 8.0f, across = step * 2.0f / 8.0f;
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            std::vector<D3DTLVERTEX144> strip;
            for (const auto& c : corners) {
              const float u = turned ? u0 + c[1] * across : u0 + c[0] * along;
              const float v = turned ? v0 + c[0] * along : v0 + c[1] * across;
              strip.push_back(V(x - 0.5f + c[0] * float(w), y - 0.5f + c[1] * 2.0f, rng(), u, v));
            }
            strips.push_back(strip);
          }
      return strips;
    }, 71, format);
    EXPECT_GT(drawn, 1000);
  }
}

// Weights next to 0 and next to a whole texel, worked by hand: strips of 8
// and 16 pixels at one texel a pixel over a row of texels of red 7 and 15
// (4 bits, 119 and 255 widened) in turn, the texture alone, every pixel's
// x = u W - 0.5 a fraction e past its texel. Red is
// (c0 (256 - w) + c1 w + 128) >> 8 of w = round(e 256): the neighbour of
// weight 1 moves 119 to 120 (a 5-bit red of 14 to 15), and weights 255 and
// 256 differ too. The sixteenth pixel's neighbour is clamped to itself.
TEST_P(RasterOracleTest, LinearNeighboursOfTheSmallestWeightsAreRead) {
  struct Case {
    int e;          // 1/512 texel
    int even, odd;  // 8-bit red over a 7 (then a 15) and over a 15 (then a 7)
  } cases[] = {
      {0, 119, 255},    // w 0
      {1, 120, 254},    // w 1 (0.5 rounds up)
      {255, 187, 187},  // w 128 (127.5)
      {510, 254, 120},  // w 255
      {511, 255, 119},  // w 256 (255.5): all the neighbour
  };
  PlatDisplayMode mode = std::get<0>(GetParam());
  mode.width = 24;
  mode.height = 4;
  Open(24, 4, mode);
  std::vector<uint32_t> texels;
  for (int i = 0; i < 16; ++i) texels.push_back(i % 2 ? 0xFF00u : 0xF700u);
  ASSERT_EQ(device->SetTexture(0, Texture(16, 1, k4444, texels)), D3D_OK);
  Stage(D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  Stage(D3DTSS_MINFILTER, D3DTFN_LINEAR);
  const int shift = __builtin_ctz(mode.redMask), bits = __builtin_popcount(mode.redMask);
  for (const Case& c : cases)
    for (const int w : {8, 16}) {
      SCOPED_TRACE(std::to_string(c.e) + "/512, " + std::to_string(w) + " pixels");
      const float u0 = float(c.e) / 512.0f / 16.0f, u1 = (float(w) + float(c.e) / 512.0f) / 16.0f, right = 2.5f + float(w);
      ASSERT_EQ(Draw(D3DPT_TRIANGLEFAN, {V(2.5f, 0.5f, 0xFFFFFFFF, u0, 0), V(right, 0.5f, 0xFFFFFFFF, u1, 0),
                                         V(right, 1.5f, 0xFFFFFFFF, u1, 1), V(2.5f, 1.5f, 0xFFFFFFFF, u0, 1)}),
                D3D_OK);
      for (int p = 0; p < w; ++p) {
        const int red = p == 15 ? 255 : p % 2 ? c.odd : c.even;
        EXPECT_EQ(At(3 + p, 1) >> shift & ((1u << bits) - 1), uint32_t(red) >> (8 - bits)) << p;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RasterOracleTest,
    ::testing::Combine(::testing::Values(PlatMode565(40, 40), PlatMode555(40, 40), PlatModeBits(40, 40, 32)),
                       ::testing::Values(CpuPath::Plain, CpuPath::Avx2, CpuPath::Best)),
    [](const auto& info) {
      return std::to_string(info.index / 3) + PathName(std::get<1>(info.param));
    });

// ---------------------------------------------------------------------------
// Bad geometry.

TEST_F(RasterTest, BadGeometryWritesNothingOutsideTheViewport) {
  Open(32, 32, PlatMode565(32, 32));
  SetViewport(8, 8, 16, 16);
  RenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  Stage(D3DTSS_COLOROP, D3DTOP_DISABLE);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::vector<D3DTLVERTEX144> v;
    HRESULT result;
    bool fillsViewport;
  } cases[] = {
      {"far away", {V(-1e6f, -1e6f), V(-9e5f, -1e6f), V(-1e6f, -9e5f)}, D3D_OK, false},
      {"huge, covering", {V(-1e7f, -1e7f), V(1e7f, -1e7f), V(0, 1e7f)}, D3D_OK, true},
      {"beyond the coordinate range", {V(-1e9f, -1e9f), V(1e9f, -1e9f), V(0, 1e9f)}, D3D_OK, false},
      {"largest floats", {V(-3e38f, -3e38f), V(3e38f, -3e38f), V(0, 3e38f)}, D3D_OK, false},
      {"NaN", {V(nan, 0), V(30, 0), V(0, 30)}, D3D_OK, false},
      {"infinite", {V(-inf, 0), V(30, 0), V(0, 30)}, D3D_OK, false},
      {"zero area", {V(0, 0), V(30, 30), V(15, 15)}, D3D_OK, false},
      {"two vertices", {V(0, 0), V(30, 0)}, DDERR_INVALIDPARAMS, false},
      {"sixty-five vertices", std::vector<D3DTLVERTEX144>(65, V(0, 0)), DDERR_INVALIDPARAMS, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(0);
    EXPECT_EQ(Draw(D3DPT_TRIANGLEFAN, c.v), c.result);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    int outside = 0, inside = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < int(d.lPitch / 2); ++x) {  // the row padding included
        const uint16_t v = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch)[x];
        const bool in = x >= 8 && x < 24 && y >= 8 && y < 24;
        (in ? inside : outside) += v != 0;
      }
    ASSERT_EQ(target->Unlock(nullptr), DD_OK);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(inside, c.fillsViewport ? 256 : 0);
  }
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0x144, nullptr, 0, 0), DDERR_INVALIDPARAMS);
}
