#pragma once
// The drifting ground fog the host feeds one value per 64-pixel cell.
#include <cstdint>

class CAmbientField {
 public:
  CAmbientField(int width, int height);
  void Feed(float value);
  void BeginFrame(int x, int y);
  void SetInterval(int interval);
  void SetScale(int value, int divisor);  // value, divisor and 1 / divisor

  int32_t hostWord = 0;
  int32_t scaleValue = 0;
  int32_t scaleDivisor = 1;
  float scaleInverse = 1.0f;
};
