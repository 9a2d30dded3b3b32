#pragma once
// The drifting ground fog. The host feeds one density value per 64-pixel cell
// of the visible area each frame (row by row, after BeginFrame); the object
// light grids sample it at their corners, where it is interpolated at the
// point's ground position, modulated by value noise fixed to the world, faded
// out with height and turned into a level 0 .. 63 (63 = clear).
#include <cstdint>
#include <memory>

class CAmbientField {
 public:
  CAmbientField(int width, int height);
  ~CAmbientField();
  CAmbientField(const CAmbientField&) = delete;
  CAmbientField& operator=(const CAmbientField&) = delete;

  void BeginFrame(int scrollX, int scrollY);
  // Stores the next cell value; values beyond the grid, or fed before the
  // first frame, are ignored.
  void Feed(float value);
  void SetInterval(int value) { interval = value; }
  // Full strength up to height value, fading out over divisor above it; a
  // divisor of 0 or below makes the fade a step at value.
  void SetScale(int value, int divisor);
  // The interpolated fed value at the ground position of world (x, z).
  float Sample(int x, int z) const;
  // The fog level 0 .. 63 at a world point (x, y, z).
  int LevelAt(const int32_t* point) const;
  // 1 when a fed value under the screen rectangle is non-zero.
  int QueryRect(int left, int top, int right, int bottom) const;
  float Value(int column, int row) const { return values[static_cast<size_t>(row) * columns + column]; }

  int32_t screenWidth, screenHeight;
  int32_t centreX, centreY;
  int32_t columns, rows;
  int32_t count;
  int32_t cellOffsetX = 0, cellOffsetY = 0;
  int32_t scrollX = 0, scrollY = 0;
  int32_t alignedX = 0, alignedY = 0;
  int32_t feedColumn = 0;
  int32_t marginX;
  int32_t skipColumn = 0;
  std::unique_ptr<float[]> values;  // count values, zeroed at construction
  int32_t feed = 0;                 // index of the next fed value
  float strength = 0.7f;
  int32_t noiseOffsetX = 0, noiseOffsetY = 0, noiseOffsetZ = 0;
  int32_t fogBottom = 2;
  int32_t fogThickness = 128;
  float fogScale = 0.0078125f;
  int32_t hostWord = 0;
  int32_t interval = 0;

 private:
  bool framed_ = false;  // a frame has begun: feeding is allowed
  float HeightFactor(int64_t h) const;
};
