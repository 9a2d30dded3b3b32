// Tile cells: placement, lighting and the block-wise rendition.
#include "TileCell.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Blit.h"
#include "BlockCode.h"
#include "LightManager.h"
#include "LitSpans.h"
#include "ObjectLightGrid.h"
#include "Processor.h"
#include "ShroudMap.h"

namespace {

// A cell splits into four 32 x 32 blocks numbered row by row, so block b lies in column b & 1 and
// row b >> 1.
constexpr int kBlock = 32;
constexpr size_t kBufferBytes = CTileCell::kPixels * sizeof(uint16_t);
// The 32 spare bytes leave room for AlignedView's step forward.
constexpr size_t kRawBytes = kBufferBytes + 32;

// A zeroed buffer: the 32-aligned view of a raw block of kRawBytes.
uint16_t* AlignedView(void* raw) {
  if (!raw) return nullptr;
  // Rounds down to 32 and then always steps a further 32 bytes. A block 8 bytes past a boundary
  // yields a view 24 bytes in, and an aligned block yields one 32 bytes in, so the view always
  // fits inside kRawBytes.
  const uintptr_t p = (reinterpret_cast<uintptr_t>(raw) & ~uintptr_t{31}) + 32;
  return reinterpret_cast<uint16_t*>(p);
}

int Clamp63(int v) { return std::clamp(v, 0, 63); }

void CopyBlock(uint16_t* dst, const uint16_t* src, int block) {
  // Block 3 starts at 1 * 32 * 64 + 32 = 2080 pixels. Each of its 32 rows copies 64 bytes at a
  // stride of 64 pixels.
  const int offset = (block >> 1) * kBlock * CTileCell::kSize + (block & 1) * kBlock;
  for (int row = 0; row < kBlock; ++row) {
    const int at = offset + row * CTileCell::kSize;
    CopyRow(dst + at, src + at, kBlock * sizeof(uint16_t));
  }
}

}  // namespace

CTileCell::CTileCell(CLightManager* lights, CAmbientField* ambient, CShroudMap* shroud, const DevicePart* device)
    : lights_(lights), shroud_(shroud), device_(device) {
  // The views are set only when all three blocks are allocated. Otherwise current, second and work
  // stay null, and HasImage and Render treat the cell as having no image.
  for (void*& raw : raw_) raw = std::calloc(1, kRawBytes);
  if (raw_[0] && raw_[1] && raw_[2]) {
    current = AlignedView(raw_[0]);
    second = AlignedView(raw_[1]);
    work = AlignedView(raw_[2]);
  }
  // A failed grid allocation leaves grid_ null, which Render checks before any lighting.
  grid_ = new (std::nothrow) CObjectLightGrid(kSize, kSize, lights, ambient, shroud);
  if (device_.Get()) surfaceState = MakeCellSurface(device_.Get());
}

CTileCell::~CTileCell() {
  delete grid_;
  for (void* raw : raw_) std::free(raw);
}

bool CTileCell::CanLend(int mode, int inArea) const {
  return !empty && !unplaced && current && planeMode == mode && area == inArea;
}

void CTileCell::SetPlacement(const uint16_t* tile, const RunSprite* overlay, int atX, int atY, int mode,
                             int position, int placementArea, CTileCell* leftCell, CTileCell* upCell,
                             int isChanged) {
  // Computed before lastTile and lastOverlay are overwritten, because it decides whether the work
  // buffer must be composed again.
  const bool differs = tile != lastTile || overlay != lastOverlay;
  lastTile = tile;
  lastOverlay = overlay;
  x = atX;
  y = atY;
  planeMode = mode;
  planePosition = position;
  area = placementArea;
  left = leftCell;
  up = upCell;
  changed = isChanged;
  // A null tile empties the cell and returns before unplaced is cleared. A cell whose placements
  // so far were all empty therefore stays unplaced, and neighbours drop it in Render.
  if (!tile) {
    tileSource = nullptr;
    empty = 1;
    needsRender = 0;
    return;
  }
  empty = 0;
  // ForgetCellImage runs before work is rewritten. The tile is copied into work, and the overlay
  // is then blitted opaque over it. With the same tile and overlay pointers as last time, the
  // earlier composition is reused.
  if (overlay && work && differs) {
    ForgetCellImage(device_.Get(), work);
    std::memcpy(work, tile, kBufferBytes);
    BlitOpaque(work, overlay, kSize, kSize, 0, 0, 0);
  }
  tileSource = overlay && work ? work : tile;
  needsRender = 1;
  unplaced = 0;
}

// Codes of the four blocks: -1 unchanged light, else the lit-blitter class.
void CTileCell::BlockCodes(int lit) {
  for (int block = 0; block < 4; ++block)
    codes[block] = BlockCode(*grid_, block >> 1, block & 1, changed, !lit, LitUnlitLevel);
}

namespace {

// 8.8 edge values of one block edge, all three channels, stepped per row.
struct Edge {
  int32_t value[3], step[3];
  Edge(const LightLevels& top, const LightLevels& bottom) {
    for (int c = 0; c < 3; ++c) {
      const int t = Clamp63(top.lane[c]), b = Clamp63(bottom.lane[c]);
      value[c] = t * 256;
      // Values are 8.8 fixed point, stepped so that 32 rows reach the bottom corner. Top 10 and
      // bottom 42 give value 2560 and step 256, and after 32 rows 10752 = 42 * 256.
      step[c] = (b - t) * 8;
    }
  }
  // Packs lanes 0 and 1 into the low and high halves of one word; lane 2 goes alone in Hi.
  uint32_t Lo() const { return static_cast<uint32_t>(value[0]) | static_cast<uint32_t>(value[1]) << 16; }
  uint32_t Hi() const { return static_cast<uint32_t>(value[2]); }
  void Advance() {
    for (int c = 0; c < 3; ++c) value[c] += step[c];
  }
};

}  // namespace

void CTileCell::DrawBlock(int block, uint16_t* out, const uint16_t* other) {
  const int bx = block & 1, by = block >> 1;
  const int code = codes[block];
  LitSpan span = nullptr;
  TintSpan tint = nullptr;
  if (flatWord) {
    // The flat-word path takes a level blitter from lane 0 of the block's top-left corner. With
    // code -1 or no blitter, the block is copied from the tile when changed, or else from the
    // other buffer when double-buffered.
    if (code != -1) span = PickLevelBlitter(Clamp63(grid_->At(by, bx).lane[0]));
    if (!span) {
      if (changed) CopyBlock(out, tileSource, block);
      else if (doubleBuffer) CopyBlock(out, other, block);
      return;
    }
  } else if (code == -1) {
    // The light is unchanged here, so the block only needs to match the other buffer. A single
    // buffer already holds it.
    if (doubleBuffer) CopyBlock(out, other, block);
    return;
  } else if (ambientOnly) {
    // Ambient-only cells use the tinted span, which takes lane 0 of the left and right edges only.
    tint = LitIs565 ? LitSpanTinted565 : LitSpanTinted555;
  } else {
    span = LitBlitterTable[code];
  }
  if (!span && !tint) return;
  Edge leftEdge(grid_->At(by, bx), grid_->At(by + 1, bx));
  Edge rightEdge(grid_->At(by, bx + 1), grid_->At(by + 1, bx + 1));
  const int offset = by * kBlock * kSize + bx * kBlock;
  // Each row interpolates between the left and right edge values. The edges then advance one row
  // toward their bottom corners.
  for (int row = 0; row < kBlock; ++row) {
    uint16_t* d = out + offset + row * kSize;
    const uint16_t* s = tileSource + offset + row * kSize;
    if (tint) {
      tint(d, s, static_cast<uint32_t>(leftEdge.value[0]), static_cast<uint32_t>(rightEdge.value[0]), kBlock, 0);
    } else {
      span(d, s, leftEdge.Lo(), leftEdge.Hi(), rightEdge.Lo(), rightEdge.Hi(), kBlock, 0);
    }
    leftEdge.Advance();
    rightEdge.Advance();
  }
}

void CTileCell::Render() {
  if (empty || unplaced || !needsRender) return;
  // Neighbours never placed are dropped, so their grids are not borrowed.
  if (left && left->unplaced) left = nullptr;
  if (up && up->unplaced) up = nullptr;
  needsRender = 0;
  ambientOnly = 0;
  // needsRender is cleared before this check, so a cell without buffers is not retried until it is
  // placed again.
  if (!grid_ || !grid_->cells || !current || !tileSource) return;  // no image without its buffers

  const int levelMode = lights_ ? lights_->levelMode : 0;
  const bool asks = shroud_ && kCellRules.asksShroud;
  shrouded = asks ? shroud_->AnyShroud(x, y, x + kSize, y + kSize) : 0;
  int grownShrouded = 0;
  // The ambient path needs no shroud on the cell, g_MMXFlag set, area 0 and level mode 0. The
  // shroud test is then widened to three cells square around the cell.
  if (!shrouded && g_MMXFlag && area == 0 && levelMode == 0) {
    ambientOnly = 1;
    grownShrouded = asks ? shroud_->AnyShroud(x - kSize, y - kSize, x + 2 * kSize, y + 2 * kSize) : 0;
  }
  grid_->SwapBuffers();
  // A neighbour's grid is lent only when its shroud, ambient and plane-position state match this
  // cell's state for this frame.
  auto lent = [this](const CTileCell* n) -> const CObjectLightGrid* {
    if (!n || n->shrouded != shrouded || n->ambientOnly != ambientOnly || n->planePosition != planePosition)
      return nullptr;
    return n->grid_;
  };
  if (ambientOnly) {
    const bool fogged =
        grid_->ComputeAmbient(x, y, planeMode, planePosition, area, grownShrouded, 0, kCellRules.ambientReuse) != 0;
    // The ambient path stays only if ComputeAmbient reports fog, or the rules allow it where the
    // grid is all full.
    ambientOnly = fogged || (kCellRules.fullAmbientFogLit && grid_->allFull) ? 1 : 0;
  } else {
    grid_->ComputeLit(x, y, planeMode, planePosition, area, shrouded, 0, lent(left), lent(up), 1);
  }
  if (!kCellRules.composesPixels) return;

  uint16_t* out = doubleBuffer ? second : current;
  BlockCodes(!ambientOnly && !flatWord);
  // When all four codes are -1 nothing is redrawn. The second buffer is copied from current once,
  // so both buffers agree, and inSync records that.
  if (std::all_of(codes, codes + 4, [](int c) { return c == -1; })) {
    if (doubleBuffer && !inSync) std::memcpy(second, current, kBufferBytes);
    inSync = 1;
    return;
  }
  inSync = 0;
  // An unshrouded, fully lit plain cell copies the tile straight into current, and into second
  // when double-buffered.
  if (!shrouded && !ambientOnly && area == 0 && levelMode == 0) {
    CopyRow(current, tileSource, kBufferBytes);
    if (doubleBuffer) CopyRow(second, current, kBufferBytes);
    inSync = 1;
  } else {
    const uint16_t* other = out == current ? second : current;
    for (int block = 0; block < 4; ++block) DrawBlock(block, out, other);
  }
  // Single-buffered cells refresh their surface now. Double-buffered ones refresh it in
  // SwapBuffers, after the swap.
  if (!doubleBuffer) RefillSurface();
}

void CTileCell::RefillSurface() {
  if (surfaceState == kCellSurface && current) RefillCellSurface(device_.Get(), current);
}

void CTileCell::SwapBuffers() {
  if (doubleBuffer) std::swap(current, second);
  if (!inSync) RefillSurface();
}
