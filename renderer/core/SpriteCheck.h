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
// frame is walked once. A sprite is remembered by its address with an exact
// copy of everything the check reads, its header and row table; a later
// call compares the sprite with that copy byte for byte, so any change there
// (however it is spread, whatever cancels in it), or another sprite at a
// freed one's address, is checked again. Its pixels may change freely.
//
// Places: 32,768, in 2,048 sets of 16 by a mix of the address. A new sprite
// takes an empty place in its set, else that of a sprite not looked up since
// the set was last full (a new one is not, until it is), from a varying
// start, else any: the sprites handed in every frame stay while new ones
// come and go, and sprites that take turns in an overfull set do not all
// evict each other.
//
// Copies: one ring of 8 MiB, taken from the heap at the first pass and
// filled in the order sprites pass, each copy rounded up to 16 bytes behind
// a 16-byte block header. When it comes round, the oldest copies make room
// for new ones; but once it is full, a copy still held gives way only one
// time in eight, so a host whose sprites outgrow it keeps most of them held,
// and a new scene's come in over a few dozen frames. A sprite whose copy
// would exceed 1 MiB is not remembered: it is walked every call.
//
// So the memory is bounded, at 8 MiB of copies and 448 KiB of places, and a
// host that keeps handing in new sprites cannot grow it. A scene of up to
// about 12,000 sprites whose copies fit the ring (12,000 of 16 to 79 pixels
// a side, one run a row, take 7 MiB) is held with at most a few walks a
// frame, where a set is asked for more than 16.
class PassedSprites {
 public:
  static constexpr int kSetBits = 11, kSets = 1 << kSetBits, kWays = 16, kCapacity = kSets * kWays;
  static constexpr size_t kRingBytes = size_t{8} << 20, kLargestCopy = kRingBytes / 8;

  PassedSprites();
  ~PassedSprites();
  PassedSprites(const PassedSprites&) = delete;
  PassedSprites& operator=(const PassedSprites&) = delete;

  // True when `sprite` (not null) passed at `pixelSize` or a larger one and
  // its header and row table are as they were then; notes the use of its
  // place (found by address, whether it still holds or not).
  bool Holds(const RunSprite* sprite, int pixelSize);
  // Remembers `sprite`, which has just passed at `pixelSize`.
  void Remember(const RunSprite* sprite, int pixelSize);

 private:
  struct alignas(16) RingWord {
    unsigned char bytes[16];
  };
  // A set's places are kWays in a row from its first, which SetOf gives.
  ptrdiff_t SetOf(const void* sprite) const;
  ptrdiff_t PlaceOf(ptrdiff_t set, const void* sprite) const;
  ptrdiff_t PlaceForNew(ptrdiff_t set);
  // Where `place`'s copy of `bytes` bytes goes: the block it has when that
  // is large enough, else a new one from the ring; null when the copy is too
  // large or the ring cannot be had.
  uint8_t* BlockFor(ptrdiff_t place, size_t bytes);
  // Whether a block from `from` (where one starts) up to `end` holds a
  // place's copy still.
  bool HeldBelow(size_t from, size_t end) const;
  // Frees the ring's oldest blocks up to `end`, forgetting their sprites.
  void FreeOldestBelow(size_t end);
  uint32_t NextRandom();

  alignas(64) const void* sprites_[kCapacity] = {};
  // Offset of each place's copy in the ring (behind a block header), 0 for none.
  uint32_t copies_[kCapacity] = {};
  int8_t pixelSizes_[kCapacity] = {};  // the largest checked; a pass at 4 or 2 holds for less
  bool used_[kCapacity] = {};          // places looked up since their set was last full
  uint32_t random_ = 0;
  // The ring: blocks [0, head_) filled this time round, and those of the time
  // before from oldest_ up to lapEnd_ not yet overwritten.
  RingWord* ring_ = nullptr;
  size_t head_ = 0, oldest_ = 0, lapEnd_ = 0;
};

// True for one sound sprite, which `where` may then hand on. A damaged
// sprite, or a group where one sprite is drawn, is refused, and "debug.lst"
// says so once per sprite (not every frame it comes back):
// "<where> : damaged sprite refused (<fault>)". Null is refused silently.
// A sprite that passed is remembered (PassedSprites, one for the process).
bool AcceptHostSprite(const RunSprite* sprite, int elementSize, const char* where);
