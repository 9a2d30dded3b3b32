#pragma once
// The processor's identification instruction, with a test override.
#include <cstdint>

#include "plat/api.h"

// Runs CPUID with `function` in EAX (and 0 in ECX) and stores EAX, EBX, ECX,
// EDX in regs[0..3]. While the MMX override is on, function 1 answers with
// bit 23 of EDX (MMX) cleared.
PLAT_API void PlatCpuid(uint32_t function, uint32_t regs[4]);

// Test side: true makes PlatCpuid report a processor without MMX, and keeps
// the Direct3D rasteriser on its plain path (no AVX2 either); false brings
// back the real answer.
PLAT_API void PlatSetMmxOff(bool off);
PLAT_API bool PlatMmxOff();
