#include "SpriteCheck.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "RendererLog.h"
#include "RunSprite.h"

using namespace runsprite;

namespace {

constexpr int kMaxGroupDepth = 16;
// Sprites already reported; past this many the memory starts again, so a
// host that keeps handing in new damaged sprites cannot grow it without end.
constexpr size_t kMaxReported = 4096;

// A running sum of 16-byte words, in two 64-bit lanes, and a sum of the
// running sums (each word weighted by its distance from the end), so that a
// word that changes or trades places changes them.
class TableSums {
 public:
  void Add(__m128i word) {
    s1_ = _mm_add_epi64(s1_, word);
    s2_ = _mm_add_epi64(s2_, s1_);
    // Left to itself the compiler regroups the sums, which costs it a load
    // and a copy a word.
    __asm__("" : "+x"(s1_), "+x"(s2_));
  }
  // `words` 16-byte words from `at`, a 16-byte boundary.
  template <int words>
  void AddRun(const uint8_t* at) {
    for (int i = 0; i < words; ++i) Add(_mm_load_si128(reinterpret_cast<const __m128i*>(at + 16 * i)));
  }
  void AddUnaligned(const uint8_t* at) { Add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))); }
  // Each lane's sum against its weighted sum turned by a bit. A change in
  // one lane of one word changes the sum from some bit up and the turned
  // weighted sum from a higher bit up (or not at all), so the two cannot
  // cancel; not even in the top bit, which any odd weight carries along.
  void Hash(uint64_t (&lanes)[2]) const {
    const __m128i turned = _mm_or_si128(_mm_slli_epi64(s2_, 1), _mm_srli_epi64(s2_, 63));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(s1_, turned));
  }

 private:
  __m128i s1_ = _mm_setzero_si128(), s2_ = _mm_setzero_si128();
};

// The hash of a sprite's row table, which lies inside the sprite. Its words
// are read on 16-byte boundaries from the one at or before the table (header
// bytes there are compared anyway), two instructions a word, in runs of
// sixteen, then eight, four, two and one; a first word read where the sprite
// starts, when the boundary lies before it, and the table's last 16 bytes
// overlap them, so nothing outside the sprite's header and table is read.
// Inline in the lookup, which then calls nothing and saves few registers.
[[gnu::always_inline]] inline void RowTableHash(const RunSprite* sprite, uint64_t (&hash)[2]) {
  const uint8_t* const start = Bytes(sprite);
  const uint8_t* const end = start + sprite->pixelOffset;
  TableSums sums;
  if (end - start < 16) return sums.Hash(hash);  // no row
  const size_t past = (reinterpret_cast<uintptr_t>(start) + sizeof(RunSprite)) % 16;  // the table past a boundary
  const uint8_t* at = start;
  if (past <= sizeof(RunSprite)) {
    at += sizeof(RunSprite) - past;
  } else {  // the boundary lies before the sprite
    sums.AddUnaligned(start);
    at += 16 + sizeof(RunSprite) - past;
  }
  const size_t words = static_cast<size_t>(end - at) / 16;
  for (size_t runs = words / 16; runs; --runs, at += 256) sums.AddRun<16>(at);
  if (words & 8) sums.AddRun<8>(at), at += 128;
  if (words & 4) sums.AddRun<4>(at), at += 64;
  if (words & 2) sums.AddRun<2>(at), at += 32;
  if (words & 1) sums.AddRun<1>(at), at += 16;
  if (at != end) sums.AddUnaligned(end - 16);
  sums.Hash(hash);
}

uint64_t ReadU64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

PassedSprites g_passed;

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

int PassedSprites::SetOf(const void* sprite) const {
  // Two multiplications: the strides at which a host lays out its sprites
  // spread over all sets alike.
  uint64_t x = reinterpret_cast<uintptr_t>(sprite) * 0x9E3779B97F4A7C15u;
  x = (x ^ x >> 32) * 0xD6E8FEB86659FD93u;
  return static_cast<int>(x >> (64 - kSetBits));
}

int PassedSprites::PlaceOf(int set, const void* sprite) const {
  for (int way = 0; way < kWays; ++way)
    if (sets_[set].sprites[way] == sprite) return way;
  return -1;
}

int PassedSprites::PlaceForNew(int set) {
  const int empty = PlaceOf(set, nullptr);
  if (empty >= 0) return empty;
  random_ = random_ * 1664525u + 1013904223u;
  const int start = static_cast<int>((random_ >> 16) % kWays);
  for (int i = 0; i < kWays; ++i) {
    const int way = (start + i) % kWays;
    if (!(used_[set] >> way & 1)) return way;
  }
  used_[set] = 0;
  return start;
}

bool PassedSprites::Holds(const RunSprite* sprite, int pixelSize) {
  const int set = SetOf(sprite);
  const int way = PlaceOf(set, sprite);
  if (way < 0) return false;
  const Stamp& seen = sets_[set].stamps[way];
  const uint8_t* bytes = Bytes(sprite);
  // Sizes as they were at the pass keep the width, height and row table
  // inside the sprite.
  if (ReadU64(bytes) != seen.sizes || seen.pixelSize < pixelSize || ReadU32(bytes + 8) != seen.extent) return false;
  uint64_t hash[2];
  RowTableHash(sprite, hash);
  if (hash[0] != seen.tableHash[0] || hash[1] != seen.tableHash[1]) return false;
  used_[set] |= 1u << way;
  return true;
}

void PassedSprites::Remember(const RunSprite* sprite, int pixelSize) {
  const int set = SetOf(sprite);
  int way = PlaceOf(set, sprite);
  if (way < 0) way = PlaceForNew(set);
  const uint8_t* bytes = Bytes(sprite);
  sets_[set].sprites[way] = sprite;
  Stamp& stamp = sets_[set].stamps[way];
  RowTableHash(sprite, stamp.tableHash);
  stamp.sizes = ReadU64(bytes);
  stamp.extent = ReadU32(bytes + 8);
  stamp.pixelSize = pixelSize;
  used_[set] &= ~(1u << way);  // until it is looked up
}

// The walk of a sprite the memory does not hold, out of line so that the
// lookup stays a leaf.
[[gnu::noinline]] static bool CheckAndRemember(const RunSprite* sprite, int elementSize, const char* where) {
  const char* fault = IsGroup(sprite) ? "a group where one sprite is drawn" : FindHostSpriteFault(sprite, elementSize);
  if (!fault) {
    g_passed.Remember(sprite, elementSize);
    return true;
  }
  static std::unordered_set<const void*> reported;
  if (reported.size() >= kMaxReported) reported.clear();
  if (reported.insert(sprite).second) LogMessage("%s : damaged sprite refused (%s)", where, fault);
  return false;
}

// The lookup inline, so that a sprite the memory holds costs no call of it.
[[gnu::flatten]] bool AcceptHostSprite(const RunSprite* sprite, int elementSize, const char* where) {
  return sprite && (g_passed.Holds(sprite, elementSize) || CheckAndRemember(sprite, elementSize, where));
}
