/*
 * Defines the two process-wide flags; both stay zero until set.
 */
#include "Processor.h"

#include "plat/cpu.h"

int g_MMXFlag = 0;
int32_t g_RendererKind = 0;

int HasMMX() {
  uint32_t regs[4] = {};
  PlatCpuid(1, regs);
  return (regs[3] >> 23) & 1u;
}
