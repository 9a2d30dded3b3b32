#pragma once
// The entity layer: everything that stands on the background (characters,
// objects, their shadows and reflections, cover tiles).
//
// Road of a frame: SetOrigin empties the frame's lists; QueueForDraw puts a
// copy of each lit request (record, key, light block) on the request list,
// splitting off a shadow where the ambient fog casts one; Queue keeps plain
// records that are drawn unlit; AddCallback keeps the host's depth
// callbacks. FramePass matches the requests to cache entries by their 16-byte
// keys, re-lights or creates entries and evicts those not requested for 30
// frames. Draw (the entity_draw unit) then walks one depth-ordered list of
// the matched entries and queued records through the passes, firing the
// callbacks between items.
//
// The drawing units share everything but the device drawing: BeginDraw takes
// a snapshot of the frame (items, callbacks) so that a host callback that
// calls back into the renderer cannot pull anything from under the walk, and
// the processor passes (EntityPasses.cpp) serve every plug-in that draws into
// a locked target.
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
class CEntityCacheEntry;
class CObjectLightGrid;

// The four words a record's key points at, as the layer copies them (zero
// without a key).
inline EntityCacheKey KeyWords(const int32_t* key) {
  EntityCacheKey words{};
  if (key) std::memcpy(&words, key, sizeof words);
  return words;
}

// layer_device: how lit requests are queued and matched on this device. A
// device that draws shadows as textured silhouettes keeps a partly shrouded
// request's shadow, splits a shadow off only when it can fog, and gives the
// split shadow record half the entity's opacity without the main-pass bit;
// one that draws each entry's source sprite needs no re-render for a new
// sprite alone. One that lights sprites per vertex has an entry compute its
// light grid only: no lit pixels, no shroud asked, and the sprite itself as
// the entry's image (the depth pass reads its mask from it).
struct EntityLayerRules {
  int32_t partlyShroudedKeepsShadow;
  int32_t splitNeedsFog;
  int32_t shadowAtHalfOpacity;  // else opacity 128 and the main-pass bit
  int32_t newSpriteChangesEntry;
  int32_t fullAmbientFogLit;  // 1: an ambient-lit entry stays so where the field is full
  int32_t composesPixels;     // 1: Render draws the lit rendition, which is the entry's image
};
extern const EntityLayerRules kEntityLayerRules;
// layer_device: 1 when the device part can draw fog.
int DevicePartFogs(const DevicePart* part);

// Records by what the passes leave out. The kinds of sprite drawn by a
// blitter of their own (not lit colour images) cast no shadow through a
// cell; a textured shadow is not drawn for them or for casters through the
// shadow pass only; those and cover tiles write no depth; new entries, and
// records so flagged, are never reflected.
constexpr int32_t kEntityOwnBlitter = kEntityAlpha | kEntityGlow | kEntityCoverageTint | kEntityAdditive;
constexpr int32_t kEntityNoTexturedShadow = kEntityOwnBlitter | kEntityShadowPassOnly;
constexpr int32_t kEntityNoDepth = kEntityNoTexturedShadow | kEntityCoverTile;
constexpr int32_t kEntityNotReflected = kEntityNoDepth | kEntityNewEntry | kEntityNoReflection;
static_assert(kEntityOwnBlitter == 0xA0C000 && kEntityNoTexturedShadow == 0xA8C000 && kEntityNoDepth == 0xA8E000 &&
              kEntityNotReflected == (0xAAE000 | 0x100000));

// Keys compare as 16 bytes in memory order.
inline int CompareKeys(const EntityCacheKey& a, const EntityCacheKey& b) { return std::memcmp(&a, &b, sizeof a); }

// The entity layer's switch words, by what each turns on; the renderer
// object's slots 34 to 40 store the host's word into them unchanged. Word 6
// is spare: nothing sets or reads it.
enum class EntitySwitch : int {
  Shadows = 0,             // the shadow pass (slot 35)
  ForcedBlackShadows = 1,  // shadows drawn black (slot 36)
  HalfPass = 2,            // the 50 % pass over everything (slot 40)
  CoverTiles = 3,          // the cover-tile pass (slot 38)
  MainPass = 4,            // the main pass (slot 39)
  Reflections = 5,         // the reflection pass (slot 34)
  ShadowOpacityScale = 7,  // a float's bits, read only by textured drawing (slot 37)
};

// One item of a frame's drawing: a matched cache entry or a queued record,
// as it stood when the drawing began.
struct EntityDrawItem {
  EntityRecord record;
  const RunSprite* image;          // what is drawn; null: nothing
  const CEntityCacheEntry* entry;  // null for a queued record
};

// The locked target as the processor passes see it.
struct EntityPixels {
  uint16_t* pixels;
  int width, height;
  int extraPitch;  // pixels between the end of one row and the start of the next
  int is565;
};

class CEntityGroup {
 public:
  static constexpr int kMaxAge = 30;
  static constexpr int kCandidates = 4;

  CEntityGroup(int width, int height, CLightManager* lights, CTileUnit* tiles, CAmbientField* ambient,
               CShroudMap* shroud, int doubleBuffer, const DevicePart* device);
  ~CEntityGroup();
  CEntityGroup(const CEntityGroup&) = delete;
  CEntityGroup& operator=(const CEntityGroup&) = delete;
  void SetDepthBuffer(CDepthBuffer* depth) { depth_ = depth; }
  CDepthBuffer* Depth() const { return depth_; }

  void SetOrigin(int x, int y);
  // A plain record drawn this frame without lighting or caching.
  void Queue(const EntityRecord* record, int testShroud);
  // A lit, cached sprite; the record, its key and the light block are copied
  // (the caller's record is never changed).
  void QueueForDraw(const EntityRecord* record, const EntityLightBlock* lightBlock);
  void AddCallback(DepthCallback function, int key, void* argument);
  void FramePass();
  // entity_draw unit: the frame into the target.
  void Draw(CVideoMem* target);
  void SetCacheMode(int mode);
  void SwapEntityBuffers();
  int GetMemory() const;
  // entity_draw unit: the cache entries whose device-surface state equals `state`.
  int CountEntries(int state);
  // After Dark or the ambient colour changed: every entry's light grid is lit
  // afresh at its next use, its individual-light lists built again.
  void MarkLightingStale();

  // The fit of `entry` for `sprite`: 0 exact, else larger is worse.
  static int64_t EntryDistance(const CEntityCacheEntry& entry, const RunSprite* sprite);

  // The switch words and the debug outline flag (the flagged-cell
  // rectangles framed before the passes), as the host set them.
  int32_t Switch(EntitySwitch which) const { return switches_[static_cast<int>(which)]; }
  void SetSwitch(EntitySwitch which, int32_t value) { switches_[static_cast<int>(which)] = value; }
  float ShadowOpacityScale() const {
    float scale;
    std::memcpy(&scale, &switches_[static_cast<int>(EntitySwitch::ShadowOpacityScale)], sizeof scale);
    return scale;
  }
  int32_t Outline() const { return outline_; }
  void SetOutline(int32_t on) { outline_ = on; }

  // What the frame holds (read by tests and drawing units).
  int EntryCount() const { return static_cast<int>(entries_.size()); }
  CEntityCacheEntry* Entry(int i) const { return entries_[static_cast<size_t>(i)]; }
  int RequestCount() const { return static_cast<int>(requests_.size()); }
  int QueuedCount() const { return static_cast<int>(queue_.size()); }
  int CacheMode() const { return cacheMode_; }
  int Phase() const { return phase_; }
  int OriginX() const { return originX_; }
  int OriginY() const { return originY_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  CTileUnit* Tiles() const { return tiles_; }
  CLightManager* Lights() const { return lights_; }
  DevicePart* Device() const { return device_.Get(); }
  const CObjectLightGrid* NeutralGrid() const { return neutral_; }

 protected:
  // ---- for the drawing units --------------------------------------------
  // Starts a frame's drawing: sorts the callbacks, and, when the cache holds
  // no entry, fires them all and answers false (nothing else is drawn).
  // Otherwise sorts entries and queue by depth and takes the snapshot of
  // Items(); the caller then ends with EndDraw. False (and nothing to end)
  // for the empty cache and for a Draw begun from inside a host callback.
  bool BeginDraw(CVideoMem* target);
  void EndDraw();
  // Matched entries and queued records, farthest first; at equal depth a
  // queued record goes first.
  const std::vector<EntityDrawItem>& Items() const { return items_; }
  // Fires, in key order, every callback keyed above `depth`.
  void FireCallbacks(CVideoMem* target, int64_t depth);
  // Fires every callback not fired yet, whatever its key. The frame's end
  // does not use a bound of -1000000 (FireCallbacks with it would keep back
  // callbacks keyed at or below it): the host relies on each callback being
  // called once a frame.
  void FireRemaining(CVideoMem* target);

  // The processor passes into a locked target (EntityPasses.cpp).
  void OutlineFlagged(const EntityPixels& px) const;
  void ReflectionPass(const EntityPixels& px) const;
  void CoverTilePass(const EntityPixels& px) const;
  void ShadowPass(const EntityPixels& px) const;
  // One item of the main pass (anything but the hardware case).
  static void DrawMainItem(const EntityPixels& px, const EntityDrawItem& item);
  static void DrawBlend50(const EntityPixels& px, const EntityDrawItem& item);
  void DepthPass() const;
  // Main-pass items that the processor does not draw (0x2000 without 0x2,
  // shadow records, shadow-pass-only casters).
  static bool SkippedByMain(const EntityDrawItem& item);
  // Main-pass items drawn by an opaque copy (opacity 224 or more, no other
  // kind of sprite): what a device may copy from an entry's own surface.
  static bool DrawnOpaque(const EntityDrawItem& item);

 private:
  struct Request {
    EntityRecord record;
    EntityLightBlock lights;
    EntityCacheKey key;
    int32_t matched;
  };
  struct Callback {
    int32_t key;
    DepthCallback function;
    void* argument;
  };

  void Append(const EntityRecord& record, const EntityCacheKey& key, const EntityLightBlock& lights);
  void SortByKey();
  void Match(Request& request);
  void Reuse(CEntityCacheEntry& entry, Request& request);
  CEntityCacheEntry* Make(const Request& request);
  void Evict();
  void GivePhases();
  void Fire(CVideoMem* target, const Callback& callback);

  int32_t switches_[8] = {1, 0, 1, 1, 1, 1, 0, 0x3F800000};  // by EntitySwitch; the scale is 1.0f
  int32_t outline_ = 0;
  int32_t width_, height_;
  CLightManager* lights_;
  CAmbientField* ambient_;
  CShroudMap* shroud_;
  CTileUnit* tiles_;
  CDepthBuffer* depth_ = nullptr;
  int32_t firstFrame_ = 1;
  std::vector<CEntityCacheEntry*> entries_;  // dense, never null
  std::vector<Request> requests_;
  int32_t cacheMode_ = -1, doubleBuffer_, phase_ = 0;
  DevicePartCopy device_;
  std::vector<Callback> callbacks_;
  int32_t originX_ = 0, originY_ = 0;
  CObjectLightGrid* neutral_ = nullptr;
  std::vector<EntityRecord> queue_;

  // The snapshot of the drawing in progress.
  int32_t drawing_ = 0;
  std::vector<EntityDrawItem> items_;
  std::vector<Callback> firing_;
  size_t cursor_ = 0;
};
