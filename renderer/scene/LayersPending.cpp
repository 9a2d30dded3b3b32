// Stand-in bodies of the tile and entity layers, until their own behaviour is
// in this library. Each keeps the interface the renderer object drives and
// the state other parts read back (the frame's tiles and entity requests);
// their drawing is the tile_draw and entity_draw units'.
#include "EntityGroup.h"
#include "TileUnit.h"

CTileUnit::CTileUnit(int width, int, CLightManager*, CAmbientField*, CShroudMap*, const DevicePart* device)
    : width_(width), device_(device) {}
void CTileUnit::Scroll(int x, int y) {
  placements_.clear();
  originX_ = x;
  originY_ = y;
  alignedX_ = (x >= 0 ? x : x - 63) / 64 * 64;
  const int alignedY = (y >= 0 ? y : y - 63) / 64 * 64;
  cursorX_ = alignedX_ - x;
  cursorY_ = alignedY - y;
}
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
void CTileUnit::SetCacheMode(int, int) {}
void CTileUnit::SetCellWord(int) {}
void CTileUnit::MarkLightingStale() {}

CEntityGroup::CEntityGroup(int, int, CLightManager*, CTileUnit*, CAmbientField*, CShroudMap*, int,
                           const DevicePart* device)
    : device_(device) {}
void CEntityGroup::SetOrigin(int, int) { requests_.clear(); }
void CEntityGroup::Queue(const EntityRecord* record, int testShroud) {
  if (record) requests_.push_back({*record, KeyWords(record->key), {}, testShroud});
}
void CEntityGroup::QueueForDraw(const EntityRecord* record, const EntityLightBlock* lightBlock) {
  if (!record) return;
  requests_.push_back(
      {*record, KeyWords(record->key), lightBlock ? *lightBlock : EntityLightBlock{}, -1});
}
void CEntityGroup::AddCallback(DepthCallback, int, void*) {}
void CEntityGroup::FramePass() {}
void CEntityGroup::SetCacheMode(int) {}
int CEntityGroup::GetMemory() { return 0; }
void CEntityGroup::MarkLightingStale() {}
