/*
 * Steps one file-scope state that every caller of these functions shares.
 */
#include "RendererRandom.h"

namespace {
uint32_t g_state = 1;
}

int RendererRandom() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 32767u);
}
uint32_t RendererRandomState() { return g_state; }
void SetRendererRandomState(uint32_t state) { g_state = state; }

int RandomPhase(int cycle) {
  const int r = RendererRandom();
  // Cycle 8 gives r & 7; cycle 6 gives r % 6.
  return (cycle & (cycle - 1)) == 0 ? r & (cycle - 1) : r % cycle;
}
