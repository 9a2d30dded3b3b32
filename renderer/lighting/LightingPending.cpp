// Stand-in bodies of the lighting components the renderer object owns
// (occluders, light manager, ambient field, shroud map), until their own
// behaviour is in this library. Each keeps the interface the renderer object
// drives and the little state other parts read back.
#include <cstring>

#include "AmbientField.h"
#include "LightManager.h"
#include "OccluderList.h"
#include "ShroudMap.h"

// Occluders: kept for the lights that will read them.
void COccluderList::AddBlocker(const int32_t* box) {
  if (!box) return;
  Box b;
  std::memcpy(b.v, box, sizeof b.v);
  blockers_.push_back(b);
}
void COccluderList::AddOpening(const int32_t* box) {
  if (!box) return;
  Box b;
  std::memcpy(b.v, box, sizeof b.v);
  openings_.push_back(b);
}
void COccluderList::Clear() {
  blockers_.clear();
  openings_.clear();
}

CLightManager::CLightManager(COccluderList* o) : occluders(o) {}
CLightManager::~CLightManager() = default;
void CLightManager::SetMode(int d) { dark = d; }
void CLightManager::SetColour(float, float, float) {}
void CLightManager::SetLevelMode(int mode) { levelMode = mode; }
void CLightManager::AddLight0(LightRecord*) {}
void CLightManager::AddLight1(LightRecord*) {}
void CLightManager::AddLight2(LightRecord*) {}
void CLightManager::AddLight3(LightRecord*) {}
void CLightManager::AddLight4(LightRecord*) {}
void CLightManager::AddLight5(LightRecord*) {}
void CLightManager::ReleaseAll() {}

CAmbientField::CAmbientField(int, int) {}
void CAmbientField::Feed(float) {}
void CAmbientField::BeginFrame(int, int) {}
void CAmbientField::SetInterval(int) {}
void CAmbientField::SetScale(int value, int divisor) {
  scaleValue = value;
  scaleDivisor = divisor;
  scaleInverse = 1.0f / static_cast<float>(divisor);
}

// The map answers as a disabled one: nothing is shrouded.
CShroudMap::CShroudMap(int, int) : cells_(513 * 1025, 0) {}
void CShroudMap::BeginFrame(int, int, int) {}
int CShroudMap::AnyShroud(int, int, int, int) { return 0; }
int CShroudMap::IsRectCovered(int, int, int, int) { return 0; }
void CShroudMap::Reveal(int, int, int, int, int) {}
int CShroudMap::Clear() { return 0; }
int CShroudMap::ReadArea(int, int, int, uint8_t*) { return 0; }
void CShroudMap::WriteArea(const uint8_t*, int, int, int) {}
void CShroudMap::ApplyArea(const int8_t*, int, int, int) {}
