#include "Noise.h"

#include <cmath>

#include "LightMath.h"
#include "RendererRandom.h"

float NoiseValues[256];

// The first sixteen entries are fixed; the rest is a shuffle made once and
// kept as a literal, so filling it draws nothing from the generator.
const uint8_t NoisePermutation[256] = {
    225, 155, 210, 108, 175, 199, 221, 144, 203, 116, 70, 213, 69, 158, 33, 252,
    147, 149, 14, 18, 157, 169, 188, 23, 45, 89, 72, 125, 37, 57, 77, 129,
    97, 61, 135, 60, 183, 64, 124, 181, 145, 25, 101, 227, 6, 3, 110, 220,
    115, 242, 2, 68, 131, 151, 165, 162, 168, 123, 20, 32, 118, 201, 46, 161,
    114, 146, 26, 251, 156, 243, 59, 130, 71, 40, 17, 185, 126, 75, 140, 11,
    177, 190, 166, 88, 47, 240, 250, 219, 229, 122, 106, 36, 211, 50, 172, 218,
    202, 78, 179, 128, 35, 198, 5, 55, 65, 82, 247, 189, 174, 42, 217, 195,
    87, 81, 192, 102, 107, 22, 228, 85, 19, 196, 63, 231, 249, 178, 142, 223,
    164, 167, 235, 96, 163, 233, 159, 171, 141, 112, 200, 226, 237, 67, 79, 74,
    138, 206, 143, 132, 197, 8, 214, 204, 216, 187, 95, 109, 113, 154, 139, 208,
    160, 194, 136, 186, 180, 62, 34, 99, 21, 105, 254, 248, 245, 148, 191, 173,
    212, 73, 224, 98, 80, 43, 205, 117, 103, 234, 1, 209, 16, 31, 39, 176,
    66, 120, 9, 239, 38, 53, 29, 111, 238, 182, 170, 84, 134, 7, 244, 121,
    232, 133, 49, 10, 92, 150, 0, 44, 241, 222, 51, 236, 56, 119, 52, 86,
    184, 100, 27, 4, 12, 104, 137, 13, 83, 94, 24, 30, 253, 230, 28, 41,
    76, 15, 48, 255, 90, 215, 153, 54, 246, 193, 207, 58, 127, 91, 152, 93
};

namespace {

constexpr float kOctaveFactor = 0.46296296f;

struct Lattice {
  uint32_t cell;  // floor of the coordinate, wrapped to 32 bits
  float fraction;
};

Lattice Split(float v) {
  const float f = std::floor(v);
  return {static_cast<uint32_t>(TruncToInt(f)), v - f};
}

float Lerp(float a, float b, float f) { return (1 - f) * a + f * b; }

// The table index after chaining the permutation through the coordinates,
// last coordinate first.
uint8_t Hash(uint32_t chained, uint32_t next) { return NoisePermutation[(chained + next) & 255]; }

bool g_filled2 = false;
bool g_filled4 = false;

}  // namespace

void FillNoiseValues() {
  for (float& v : NoiseValues) v = 1 - 2 * (static_cast<float>(RendererRandom()) / 32767);
}

float ValueNoise2(float x, float y) {
  if (!g_filled2) {
    FillNoiseValues();
    g_filled2 = true;
  }
  const Lattice lx = Split(x), ly = Split(y);
  auto v = [&](uint32_t di, uint32_t dj) {
    return NoiseValues[Hash(NoisePermutation[(ly.cell + dj) & 255], lx.cell + di)];
  };
  const float row0 = Lerp(v(0, 0), v(1, 0), lx.fraction);
  const float row1 = Lerp(v(0, 1), v(1, 1), lx.fraction);
  return row0 * (1 - ly.fraction) + row1 * ly.fraction;
}

float ValueNoise4(float x, float y, float z, float t) {
  if (!g_filled4) {
    FillNoiseValues();
    g_filled4 = true;
  }
  const Lattice l[4] = {Split(x), Split(y), Split(z), Split(t)};
  // Corner values of the 16 lattice points, bit 0 the x step ... bit 3 the
  // t step; the permutation chain is shared down the tree (t, z, y, x).
  uint32_t ht[2], hz[4], hy[8];
  for (int n = 0; n < 2; ++n) ht[n] = NoisePermutation[(l[3].cell + n) & 255];
  for (int n = 0; n < 4; ++n) hz[n] = Hash(ht[n >> 1], l[2].cell + (n & 1));
  for (int n = 0; n < 8; ++n) hy[n] = Hash(hz[n >> 1], l[1].cell + (n & 1));
  float c[16];
  for (int n = 0; n < 16; ++n) {
    c[n] = NoiseValues[Hash(hy[n >> 1], l[0].cell + (n & 1))];
  }
  // Interpolated along x, then y, then z, then t.
  for (int axis = 0, half = 8; axis < 4; ++axis, half /= 2)
    for (int n = 0; n < half; ++n) c[n] = Lerp(c[2 * n], c[2 * n + 1], l[axis].fraction);
  return c[0];
}

float FractalNoise(float x, float y, int octaves) {
  float sum = 0, w = 1;
  for (int i = 0; i < octaves; ++i) {
    sum += std::fabs(ValueNoise2(x, y)) * w;
    x *= kOctaveFactor;
    y *= kOctaveFactor;
    w *= kOctaveFactor;
  }
  return sum;
}

float FractalNoise(float x, float y, float z, float t, int octaves) {
  float sum = 0, w = 1;
  for (int i = 0; i < octaves; ++i) {
    sum += std::fabs(ValueNoise4(x, y, z, t)) * w;
    x *= kOctaveFactor;
    y *= kOctaveFactor;
    w *= kOctaveFactor;
  }
  return sum;
}
