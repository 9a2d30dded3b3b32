#pragma once
// The shroud that covers the ground until it is revealed: 513 x 1025 cells of
// 64 x 64 map pixels, one byte each.
#include <cstdint>
#include <vector>

class CShroudMap {
 public:
  CShroudMap(int width, int height);
  void BeginFrame(int x, int y, int cursorWord);
  // 1 when some cell under the screen rectangle has a non-zero level.
  int AnyShroud(int left, int top, int right, int bottom);
  // 0 as soon as a cell under the rectangle is below level 14, else 1.
  int IsRectCovered(int left, int top, int right, int bottom);
  void Reveal(int mapX, int mapY, int a, int b, int size);
  int Clear();
  uint8_t* Cells() { return cells_.data(); }
  int ReadArea(int mapX, int mapY, int size, uint8_t* buffer);
  void WriteArea(const uint8_t* buffer, int mapX, int mapY, int size);
  void ApplyArea(const int8_t* buffer, int mapX, int mapY, int size);

  int32_t enabled = 0;

 private:
  std::vector<uint8_t> cells_;
};
