// Stand-in bodies of the entity layer, until their own behaviour is
// in this library. Each keeps the interface the renderer object drives and
// the state other parts read back (the frame's tiles and entity requests);
// their drawing is the tile_draw and entity_draw units'.
#include "EntityGroup.h"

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
