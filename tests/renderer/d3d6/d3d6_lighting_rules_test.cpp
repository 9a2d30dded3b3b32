#include <gtest/gtest.h>

#include "../lighting/lighting_rules_support.h"

// Lit per vertex: the shroud's levels blend between cells and the lights
// keep their colours whatever the processor.
TEST(D3D6LightingRules, BlendedShroudAndColourLightsWithoutMmx) {
  const LightingRulesProbe probe = ProbeLightingRules();
  EXPECT_EQ(probe.detail, 1);  // the light manager's own colour mode
  EXPECT_FLOAT_EQ(probe.brightness, 0.25f);
}
