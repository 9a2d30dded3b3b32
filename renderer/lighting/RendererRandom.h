#pragma once
// The renderer's own pseudo-random generator, one per plug-in library and
// never reseeded: state = state x 214013 + 2531011, value = (state >> 16) &
// 32767, first state 1. The noise tables, then the re-lighting phases of the
// entity cache entries and tile cells draw from it in that order of use, so
// the library never calls the C library's rand().
#include <cstdint>

int RendererRandom();
// A re-lighting phase for a cycle of `cycle` frames: a random number AND
// (cycle - 1), which for cycle 0 is the whole number; a cycle that is not a
// power of two takes the remainder, so the phase stays below it.
int RandomPhase(int cycle);
// Read and set the state (tests replay a sequence from a known state).
uint32_t RendererRandomState();
void SetRendererRandomState(uint32_t state);
