#pragma once
// The screen's depth map, written only inside the frame's dirty rectangles.
#include <cstdint>
#include <vector>

class CDepthBuffer {
 public:
  CDepthBuffer(int width, int height);
  void Reset();
  void AddDirtyRect(int left, int top, int right, int bottom);
  // A null buffer selects the internal one (extra pitch 0).
  void SetTarget(uint16_t* buffer, int extraPitch);
  uint16_t* Pixels() { return internal_.data(); }

 private:
  std::vector<uint16_t> internal_;
  uint16_t* active_ = nullptr;
  int32_t activeExtraPitch_ = 0;
  int32_t hasRectangles_ = 0;
};
