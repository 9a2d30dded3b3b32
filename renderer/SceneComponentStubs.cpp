// Stand-in bodies of the scene components the renderer object owns whose
// own behaviour (lighting, shroud, tile and entity layers) is not in
// this library yet. Each keeps the interface the renderer object drives and
// the little state other parts read back (the frame's tiles and entity
// requests among it), and draws nothing.
#include <cstring>

#include "AmbientField.h"
#include "EntityGroup.h"
#include "LightManager.h"
#include "OccluderList.h"
#include "ShroudMap.h"
#include "TileUnit.h"

// Occluders: kept for the lights that will read them.
void COccluderList::AddBlocker(const int32_t* box) {
  // A null box is ignored; otherwise sizeof b.v bytes are copied, so the caller's array need not
  // outlive the call.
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
// Both lists are otherwise only appended to.
void COccluderList::Clear() {
  blockers_.clear();
  openings_.clear();
}

CLightManager::CLightManager(COccluderList* o) : occluders(o) {}
CLightManager::~CLightManager() = default;
// Only the mode and the level mode are stored; colours and lights are accepted and dropped.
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
// Stores the scale and the reciprocal of its divisor; SetScale(3, 4) keeps 3, 4 and 0.25f.
void CAmbientField::SetScale(int value, int divisor) {
  scaleValue = value;
  scaleDivisor = divisor;
  scaleInverse = 1.0f / static_cast<float>(divisor);
}

// The map answers as a disabled one: nothing is shrouded.
CShroudMap::CShroudMap(int, int) : cells_(513 * 1025, 0) {}
// Every query answers 0, as for a map with no shroud.
void CShroudMap::BeginFrame(int, int, int) {}
int CShroudMap::AnyShroud(int, int, int, int) { return 0; }
int CShroudMap::IsRectCovered(int, int, int, int) { return 0; }
void CShroudMap::Reveal(int, int, int, int, int) {}
int CShroudMap::Clear() { return 0; }
int CShroudMap::ReadArea(int, int, int, uint8_t*) { return 0; }
void CShroudMap::WriteArea(const uint8_t*, int, int, int) {}
void CShroudMap::ApplyArea(const int8_t*, int, int, int) {}

CTileUnit::CTileUnit(int width, int, CLightManager*, CAmbientField*, CShroudMap*, const HardwareCaps*)
    : width_(width) {}
// Clears the frame's placements and rounds the origin down to a multiple of 64 toward negative
// infinity. x = 130 gives 128 and a cursor of -2; x = -10 gives -73 / 64 * 64 = -64 and a cursor
// of -54.
void CTileUnit::Scroll(int x, int y) {
  placements_.clear();
  originX_ = x;
  originY_ = y;
  alignedX_ = (x >= 0 ? x : x - 63) / 64 * 64;
  const int alignedY = (y >= 0 ? y : y - 63) / 64 * 64;
  cursorX_ = alignedX_ - x;
  cursorY_ = alignedY - y;
}
// With width 640 and the cursor at -2, the eleventh tile lands at 638 and the twelfth wraps back
// to -2, 64 pixels lower.
void CTileUnit::PlaceTile(const uint16_t* tile, const RunSprite* overlay, int planeMode, int planePosition, int area,
                          int flags, int overlayPlanePosition) {
  placements_.push_back({tile, overlay, planeMode, planePosition, area, flags, overlayPlanePosition});
  cursorX_ += 64;
  if (cursorX_ >= width_) {
    cursorX_ = alignedX_ - originX_;
    cursorY_ += 64;
  }
}
void CTileUnit::Prepare() {}
void CTileUnit::Draw(CVideoMem*) {}
void CTileUnit::SetCacheMode(int, int) {}
void CTileUnit::SetCellWord(int) {}
int CTileUnit::CountCells(int) { return 0; }
void CTileUnit::MarkLightingStale() {}

CEntityGroup::CEntityGroup(int, int, CLightManager*, CTileUnit*, CAmbientField*, CShroudMap*, int,
                           const HardwareCaps*) {}
// A new origin starts an empty list of requests.
void CEntityGroup::SetOrigin(int, int) { requests_.clear(); }
void CEntityGroup::Queue(const EntityRecord* record, int testShroud) {
  // Copies the record and its key, using a default key when there is none, with an empty light
  // block.
  if (record) requests_.push_back({*record, record->key ? *record->key : EntityCacheKey{}, {}, testShroud});
}
// Draw requests store -1 in the testShroud slot, which sets them apart from Queue's.
void CEntityGroup::QueueForDraw(const EntityRecord* record, const EntityLightBlock* lightBlock) {
  if (!record) return;
  requests_.push_back(
      {*record, record->key ? *record->key : EntityCacheKey{}, lightBlock ? *lightBlock : EntityLightBlock{}, -1});
}
void CEntityGroup::AddCallback(DepthCallback, int, void*) {}
void CEntityGroup::FramePass() {}
void CEntityGroup::Draw(CVideoMem*) {}
void CEntityGroup::SetCacheMode(int) {}
int CEntityGroup::GetMemory() { return 0; }
int CEntityGroup::CountEntries(int) { return 0; }
void CEntityGroup::MarkLightingStale() {}
