// The tile layer: scrolling, placement, flagged rectangles and the cache
// cycle. Its drawing into the target is the tile_draw unit's.
#include "TileUnit.h"

#include <algorithm>
#include <cstdlib>

#include "DepthBuffer.h"
#include "EntityGroup.h"
#include "LightManager.h"
#include "ObjectLightGrid.h"
#include "RendererRandom.h"
#include "ShroudMap.h"
#include "TileCell.h"

namespace {

constexpr int kCell = CTileCell::kSize;

// The origin minus its remainder by 64, the remainder taking the dividend's
// sign (negative origins round toward zero).
int64_t Aligned(int64_t v) { return v - v % kCell; }

void Forget(CTileCell* cell) {
  // Called for cells that Rotate wraps round to a new screen position; their light grid's times
  // are reset.
  if (CObjectLightGrid* grid = cell->Grid()) grid->ResetTimes();
}

}  // namespace

CTileUnit::CTileUnit(int width, int height, CLightManager* lights, CAmbientField* ambient, CShroudMap* shroud,
                     const DevicePart* device)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      columns_((width_ - 1) / kCell + 2),
      rows_((height_ - 1) / kCell + 2),
      lights_(lights),
      shroud_(shroud),
      device_(device) {
  const size_t count = static_cast<size_t>(columns_) * rows_;
  cells_.assign(count, nullptr);
  for (size_t i = count; i-- > 0;) {
    // Cells that fail to allocate stay null. Placeable and the loops over cells_ skip them.
    cells_[i] = new (std::nothrow) CTileCell(lights, ambient, shroud, device);
    if (cells_[i]) cells_[i]->fresh = 0;
  }
  SetCacheMode(0, 0);
  // Sized to the cell count, which is the most rectangles CloseRun can record.
  for (auto* v : {&flagged_.left, &flagged_.right, &flagged_.top, &flagged_.bottom}) v->assign(count, 0);
}

CTileUnit::~CTileUnit() {
  for (CTileCell* cell : cells_) delete cell;
}

CTileCell* CTileUnit::CellAt(int x, int y) const {
  CTileCell* found = nullptr;
  // Scans every visible cell, so a point on no cell yields null.
  ForEachVisible([&](CTileCell& cell, int cx, int cy) {
    if (x >= cx && x < cx + kCell && y >= cy && y < cy + kCell) found = &cell;
  });
  return found;
}

void CTileUnit::Rotate(int64_t dx, int64_t dy) {
  const auto rowBegin = [this](int row) { return cells_.begin() + static_cast<ptrdiff_t>(row) * columns_; };
  // Each step moves the grid by one cell so that cells stay with their map content. With dy > 0
  // the last row wraps to the top; with dy < 0 the first row wraps to the bottom. Only the wrapped
  // row or column is forgotten.
  for (; dy > 0; --dy) {
    std::rotate(cells_.begin(), rowBegin(rows_ - 1), cells_.end());
    for (int c = 0; c < columns_; ++c) Forget(cells_[c]);
  }
  for (; dy < 0; ++dy) {
    std::rotate(cells_.begin(), rowBegin(1), cells_.end());
    for (int c = 0; c < columns_; ++c) Forget(*(rowBegin(rows_ - 1) + c));
  }
  for (; dx > 0; --dx)
    for (int r = 0; r < rows_; ++r) {
      std::rotate(rowBegin(r), rowBegin(r) + columns_ - 1, rowBegin(r) + columns_);
      Forget(*rowBegin(r));
    }
  for (; dx < 0; ++dx)
    for (int r = 0; r < rows_; ++r) {
      std::rotate(rowBegin(r), rowBegin(r) + 1, rowBegin(r) + columns_);
      Forget(*(rowBegin(r) + columns_ - 1));
    }
}

void CTileUnit::Scroll(int x, int y) {
  // A jump of more than half the screen marks everything dirty, and the rotation below is skipped.
  if (std::llabs(x - originX_) > width_ / 2 || std::llabs(y - originY_) > height_ / 2) allDirty_ = 1;
  originX_ = x;
  originY_ = y;
  const int64_t ax = Aligned(x), ay = Aligned(y);
  // Aligned origins moving from 128 to 64 give dx = 1, so each row turns one cell to the right.
  if (!allDirty_) Rotate((alignedX_ - ax) / kCell, (alignedY_ - ay) / kCell);
  alignedX_ = ax;
  alignedY_ = ay;
  // Placement restarts at the first cell, and the frame's flagged rectangles and open run are
  // cleared.
  cursor_ = 0;
  cursorX_ = static_cast<int>(ax - x);
  cursorY_ = static_cast<int>(ay - y);
  notFirstRow_ = 0;
  flagged_.count = 0;
  runRight_ = -1;
}

// Cover tiles: an overlay that stands in front of entities is drawn by the
// entity layer at the cell's place.
void CTileUnit::HandOver(const RunSprite* overlay, int cx, int cy, int planeMode, int overlayPlanePosition,
                         int area) {
  if (!entities_) return;
  // The key is -1 followed by the cell's map position (origin plus screen offset). The record and
  // key are members, reused by every call.
  overlayKey_[0] = -1;
  overlayKey_[1] = static_cast<int32_t>(originX_ + cx);
  overlayKey_[2] = static_cast<int32_t>(originY_ + cy);
  overlayKey_[3] = 0;
  EntityRecord& r = overlayRequest_;
  r = EntityRecord{};
  r.sprite = const_cast<RunSprite*>(overlay);  // only read
  r.x = cx;
  r.y = cy;
  r.key = overlayKey_;
  r.flags = kEntityCoverTile;
  r.mode = planeMode;
  r.modeValue = overlayPlanePosition;
  r.reference = area;
  // Opacity 255 lets CoverTilePass draw it with the opaque blitter.
  r.depth = 100000;
  r.opacity = 255;
  const EntityLightBlock none{};
  entities_->QueueForDraw(&r, &none);
}

void CTileUnit::CloseRun() {
  // A run is recorded only if it overlaps the screen's interior and a slot is free. It is clamped
  // to the screen.
  if (runRight_ > 0 && runLeft_ < width_ - 1 && runBottom_ > 0 && runTop_ < height_ - 1 &&
      flagged_.count < static_cast<int32_t>(flagged_.left.size())) {
    const int i = flagged_.count++;
    flagged_.left[i] = std::max(runLeft_, 0);
    flagged_.right[i] = std::min(width_, runRight_);
    flagged_.top[i] = std::max(runTop_, 0);
    flagged_.bottom[i] = std::min(height_, runBottom_);
  }
}

void CTileUnit::ExtendFlagged(int cx, int cy) {
  // A cell starting at or before the run's right edge extends the run: a run from 0 to 64 and a
  // cell at 64 give 0 to 128. Any other cell closes the run and starts a new one.
  if (runRight_ != -1 && cx <= runRight_) {
    runRight_ = cx + kCell;
    return;
  }
  CloseRun();
  runLeft_ = cx;
  runRight_ = cx + kCell;
  runTop_ = cy;
  runBottom_ = cy + kCell;
}

bool CTileUnit::Placeable() const {
  return cursor_ < cells_.size() && cursorY_ < height_ && cells_[cursor_] != nullptr;
}

void CTileUnit::PlaceTile(const uint16_t* tile, const RunSprite* overlay, int planeMode, int planePosition, int area,
                          int flags, int overlayPlanePosition) {
  if (!Placeable()) return;  // more placements than visible cells
  CTileCell& cell = *cells_[cursor_];
  const int cx = cursorX_, cy = cursorY_;
  int covered = 0;
  // A tile fully covered by shroud is placed empty and marked covered. WriteDepth still writes
  // depth for it.
  if (tile && shroud_ && shroud_->IsRectCovered(cx, cy, cx + kCell, cy + kCell)) {
    tile = nullptr;
    overlay = nullptr;
    flags = 0;
    covered = 1;
  } else if (overlay && overlayPlanePosition != planePosition) {
    HandOver(overlay, cx, cy, planeMode, overlayPlanePosition, area);
    overlay = nullptr;
  }
  if (flags & kTileFlagged) {
    ExtendFlagged(cx, cy);
    // On flagged cells, an overlay still kept is also handed over, so it is drawn again above the
    // reflections.
    if (overlay) HandOver(overlay, cx, cy, planeMode, overlayPlanePosition, area);
  }

  // A neighbour lends its grid only if it shows an image in the same plane mode and area. The left
  // one is used only off the screen's left edge, and the up one only after the first row.
  auto lender = [&](CTileCell* n) { return n && n->CanLend(planeMode, area) ? n : nullptr; };
  CTileCell* left = cx > 0 && cursor_ > 0 ? lender(cells_[cursor_ - 1]) : nullptr;
  CTileCell* up = notFirstRow_ && cursor_ >= static_cast<size_t>(columns_) ? lender(cells_[cursor_ - columns_])
                                                                           : nullptr;

  const bool renew = allDirty_ || tile != cell.lastTile || overlay != cell.lastOverlay;
  cell.changed = allDirty_ || (renew && kCellRules.changedByNewTile) ? 1 : 0;
  if (renew) {
    cell.SetPlacement(tile, overlay, cx, cy, planeMode, planePosition, area, left, up, cell.changed);
    cell.phase = phase_;
  } else if (cell.phase != phase_) {
    cell.needsRender = 0;
  } else {
    if (cycle_) left = up = nullptr;
    cell.SetPlacement(tile, overlay, cx, cy, planeMode, planePosition, area, left, up, 0);
    cell.phase = phase_;
  }
  cell.placementFlags = flags;
  cell.covered = covered;

  ++cursor_;
  cursorX_ += kCell;
  if (cursorX_ >= width_) {
    cursorX_ = static_cast<int>(alignedX_ - originX_);
    cursorY_ += kCell;
    notFirstRow_ = 1;
    // The next row starts at its first cell, whatever this row left unplaced
    // (the spare column, or more after a negative origin).
    cursor_ = (cursor_ + columns_ - 1) / columns_ * columns_;
    CloseRun();
    runRight_ = -1;
  }
}

void CTileUnit::Prepare() {
  ForEachVisible([&](CTileCell& cell, int, int) {
    cell.Render();
    if (!doubleBuffer_) return;
    // Double-buffered changed cells swap at once. Cells rendered in their phase are marked fresh
    // and swap together at the cycle's end.
    if (cell.changed) {
      cell.SwapBuffers();
      cell.fresh = 0;
    } else if (cell.phase == phase_) {
      cell.fresh = 1;
    }
  });
  if (cycle_) {
    ++phase_;
    // Mid-cycle, the light manager is disabled when double-buffered. At the end of a cycle, fresh
    // cells swap, phases are dealt again at random, and phase_ returns to 0.
    if (phase_ < cycle_) {
      if (lights_) lights_->enabled = doubleBuffer_ ? 0 : 1;
    } else {
      SwapFresh();
      GivePhases();
      phase_ = 0;
      if (lights_) lights_->enabled = 1;
    }
  }
  allDirty_ = 0;
}

void CTileUnit::WriteDepth() const {
  // Depth is written for cells that show an image and for shroud-covered ones, at their screen
  // position and plane.
  if (!depth_ || !depth_->HasRectangles()) return;
  ForEachVisible([&](const CTileCell& cell, int x, int y) {
    if (cell.HasImage() || cell.covered) depth_->WriteTileDepth(x, y, cell.planeMode, cell.planePosition);
  });
}

void CTileUnit::SwapFresh() {
  for (CTileCell* cell : cells_)
    if (cell && cell->fresh) cell->SwapBuffers();
}

void CTileUnit::GivePhases() {
  for (CTileCell* cell : cells_) {
    if (!cell) continue;
    cell->phase = RandomPhase(cycle_);
    cell->fresh = 0;
  }
}

void CTileUnit::SetCacheMode(int cycleLength, int doubleBuffer) {
  cycleLength = std::max(cycleLength, 0);
  // Negative lengths count as 0. Turning cycling off mid-cycle is refused, and no cycle forces
  // single buffering.
  if (cycleLength == 0 && cycle_ != 0 && phase_ != 0) return;
  if (cycleLength == 0) doubleBuffer = 0;
  doubleBuffer = doubleBuffer ? 1 : 0;
  if (cycleLength == cycle_ && doubleBuffer == doubleBuffer_) return;
  // Pending fresh images are swapped in before the mode changes. The whole layer is then marked
  // dirty.
  if (doubleBuffer_) SwapFresh();
  cycle_ = cycleLength;
  doubleBuffer_ = doubleBuffer;
  for (CTileCell* cell : cells_) {
    if (!cell) continue;
    cell->fresh = 0;
    cell->doubleBuffer = doubleBuffer;
  }
  if (cycle_) GivePhases();
  phase_ = 0;
  allDirty_ = 1;
}

void CTileUnit::SetCellWord(int value) {
  for (CTileCell* cell : cells_)
    if (cell) cell->flatWord = value;
  // Every cell's flat word changes, so the whole layer is marked dirty.
  allDirty_ = 1;
}

void CTileUnit::MarkLightingStale() {
  for (CTileCell* cell : cells_)
    if (CObjectLightGrid* grid = cell ? cell->Grid() : nullptr) grid->ResetLighting();
}
