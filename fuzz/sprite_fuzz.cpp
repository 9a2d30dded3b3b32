// Two ways in: the input as an image to convert (the result must check out
// and decode back to the image), or the input as sprite bytes at any start
// in memory (drawn only when the structural check accepts them for a pixel
// size). Either sprite is then drawn by every family that reads its kind of
// pixel, in every orientation, at positions, clip rectangles and cells taken
// from the input, MMX on and off, and its depth written; the lit spans get
// arbitrary lanes.
// Sprite bytes, checked or not, also go as a host's sprite through every
// operation of the renderer object that takes one, which must refuse what
// its walkers cannot read, and the frame is drawn, in the light level mode
// (0, 1 or 2) and with MMX on or off as the input picks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Blit.h"
#include "DepthBuffer.h"
#include "LitSpans.h"
#include "Processor.h"
#include "RunSprite.h"
#include "WorldRenderer.h"
#include "scratch_folder.h"

namespace {

// Placement and family arguments taken from the input's first bytes; the
// renderer's light level mode and MMX from its last byte, which a sound
// sprite mostly leaves free (a pixel, or past the total size) where the
// first bytes are its header and first row.
struct Params {
  int x = 0, y = 0, extra = 0, clipL = 0, clipT = 0, clipR = -1, clipB = -1, cellX = 0, cellY = 0, level = 0;
  int flags = 0, value = 0, levelMode = 0, mmx = 0;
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
    const uint8_t last = size ? d[size - 1] : 0;
    levelMode = last % 3;
    mmx = last / 3 % 2;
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

// A render target in plain memory.
class MemoryTarget : public CVideoMem {
 public:
  MemoryTarget(int w, int h) : w_(w), h_(h), pixels_(static_cast<size_t>(w) * h) {}
  void Lock() override { locked_ = true; }
  void Unlock() override { locked_ = false; }
  uint16_t* PixelAddress(int x, int y) override { return locked_ ? &pixels_[static_cast<size_t>(y) * w_ + x] : nullptr; }
  void* GetSurfacePointer() override { return locked_ ? pixels_.data() : nullptr; }
  void ReservedA() override {}
  void ReservedB() override {}
  int GetWidth() override { return w_; }
  int GetHeight() override { return h_; }
  int GetPitch() override { return locked_ ? w_ * 2 : 0; }
  void WriteRect(uint16_t*, int, int, int, int) override {}
  void ReadRect(uint16_t*, int, int, int, int) override {}
  void WriteRectConverted(uint16_t*, int, int, int, int) override {}
  void BlockTransfer(uint16_t*, int, int, int, int, int) override {}

 private:
  int w_, h_;
  bool locked_ = false;
  std::vector<uint16_t> pixels_;
};

// The sprite as a host hands it in: through every operation that takes one,
// with flags and modes from the input, then a whole frame. Only level mode 0
// lets a tile cell or cache entry copy its image unlit, and only mode 0 with
// MMX lights it by the outdoor ambient field.
void HandToTheRenderer(const RunSprite* s, const uint8_t* data, size_t size) {
  // The working folder takes "debug.lst" of the refusals.
  static const ScratchFolder folder("sprite_fuzz");
  const EnteredFolder here(folder.Path());
  // One renderer for the run: building one per input (its shroud map alone
  // is half a megabyte) took two thirds of the time. Between inputs it keeps
  // only cache entries, which read no sprite that the frame did not hand
  // them again.
  static CMorvaneWorldRenderer renderer(96, 64, 1, nullptr);
  static MemoryTarget target(96, 64);
  const Params p(data, size);
  // The renderer outlives the input: its mode is set every time. The flag is
  // set once the renderer is built, whose building then never depends on
  // which input came first.
  renderer.SetLightColour(p.levelMode, 0.5f, 0.25f, 1.0f);
  g_MMXFlag = p.mmx;
  // The lit spans are process-wide too, and LitSpansAnywhere leaves its
  // last table: the renderer installs those of this input's MMX bit, in the
  // Dark mode it was built in, so an input draws alike alone or after others.
  renderer.SetDark(1);
  // Entity flags that choose different pixel sizes and passes, overlay modes.
  static const int kFlags[] = {0, 0x20, 0x40, 0x60, 0x100, 0x2008, 0x4000, 0x8000, 0x8100, 0x800000, 0x200000, 0x2002};
  static const int kModes[] = {0, 2, 10, 0x4000, 0x8000, 0x200000, 0x800000, 0x40000};
  const int flags = kFlags[p.flags % (sizeof kFlags / sizeof kFlags[0])];
  const int mode = kModes[(p.flags >> 4) % (sizeof kModes / sizeof kModes[0])];
  renderer.BeginFrame(0, 0);
  renderer.ClearShroud();
  static const std::vector<uint16_t> tile(64 * 64, 0x1234);
  renderer.PlaceTile(tile.data(), s, s, 0, 0, p.flags & 3, 0, p.level);
  renderer.DrawEntity(s, p.x, p.y, 10, 0, flags, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0xFFFFFF);
  renderer.DrawEntity(s, p.x, p.y, 20, 0, 0x200 | mode, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 255, 0xFFFFFF);
  int32_t key[4] = {3, 3, 0, 0};
  EntityRecord record{};
  record.sprite = const_cast<RunSprite*>(s);
  record.x = p.y;
  record.y = p.x;
  record.key = key;
  record.flags = flags ^ 0x20;
  record.depth = 30;
  record.opacity = 1 + (p.value & 0xFF);
  const int32_t light[6] = {};
  renderer.DrawEntityRecord(&record, light, 1);
  renderer.DrawOverlaySprite(s, p.x, p.y, 40, mode, 0xFF00FF, 0, 0);
  renderer.QueueEntity(s, p.y, p.x, 50, flags, p.cellY, 0, 255, 0x00FF00, 0);
  std::free(renderer.BuildEdgeSprite(s));
  renderer.PrepareFrame();
  renderer.RenderFrame(&target);
  renderer.FinishFrame(&target);
  g_MMXFlag = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  if (mode & 1) {
    // Sprite bytes, copied 0 to 3 bytes past the start of an aligned block
    // (the mode byte's top two bits), as a host's sprite may lie anywhere
    // in its buffer: the check refuses pixels at an address not aligned to
    // their size, which no walker may then read.
    const size_t start = mode >> 6;
    std::vector<uint32_t> block((start + size + 3) / 4 + 1);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(block.data()) + start;
    std::memcpy(bytes, data, size);
    LitSpansAnywhere(data, size);
    auto* s = reinterpret_cast<RunSprite*>(bytes);  // packed: any address
    for (int elementSize : {1, 2, 4}) {
      if (!CheckRunSprite(bytes, size, elementSize)) continue;
      RelocateSprite(s);
      if (UnrelocateSprite(s) != s->totalSize) abort();
      DrawEverywhere(s, elementSize, data, size);
    }
    // The host's block holds its header and the total size it claims: a
    // claim beyond the input is cut to it.
    if (size >= sizeof(RunSprite)) {
      if (s->totalSize > size) s->totalSize = static_cast<uint32_t>(size);
      HandToTheRenderer(s, data, size);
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
