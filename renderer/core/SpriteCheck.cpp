#include "SpriteCheck.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_set>

#include "RendererLog.h"
#include "RunSprite.h"

using namespace runsprite;

namespace {

constexpr int kMaxGroupDepth = 16;
// Refused sprites already reported; past this many the memory starts again,
// so a host that keeps handing in new damaged sprites cannot grow it without
// end.
constexpr size_t kMaxReported = 4096;

// An odd constant whose product with a word spreads its bits upward.
constexpr uint64_t kMix = 0x9E3779B97F4A7C15u;

__m128i LoadUnaligned(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// Whether the `size` bytes (16 or more) at `sprite` are those of `copy`,
// which is 16-byte aligned: three instructions a 16-byte word, the last 16
// bytes read on their own (overlapping the words before them), so nothing
// outside the sprite's first `size` bytes is read.
// Inline in the lookup, which then calls nothing and saves few registers.
[[gnu::always_inline]] inline bool SameBytes(const uint8_t* sprite, const uint8_t* copy, size_t size) {
  __m128i diff = _mm_xor_si128(LoadUnaligned(sprite + size - 16), LoadUnaligned(copy + size - 16));
  const size_t whole = (size - 1) / 16 * 16;
#pragma GCC unroll 8
  for (size_t at = 0; at < whole; at += 16)
    diff = _mm_or_si128(diff, _mm_xor_si128(LoadUnaligned(sprite + at),
                                            _mm_load_si128(reinterpret_cast<const __m128i*>(copy + at))));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) == 0xFFFF;
}

uint64_t ReadU64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// A block of the ring: this header, then the copy, to a multiple of 16 bytes.
struct RingBlock {
  uint32_t place, bytes;  // whose copy it holds or held; the block's size
};
constexpr size_t kBlockHeader = 16;

PassedSprites g_passed;

// What the log's memory knows a refused sprite by: its address, its fault
// and the bytes the check read of it (its first `read`), so that a sprite
// damaged again in another way at the same address gets a line of its own.
// Nothing past them: the sprite's fields, which the check found wrong, may
// claim bytes beyond its block.
uint64_t RefusalKey(const void* sprite, const char* fault, size_t read) {
  const auto* p = static_cast<const uint8_t*>(sprite);
  uint64_t h = (reinterpret_cast<uintptr_t>(sprite) ^ reinterpret_cast<uintptr_t>(fault) * kMix) + read;
  auto mix = [&h](uint64_t word) {
    h = (h ^ word) * kMix;
    h ^= h >> 32;
  };
  size_t at = 0;
  for (; at + 8 <= read; at += 8) mix(ReadU64(p + at));
  uint64_t tail = 0;
  std::memcpy(&tail, p + at, read - at);
  mix(tail);
  return h;
}

const char* GroupFault(const void* p, int elementSize, int depth) {
  if (!p) return "null child in a group";
  if (!IsGroup(p)) return FindSpriteFault(p, ReadU32(static_cast<const uint8_t*>(p)), elementSize);
  if (depth >= kMaxGroupDepth) return "group nested too deep";
  const auto* group = static_cast<const RunSpriteGroup*>(p);
  for (uint32_t i = 0; i < group->count; ++i)
    if (const char* fault = GroupFault(group->children[i], elementSize, depth + 1)) return fault;
  return nullptr;
}

}  // namespace

const char* FindHostSpriteFault(const void* spriteOrGroup, int elementSize) {
  return spriteOrGroup ? GroupFault(spriteOrGroup, elementSize, 0) : "no sprite";
}

int EntityPixelSize(int flags) {
  if (flags & kEntityAlpha) return 4;
  // The 50 % pass and the cover-tile pass copy any sprite as 16-bit pixels.
  if ((flags & (kEntityGlow | kEntityCoverageTint)) && !(flags & (kEntityBlend50Pass | kEntityCoverTile))) return 1;
  return 2;
}

int OverlayPixelSize(int mode, const OverlayRules& rules) {
  if (rules.modeByBits) {
    if (mode & kOverlayBlend50) return 2;
    if (mode & kOverlayAlpha) return 4;
    return (mode & (kOverlayGlow | kOverlayCoverageTint)) ? 1 : 2;
  }
  if (mode == kOverlayAlpha) return 4;
  return mode == kOverlayGlow || mode == kOverlayCoverageTint ? 1 : 2;
}

ptrdiff_t PassedSprites::SetOf(const void* sprite) const {
  // Two multiplications: the strides at which a host lays out its sprites
  // spread over all sets alike.
  uint64_t x = reinterpret_cast<uintptr_t>(sprite) * kMix;
  x = (x ^ x >> 32) * 0xD6E8FEB86659FD93u;
  return static_cast<ptrdiff_t>(x >> (64 - kSetBits)) * kWays;
}

ptrdiff_t PassedSprites::PlaceOf(ptrdiff_t set, const void* sprite) const {
  for (ptrdiff_t place = set; place < set + kWays; ++place)
    if (sprites_[place] == sprite) return place;
  return -1;
}

uint32_t PassedSprites::NextRandom() {
  random_ = random_ * 1664525u + 1013904223u;
  return random_ >> 16;
}

ptrdiff_t PassedSprites::PlaceForNew(ptrdiff_t set) {
  const ptrdiff_t empty = PlaceOf(set, nullptr);
  if (empty >= 0) return empty;
  const int start = static_cast<int>(NextRandom() % kWays);
  for (int i = 0; i < kWays; ++i) {
    const ptrdiff_t place = set + (start + i) % kWays;
    if (!used_[place]) return place;
  }
  std::memset(used_ + set, 0, kWays);
  return set + start;
}

bool PassedSprites::Holds(const RunSprite* sprite, int pixelSize) {
  const ptrdiff_t place = PlaceOf(SetOf(sprite), sprite);
  if (place < 0) return false;
  used_[place] = true;
  if (pixelSizes_[place] < pixelSize) return false;
  const uint8_t* copy = reinterpret_cast<const uint8_t*>(ring_) + copies_[place];
  const uint8_t* bytes = Bytes(sprite);
  // The header first: as it was at the pass, it keeps the row table inside
  // the sprite, and gives the table's end (a table of no row ends at 12,
  // any other at 20 or more).
  if (ReadU64(bytes) != ReadU64(copy) || ReadU32(bytes + 8) != ReadU32(copy + 8)) return false;
  const uint32_t tableEnd = ReadU32(copy + 4);
  return tableEnd < 16 || SameBytes(bytes, copy, tableEnd);
}

void PassedSprites::Remember(const RunSprite* sprite, int pixelSize) {
  const ptrdiff_t set = SetOf(sprite);
  ptrdiff_t place = PlaceOf(set, sprite);
  const size_t bytes = sprite->pixelOffset;
  // A sprite not remembered is walked every call. What its place held stays:
  // a copy holds only for bytes that passed.
  if (bytes > kLargestCopy) return;
  if (place < 0) place = PlaceForNew(set);
  uint8_t* copy = BlockFor(place, bytes);
  if (!copy) return;
  std::memcpy(copy, sprite, bytes);
  sprites_[place] = sprite;
  pixelSizes_[place] = static_cast<int8_t>(pixelSize);
  used_[place] = false;  // until it is looked up
}

PassedSprites::PassedSprites() = default;
PassedSprites::~PassedSprites() { delete[] ring_; }

uint8_t* PassedSprites::BlockFor(ptrdiff_t place, size_t bytes) {
  if (!ring_) {
    // Uninitialised: its pages are taken as it fills.
    ring_ = new (std::nothrow) RingWord[kRingBytes / sizeof(RingWord)];
    if (!ring_) return nullptr;
  }
  uint8_t* const ring = reinterpret_cast<uint8_t*>(ring_);
  const size_t need = kBlockHeader + (bytes + 15) / 16 * 16;
  if (copies_[place] != 0) {
    RingBlock own;
    std::memcpy(&own, ring + copies_[place] - kBlockHeader, sizeof own);
    if (own.bytes >= need) return ring + copies_[place];
  }
  // Once the ring is full, a copy still held gives way to a new one only
  // one time in eight: a host whose sprites outgrow the ring keeps most of
  // them held instead of walking every one in turn (as a ring handed them
  // in order would), and a new scene's sprites still come in within a few
  // dozen frames.
  const bool wraps = head_ + need > kRingBytes;
  const bool dropsHeld = wraps ? HeldBelow(oldest_, lapEnd_) || HeldBelow(0, std::min(need, head_))
                               : HeldBelow(oldest_, std::min(head_ + need, lapEnd_));
  if (dropsHeld && NextRandom() % 8 != 0) return nullptr;
  if (wraps) {  // round again
    FreeOldestBelow(lapEnd_);
    lapEnd_ = head_;
    oldest_ = head_ = 0;
  }
  FreeOldestBelow(head_ + need);
  const RingBlock block{static_cast<uint32_t>(place), static_cast<uint32_t>(need)};
  std::memcpy(ring + head_, &block, sizeof block);
  copies_[place] = static_cast<uint32_t>(head_ + kBlockHeader);
  head_ += need;
  return ring + copies_[place];
}

bool PassedSprites::HeldBelow(size_t from, size_t end) const {
  const uint8_t* const ring = reinterpret_cast<const uint8_t*>(ring_);
  for (size_t at = from; at < end;) {
    RingBlock block;
    std::memcpy(&block, ring + at, sizeof block);
    if (copies_[block.place] == at + kBlockHeader) return true;
    at += block.bytes;
  }
  return false;
}

void PassedSprites::FreeOldestBelow(size_t end) {
  const uint8_t* const ring = reinterpret_cast<const uint8_t*>(ring_);
  while (oldest_ < lapEnd_ && oldest_ < end) {
    RingBlock block;
    std::memcpy(&block, ring + oldest_, sizeof block);
    if (copies_[block.place] == oldest_ + kBlockHeader) {  // still its place's copy
      sprites_[block.place] = nullptr;
      copies_[block.place] = 0;
    }
    oldest_ += block.bytes;
  }
}

// The walk of a sprite the memory does not hold, out of line so that the
// lookup stays a leaf.
[[gnu::noinline]] static bool CheckAndRemember(const RunSprite* sprite, int elementSize, const char* where) {
  // The first 4 bytes, the total size or a group's 0, are read either way.
  SpriteExamination seen{"a group where one sprite is drawn", 4};
  if (!IsGroup(sprite)) seen = ExamineSprite(sprite, sprite->totalSize, elementSize);
  if (!seen.fault) {
    g_passed.Remember(sprite, elementSize);
    return true;
  }
  static std::unordered_set<uint64_t> reported;
  if (reported.size() >= kMaxReported) reported.clear();
  if (reported.insert(RefusalKey(sprite, seen.fault, std::max<size_t>(seen.bytesRead, 4))).second)
    LogMessage("%s : damaged sprite refused (%s)", where, seen.fault);
  return false;
}

// The lookup inline, so that a sprite the memory holds costs no call of it.
[[gnu::flatten]] bool AcceptHostSprite(const RunSprite* sprite, int elementSize, const char* where) {
  return sprite && (g_passed.Holds(sprite, elementSize) || CheckAndRemember(sprite, elementSize, where));
}
