#pragma once
// The tile layer: a grid of 64 x 64 screen cells, one column and one row more
// than the screen needs, that scrolls with the view. Whole-cell moves rotate
// the grid instead of rendering again; cells re-light in turn over the tile
// cache cycle. It also collects the screen rectangles of flagged cells and
// hands overlays that stand in front of entities to the entity layer.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "DevicePart.h"
#include "MorvaneRender.h"

class CVideoMem;
class CLightManager;
class CAmbientField;
class CShroudMap;
class CEntityGroup;
class CDepthBuffer;
class CTileCell;
struct RunSprite;

class CTileUnit {
 public:
  CTileUnit(int width, int height, CLightManager* lights, CAmbientField* ambient, CShroudMap* shroud,
            const DevicePart* device);
  ~CTileUnit();
  CTileUnit(const CTileUnit&) = delete;
  CTileUnit& operator=(const CTileUnit&) = delete;
  void SetEntityGroup(CEntityGroup* entities) { entities_ = entities; }
  void SetDepthBuffer(CDepthBuffer* depth) { depth_ = depth; }
  CEntityGroup* Entities() const { return entities_; }
  CDepthBuffer* Depth() const { return depth_; }

  void Scroll(int x, int y);
  void PlaceTile(const uint16_t* tile, const RunSprite* overlay, int planeMode, int planePosition, int area,
                 int flags, int overlayPlanePosition);
  void Prepare();
  // tile_draw unit: the cells into the target.
  void Draw(CVideoMem* target);
  void SetCacheMode(int cycleLength, int doubleBuffer);
  void SetCellWord(int value);
  // tile_draw unit: the cells whose device-surface state equals `state`.
  int CountCells(int state);
  // The depth ramp of every visible cell with an image or under the shroud,
  // when the depth buffer has dirty rectangles (the end of every Draw).
  void WriteDepth() const;
  // tile_draw unit of a device that draws cells as textured triangles, called
  // by its entity drawing: every visible cell again over the entities'
  // reflections (flagged cells half transparent); the flags word of the
  // first flagged cell overlapping the screen rectangle, or 0; the shroud
  // over the finished scene.
  void DrawReflections();
  int FindFlaggedCell(int left, int top, int right, int bottom);
  void DrawShroud();
  // After Dark or the ambient colour changed: every cell's light grid is lit
  // afresh at its next use, its individual-light lists built again.
  void MarkLightingStale();
  // Swaps every cell that holds a newer rendition in its second buffer.
  void SwapFresh();

  // Screen position of the cell the next PlaceTile fills.
  int CursorX() const { return cursorX_; }
  int CursorY() const { return cursorY_; }
  int32_t cursorWord = 0;      // handed to the shroud map each frame
  int32_t reflectionWord = 0;  // non-zero: entities reach down to their reflection

  // The visible cells, row by row from the aligned origin: f(cell, screen x,
  // screen y).
  template <class F>
  void ForEachVisible(F&& f) const {
    const int x0 = static_cast<int>(alignedX_ - originX_), y0 = static_cast<int>(alignedY_ - originY_);
    for (int row = 0, y = y0; row < rows_ && y < height_; ++row, y += 64)
      for (int column = 0, x = x0; column < columns_ && x < width_; ++column, x += 64)
        if (CTileCell* cell = cells_[static_cast<size_t>(row) * columns_ + column]) f(*cell, x, y);
  }
  // The 64-pixel cell holding offset v (rounded towards minus infinity).
  static int64_t CellIndex(int64_t v) { return v >= 0 ? v / 64 : -((63 - v) / 64); }
  // The same as ForEachVisible, for the visible cells that overlap the screen rectangle
  // [left, right) x [top, bottom) only, in the same order.
  template <class F>
  void ForEachVisibleIn(int left, int top, int right, int bottom, F&& f) const {
    const int64_t x0 = alignedX_ - originX_, y0 = alignedY_ - originY_;
    const int64_t c0 = std::max<int64_t>(0, CellIndex(left - x0)), r0 = std::max<int64_t>(0, CellIndex(top - y0));
    for (int64_t row = r0, y = y0 + 64 * r0; row < rows_ && y < height_ && y < bottom; ++row, y += 64)
      for (int64_t column = c0, x = x0 + 64 * c0; column < columns_ && x < width_ && x < right; ++column, x += 64)
        if (CTileCell* cell = cells_[static_cast<size_t>(row * columns_ + column)])
          f(*cell, static_cast<int>(x), static_cast<int>(y));
  }
  template <class F>
  void ForEachCell(F&& f) const {
    for (CTileCell* cell : cells_)
      if (cell) f(*cell);
  }
  // The visible cell under screen pixel (x, y), or null.
  CTileCell* CellAt(int x, int y) const;
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int AllDirty() const { return allDirty_; }

  // The frame's flagged-cell rectangles (left, right, top, bottom).
  struct FlaggedRects {
    int32_t count = 0;
    std::vector<int32_t> left, right, top, bottom;
  };
  const FlaggedRects& Flagged() const { return flagged_; }

 private:
  void Rotate(int64_t dx, int64_t dy);
  void ExtendFlagged(int cx, int cy);
  void CloseRun();
  void HandOver(const RunSprite* overlay, int cx, int cy, int planeMode, int overlayPlanePosition, int area);
  void GivePhases();
  bool Placeable() const;

  int32_t width_, height_;
  int32_t columns_, rows_;
  CLightManager* lights_;
  CShroudMap* shroud_;
  CEntityGroup* entities_ = nullptr;
  CDepthBuffer* depth_ = nullptr;
  int32_t allDirty_ = 1;
  int64_t originX_ = 0, originY_ = 0, alignedX_ = 0, alignedY_ = 0;
  std::vector<CTileCell*> cells_;  // row by row, first the cell at the aligned origin
  size_t cursor_ = 0;
  int32_t cursorX_ = 0, cursorY_ = 0;
  int32_t notFirstRow_ = 0;
  int32_t cycle_ = -1, doubleBuffer_ = 0, phase_ = 0;  // -1: no mode set yet
  FlaggedRects flagged_;
  int32_t runLeft_ = 0, runRight_ = -1, runTop_ = 0, runBottom_ = 0;
  EntityRecord overlayRequest_{};
  int32_t overlayKey_[4] = {};
  DevicePartCopy device_;
};
