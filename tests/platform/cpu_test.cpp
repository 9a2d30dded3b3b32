#include <gtest/gtest.h>

#include "plat/cpu.h"
#include "plat/testing.h"

namespace {

TEST(Cpu, MmxFlagIsTheProcessorsUnlessForcedOff) {
  PlatReset();
  uint32_t regs[4] = {};
  PlatCpuid(0, regs);
  EXPECT_GE(regs[0], 1u);  // highest function
  PlatCpuid(1, regs);
  // Every x86-64 processor has MMX.
  EXPECT_TRUE(regs[3] & (1u << 23));
  const uint32_t realEdx = regs[3];
  const uint32_t realEax = regs[0];

  PlatSetMmxOff(true);
  EXPECT_TRUE(PlatMmxOff());
  PlatCpuid(1, regs);
  EXPECT_FALSE(regs[3] & (1u << 23));
  EXPECT_EQ(regs[3], realEdx & ~(1u << 23));  // only that bit changes
  EXPECT_EQ(regs[0], realEax);

  PlatReset();  // the override goes with a reset
  PlatCpuid(1, regs);
  EXPECT_TRUE(regs[3] & (1u << 23));
}

TEST(Cpu, Avx512OverrideLeavesTheProcessorsAnswersAndGoesWithAReset) {
  PlatReset();
  uint32_t real[4] = {}, hidden[4] = {};
  PlatCpuid(1, real);
  PlatSetAvx512Off(true);
  EXPECT_TRUE(PlatAvx512Off());
  EXPECT_FALSE(PlatMmxOff());  // the two overrides are apart
  PlatCpuid(1, hidden);
  EXPECT_EQ(hidden[3], real[3]);  // only the rasteriser's choice changes
  PlatReset();
  EXPECT_FALSE(PlatAvx512Off());
}

}  // namespace
