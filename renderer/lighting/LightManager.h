#pragma once
// The pool of the frame's lights and the global lighting parameters.
#include <cstdint>

#include "MorvaneRender.h"

class COccluderList;

class CLightManager {
 public:
  explicit CLightManager(COccluderList* occluders);
  ~CLightManager();
  CLightManager(const CLightManager&) = delete;
  CLightManager& operator=(const CLightManager&) = delete;

  void SetMode(int dark);
  void SetColour(float red, float green, float blue);
  void SetLevelMode(int mode);
  void AddLight0(LightRecord* record);
  void AddLight1(LightRecord* record);
  void AddLight2(LightRecord* record);
  void AddLight3(LightRecord* record);
  void AddLight4(LightRecord* record);
  void AddLight5(LightRecord* record);
  // Frees every pooled light for the next frame (while enabled).
  void ReleaseAll();

  COccluderList* occluders = nullptr;
  int32_t capacity = 0;
  int32_t dark = 0;
  int32_t levelMode = 0;
  int32_t enabled = 1;
  int32_t noBlockers = 0;
  int32_t noOpenings = 0;
  int32_t detail = 0;  // colour mode of added lights: 2 grey, 3 white
};
