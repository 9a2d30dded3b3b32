// Entity cache entries: lighting of one sprite through its own grid and the
// block-wise production of its lit pixels.
#include "EntityCacheEntry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "BlockCode.h"
#include "EntityGroup.h"
#include "LightManager.h"
#include "LitSpans.h"
#include "ObjectLightGrid.h"
#include "Processor.h"
#include "RunSprite.h"
#include "ShroudMap.h"

namespace {

constexpr int kBlock = 32;

// Rounds the address down to 32 and adds 32, so the view is aligned and lies 1 to 32 bytes in,
// e.g. 0x1004 gives 0x1020; hence each buffer's 32 spare bytes.
uint8_t* AlignedView(void* raw) {
  if (!raw) return nullptr;
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) & ~uintptr_t{31}) + 32);
}

int Clamp63(int v) { return std::clamp(v, 0, 63); }

// 8.8 level of one corner channel at `row` (0 .. 31) of its block.
int32_t EdgeAt(const LightLevels& top, const LightLevels& bottom, int c, int row) {
  // Interpolates top to bottom in 8.8, (b - t) x 256 / 32 per row being the x 8: t 10, b 42, row
  // 16 gives 6656, level 26.
  const int t = Clamp63(top.lane[c]), b = Clamp63(bottom.lane[c]);
  return t * 256 + row * (b - t) * 8;
}

}  // namespace

CEntityCacheEntry::CEntityCacheEntry(CLightManager* lights, CAmbientField* ambient, CShroudMap* shroud,
                                     int doubleBufferFlag, const RunSprite* s, int alternate,
                                     const DevicePart* device)
    : doubleBuffer(doubleBufferFlag ? 1 : 0),
      alternateRows(alternate ? 1 : 0),
      lights_(lights),
      shroud_(shroud),
      device_(device) {
  if (!s) return;
  width = s->width;
  height = s->height;
  spriteBytes = s->totalSize;
  if (width <= 0 || height <= 0) return;
  // Corner counts are one more than the 32-pixel block counts: width 64 gives 3 corners, width 65
  // gives 4.
  columns = (width - 1) / kBlock + 2;
  rows = (height - 1) / kBlock + 2;
  raw_[0] = std::calloc(1, static_cast<size_t>(spriteBytes) + 32);
  if (doubleBuffer) raw_[1] = std::calloc(1, static_cast<size_t>(spriteBytes) + 32);
  // Views are set only when every buffer this entry needs was allocated.
  if (raw_[0] && (!doubleBuffer || raw_[1])) {
    first = AlignedView(raw_[0]);
    second = doubleBuffer ? AlignedView(raw_[1]) : nullptr;
  }
  // One code per block, zero-filled, row-major with columns - 1 codes per row.
  codes_ = new (std::nothrow) int32_t[static_cast<size_t>(rows - 1) * (columns - 1)]();
  grid_ = new (std::nothrow) CObjectLightGrid(width, height, lights, ambient, shroud);
  if (device_.Get() && first)
    surfaceState = MakeEntrySurface(device_.Get(), kBlock * (columns - 1), kBlock * (rows - 1));
}

CEntityCacheEntry::~CEntityCacheEntry() {
  delete grid_;
  delete[] codes_;
  for (void* raw : raw_) std::free(raw);
}

int CEntityCacheEntry::GetMemory() const {
  const int gridBytes = grid_ ? grid_->GetMemory() : 0;
  const int buffer = static_cast<int>(spriteBytes) + 32;
  return gridBytes + 220 + buffer + (doubleBuffer ? buffer : 0) + 16 * columns + (4 * columns - 4) * (rows - 1);
}

const RunSprite* CEntityCacheEntry::Shown() const {
  return noImage || !first ? nullptr : reinterpret_cast<const RunSprite*>(first);
}

const RunSprite* CEntityCacheEntry::Image() const {
  // Unlit entries draw the source sprite; a layer that composes pixels draws the entry's buffer,
  // any other the source, unless no image is held.
  if (!lit) return sprite;
  if (kEntityLayerRules.composesPixels) return Shown();
  return noImage ? nullptr : sprite;
}

void CEntityCacheEntry::BlockCodes(int changed, int plain) {
  for (int by = 0; by + 1 < rows; ++by)
    for (int bx = 0; bx + 1 < columns; ++bx)
      codes_[by * (columns - 1) + bx] = BlockCode(*grid_, by, bx, changed, plain, LitUnlitLevel);
}

// The lit pixels, run by run, each run cut at block borders. The header and
// row tables are the source's (the row offsets make relocation a no-op on
// this platform, so neither sprite is ever rewritten).
void CEntityCacheEntry::Produce(int changed, int ambient) {
  using namespace runsprite;
  // Double-buffered, the new image goes to second while first still holds the last result, which
  // unchanged blocks copy from.
  uint8_t* out = doubleBuffer ? second : first;
  const uint8_t* other = doubleBuffer ? first : nullptr;
  std::memcpy(out, sprite, sprite->pixelOffset);
  TintSpan tint = nullptr;
  // Ambient drawing uses only channel 0's edges, through the fill variants when shadowMark is set.
  if (ambient)
    tint = shadowMark ? (LitIs565 ? LitSpanTintFill565 : LitSpanTintFill555)
                      : (LitIs565 ? LitSpanTinted565 : LitSpanTinted555);
  const uint8_t* row = RowTable(sprite);
  for (int r = 0; r < height && row < RowTableEnd(sprite); ++r, row = NextRow(row)) {
    if (alternateRows && (r & 1)) continue;
    const int by = r / kBlock, inBlock = r % kBlock;
    // One row offset locates the pixels in source and output alike, as both share the header and
    // row tables.
    const size_t rowOffset = ReadU32(row + 2);
    const auto* src = reinterpret_cast<const uint16_t*>(PixelData(sprite) + rowOffset);
    auto* dst = reinterpret_cast<uint16_t*>(out + sprite->pixelOffset + rowOffset);
    const uint16_t* prev = other ? reinterpret_cast<const uint16_t*>(other + sprite->pixelOffset + rowOffset) : nullptr;
    for (int i = 0, at = 0; i < RowRunCount(row); ++i) {
      const int rx = RunX(row, i), n = RunLength(row, i);
      // A run is cut where it crosses a block border: x 30, length 40 gives pieces of 2, 32 and 6
      // in blocks 0, 1 and 2.
      for (int done = 0; done < n;) {
        const int x = rx + done, bx = x / kBlock, offset = x % kBlock;
        const int piece = std::min(n - done, kBlock - offset);
        const int code = codes_[by * (columns - 1) + bx];
        uint16_t* d = dst + at + done;
        const uint16_t* s = src + at + done;
        // An unchanged block keeps the last result: copied from first when double-buffered,
        // already in place when not.
        if (code == -1) {
          if (changed) std::memcpy(d, s, piece * sizeof(uint16_t));
          else if (prev) std::memcpy(d, prev + at + done, piece * sizeof(uint16_t));
        } else {
          const LightLevels &tl = grid_->At(by, bx), &tr = grid_->At(by, bx + 1), &bl = grid_->At(by + 1, bx),
                            &br = grid_->At(by + 1, bx + 1);
          const int32_t l0 = EdgeAt(tl, bl, 0, inBlock), r0 = EdgeAt(tr, br, 0, inBlock);
          if (tint) {
            tint(d, s, static_cast<uint32_t>(l0), static_cast<uint32_t>(r0), piece, offset);
          } else {
            // The blitter gets this row's left and right edge levels, channels 0 and 1 packed low
            // and high and channel 2 alone.
            const uint32_t leftLo = static_cast<uint32_t>(l0) | static_cast<uint32_t>(EdgeAt(tl, bl, 1, inBlock)) << 16;
            const uint32_t rightLo = static_cast<uint32_t>(r0) | static_cast<uint32_t>(EdgeAt(tr, br, 1, inBlock)) << 16;
            LitBlitterTable[code](d, s, leftLo, static_cast<uint32_t>(EdgeAt(tl, bl, 2, inBlock)), rightLo,
                                  static_cast<uint32_t>(EdgeAt(tr, br, 2, inBlock)), piece, offset);
          }
        }
        done += piece;
      }
      // at steps over the run's pixels, as the runs of a row are stored back to back.
      at += n;
    }
  }
}

void CEntityCacheEntry::Render(int changed) {
  sprite = record.sprite;
  renderFlag = 0;
  // The sprite must match the corner grid built at construction, since codes_ and the grid were
  // sized from it.
  if (!sprite || !Fits(sprite) || !first || !grid_ || !grid_->cells || !codes_ || sprite->width <= 0 ||
      sprite->height <= 0 || (sprite->width - 1) / kBlock + 2 != columns ||
      (sprite->height - 1) / kBlock + 2 != rows) {
    // No sprite, or one this entry cannot hold: no image.
    noImage = 1;
    lastFlags = record.flags;
    return;
  }
  if (!lit) {
    lastFlags = record.flags;
    return;
  }
  width = sprite->width;
  height = sprite->height;
  const int levelMode = lights_ ? lights_->levelMode : 0;
  const int64_t x = record.x, y = record.y;
  // An entry that only lights its corners counts as unshrouded.
  const bool asks = shroud_ && kEntityLayerRules.composesPixels;
  const int shrouded = asks ? shroud_->AnyShroud(record.x, record.y, HeldSum(x + width), HeldSum(y + height)) : 0;
  ambientOnly = 0;
  int grownShrouded = 0;
  // Ambient-only lighting is tried for an unshrouded entity with no reference area and level mode
  // 0 when g_MMXFlag is set; its shroud check widens by 64 pixels, one cell, on each side.
  if (!shrouded && g_MMXFlag && record.reference == 0 && levelMode == 0) {
    ambientOnly = 1;
    grownShrouded = asks ? shroud_->AnyShroud(HeldSum(x - 64), HeldSum(y - 64), HeldSum(x + width + 64),
                                              HeldSum(y + height + 64))
                         : 0;
  }
  // Must precede the computation so previousCells holds the last levels for BlockCode to compare.
  grid_->SwapBuffers();
  noImage = 0;
  const int rebuild = record.flags & kEntityLightGrid ? 1 : 0;
  if (ambientOnly) {
    const int ax = HeldSum(x + (record.mode == 8 ? record.baseOffset / 2 : 0));
    const bool fogged = grid_->ComputeAmbient(ax, record.y, record.mode, record.modeValue, record.reference,
                                              grownShrouded, record.flags, rebuild) != 0;
    // An ambient result with no corner below 63 falls back to non-ambient drawing, which can later
    // flatten the source unlit, unless the rule keeps full fog lit.
    ambientOnly = fogged || (kEntityLayerRules.fullAmbientFogLit && grid_->allFull) ? 1 : 0;
  } else {
    if (lights_) {
      // Cover tiles take every light; other entities only those culled for their mode and value.
      if (record.flags & kEntityCoverTile) lights_->ActivateAll();
      else lights_->CullLights(lights.value, record.mode, record.modeValue);
    }
    grid_->ComputeLit(record.x, record.y, record.mode, record.modeValue, record.reference, shrouded, record.flags, nullptr,
                      nullptr, rebuild);
  }
  renderFlag = changed;
  // Without pixel composition only corner levels are kept; alternate-row entries are flagged
  // ambient.
  if (!kEntityLayerRules.composesPixels) {
    if (alternateRows) ambientOnly = 1;
    lastFlags = record.flags;
    return;
  }
  const int ambientDrawing = ambientOnly || alternateRows;
  BlockCodes(changed, ambientDrawing);
  const int blocks = (rows - 1) * (columns - 1);
  const int oldFlags = lastFlags;
  lastFlags = record.flags;
  // Every block unchanged: an out-of-sync double buffer gets first copied into second, and a
  // single buffer is refilled only when the mirror or flip flags (0x60) changed.
  if (std::all_of(codes_, codes_ + blocks, [](int32_t c) { return c == -1; })) {
    if (doubleBuffer && !inSync) FlattenSprite(second, reinterpret_cast<const RunSprite*>(first));
    inSync = 1;
    if (!doubleBuffer && ((oldFlags ^ record.flags) & 0x60)) Refill();
    return;
  }
  inSync = 0;
  // Under these conditions the computed levels are not applied: the source is flattened unlit into
  // each buffer, which are then in sync.
  if (!shrouded && !ambientDrawing && record.reference == 0 && levelMode == 0) {
    FlattenSprite(first, sprite);
    if (doubleBuffer) FlattenSprite(second, sprite);
    inSync = 1;
  } else {
    Produce(changed, ambientDrawing);
  }
  // Single-buffered entries refill the surface now; double-buffered ones do it in SwapBuffers.
  if (!doubleBuffer) Refill();
}

void CEntityCacheEntry::Refill() {
  if (surfaceState == kEntrySurface && first)
    RefillEntrySurface(device_.Get(), reinterpret_cast<const RunSprite*>(first), lastFlags);
}

void CEntityCacheEntry::SwapBuffers() {
  if (!doubleBuffer) return;
  std::swap(first, second);
  // Keeps raw_[0] the allocation behind first.
  std::swap(raw_[0], raw_[1]);
  // After the swap first holds the new image; it is uploaded only when the two buffers differ.
  if (!inSync) Refill();
}
