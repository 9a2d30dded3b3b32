// Two ways in: the input as an image to convert (the result must check out
// and decode back to the image), or the input as sprite bytes (drawn only
// when the structural check accepts them). Either sprite is then drawn in
// every orientation at positions taken from the input, MMX on and off.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Blit.h"
#include "Processor.h"
#include "RunSprite.h"

namespace {

void DrawEverywhere(const RunSprite* s, const uint8_t* data, size_t size) {
  const int W = 48, H = 32;
  int x = 0, y = 0, extra = 0;
  if (size >= 3) {
    x = static_cast<int8_t>(data[0]);
    y = static_cast<int8_t>(data[1]);
    extra = data[2] % 5;
  }
  std::vector<uint16_t> target(static_cast<size_t>(W + extra) * H);
  using Fn = void (*)(uint16_t*, const RunSprite*, int, int, int, int, int);
  const Fn fns[] = {BlitOpaque, BlitOpaqueMirrored, BlitOpaqueFlipped, BlitOpaqueMirroredFlipped,
                    ClearSpriteRuns, ClearSpriteRunsMMX};
  for (int mmx = 0; mmx < 2; ++mmx) {
    MMXFlag = mmx;
    for (Fn f : fns) f(target.data(), s, W, H, x, y, extra);
  }
  MMXFlag = 0;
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
    if (!CheckRunSprite(block.data(), size, 2)) return 0;
    auto* s = reinterpret_cast<RunSprite*>(block.data());
    RelocateSprite(s);
    if (UnrelocateSprite(s) != s->totalSize) abort();
    DrawEverywhere(s, data, size);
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
  DrawEverywhere(s, data, size);
  std::free(s);
  return 0;
}
