#pragma once
// What a plug-in's lighting rules make of a renderer object built while the
// processor has no MMX: the light manager's colour mode, and the brightness
// of a point a quarter of a cell away from a covered cell (a blended shroud
// gives 0.25, a hard-edged one 0).
#include "LightManager.h"
#include "Processor.h"
#include "ShroudMap.h"
#include "WorldRenderer.h"

struct LightingRulesProbe {
  int detail;
  float brightness;
};

inline LightingRulesProbe ProbeLightingRules() {
  const int mmx = g_MMXFlag;
  g_MMXFlag = 0;
  CMorvaneWorldRenderer renderer(640, 480, 1, nullptr);
  g_MMXFlag = mmx;
  if (!renderer.Lights() || !renderer.Shroud()) return {-1, -1.0f};
  CShroudMap& map = *renderer.Shroud();
  map.Clear();
  // World (x, 0, 0) lies at map pixel (320 + x, 240): row 3, weight b = 0.25;
  // column 4, weight a = 0.25, beside the covered column 5.
  map.Cells()[3 * CShroudMap::kColumns + 5] = 15;
  map.Cells()[4 * CShroudMap::kColumns + 5] = 15;
  return {renderer.Lights()->detail, map.SampleBrightness(5 * 64 - 320 - 16, 0, 0)};
}
