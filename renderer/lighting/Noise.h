#pragma once
// Lattice value noise over a 256-entry value table and a fixed permutation,
// shared by the ambient fog and the noise light.
#include <cstdint>

extern float NoiseValues[256];
extern const uint8_t NoisePermutation[256];

// Draws 256 values of the renderer's generator into NoiseValues, each
// 1 - 2 x (value / 32767). ValueNoise2 and ValueNoise4 each do this on their
// own first call.
void FillNoiseValues();

float ValueNoise2(float x, float y);
float ValueNoise4(float x, float y, float z, float t);
// Sum over the octaves of |noise| x weight; x and y (and the weight) shrink by
// 0.46296296 per octave, z and t stay. Below one octave the sum is 0.
float FractalNoise(float x, float y, int octaves);
float FractalNoise(float x, float y, float z, float t, int octaves);
