#pragma once
// The host's sprites at the doors where they reach the renderer (the
// renderer object's operations, the texture cache's uploads): each gets the
// structural check of RunSprite.h at the pixel size its drawing reads, and a
// damaged one goes no further. Everything behind those doors, the blitters'
// inner loops above all, walks sprites unchecked.
#include <cstddef>
#include <cstdint>

#include "Overlay.h"
#include "RunSprite.h"

// FindSpriteFault (RunSprite.h) for a sprite or a group the host hands in,
// which is bounded by nothing but its own total size: a group's children are
// checked likewise, down to 16 levels (a deeper or cyclic group is damaged).
const char* FindHostSpriteFault(const void* spriteOrGroup, int elementSize);

// The pixel size the drawing of an entity with these flags, or of an overlay
// of this mode (read as the plug-in's overlay drawing reads it), reads its
// sprite with.
int EntityPixelSize(int flags);
int OverlayPixelSize(int mode, const OverlayRules& rules = kOverlayRules);

// The memory of sprites that passed the check, so that one handed in every
// frame is walked once. A sprite is remembered by its address, its header
// and a hash of its row table (everything the check reads), so one whose
// header or row table changed since, or another sprite at a freed one's
// address, is checked again; its pixels may change freely.
// Sprites are kept in 512 sets of 16 by a mix of their address: 8,192 in
// 328 KiB, fixed, so a busy scene's thousands stay without evicting each
// other and a host that keeps handing in new sprites cannot grow it. A new
// sprite takes an empty place in its set, else that of a sprite not looked
// up since the set was last full (a new one is not, until it is), from a
// varying start, else any: the sprites handed in every frame stay while new
// ones come and go, and sprites that take turns in an overfull set do not
// all evict each other.
class PassedSprites {
 public:
  static constexpr int kSetBits = 9, kSets = 1 << kSetBits, kWays = 16, kCapacity = kSets * kWays;
  // True when `sprite` (not null) passed at `pixelSize` or a larger one and
  // its header and row table are as they were then; notes the use of its
  // place (found by address, whether it still holds or not).
  bool Holds(const RunSprite* sprite, int pixelSize);
  // Remembers `sprite`, which has just passed at `pixelSize`.
  void Remember(const RunSprite* sprite, int pixelSize);

 private:
  struct Stamp {
    alignas(16) uint64_t tableHash[2] = {};
    uint64_t sizes = 0;     // total size and pixel-data offset, as read
    uint32_t extent = 0;    // width and height
    int32_t pixelSize = 0;  // the largest checked; a pass at 4 or 2 holds for less
  };
  // A set's places are kWays in a row from its first, which SetOf gives.
  ptrdiff_t SetOf(const void* sprite) const;
  ptrdiff_t PlaceOf(ptrdiff_t set, const void* sprite) const;
  ptrdiff_t PlaceForNew(ptrdiff_t set);
  alignas(64) const void* sprites_[kCapacity] = {};
  alignas(64) Stamp stamps_[kCapacity] = {};
  bool used_[kCapacity] = {};  // places looked up since their set was last full
  uint32_t random_ = 0;
};

// True for one sound sprite, which `where` may then hand on. A damaged
// sprite, or a group where one sprite is drawn, is refused, and "debug.lst"
// says so once per sprite (not every frame it comes back):
// "<where> : damaged sprite refused (<fault>)". Null is refused silently.
// A sprite that passed is remembered (PassedSprites, one for the process).
bool AcceptHostSprite(const RunSprite* sprite, int elementSize, const char* where);
