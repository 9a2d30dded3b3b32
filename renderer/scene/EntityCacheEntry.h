#pragma once
// The lit rendition of one entity sprite, kept from frame to frame: the
// entity layer finds it again by the entity's key, has it re-rendered when
// the sprite changed or its turn in the re-lighting cycle came, and draws
// from it. Only the 32 x 32 blocks whose corner light changed are drawn
// again. Each output buffer holds a whole sprite (header, rows, lit pixels).
#include <cstdint>

#include "DevicePart.h"
#include "MorvaneRender.h"

class CLightManager;
class CAmbientField;
class CShroudMap;
class CObjectLightGrid;

// layer_device: the device side of an entry. MakeEntrySurface gives the part
// a colour-keyed surface of width x height when the device can blit with a
// colour key, and answers the entry's hardware-surface state
// (kEntrySurface, or 0); RefillEntrySurface clears it to the key and draws
// the lit sprite into it in the orientation of `flags` (0x20 mirrored, 0x40
// upside down).
int MakeEntrySurface(DevicePart* part, int width, int height);
void RefillEntrySurface(DevicePart* part, const RunSprite* lit, int flags);

// A sum of screen coordinates taken in 64 bits and held to the 32-bit range
// (positions and offsets are the host's and may lie anywhere).
inline int HeldSum(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int>(v); }

class CEntityCacheEntry {
 public:
  static constexpr int kEntrySurface = 10;

  CEntityCacheEntry(CLightManager* lights, CAmbientField* ambient, CShroudMap* shroud, int doubleBuffer,
                    const RunSprite* sprite, int alternateRows, const DevicePart* device);
  ~CEntityCacheEntry();
  CEntityCacheEntry(const CEntityCacheEntry&) = delete;
  CEntityCacheEntry& operator=(const CEntityCacheEntry&) = delete;

  void Render(int changed);
  void SwapBuffers();
  int GetMemory() const;
  // The rendition shown (a sprite in the first buffer), or null.
  const RunSprite* Shown() const;
  // What the layer draws for the entry: the source sprite of an entry that
  // is never lit, else the rendition shown, or the source sprite itself
  // where the device lights it (no image without one).
  const RunSprite* Image() const;
  DevicePart* Device() const { return device_.Get(); }
  CObjectLightGrid* Grid() const { return grid_; }

  int32_t phase = 0, fresh = 0, age = 0;
  EntityRecord record{};
  EntityLightBlock lights{};
  EntityCacheKey key{};
  int32_t lastFlags = 0;
  int32_t ambientOnly = 0;
  const RunSprite* sprite = nullptr;
  uint8_t* first = nullptr;
  uint8_t* second = nullptr;
  int32_t doubleBuffer;
  int32_t noImage = 1, inSync = 0;
  int32_t width = 0, height = 0;
  uint32_t spriteBytes = 0;
  int32_t columns = 0, rows = 0;
  int32_t lit = 1, shadowMark = 0;
  int32_t renderFlag = 0;  // the changed argument of the last Render that lit the entry
  int32_t alternateRows;
  int32_t surfaceState = 0;

 private:
  void BlockCodes(int changed, int plain);
  void Produce(int changed, int plain);
  bool Fits(const RunSprite* s) const { return s && s->totalSize <= spriteBytes; }
  void Refill();

  CLightManager* lights_;
  CShroudMap* shroud_;
  CObjectLightGrid* grid_ = nullptr;
  void* raw_[2] = {};
  int32_t* codes_ = nullptr;
  DevicePartCopy device_;
};
