// The Direct3D texture cache on the stand-in. Uploads are forced requests of
// one 64 x 64 cell (or tile); "texels/s" counts texels written.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Processor.h"
#include "RunSprite.h"
#include "TextureCacheD3D6.h"
#include "TextureSlotCache.h"
#include "TextureUpload.h"
#include "plat/testing.h"

namespace {

void Check(HRESULT hr) {
  if (hr != DD_OK) std::abort();
}

// Texture formats of the machine: 0 the default (5-6-5, 4-4-4-4), 1 the
// default with the alpha bit (1-5-5-5), 2 only 5-5-5, 3 unknown layouts.
PlatDeviceConfig Machine(int formats) {
  PlatDeviceConfig config = PlatDefaultDevice();
  config.videoMemory = 1u << 30;
  const DDPIXELFORMAT k555 = PlatTextureFormat(16, 0x7C00, 0x03E0, 0x001F, 0);
  const DDPIXELFORMAT k4444 = PlatTextureFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
  if (formats == 2) config.textureFormats = {k555, k4444};
  if (formats == 3)
    config.textureFormats = {PlatTextureFormat(16, 0x0F00, 0x00F0, 0x000F, 0),
                             PlatTextureFormat(16, 0x000F, 0x00F0, 0x0F00, 0xF000)};
  return config;
}

struct Machine3D {
  IDirectDraw4* dd = nullptr;
  IDirect3D3* d3d = nullptr;
  IDirectDrawSurface4* target = nullptr;
  IDirect3DDevice3* device = nullptr;
  std::unique_ptr<CTextureCacheWrapperD3D6> cache;

  Machine3D(int formats, int staged, int doubleBuffer = 0) {
    PlatReset({Machine(formats)});
    Check(DirectDrawCreate(nullptr, &dd, nullptr));
    Check(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL));
    void* face = nullptr;
    Check(dd->QueryInterface(IID_IDirect3D3, &face));
    d3d = static_cast<IDirect3D3*>(face);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = desc.dwHeight = 64;
    desc.ddsCaps.dwCaps = DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    Check(dd->CreateSurface(&desc, &target, nullptr));
    Check(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device, nullptr));
    TextureCacheSettings settings;
    settings.useAlphaBit = formats == 1;
    settings.forceSystemUpload = staged;
    settings.doubleBufferTextures = doubleBuffer;
    cache = std::make_unique<CTextureCacheWrapperD3D6>(dd, device, settings);
  }
  ~Machine3D() {
    cache.reset();
    device->Release();
    target->Release();
    d3d->Release();
    dd->Release();
  }
};

// A sprite of w x h elements of `size` bytes, every pixel covered but one
// column in eight.
std::vector<uint32_t> MakeSprite(int w, int h, int size) {
  std::vector<uint16_t> mask(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mask[size_t(y) * w + x] = x % 8 == 7 ? 0 : uint16_t(0x1234 + x + y);
  RunSprite* s16 = ConvertToRunSprite(mask.data(), w, h);
  // Same runs for every element size: scale the pixel data (the row table
  // keeps offsets; 1-byte sprites reuse the 2-byte layout's first half).
  const size_t bytes = s16->totalSize + size_t(w) * h * 4;
  std::vector<uint32_t> out((bytes + 3) / 4, 0x80808080u);
  std::memcpy(out.data(), s16, s16->totalSize);
  std::free(s16);
  (void)size;
  return out;
}

void BM_Upload(benchmark::State& state) {
  const int kind = int(state.range(0)), formats = int(state.range(1));
  Machine3D m(formats, int(state.range(2)));
  g_MMXFlag = int(state.range(3));
  std::vector<uint32_t> storage = MakeSprite(64, 64, kind == 1 ? 4 : kind == 0 ? 2 : 1);
  const auto* sprite = reinterpret_cast<const RunSprite*>(storage.data());
  for (auto _ : state) {
    SpriteCellCursor cursor{};
    benchmark::DoNotOptimize(m.cache->RequestSpriteFitted(sprite, &cursor, kind, 1));
  }
  state.counters["texels/s"] = benchmark::Counter(double(state.iterations()) * 4096, benchmark::Counter::kIsRate);
  g_MMXFlag = HasMMX();
}
// kind, formats, staged, MMX
BENCHMARK(BM_Upload)->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1}, {0, 1}})->ArgNames({"kind", "fmt", "staged", "mmx"});

void BM_UploadTile(benchmark::State& state) {
  Machine3D m(int(state.range(0)), int(state.range(1)));
  g_MMXFlag = int(state.range(2));
  std::vector<uint16_t> tile(64 * 64, 0x5AA5);
  for (auto _ : state) benchmark::DoNotOptimize(m.cache->RequestTile(tile.data(), 1));
  state.counters["texels/s"] = benchmark::Counter(double(state.iterations()) * 4096, benchmark::Counter::kIsRate);
  g_MMXFlag = HasMMX();
}
BENCHMARK(BM_UploadTile)->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}})->ArgNames({"fmt", "staged", "mmx"});

// Every cell of the shadow of a size x size sprite, per iteration.
void BM_Shadow(benchmark::State& state) {
  const int size = int(state.range(0)), kind = int(state.range(1));
  Machine3D m(0, 0);
  std::vector<uint32_t> storage = MakeSprite(size, size, 2);
  const auto* sprite = reinterpret_cast<const RunSprite*>(storage.data());
  for (auto _ : state) {
    SpriteCellCursor cursor{};
    while (m.cache->RequestSpriteFitted(sprite, &cursor, kind, 1)) {
    }
  }
}
BENCHMARK(BM_Shadow)->ArgsProduct({{256, 512}, {10, 11}})->ArgNames({"size", "kind"});

// A hit on the last slot of the active half (the longest search), or a miss.
void BM_SlotCache(benchmark::State& state) {
  const int n = int(state.range(0));
  const bool hit = state.range(1) != 0;
  TextureSlotCache cache(n, false);
  std::vector<int> keys(size_t(n) + 1);
  int needsUpload = 0;
  for (int i = 0; i < n; ++i) cache.Lookup(&keys[i], 1, &needsUpload);
  int32_t sub = 0;
  for (auto _ : state) {
    if (hit)
      benchmark::DoNotOptimize(cache.Lookup(&keys[n - 1], 1, &needsUpload));
    else
      benchmark::DoNotOptimize(cache.Lookup(&keys[n], ++sub, &needsUpload));
  }
}
BENCHMARK(BM_SlotCache)->ArgsProduct({{512, 1861}, {0, 1}})->ArgNames({"slots", "hit"});

// The pool build (and release) of one apply.
void BM_PoolBuild(benchmark::State& state) {
  Machine3D m(0, 0);
  for (auto _ : state) {
    CTextureCacheWrapperD3D6 cache(m.dd, m.device, TextureCacheSettings{});
    benchmark::DoNotOptimize(&cache);
  }
}
BENCHMARK(BM_PoolBuild)->Unit(benchmark::kMillisecond);

}  // namespace
