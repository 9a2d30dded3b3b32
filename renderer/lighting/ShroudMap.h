#pragma once
// The shroud that covers the ground until it is revealed: 513 x 1025 cells of
// 64 x 64 map pixels, one byte each (bits 0-3 the cover level 0 revealed ..
// 15 covered, bit 4 fixed, bits 5-7 the host's). The host reveals, saves and
// restores areas; the renderer drops entities and tiles under full cover and
// darkens the light levels of the grids where the ground is covered.
#include <cstdint>
#include <memory>

#include "LightingRules.h"

class CShroudMap {
 public:
  static constexpr int kColumns = 513;
  static constexpr int kRows = 1025;

  CShroudMap(int width, int height);
  ~CShroudMap();
  CShroudMap(const CShroudMap&) = delete;
  CShroudMap& operator=(const CShroudMap&) = delete;

  void BeginFrame(int scrollX, int scrollY, int cursorWord);
  // Screen-rectangle queries; the range reaches one cell beyond the right and
  // bottom edges.
  int AnyShroud(int left, int top, int right, int bottom) const;      // 1: some level is not 0
  int IsRectCovered(int left, int top, int right, int bottom) const;  // 0: some level below 14
  int ClassifyRect(int left, int top, int right, int bottom) const;   // 0 revealed, 2 covered, 1 mixed
  // Samples at a world point, 0 .. 1.
  float SampleBrightness(int x, int y, int z) const;
  float SampleRevealed(int x, int y, int z) const;
  // The darkening row for the cover at a world point, or null.
  const uint8_t* DarkeningTable(int x, int y, int z) const;
  int Clear();
  // The reveal area: an octagon of cells around (mapX, mapY) visited as pairs
  // of rows; size below 2 is empty.
  void Reveal(int mapX, int mapY, int a, int b, int size);
  // Returns the number of visits; buffer may be null to ask for it.
  int ReadArea(int mapX, int mapY, int size, uint8_t* buffer) const;
  void WriteArea(const uint8_t* buffer, int mapX, int mapY, int size);
  // Scales each non-fixed level by the next factor / 16, held to 0 .. 15.
  void ApplyArea(const int8_t* buffer, int mapX, int mapY, int size);
  uint8_t* Cells() { return cells.get(); }
  uint8_t Cell(int column, int row) const { return cells[static_cast<size_t>(row) * kColumns + column]; }

  int32_t screenWidth, screenHeight;
  int32_t centreX, centreY;
  int32_t scrollX = 0, scrollY = 0;
  std::unique_ptr<uint8_t[]> cells;
  int32_t shroudEnabled = 1;
  int32_t hardEdge = kLightingRules.hardShroudEdge;  // the plug-in's, as the map is made
  alignas(32) uint8_t darkeningTables[16][64];

 private:
  int32_t cursorWord_ = 0;  // stored, not read
  template <typename Visit>
  void VisitArea(int mapX, int mapY, int size, Visit visit) const;
  template <typename Cell>
  int ScanRect(int left, int top, int right, int bottom, Cell cell) const;
  void MapPixel(int x, int y, int z, int64_t* mx, int64_t* my) const;
  int Level(int64_t column, int64_t row) const;
};
