// The blending families on a 800 x 600 screen with 200 sprites of 32 rows
// whose runs are all 8, 32 or 256 pixels long, placed at destinations that
// are 8-byte aligned or one pixel off. Every benchmark reports ns_per_px,
// the time per sprite pixel drawn. Arguments: family, RGB565, MMX flag,
// run length, misaligned.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Blit.h"
#include "bench_smoke.h"
#include "DepthBuffer.h"
#include "LitSpans.h"
#include "Processor.h"
#include "blend_oracle.h"

namespace {

constexpr int kW = 800, kH = 600, kSprites = 200, kRows = 32;

struct MMXScope {
  explicit MMXScope(int on) : saved(g_MMXFlag) { g_MMXFlag = on; }
  ~MMXScope() { g_MMXFlag = saved; }
  int saved;
};

// Rows of runs of `len` pixels with 8-pixel gaps, `runs` per row.
oracle::Sprite Make(int len, int elem, uint32_t seed) {
  const int runs = len >= 256 ? 1 : 256 / (len + 8);
  oracle::Rng r{seed};
  std::vector<oracle::Row> rows;
  for (int y = 0; y < kRows; ++y) {
    oracle::Row row;
    for (int i = 0; i < runs; ++i) {
      oracle::Run run{i * (len + 8), {}};
      for (int k = 0; k < len; ++k) {
        const uint32_t v = r.Next();
        run.px.push_back(elem == 4 ? ((v & 0xFF) * 0x010101u & 0x7F7F7Fu) | 0x80000000u : elem == 1 ? v & 0xFF : v & 0x7BEF);
      }
      row.push_back(run);
    }
    rows.push_back(row);
  }
  return oracle::Build(runs * (len + 8), kRows, elem, rows);
}

struct Scene {
  oracle::Sprite sprite;
  std::vector<std::pair<int, int>> at;
  long pixels = 0;
  Scene(int len, int elem, bool misaligned) : sprite(Make(len, elem, 7)) {
    for (const oracle::Row& row : sprite.rows)
      for (const oracle::Run& run : row) pixels += static_cast<long>(run.px.size());
    pixels *= kSprites;
    for (int i = 0; i < kSprites; ++i)
      at.push_back({((i * 97) % (kW - sprite.w)) / 8 * 8 + (misaligned ? 1 : 0), (i * 61) % (kH - kRows)});
  }
};

std::vector<uint16_t> g_cell(64 * 64, 0x5AD6);

enum Family {
  kOpaque, kBlend50, kBlend50Clipped, kBlend25, kBlend75, kCellBlend50, kCellBlend75, kCellShadow,
  kAlpha, kGlow, kCoverage, kAdditive, kDepth, kFamilies
};
const char* const kNames[kFamilies] = {"opaque", "blend50", "blend50clipped", "blend25", "blend75",
                                       "cellblend50", "cellblend75", "cellshadow", "alpha",
                                       "glow", "coverage", "additive", "depth"};

int ElementSize(int family) { return family == kAlpha ? 4 : (family == kGlow || family == kCoverage) ? 1 : 2; }

void Draw(int family, uint16_t* dst, const RunSprite* s, int x, int y, int f) {
  // The cell square sits under the sprite's top-left corner.
  const int cx = x, cy = y;
  switch (family) {
    case kOpaque: return BlitOpaque(dst, s, kW, kH, x, y, 0);
    case kBlend50: return BlitBlend50(dst, s, kW, kH, f, x, y, 0);
    case kBlend50Clipped: return BlitBlend50Clipped(dst, s, kW, kH, f, x, y, 0, 0, 0, 0, -1, -1);
    case kBlend25: return BlitBlend25Clipped(dst, s, kW, kH, f, x, y, 0, 0, 0, 0, -1, -1);
    case kBlend75: return BlitBlend75Clipped(dst, s, kW, kH, f, x, y, 0, 0, 0, 0, -1, -1);
    case kCellBlend50: return BlitCellBlend50(dst, s, kW, kH, g_cell.data(), cx, cy, f, 0, x, y, 0, 0, 0, -1, -1);
    case kCellBlend75: return BlitCellBlend75(dst, s, kW, kH, g_cell.data(), cx, cy, f, 0, x, y, 0, 0, 0, -1, -1);
    case kCellShadow: return BlitCellShadow(dst, s, kW, kH, g_cell.data(), cx, cy, f, 0, 1, x, y, 0, 0, 0, -1, -1);
    case kAlpha: return BlitAlphaSprite(dst, s, kW, kH, f, x, y, 0);
    case kGlow: return BlitGlowSprite(dst, s, kW, kH, f, x, y, 0);
    case kCoverage: return BlitCoverageTint(dst, s, kW, kH, f, x, y, 0);
    case kAdditive: return BlitAdditiveSprite(dst, s, kW, kH, x, y, 0, 0, 0, f);
    default: return WriteSpriteDepth(dst, s, kW, kH, x, y, 0, 5, 0, 0, 0, kW, kH);
  }
}

void SetPerPixel(benchmark::State& state, long pixelsPerIteration) {
  state.counters["ns_per_px"] = benchmark::Counter(static_cast<double>(pixelsPerIteration) * 1e-9,
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// Cell families draw inside one cell: sprites wider than 64 pixels are cut
// to the cell square, so their pixel count is the covered part.
void BM_Family(benchmark::State& state) {
  const int family = static_cast<int>(state.range(0)), f = static_cast<int>(state.range(1));
  MMXScope mmx(static_cast<int>(state.range(2)));
  const Scene scene(static_cast<int>(state.range(3)), ElementSize(family), state.range(4) != 0);
  std::vector<uint16_t> dst(kW * kH, 0x4208);
  SetTintBytes(f, 255, 128, 0);
  for (auto _ : state) {
    for (const auto& [x, y] : scene.at) Draw(family, dst.data(), scene.sprite.get(), x, y, f);
    benchmark::ClobberMemory();
  }
  long pixels = scene.pixels;
  if (family == kCellBlend50 || family == kCellBlend75 || family == kCellShadow) {
    long inCell = 0;
    for (const oracle::Row& row : scene.sprite.rows)
      for (const oracle::Run& run : row)
        for (size_t i = 0; i < run.px.size(); ++i) inCell += run.rx + static_cast<long>(i) < 64;
    pixels = inCell * kSprites;
  }
  SetPerPixel(state, pixels);
  state.SetLabel(kNames[family]);
}
void FamilyArgs(benchmark::internal::Benchmark* b) {
  for (int family = 0; family < kFamilies; ++family)
    for (int f = 1; f >= 0; --f)
      for (int mmx = 0; mmx < 2; ++mmx)
        for (int len : {8, 32, 256})
          for (int mis = 0; mis < 2; ++mis) b->Args({family, f, mmx, len, mis});
}
BENCHMARK(BM_Family)->Apply(FamilyArgs)->MinTime(BenchSeconds(0.05));

// ---- lit sprites -------------------------------------------------------------------
// Every run of the 200 sprites copied through the lit spans the way the
// entity cache does: cut at 32-pixel block edges, one span call per piece,
// with the levels of the piece's block (looked up before timing, as the
// cache reads them from its light grid).
struct LitPiece {
  const uint16_t* src;
  uint32_t left[2], right[2];
  int count, offset;
};

struct LitScene {
  Scene scene;
  std::vector<uint16_t> src;  // the sprite's pixels, one row after the other
  std::vector<LitPiece> pieces;
  explicit LitScene(int len) : scene(len, 2, false) {
    for (const oracle::Row& row : scene.sprite.rows)
      for (const oracle::Run& run : row)
        for (uint32_t p : run.px) src.push_back(static_cast<uint16_t>(p));
    for (int k = 0; k < kSprites; ++k) {
      const uint16_t* p = src.data();
      for (const oracle::Row& row : scene.sprite.rows)
        for (const oracle::Run& run : row)
          for (int x = run.rx, n = static_cast<int>(run.px.size()); n > 0;) {
            const int offset = x & 31, count = n < 32 - offset ? n : 32 - offset, block = (x >> 5) + k;
            const uint32_t l = 20 + block % 40, r = 60 - block % 30;
            pieces.push_back({p, {l << 8 | (l + 2) << 24, (l + 1) << 8}, {r << 8 | (r - 3) << 24, r << 8}, count,
                              offset});
            p += count;
            x += count;
            n -= count;
          }
    }
  }
};

// Arguments: RGB565, MMX flag (MMX: the general span; plain: the grey span),
// run length.
void BM_LitSprites(benchmark::State& state) {
  const int f = static_cast<int>(state.range(0));
  InstallLitBlitters(0, f, static_cast<int>(state.range(1)));
  const LitSpan span = LitBlitterTable[0];
  const LitScene ls(static_cast<int>(state.range(2)));
  std::vector<uint16_t> dst(ls.src.size());
  for (auto _ : state) {
    uint16_t* d = dst.data();
    for (const LitPiece& p : ls.pieces) {
      span(d + (p.src - ls.src.data()), p.src, p.left[0], p.left[1], p.right[0], p.right[1], p.count, p.offset);
    }
    benchmark::ClobberMemory();
  }
  SetPerPixel(state, ls.scene.pixels);
}
BENCHMARK(BM_LitSprites)->ArgsProduct({{1, 0}, {0, 1}, {8, 32, 256}})->MinTime(BenchSeconds(0.05));

// The reference: a plain per-pixel loop over the same pieces and levels
// (decode, three multiplies, pack), levels interpolated per pixel.
void BM_LitSpritesPlainLoop(benchmark::State& state) {
  const LitScene ls(static_cast<int>(state.range(0)));
  std::vector<uint16_t> dst(ls.src.size());
  for (auto _ : state) {
    for (const LitPiece& p : ls.pieces) {
      uint16_t* d = dst.data() + (p.src - ls.src.data());
      const int lb = static_cast<int>(p.left[0] & 0xFFFF), lg = static_cast<int>(p.left[0] >> 16),
                lr = static_cast<int>(p.left[1] & 0xFFFF);
      const int sb = (static_cast<int>(p.right[0] & 0xFFFF) - lb) / 32,
                sg = (static_cast<int>(p.right[0] >> 16) - lg) / 32,
                sr = (static_cast<int>(p.right[1] & 0xFFFF) - lr) / 32;
      for (int i = 0; i < p.count; ++i) {
        const int at = p.offset + i, px = p.src[i];
        const int red = ((px >> 11) * ((lr + sr * at) >> 8) + 16) >> 6,
                  green = (((px >> 5) & 63) * ((lg + sg * at) >> 8) + 32) >> 6,
                  blue = ((px & 31) * ((lb + sb * at) >> 8) + 16) >> 6;
        d[i] = static_cast<uint16_t>(red << 11 | green << 5 | blue);
      }
    }
    benchmark::ClobberMemory();
  }
  SetPerPixel(state, ls.scene.pixels);
}
BENCHMARK(BM_LitSpritesPlainLoop)->Arg(8)->Arg(32)->Arg(256)->MinTime(BenchSeconds(0.05));

}  // namespace
