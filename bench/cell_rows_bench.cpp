// The tile cell copiers against memcpy of the same rows to the same places:
// whole 128-byte cell rows and cut cells, the target at every one of the 32
// destination alignments, with the MMX flag on and off. x_copier is the
// copier's time over memcpy's (the goal: 1.5 or below).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CellRows.h"
#include "Processor.h"
#include "bench_turns.h"

namespace {

constexpr int kW = 800, kH = 600, kPitch = kW;  // no extra pitch

enum Kind { kWhole, kClipX, kClipY, kClipXY };

struct Place {
  int x, y;
};

// Where each copier is used: a row of whole cells, the left and right cut
// cells of a middle row, the cells of a top row cut at y = -30, and its two
// corners.
std::vector<Place> Places(Kind kind) {
  std::vector<Place> p;
  switch (kind) {
    case kWhole:
      for (int x = 64; x + 64 <= kW; x += 64) p.push_back({x, 64});
      break;
    case kClipX: p = {{-10, 64}, {kW - 20, 64}, {-40, 128}, {kW - 50, 128}}; break;
    case kClipY:
      for (int x = 64; x + 64 <= kW; x += 64) p.push_back({x, -30});
      break;
    case kClipXY: p = {{-10, -30}, {kW - 20, -30}, {-10, kH - 20}, {kW - 20, kH - 20}}; break;
  }
  return p;
}

void Copy(Kind kind, uint16_t* target, const uint16_t* image, Place at) {
  switch (kind) {
    case kWhole: return CopyCellRows(target, kW, image, at.x, at.y, 0, 0);
    case kClipX: return CopyCellRowsClipX(target, kW, image, at.x, at.y, 0, 0);
    case kClipY: return CopyCellRowsClipY(target, kW, kH, image, at.x, at.y, 0, 0);
    case kClipXY: return CopyCellRowsClipXY(target, kW, kH, image, at.x, at.y, 0, 0);
  }
}

// The same rows by memcpy, cut by hand.
void Memcpy(uint16_t* target, const uint16_t* image, Place at) {
  const CellSpan cols = VisibleCellSpan(at.x, kW), rows = VisibleCellSpan(at.y, kH);
  const int x = at.x < 0 ? 0 : at.x, y = at.y < 0 ? 0 : at.y;
  for (int r = 0; r < rows.count; ++r)
    std::memcpy(target + (y + r) * kPitch + x, image + (rows.skip + r) * kCellSize + cols.skip,
                static_cast<size_t>(cols.count) * 2);
}

void BM_CellRowsAgainstMemcpy(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  g_MMXFlag = static_cast<int>(state.range(1));
  std::vector<uint16_t> image(kCellSize * kCellSize);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint16_t>(i * 7);
  const size_t bytes = static_cast<size_t>(kPitch) * kH * 2 + 64;
  auto* base = static_cast<uint8_t*>(std::aligned_alloc(32, bytes));
  std::memset(base, 0, bytes);
  const std::vector<Place> places = Places(kind);
  auto all = [&](auto&& copy) {
    return [&, copy] {
      for (int offset = 0; offset < 32; ++offset)
        for (Place at : places) copy(reinterpret_cast<uint16_t*>(base + offset), at);
    };
  };
  turns::RatiosInTurns(
      state, {{"memcpy", all([&](uint16_t* t, Place at) { Memcpy(t, image.data(), at); })},
              {"copier", all([&](uint16_t* t, Place at) { Copy(kind, t, image.data(), at); })}});
  std::free(base);
}
BENCHMARK(BM_CellRowsAgainstMemcpy)
    ->ArgNames({"kind", "mmx"})
    ->ArgsProduct({{kWhole, kClipX, kClipY, kClipXY}, {0, 1}});

}  // namespace
