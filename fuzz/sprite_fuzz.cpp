// Two ways in: the input as an image to convert (the result must check out
// and decode back to the image), or the input as sprite bytes (drawn only
// when the structural check accepts them for a pixel size). Either sprite is
// then drawn by every family that reads its kind of pixel, in every
// orientation, at positions, clip rectangles and cells taken from the input,
// MMX on and off, and its depth written; the lit spans get arbitrary lanes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Blit.h"
#include "DepthBuffer.h"
#include "LitSpans.h"
#include "Processor.h"
#include "RunSprite.h"

namespace {

// Placement and family arguments taken from the input's first bytes.
struct Params {
  int x = 0, y = 0, extra = 0, clipL = 0, clipT = 0, clipR = -1, clipB = -1, cellX = 0, cellY = 0, level = 0;
  int flags = 0, value = 0;
  explicit Params(const uint8_t* d, size_t size) {
    auto at = [&](size_t i) { return i < size ? d[i] : uint8_t{0}; };
    x = static_cast<int8_t>(at(0));
    y = static_cast<int8_t>(at(1));
    extra = at(2) % 5;
    clipL = static_cast<int8_t>(at(3)) / 2;
    clipT = static_cast<int8_t>(at(4)) / 2;
    clipR = at(5) == 0 ? -1 : static_cast<int8_t>(at(5));
    clipB = at(6) == 0 ? -1 : static_cast<int8_t>(at(6));
    cellX = static_cast<int8_t>(at(7));
    cellY = static_cast<int8_t>(at(8));
    level = at(9) % 4;
    flags = at(10);
    value = static_cast<int8_t>(at(11)) * 1000;
  }
};

const int W = 48, H = 32;

void Draw16(const RunSprite* s, const Params& p, std::vector<uint16_t>& target) {
  uint16_t* dst = target.data();
  using Fn = void (*)(uint16_t*, const RunSprite*, int, int, int, int, int);
  const Fn fns[] = {BlitOpaque, BlitOpaqueMirrored, BlitOpaqueFlipped, BlitOpaqueMirroredFlipped,
                    ClearSpriteRuns, ClearSpriteRunsMMX};
  for (Fn f : fns) f(dst, s, W, H, p.x, p.y, p.extra);
  using Whole = void (*)(uint16_t*, const RunSprite*, int, int, int, int, int, int);
  const Whole whole[] = {BlitBlend50, BlitBlend50Mirrored, BlitBlend50Flipped, BlitBlend50MirroredFlipped};
  for (Whole f : whole) f(dst, s, W, H, p.flags & 1, p.x, p.y, p.extra);
  for (int opacity : {40, 100, 200})
    for (int mirror = 0; mirror < 2; ++mirror)
      ChooseTranslucentBlitter(opacity, mirror)(dst, s, W, H, p.flags & 1, p.x, p.y, p.extra, p.flags & 2, p.clipL,
                                                p.clipT, p.clipR, p.clipB);
  std::vector<uint16_t> cell(64 * 64, 0x1234);
  const CellBlender blends[] = {BlitCellBlend50, BlitCellBlend50Mirrored, BlitCellBlend50Flipped,
                                BlitCellBlend50MirroredFlipped, BlitCellBlend75, BlitCellBlend75Mirrored,
                                BlitCellBlend75Flipped, BlitCellBlend75MirroredFlipped};
  for (CellBlender f : blends)
    f(dst, s, W, H, cell.data(), p.cellX, p.cellY, p.flags & 1, p.flags & 4, p.x, p.y, p.extra, p.clipL, p.clipT,
      p.clipR, p.clipB);
  const CellShadower shadows[] = {BlitCellShadow, BlitCellShadowMirrored, BlitCellShadowFlipped,
                                  BlitCellShadowMirroredFlipped};
  for (CellShadower f : shadows)
    f(dst, s, W, H, cell.data(), p.cellX, p.cellY, p.flags & 1, p.flags & 4, p.level, p.x, p.y, p.extra, p.clipL,
      p.clipT, p.clipR, p.clipB);
  BlitAdditiveSprite(dst, s, W, H, p.x, p.y, p.extra, p.flags & 8, p.flags & 16, p.flags & 1);
  // Depth: directly with the input's rectangle, and through the buffer.
  const SpriteDepthWriter writers[] = {WriteSpriteDepth, WriteSpriteDepthMirrored, WriteSpriteDepthFlipped,
                                       WriteSpriteDepthMirroredFlipped};
  for (SpriteDepthWriter f : writers)
    f(dst, s, W, H, p.x, p.y, p.flags % 4, p.value, p.extra, p.clipL, p.clipT, p.clipR, p.clipB);
  CDepthBuffer depth(W, H);
  depth.SetTarget(dst, p.extra);
  depth.AddDirtyRect(p.clipL, p.clipT, p.clipR, p.clipB);
  depth.AddDirtyRect(p.cellX, p.cellY, p.cellX + 20, p.cellY + 20);
  depth.BlitSprite(s, p.flags, p.x, p.y, p.flags >> 4, p.value);
  depth.WriteTileDepth(p.x, p.y, p.flags >> 3, p.value);
}

// Every family that reads this kind of pixel, in every orientation at the
// input's position and clip, MMX on and off.
void DrawEverywhere(const RunSprite* s, int elementSize, const uint8_t* data, size_t size) {
  const Params p(data, size);
  std::vector<uint16_t> target(static_cast<size_t>(W + p.extra) * H);
  for (int mmx = 0; mmx < 2; ++mmx) {
    g_MMXFlag = mmx;
    for (int is565 = 0; is565 < 2; ++is565) {
      if (elementSize == 2) Draw16(s, p, target);
      if (elementSize == 1) {
        BlitGlowSprite(target.data(), s, W, H, is565, p.x, p.y, p.extra);
        BlitCoverageTint(target.data(), s, W, H, is565, p.x, p.y, p.extra);
      }
      if (elementSize == 4) BlitAlphaSprite(target.data(), s, W, H, is565, p.x, p.y, p.extra);
    }
  }
  g_MMXFlag = 0;
}

// Lit spans with any lanes, count and offset, inside a bounded buffer.
void LitSpansAnywhere(const uint8_t* data, size_t size) {
  if (size < 16) return;
  uint32_t lanes[4];
  std::memcpy(lanes, data, 16);
  const int count = size > 16 ? data[16] % 40 : 0, offset = size > 17 ? static_cast<int8_t>(data[17]) : 0;
  std::vector<uint16_t> src(40, 0xFFFF), dst(40);
  for (int mode = 0; mode < 8; ++mode) {
    InstallLitBlitters(mode & 1, mode & 2, mode & 4);
    for (LitSpan span : LitBlitterTable) span(dst.data(), src.data(), lanes[0], lanes[1], lanes[2], lanes[3], count, offset);
    if (LitSpan uniform = PickLevelBlitter(static_cast<int8_t>(data[0])))
      uniform(dst.data(), src.data(), 0, 0, 0, 0, count, offset);
  }
  const TintSpan tinted[] = {LitSpanTinted565, LitSpanTinted555, LitSpanTintFill565, LitSpanTintFill555};
  for (TintSpan span : tinted) span(dst.data(), src.data(), lanes[0], lanes[1], count, offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  if (mode & 1) {
    // Sprite bytes, copied to an aligned block.
    std::vector<uint32_t> block((size + 3) / 4 + 1);
    std::memcpy(block.data(), data, size);
    LitSpansAnywhere(data, size);
    auto* s = reinterpret_cast<RunSprite*>(block.data());
    for (int elementSize : {1, 2, 4}) {
      if (!CheckRunSprite(block.data(), size, elementSize)) continue;
      RelocateSprite(s);
      if (UnrelocateSprite(s) != s->totalSize) abort();
      DrawEverywhere(s, elementSize, data, size);
    }
    return 0;
  }
  // An image: width from the mode byte, the rest as 16-bit pixels.
  const int width = 1 + (mode >> 1) % 70;
  const size_t count = size / 2;
  const int height = static_cast<int>(count / width);
  std::vector<uint16_t> pixels(static_cast<size_t>(width) * height);
  if (!pixels.empty()) std::memcpy(pixels.data(), data, pixels.size() * 2);
  RunSprite* s = ConvertToRunSprite(pixels.data(), width, height);
  if (!s) abort();
  if (!CheckRunSprite(s, s->totalSize, 2)) abort();
  // Decode back and compare with the image.
  std::vector<uint16_t> back(pixels.size(), 0);
  const uint8_t* row = runsprite::RowTable(s);
  for (int yy = 0; yy < height; ++yy) {
    const uint16_t* src = reinterpret_cast<const uint16_t*>(runsprite::RowPixels(s, row));
    for (int i = 0; i < runsprite::RowRunCount(row); ++i)
      for (int k = 0; k < runsprite::RunLength(row, i); ++k)
        back[static_cast<size_t>(yy) * width + runsprite::RunX(row, i) + k] = *src++;
    row = runsprite::NextRow(row);
  }
  if (back != pixels) abort();
  std::vector<uint8_t> flat(s->totalSize);
  FlattenSprite(flat.data(), s);
  if (std::memcmp(flat.data(), s, flat.size()) != 0) abort();
  DrawEverywhere(s, 2, data, size);
  std::free(s);
  return 0;
}
