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

// Test side: true keeps the Direct3D rasteriser off its AVX-512 body (the
// AVX2 ones stay where the processor has them); false brings it back.
PLAT_API void PlatSetAvx512Off(bool off);
PLAT_API bool PlatAvx512Off();
