#include <benchmark/benchmark.h>

#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Blit.h"
#include "ColourDepth.h"
#include "bench_turns.h"
#include "core_fake_target.h"
#include "Glow.h"
#include "Morvane.h"
#include "Processor.h"
#include "RunSprite.h"
#include "run_sprite_support.h"
#include "SpriteCheck.h"
#include "SpriteWalk.h"
#include "WorldRenderer.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

// The renderer object draws its quads (frame tint, coloured rectangles)
// through the plug-in's export, which this benchmark links without a plug-in;
// its scenes draw none.
void DllMorvaneGlowDrawQuad(int32_t, int32_t, uint16_t, int32_t, int32_t, uint16_t, int32_t, int32_t, uint16_t,
                            int32_t, int32_t, uint16_t, int32_t) {}

namespace {

// The row copy as it was before the size classes, kept here only as the
// reference the current one is measured against: bytes up to an aligned
// destination, then words or 16-byte blocks, then word and byte tails.
namespace legacy {

inline void CopyWordsAndBytes(uint8_t* d, const uint8_t* s, size_t n) {
  while (n >= 4) {
    uint32_t w;
    std::memcpy(&w, s, 4);
    std::memcpy(d, &w, 4);
    d += 4;
    s += 4;
    n -= 4;
  }
  while (n--) *d++ = *s++;
}

inline void CopyWide(uint8_t* d, const uint8_t* s, size_t n) {
  size_t head = (0u - reinterpret_cast<uintptr_t>(d)) & 31u;
  for (size_t i = 0; i < head; ++i) d[i] = s[i];
  d += head;
  s += head;
  n -= head;
  while (n >= 64) {
    for (int k = 0; k < 64; k += 16)
      _mm_store_si128(reinterpret_cast<__m128i*>(d + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k)));
    d += 64;
    s += 64;
    n -= 64;
  }
  while (n >= 16) {
    _mm_store_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    d += 16;
    s += 16;
    n -= 16;
  }
  CopyWordsAndBytes(d, s, n);
}

inline void CopyRow(void* dst, const void* src, size_t n) {
  auto* d = static_cast<uint8_t*>(dst);
  auto* s = static_cast<const uint8_t*>(src);
  if (g_MMXFlag) {
    if (n >= 48) return CopyWide(d, s, n);
  } else if (n >= 8) {
    size_t head = (0u - reinterpret_cast<uintptr_t>(d)) & 7u;
    for (size_t i = 0; i < head; ++i) d[i] = s[i];
    return CopyWordsAndBytes(d + head, s + head, n - head);
  }
  CopyWordsAndBytes(d, s, n);
}

struct CopyRun {
  void operator()(uint16_t* d, const uint16_t* s, int n) const { CopyRow(d, s, static_cast<size_t>(n) * 2); }
};

struct CopyRunMirrored {
  void operator()(uint16_t* d, const uint16_t* s, int n) const {
    if (n & 1) {
      *d-- = *s++;
      --n;
    }
    for (; n > 0; n -= 2, s += 2, d -= 2) {
      d[0] = s[0];
      d[-1] = s[1];
    }
  }
};

}  // namespace legacy

// Our walk with libc memcpy per run: the reference the opaque blit must beat.
struct MemcpyRun {
  void operator()(uint16_t* d, const uint16_t* s, int n) const { std::memcpy(d, s, static_cast<size_t>(n) * 2); }
};

template <typename Op, bool Mirror = false>
void WalkWith(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch) {
  WalkSprite<uint16_t, Mirror, false>(dst, sprite, dstW, x, y, extraPitch, ClipRect{0, 0, dstW, dstH}, Op{});
}

constexpr int kW = 800, kH = 600;

struct MMXScope {
  explicit MMXScope(int on) : saved(g_MMXFlag) { g_MMXFlag = on; }
  ~MMXScope() { g_MMXFlag = saved; }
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

void BM_LegacyRowCopyScreen(benchmark::State& state) {
  MMXScope mmx(static_cast<int>(state.range(0)));
  std::vector<uint16_t> src(kW * kH, 0x1234), dst(kW * kH);
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y) legacy::CopyRow(dst.data() + y * kW, src.data() + y * kW, kW * 2);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 2);
}
BENCHMARK(BM_LegacyRowCopyScreen)->Arg(0)->Arg(1);

void BM_MemcpyScreen(benchmark::State& state) {
  std::vector<uint16_t> src(kW * kH, 0x1234), dst(kW * kH);
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y) std::memcpy(dst.data() + y * kW, src.data() + y * kW, kW * 2);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 2);
}
BENCHMARK(BM_MemcpyScreen);

// A full-screen opaque sprite: one run per row, the same bytes memcpy moves.
void BM_BlitOpaqueFullScreen(benchmark::State& state) {
  MMXScope mmx(static_cast<int>(state.range(0)));
  std::vector<uint16_t> img(kW * kH, 0x1234), dst(kW * kH);
  SpritePtr s(ConvertToRunSprite(img.data(), kW, kH));
  for (auto _ : state) {
    BlitOpaque(dst.data(), s.get(), kW, kH, 0, 0, 0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 2);
}
BENCHMARK(BM_BlitOpaqueFullScreen)->Arg(0)->Arg(1);

// 200 sprites of 64 x 64 with holes (runs of mixed lengths) spread over the
// screen, some cut by its edges; pixels in RGB565 or RGB555.
std::vector<SpritePtr> MakeSprites(bool is565) {
  std::vector<SpritePtr> sprites;
  unsigned r = 1;
  for (int i = 0; i < 8; ++i) {
    std::vector<uint16_t> img(64 * 64, 0);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        r = r * 1103515245u + 12345u;
        const int dx = x - 32, dy = y - 32;
        const uint16_t px = static_cast<uint16_t>((r >> 8) | 1);
        if (dx * dx + dy * dy < 30 * 30 && ((r >> 16) % 23) != 0) img[y * 64 + x] = is565 ? px : px & 0x7FFF;
      }
    sprites.emplace_back(ConvertToRunSprite(img.data(), 64, 64));
  }
  return sprites;
}

// Arguments: the MMX flag, then 1 for RGB565 pixels or 0 for RGB555.
template <void (*Fn)(uint16_t*, const RunSprite*, int, int, int, int, int)>
void BM_Blit200(benchmark::State& state) {
  MMXScope mmx(static_cast<int>(state.range(0)));
  auto sprites = MakeSprites(state.range(1) != 0);
  std::vector<uint16_t> dst(kW * kH);
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i)
      Fn(dst.data(), sprites[i % sprites.size()].get(), kW, kH, (i * 97) % (kW + 40) - 20, (i * 61) % (kH + 40) - 20,
         0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
#define SCENE_ARGS ArgsProduct({{0, 1}, {1, 0}})
BENCHMARK_TEMPLATE(BM_Blit200, BlitOpaque)->SCENE_ARGS;
BENCHMARK_TEMPLATE(BM_Blit200, WalkWith<MemcpyRun>)->SCENE_ARGS;
BENCHMARK_TEMPLATE(BM_Blit200, WalkWith<legacy::CopyRun>)->SCENE_ARGS;
BENCHMARK_TEMPLATE(BM_Blit200, BlitOpaqueMirrored)->SCENE_ARGS;
BENCHMARK_TEMPLATE(BM_Blit200, (WalkWith<legacy::CopyRunMirrored, true>))->SCENE_ARGS;
BENCHMARK_TEMPLATE(BM_Blit200, ClearSpriteRuns)->SCENE_ARGS;

using turns::RatiosInTurns;

using SpriteFn = void (*)(uint16_t*, const RunSprite*, int, int, int, int, int);

// One frame of the 200-sprite scene with fn, under the given MMX flag.
std::function<void()> SceneFrame(SpriteFn fn, int mmx, const std::vector<SpritePtr>& sprites,
                                 std::vector<uint16_t>& dst) {
  return [fn, mmx, &sprites, &dst] {
    MMXScope scope(mmx);
    for (int i = 0; i < 200; ++i)
      fn(dst.data(), sprites[i % sprites.size()].get(), kW, kH, (i * 97) % (kW + 40) - 20, (i * 61) % (kH + 40) - 20, 0);
  };
}

// BlitOpaque against our walk with memcpy per run and with the former copy.
// Arguments: the MMX flag, then 1 for RGB565 pixels or 0 for RGB555.
void BM_OpaqueSceneInTurns(benchmark::State& state) {
  const int mmx = static_cast<int>(state.range(0));
  auto sprites = MakeSprites(state.range(1) != 0);
  std::vector<uint16_t> dst(kW * kH);
  RatiosInTurns(state, {{"opaque", SceneFrame(BlitOpaque, mmx, sprites, dst)},
                        {"memcpy", SceneFrame(WalkWith<MemcpyRun>, mmx, sprites, dst)},
                        {"former", SceneFrame(WalkWith<legacy::CopyRun>, mmx, sprites, dst)}});
}
BENCHMARK(BM_OpaqueSceneInTurns)->ArgsProduct({{0, 1}, {1, 0}});

void BM_MirroredSceneInTurns(benchmark::State& state) {
  auto sprites = MakeSprites(state.range(0) != 0);
  std::vector<uint16_t> dst(kW * kH);
  RatiosInTurns(state, {{"mirrored", SceneFrame(BlitOpaqueMirrored, 1, sprites, dst)},
                        {"former", SceneFrame(WalkWith<legacy::CopyRunMirrored, true>, 1, sprites, dst)}});
}
BENCHMARK(BM_MirroredSceneInTurns)->Arg(1)->Arg(0);

// The solid scene: game sprites are solid shapes with long runs. 200 discs
// of 64 x 64, (2x - 63)^2 + (2y - 63)^2 <= 66^2, each with 3 to 5 round holes
// of radius 3 to 5 centred 12 to 51 pixels from its top-left corner, placed at
// x -48 to 783 and y -48 to 583 (about a quarter cut by the edges), drawn in
// index order over a background reset before every frame, outside the time.
struct SolidScene {
  struct Placed {
    SpritePtr sprite;
    int x, y;
  };
  std::vector<Placed> sprites;
  std::vector<uint16_t> background, dst;
};

// A fixed linear congruential generator, so that every build draws the same scene.
struct SceneRandom {
  uint32_t state;
  int In(int lo, int hi) {
    state = state * 1664525u + 1013904223u;
    return lo + static_cast<int>((state >> 8) % static_cast<uint32_t>(hi - lo + 1));
  }
};

SolidScene MakeSolidScene(bool is565) {
  SolidScene scene;
  SceneRandom rnd{20261215u};
  for (int i = 0; i < 200; ++i) {
    std::vector<uint16_t> img(64 * 64, 0);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const int dx = 2 * x - 63, dy = 2 * y - 63;
        const uint16_t px = static_cast<uint16_t>(rnd.In(1, 0xFFFF));
        if (dx * dx + dy * dy <= 66 * 66) img[y * 64 + x] = is565 ? px : static_cast<uint16_t>((px & 0x7FFF) | 1);
      }
    for (int holes = rnd.In(3, 5); holes > 0; --holes) {
      const int r = rnd.In(3, 5), cx = rnd.In(12, 51), cy = rnd.In(12, 51);
      for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x)
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) img[y * 64 + x] = 0;
    }
    const int x = rnd.In(-48, 783), y = rnd.In(-48, 583);
    scene.sprites.push_back({SpritePtr(ConvertToRunSprite(img.data(), 64, 64)), x, y});
  }
  scene.background.resize(kW * kH);
  for (size_t i = 0; i < scene.background.size(); ++i) scene.background[i] = static_cast<uint16_t>(i * 7 & 0x7BEF);
  scene.dst = scene.background;
  return scene;
}

void ResetBackground(SolidScene& scene) { std::copy(scene.background.begin(), scene.background.end(), scene.dst.begin()); }

void DrawSolidScene(SpriteFn fn, SolidScene& scene) {
  for (const auto& s : scene.sprites) fn(scene.dst.data(), s.sprite.get(), kW, kH, s.x, s.y, 0);
}

// Pixels and runs one frame writes, as counters beside the figures.
void CountSolidScene(benchmark::State& state, const SolidScene& scene) {
  struct Count {
    int64_t* pixels;
    int64_t* runs;
    void operator()(uint16_t*, const uint16_t*, int n) const {
      *pixels += n;
      ++*runs;
    }
  };
  int64_t pixels = 0, runs = 0;
  std::vector<uint16_t> dst(kW * kH);
  for (const auto& s : scene.sprites)
    WalkSprite<uint16_t, false, false>(dst.data(), s.sprite.get(), kW, s.x, s.y, 0, ClipRect{0, 0, kW, kH},
                                       Count{&pixels, &runs});
  state.counters["pixels"] = static_cast<double>(pixels);
  state.counters["runs"] = static_cast<double>(runs);
}

// Frames of the solid scene, the background reset outside the time and
// outside callgrind's collection; one frame is drawn before them (a checked
// drawing's first frame walks every sprite).
// Arguments: the MMX flag, then 1 for RGB565 pixels or 0 for RGB555.
template <SpriteFn Fn>
void BM_SolidScene(benchmark::State& state) {
  MMXScope mmx(static_cast<int>(state.range(0)));
  SolidScene scene = MakeSolidScene(state.range(1) != 0);
  DrawSolidScene(Fn, scene);
  for (auto _ : state) {
    state.PauseTiming();
    ResetBackground(scene);
    state.ResumeTiming();
    CALLGRIND_TOGGLE_COLLECT;
    DrawSolidScene(Fn, scene);
    CALLGRIND_TOGGLE_COLLECT;
    benchmark::ClobberMemory();
  }
  CountSolidScene(state, scene);
}
// Each sprite handed to the host-sprite check before its blit, as the
// renderer object's doors hand it.
void CheckedBlitOpaque(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch) {
  if (AcceptHostSprite(sprite, 2, "render_bench")) BlitOpaque(dst, sprite, dstW, dstH, x, y, extraPitch);
}

BENCHMARK_TEMPLATE(BM_SolidScene, BlitOpaque)->SCENE_ARGS;
BENCHMARK_TEMPLATE(BM_SolidScene, WalkWith<MemcpyRun>)->SCENE_ARGS;
BENCHMARK_TEMPLATE(BM_SolidScene, CheckedBlitOpaque)->SCENE_ARGS;

// The same, a fixed 10 frames, for instructions per frame:
//   valgrind --tool=callgrind --collect-atstart=no render_bench
//            --benchmark_filter='BM_SolidSceneCount<BlitOpaque>/1/1'
// collects the drawing only; its total divided by 10 is one frame's.
constexpr int kCountedFrames = 10;
template <SpriteFn Fn>
void BM_SolidSceneCount(benchmark::State& state) {
  BM_SolidScene<Fn>(state);
}
BENCHMARK_TEMPLATE(BM_SolidSceneCount, BlitOpaque)->SCENE_ARGS->Iterations(kCountedFrames);
BENCHMARK_TEMPLATE(BM_SolidSceneCount, WalkWith<MemcpyRun>)->SCENE_ARGS->Iterations(kCountedFrames);
// The check's share of the checked drawing: AcceptHostSprite's inclusive
// instructions against BlitOpaque's (callgrind_annotate --inclusive=yes).
BENCHMARK_TEMPLATE(BM_SolidSceneCount, CheckedBlitOpaque)->SCENE_ARGS->Iterations(kCountedFrames);

// BlitOpaque against our walk with memcpy per run on the solid scene, in
// turns: x_memcpy above 1 / 0.9 = 1.11 is the goal.
// Arguments: the MMX flag, then 1 for RGB565 pixels or 0 for RGB555.
void BM_SolidSceneInTurns(benchmark::State& state) {
  const int mmx = static_cast<int>(state.range(0));
  SolidScene scene = MakeSolidScene(state.range(1) != 0);
  auto frame = [mmx, &scene](SpriteFn fn) {
    return [fn, mmx, &scene] {
      MMXScope scope(mmx);
      DrawSolidScene(fn, scene);
    };
  };
  auto reset = [&scene] { ResetBackground(scene); };
  RatiosInTurns(state, {{"opaque", frame(BlitOpaque), reset}, {"memcpy", frame(WalkWith<MemcpyRun>), reset}});
  CountSolidScene(state, scene);
}
BENCHMARK(BM_SolidSceneInTurns)->ArgsProduct({{0, 1}, {1, 0}});

// The host's sprites through the renderer object: N distinct solid sprites
// of 16 to 79 pixels a side (each side drawn at random), each in a block of
// its own as a host loads them, handed to DrawEntity every frame at places
// spread over an 800 x 600 screen (none rejected), outdoors under white
// light, the shroud cleared. An iteration is one frame, BeginFrame to
// FinishFrame; one frame is drawn before them (each sprite's first check,
// each cache entry's first lighting).
class HostSpriteScene {
 public:
  explicit HostSpriteScene(int n) {
    InitColourDepth(1);
    renderer_.ClearShroud();
    renderer_.SetLightColour(0, 1.0f, 1.0f, 1.0f);
    SceneRandom rnd{20270101u};
    for (int i = 0; i < n; ++i) {
      const int w = rnd.In(16, 79), h = rnd.In(16, 79);
      placed_.push_back({SolidSprite(w, h, static_cast<uint16_t>(rnd.In(1, 0xFFFF))), rnd.In(-8, kW - w + 8),
                         rnd.In(-8, kH - h + 8)});
    }
    Frame();
  }
  void Frame() {
    CWorldRenderer& r = renderer_;
    r.BeginFrame(0, 0);
    for (int id = 1; const auto& p : placed_) {
      r.DrawEntity(p.sprite.get(), p.x, p.y, 100 + id, 0, 0, 0, 0, 0, id, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
      ++id;
    }
    r.PrepareFrame();
    r.RenderFrame(&target_);
    r.FinishFrame(&target_);
  }
  int Sprites() const { return static_cast<int>(placed_.size()); }

 private:
  struct Placed {
    SpritePtr sprite;
    int x, y;
  };
  CMorvaneWorldRenderer renderer_{kW, kH, 1, nullptr};
  MemoryTarget target_{kW, kH};
  std::vector<Placed> placed_;
};

// Argument: N. Counter checks: the host-sprite checks of one frame.
void BM_HostSprites(benchmark::State& state) {
  HostSpriteScene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CALLGRIND_TOGGLE_COLLECT;
    scene.Frame();
    CALLGRIND_TOGGLE_COLLECT;
  }
  state.counters["checks"] = scene.Sprites();
}
BENCHMARK(BM_HostSprites)->Arg(200)->Arg(2000)->Arg(6000)->Unit(benchmark::kMicrosecond);

// The same, a fixed 10 frames, for the check's instructions a call and its
// share of the frame:
//   valgrind --tool=callgrind --collect-atstart=no render_bench
//            --benchmark_filter='BM_HostSpritesCount/2000'
//   callgrind_annotate --inclusive=yes callgrind.out.<pid>
// AcceptHostSprite's inclusive count / (10 x N) is a call's; its share of the
// frame is that count / the total.
void BM_HostSpritesCount(benchmark::State& state) { BM_HostSprites(state); }
BENCHMARK(BM_HostSpritesCount)->Arg(200)->Arg(2000)->Arg(6000)->Iterations(kCountedFrames)->Unit(benchmark::kMicrosecond);

// The MMX form against the plain one: x_plain on the scene (argument 0) and
// on full 1,600-byte rows (argument 1).
void BM_MMXAgainstPlainInTurns(benchmark::State& state) {
  auto sprites = MakeSprites(true);
  std::vector<uint16_t> src(kW * kH, 0x1234), dst(kW * kH);
  auto rows = [&](int mmx) {
    return [&, mmx] {
      MMXScope scope(mmx);
      for (int y = 0; y < kH; ++y) CopyRow(dst.data() + y * kW, src.data() + y * kW, kW * 2);
    };
  };
  if (state.range(0) == 0)
    RatiosInTurns(state, {{"mmx", SceneFrame(BlitOpaque, 1, sprites, dst)}, {"plain", SceneFrame(BlitOpaque, 0, sprites, dst)}});
  else
    RatiosInTurns(state, {{"mmx", rows(1)}, {"plain", rows(0)}});
}
BENCHMARK(BM_MMXAgainstPlainInTurns)->Arg(0)->Arg(1);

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
