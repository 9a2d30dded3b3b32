#pragma once
// The entity layer: queued sprites, lit and cached from frame to frame.
#include <cstdint>
#include <cstring>
#include <vector>

#include "DevicePart.h"
#include "MorvaneRender.h"

class CLightManager;
class CTileUnit;
class CAmbientField;
class CShroudMap;
class CDepthBuffer;

// The four words a record's key points at, as the layer copies them (zero
// without a key).
inline EntityCacheKey KeyWords(const int32_t* key) {
  EntityCacheKey words{};
  if (key) std::memcpy(&words, key, sizeof words);
  return words;
}

class CEntityGroup {
 public:
  CEntityGroup(int width, int height, CLightManager* lights, CTileUnit* tiles, CAmbientField* ambient,
               CShroudMap* shroud, int doubleBuffer, const DevicePart* device);
  void SetDepthBuffer(CDepthBuffer* depth) { depth_ = depth; }
  CDepthBuffer* Depth() const { return depth_; }

  void SetOrigin(int x, int y);
  // A plain record drawn this frame without lighting or caching.
  void Queue(const EntityRecord* record, int testShroud);
  // A lit, cached sprite; the record and light block are copied.
  void QueueForDraw(const EntityRecord* record, const EntityLightBlock* lightBlock);
  void AddCallback(DepthCallback function, int key, void* argument);
  void FramePass();
  // entity_draw unit: the queued entities into the target.
  void Draw(CVideoMem* target);
  void SetCacheMode(int mode);
  int GetMemory();
  // entity_draw unit: the cache entries whose device-surface state equals `state`.
  int CountEntries(int state);
  void MarkLightingStale();

  int32_t switches[8] = {};
  int32_t outline = 0;

  // The requests queued since the frame's SetOrigin, copied as they came.
  struct Request {
    EntityRecord record;
    EntityCacheKey key;       // the record's key words as they were queued (zero without a key)
    EntityLightBlock lights;  // zero for Queue
    int32_t testShroud;       // -1 for QueueForDraw
  };
  const std::vector<Request>& Requests() const { return requests_; }

 private:
  CDepthBuffer* depth_ = nullptr;
  DevicePartCopy device_;
  std::vector<Request> requests_;
};
