/*
 * Probes MMX through CPUID leaf 1, EDX bit 23; MMXFlag starts at 0.
 */
#include "Processor.h"

#include <cpuid.h>

int MMXFlag = 0;

int HasMMX() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  return (edx >> 23) & 1u;
}
