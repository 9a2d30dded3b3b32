#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Blit.h"
#include "Glow.h"
#include "Processor.h"
#include "RunSprite.h"

namespace {

constexpr int kW = 800, kH = 600;

struct MMXScope {
  explicit MMXScope(int on) : saved(MMXFlag) { MMXFlag = on; }
  ~MMXScope() { MMXFlag = saved; }
  int saved;
};

// A whole screen copied row by row: the row copy against memcpy.
void BM_RowCopyScreen(benchmark::State& state) {
  MMXScope mmx(static_cast<int>(state.range(0)));
  std::vector<uint16_t> src(kW * kH, 0x1234), dst(kW * kH);
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y) CopyRow(dst.data() + y * kW, src.data() + y * kW, kW * 2);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 2);
}
BENCHMARK(BM_RowCopyScreen)->Arg(0)->Arg(1);

void BM_MemcpyScreen(benchmark::State& state) {
  std::vector<uint16_t> src(kW * kH, 0x1234), dst(kW * kH);
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y) std::memcpy(dst.data() + y * kW, src.data() + y * kW, kW * 2);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 2);
}
BENCHMARK(BM_MemcpyScreen);

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// A full-screen opaque sprite: one run per row, the same bytes memcpy moves.
void BM_BlitOpaqueFullScreen(benchmark::State& state) {
  MMXScope mmx(static_cast<int>(state.range(0)));
  std::vector<uint16_t> img(kW * kH, 0x1234), dst(kW * kH);
  std::unique_ptr<RunSprite, FreeDeleter> s(ConvertToRunSprite(img.data(), kW, kH));
  for (auto _ : state) {
    BlitOpaque(dst.data(), s.get(), kW, kH, 0, 0, 0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 2);
}
BENCHMARK(BM_BlitOpaqueFullScreen)->Arg(0)->Arg(1);

// 200 sprites of 64 x 64 with holes (runs of mixed lengths) spread over the screen.
std::vector<std::unique_ptr<RunSprite, FreeDeleter>> MakeSprites() {
  std::vector<std::unique_ptr<RunSprite, FreeDeleter>> sprites;
  unsigned r = 1;
  for (int i = 0; i < 8; ++i) {
    std::vector<uint16_t> img(64 * 64, 0);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        r = r * 1103515245u + 12345u;
        const int dx = x - 32, dy = y - 32;
        if (dx * dx + dy * dy < 30 * 30 && ((r >> 16) % 23) != 0) img[y * 64 + x] = static_cast<uint16_t>(r >> 8) | 1;
      }
    sprites.emplace_back(ConvertToRunSprite(img.data(), 64, 64));
  }
  return sprites;
}

template <void (*Fn)(uint16_t*, const RunSprite*, int, int, int, int, int)>
void BM_Blit200(benchmark::State& state) {
  MMXScope mmx(static_cast<int>(state.range(0)));
  auto sprites = MakeSprites();
  std::vector<uint16_t> dst(kW * kH);
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i)
      Fn(dst.data(), sprites[i % sprites.size()].get(), kW, kH, (i * 97) % (kW + 40) - 20, (i * 61) % (kH + 40) - 20,
         0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK_TEMPLATE(BM_Blit200, BlitOpaque)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Blit200, BlitOpaqueMirrored)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Blit200, ClearSpriteRuns)->Arg(0)->Arg(1);

void BM_GlowAddScreen(benchmark::State& state) {
  MMXScope mmx(static_cast<int>(state.range(0)));
  std::vector<uint16_t> px(kW * kH);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint16_t>(i * 31);
  for (auto _ : state) {
    GlowAddPixels(px.data(), px.size(), 0x0841, 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_GlowAddScreen)->Arg(0)->Arg(1);

void BM_GlowMultiplyScreen(benchmark::State& state) {
  MMXScope mmx(static_cast<int>(state.range(0)));
  std::vector<uint16_t> px(kW * kH);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint16_t>(i * 31);
  for (auto _ : state) {
    GlowMultiplyPixels(px.data(), px.size(), 0xFFFF, 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_GlowMultiplyScreen)->Arg(0)->Arg(1);

}  // namespace
