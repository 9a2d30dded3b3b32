#pragma once
// The pool of the frame's lights and the global lighting parameters. Every
// frame starts with all pooled lights released; the host adds the frame's
// lights; the object light grids ask for the levels at their corners, and the
// entity layer culls or re-activates lights per object before that. Pooled
// objects are reused by type, so a frame's n-th light of a type lands in the
// same object as in the frame before.
#include <cstdint>

#include "LightSource.h"
#include "MorvaneRender.h"

class COccluderList;

class CLightManager {
 public:
  // rgb565: the plug-in's pixel format, for the lit blitters SetMode installs.
  CLightManager(COccluderList* occluders, int rgb565);
  ~CLightManager();
  CLightManager(const CLightManager&) = delete;
  CLightManager& operator=(const CLightManager&) = delete;

  // Dark mode; also installs the lit blitters for it.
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
  // Starts levels afresh for the point's area and applies the light at index.
  void ApplyLight(const int32_t* point, int area, LightLevels* levels, int index);
  // Starts levels afresh (unless keep) and applies the frame's lights, the
  // individual ones only when all is non-zero.
  void ApplyLights(const int32_t* point, int area, LightLevels* levels, int keep, int all);
  void CullLights(const int32_t* box, int axis, int coordinate);
  void ActivateAll();
  CLightSource* FindById(int id) const;
  void UpdateLevels();
  LightLevels StartLevels(int area) const { return area != 0 ? unlitLevels : ambientLevels; }

  LightLevels unlitLevels{};
  LightLevels ambientLevels{};
  COccluderList* occluders = nullptr;
  CLightSource** lights = nullptr;
  int32_t* inUse = nullptr;
  int32_t capacity = 0;
  int32_t dark = 0;
  float colour[3] = {};        // red, green, blue
  float scaledColour[3] = {};  // colour x gain
  int32_t levelMode = 0;
  float base = 0.5f;
  float gain = 0.5f;
  int32_t enabled = 0;
  int32_t noBlockers = 0;
  int32_t noOpenings = 0;
  int32_t detail = 0;  // colour mode of added lights: 2 grey, 3 white
  // The renderer object's Sampling: the re-lighting interval of the grids.
  int32_t sampling = 4;
  int32_t rgb565 = 1;

 private:
  void AddLight(int type, LightRecord* record);
  int FindSlot(int type);
  LightQuery Query(const int32_t* point, int area) const;
};
