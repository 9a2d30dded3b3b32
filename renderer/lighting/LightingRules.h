#pragma once
// layer_rules (morva1: layer_device): how the plug-in's lighting differs. A
// plug-in that composes lit pixels with the processor shows the shroud
// hard-edged and, without MMX, lights the frame's lights in grey; one that
// lights per vertex keeps the shroud's blended levels and coloured lights.
// The renderer object's components read these when they are made.
#include <cstdint>

struct LightingRules {
  int32_t hardShroudEdge;  // 1: shroud samples held to 0 or 1, darkening levels to 0 or 15
  int32_t greyWithoutMmx;  // 1: without MMX the light manager lights in grey (detail 2)
};
extern const LightingRules kLightingRules;
