#pragma once
// The tile layer: a grid of 64 x 64 screen cells that scrolls with the view.
#include <cstdint>
#include <vector>

#include "DevicePart.h"

class CVideoMem;
class CLightManager;
class CAmbientField;
class CShroudMap;
class CEntityGroup;
class CDepthBuffer;
struct RunSprite;

class CTileUnit {
 public:
  CTileUnit(int width, int height, CLightManager* lights, CAmbientField* ambient, CShroudMap* shroud,
            const DevicePart* device);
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
  // Zeroes the time words of every cell's light grid (lit again at next use).
  void MarkLightingStale();

  // Screen position of the cell the next PlaceTile fills.
  int CursorX() const { return cursorX_; }
  int CursorY() const { return cursorY_; }
  int32_t cursorWord = 0;      // handed to the shroud map each frame
  int32_t reflectionWord = 0;  // non-zero: entities reach down to their reflection

  // The tiles placed since the frame's Scroll, with their arguments.
  struct Placement {
    const uint16_t* tile;
    const RunSprite* overlay;
    int32_t planeMode, planePosition, area, flags, overlayPlanePosition;
  };
  const std::vector<Placement>& Placements() const { return placements_; }

 private:
  std::vector<Placement> placements_;
  int width_;
  int originX_ = 0, originY_ = 0, alignedX_ = 0;
  int cursorX_ = 0, cursorY_ = 0;
  CEntityGroup* entities_ = nullptr;
  CDepthBuffer* depth_ = nullptr;
  DevicePartCopy device_;
};
