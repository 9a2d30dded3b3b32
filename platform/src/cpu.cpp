// The processor's identification instruction, with the test override that
// hides MMX.
#include <cpuid.h>

#include "internal.h"
#include "plat/cpu.h"

void PlatCpuid(uint32_t function, uint32_t regs[4]) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Subleaf 0 is always requested, so functions that have subleaves report their first one.
  __cpuid_count(function, 0, a, b, c, d);
  // While the test override is on, EDX bit 23 of function 1, the MMX flag, reads as clear to every
  // caller.
  if (function == 1 && plat::S().mmxOff) d &= ~(1u << 23);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
}

void PlatSetMmxOff(bool off) { plat::S().mmxOff = off; }
bool PlatMmxOff() { return plat::S().mmxOff; }
void PlatSetAvx512Off(bool off) { plat::S().avx512Off = off; }
bool PlatAvx512Off() { return plat::S().avx512Off; }
