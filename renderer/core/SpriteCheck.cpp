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
  explicit TableSums(__m128i first) : s1_(first), s2_(first) {}
  void Add(__m128i word) {
    s1_ = _mm_add_epi64(s1_, word);
    s2_ = _mm_add_epi64(s2_, s1_);
    // Left to itself the compiler regroups the sums, which costs it a load
    // and a copy a word.
    __asm__("" : "+x"(s1_), "+x"(s2_));
  }
  void AddAligned(const uint8_t* at) { Add(_mm_load_si128(reinterpret_cast<const __m128i*>(at))); }
  // Each lane's sum against its weighted sum turned by a bit. A change in
  // one lane of one word changes the sum from some bit up and the turned
  // weighted sum from a higher bit up (or not at all), so the two cannot
  // cancel; not even in the top bit, which any odd weight carries along.
  __m128i Hash() const { return _mm_xor_si128(s1_, _mm_or_si128(_mm_slli_epi64(s2_, 1), _mm_srli_epi64(s2_, 63))); }

 private:
  __m128i s1_, s2_;
};

__m128i LoadUnaligned(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// The hash of a sprite's row table, which lies inside the sprite, two
// instructions a 16-byte word: the first word read where the sprite starts
// (header bytes there are compared anyway), then the words on 16-byte
// boundaries after it, each once, in runs of sixteen and then a jump into
// the last run, and last the table's final 16 bytes, which overlap them. So
// nothing outside the sprite's header and table is read. A sprite that
// passed has a table of no row or of 8 bytes or more.
// Inline in the lookup, which then calls nothing and saves few registers.
[[gnu::always_inline]] inline __m128i RowTableHash(const RunSprite* sprite) {
  const uint8_t* const start = Bytes(sprite);
  const uint8_t* const end = start + sprite->pixelOffset;
  if (end - start <= 16) return _mm_setzero_si128();  // no row
  TableSums sums(LoadUnaligned(start));
  // The first boundary past it.
  const uint8_t* at = reinterpret_cast<const uint8_t*>((reinterpret_cast<uintptr_t>(start) + 16) & ~uintptr_t{15});
  // Whole words from there up to the last 16 bytes, which are read on their
  // own even where they lie on a boundary: 1 to 16 bytes remain for them.
  const size_t words = static_cast<size_t>(end - at - 1) / 16;
  for (const uint8_t* const runsEnd = at + 256 * (words / 16); at != runsEnd; at += 256)
    for (int i = 0; i < 16; ++i) sums.AddAligned(at + 16 * i);
  at += 16 * (words % 16);
  switch (words % 16) {  // into the last run
#define RT_WORD_FROM_END(n)         \
  case n:                           \
    sums.AddAligned(at - 16 * (n)); \
    [[fallthrough]];
    RT_WORD_FROM_END(15) RT_WORD_FROM_END(14) RT_WORD_FROM_END(13) RT_WORD_FROM_END(12) RT_WORD_FROM_END(11)
    RT_WORD_FROM_END(10) RT_WORD_FROM_END(9) RT_WORD_FROM_END(8) RT_WORD_FROM_END(7) RT_WORD_FROM_END(6)
    RT_WORD_FROM_END(5) RT_WORD_FROM_END(4) RT_WORD_FROM_END(3) RT_WORD_FROM_END(2) RT_WORD_FROM_END(1)
#undef RT_WORD_FROM_END
    default:
      break;
  }
  sums.Add(LoadUnaligned(end - 16));
  return sums.Hash();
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

ptrdiff_t PassedSprites::SetOf(const void* sprite) const {
  // Two multiplications: the strides at which a host lays out its sprites
  // spread over all sets alike.
  uint64_t x = reinterpret_cast<uintptr_t>(sprite) * 0x9E3779B97F4A7C15u;
  x = (x ^ x >> 32) * 0xD6E8FEB86659FD93u;
  return static_cast<ptrdiff_t>(x >> (64 - kSetBits)) * kWays;
}

ptrdiff_t PassedSprites::PlaceOf(ptrdiff_t set, const void* sprite) const {
  for (ptrdiff_t place = set; place < set + kWays; ++place)
    if (sprites_[place] == sprite) return place;
  return -1;
}

ptrdiff_t PassedSprites::PlaceForNew(ptrdiff_t set) {
  const ptrdiff_t empty = PlaceOf(set, nullptr);
  if (empty >= 0) return empty;
  random_ = random_ * 1664525u + 1013904223u;
  const int start = static_cast<int>((random_ >> 16) % kWays);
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
  used_[place] = true;  // noted before the stamp is read: fewer values to keep through the hash
  const Stamp& seen = stamps_[place];
  const __m128i seenHash = _mm_load_si128(reinterpret_cast<const __m128i*>(seen.tableHash));
  const uint8_t* bytes = Bytes(sprite);
  // Sizes as they were at the pass keep the width, height and row table
  // inside the sprite.
  if (ReadU64(bytes) != seen.sizes || seen.pixelSize < pixelSize || ReadU32(bytes + 8) != seen.extent) return false;
  return _mm_movemask_epi8(_mm_cmpeq_epi8(RowTableHash(sprite), seenHash)) == 0xFFFF;
}

void PassedSprites::Remember(const RunSprite* sprite, int pixelSize) {
  const ptrdiff_t set = SetOf(sprite);
  ptrdiff_t place = PlaceOf(set, sprite);
  if (place < 0) place = PlaceForNew(set);
  const uint8_t* bytes = Bytes(sprite);
  sprites_[place] = sprite;
  Stamp& stamp = stamps_[place];
  _mm_store_si128(reinterpret_cast<__m128i*>(stamp.tableHash), RowTableHash(sprite));
  stamp.sizes = ReadU64(bytes);
  stamp.extent = ReadU32(bytes + 8);
  stamp.pixelSize = pixelSize;
  used_[place] = false;  // until it is looked up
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
