#pragma once
// One 64 x 64 cell of the tile layer: the placed tile (with its overlay
// composed), its light grid and its lit rendition, kept from frame to frame.
// Only the 32 x 32 blocks whose corner light changed are drawn again.
#include <cstdint>

#include "DevicePart.h"

class CLightManager;
class CAmbientField;
class CShroudMap;
class CObjectLightGrid;
struct RunSprite;

// layer_device: the device side of a cell. MakeCellSurface gives the part a
// 64 x 64 surface of its own when the device can blit one, and answers the
// cell's hardware-surface state (kCellSurface, or 0: drawn by the processor);
// RefillCellSurface copies a cell image (64 rows of 64 pixels) into it.
int MakeCellSurface(DevicePart* part);
void RefillCellSurface(DevicePart* part, const uint16_t* pixels);
// layer_device: the device is told that a cell is about to rewrite the image
// `pixels` (its work buffer), which it may hold a copy of.
void ForgetCellImage(DevicePart* part, const uint16_t* pixels);

// Bits of a placement's flags word (the host's): reflecting ground, water
// (reflections ripple on it), and the Direct3D tile's ripple of all nine
// grid points or, without that, of its bottom row.
enum : int32_t {
  kTileReflecting = 0x1,
  kTileWater = 0x2,
  kTileRippleAll = 0x4,
  kTileRippleBottom = 0x8,
  kTileFlagged = kTileReflecting | kTileWater,  // drawn again over the entities' reflections
};

// layer_device: how the device's cells and placements work. A device that
// draws each cell's tile itself, lit per corner, has its cells compute only
// their light grids (no lit pixels), without asking the shroud map, reusing
// the ambient field's values; its placements count as changed (forcing the
// tile's upload) only when the whole layer is dirty.
struct CellRules {
  int32_t composesPixels;    // 1: Render draws the lit rendition
  int32_t asksShroud;        // 0: the cell counts as unshrouded
  int32_t ambientReuse;      // the reuse argument of ComputeAmbient
  int32_t changedByNewTile;  // 1: a new tile or overlay makes a placement changed
  int32_t fullAmbientFogLit; // 1: an ambient-lit cell stays so where the field is full
};
extern const CellRules kCellRules;

class CTileCell {
 public:
  static constexpr int kSize = 64;
  static constexpr int kPixels = kSize * kSize;
  static constexpr int kCellSurface = 10;

  CTileCell(CLightManager* lights, CAmbientField* ambient, CShroudMap* shroud, const DevicePart* device);
  ~CTileCell();
  CTileCell(const CTileCell&) = delete;
  CTileCell& operator=(const CTileCell&) = delete;

  void SetPlacement(const uint16_t* tile, const RunSprite* overlay, int x, int y, int planeMode, int planePosition,
                    int area, CTileCell* left, CTileCell* up, int changed);
  void Render();
  void SwapBuffers();
  // The cell shows its current buffer.
  bool HasImage() const { return !empty && !unplaced && current; }
  // May this cell lend its light grid to a neighbour placed in plane
  // `mode` and `area`?
  bool CanLend(int mode, int inArea) const;
  DevicePart* Device() const { return device_.Get(); }
  CObjectLightGrid* Grid() const { return grid_; }

  int32_t phase = 0;
  int32_t fresh = 0;
  int32_t placementFlags = 0;
  int32_t covered = 0;
  int32_t planeMode = 0, planePosition = 0;
  int32_t ambientOnly = 0, shrouded = 0, changed = 0;
  const uint16_t* tileSource = nullptr;
  uint16_t* current = nullptr;
  uint16_t* second = nullptr;
  uint16_t* work = nullptr;
  int32_t doubleBuffer = 1;
  const uint16_t* lastTile = nullptr;
  const RunSprite* lastOverlay = nullptr;
  int32_t codes[4] = {};
  int32_t empty = 1, inSync = 0, flatWord = 0, unplaced = 1;
  int32_t x = 0, y = 0, area = 0;
  CTileCell* left = nullptr;
  CTileCell* up = nullptr;
  int32_t needsRender = 0;
  int32_t surfaceState = 0;

 private:
  void BlockCodes(int lit);
  void DrawBlock(int block, uint16_t* out, const uint16_t* other);
  void RefillSurface();

  CLightManager* lights_;
  CShroudMap* shroud_;
  CObjectLightGrid* grid_ = nullptr;
  void* raw_[3] = {};
  DevicePartCopy device_;
};
