#include <gtest/gtest.h>

#include "../lighting/lighting_rules_support.h"

// Lit by the processor: a hard-edged shroud, and grey lights without MMX.
TEST(SoftwareLightingRules, HardShroudAndGreyLightsWithoutMmx) {
  const LightingRulesProbe probe = ProbeLightingRules();
  EXPECT_EQ(probe.detail, 2);
  EXPECT_EQ(probe.brightness, 0.0f);
}
