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

// Sprites that passed, so that one handed in every frame is walked once:
// direct-mapped by address. An entry keeps the header and a hash of the row
// table (everything the check reads), so a sprite whose structure changed
// since, or another one at a freed sprite's address, is checked again.
struct Passed {
  const void* sprite = nullptr;
  uint8_t header[sizeof(RunSprite)] = {};
  uint64_t tableHash = 0;
  int pixelSize = 0;  // the largest checked; a pass at 4 or 2 holds for less
};
constexpr size_t kPassedSlots = 1024;
Passed g_passed[kPassedSlots];

// A running sum of the 16-byte words and a sum of the running sums (each
// word weighted by its distance from the end), three instructions a word:
// a word that changes or trades places changes the hash.
uint64_t TableHash(const uint8_t* p, size_t n) {
  __m128i s1 = _mm_setzero_si128(), s2 = s1;
  auto add = [&](const uint8_t* at) {
    s1 = _mm_add_epi64(s1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    s2 = _mm_add_epi64(s2, s1);
  };
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    add(p + i);
    add(p + i + 16);
    add(p + i + 32);
    add(p + i + 48);
  }
  for (; i + 16 <= n; i += 16) add(p + i);
  uint8_t tail[16] = {};
  std::memcpy(tail, p + i, n - i);
  add(tail);
  uint64_t a[2], b[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(a), s1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b), s2);
  return (a[0] + a[1] * 0x9E3779B97F4A7C15u) ^ ((b[0] + b[1] * 0xC2B2AE3D27D4EB4Fu) * 0x165667B19E3779F9u) ^ n;
}

Passed& SlotOf(const void* sprite) {
  return g_passed[(reinterpret_cast<uintptr_t>(sprite) >> 4) % kPassedSlots];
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

bool AcceptHostSprite(const RunSprite* sprite, int elementSize, const char* where) {
  if (!sprite) return false;
  const uint8_t* bytes = Bytes(sprite);
  const uint32_t total = ReadU32(bytes), pixelOffset = ReadU32(bytes + 4);
  // The hash reads the row table only where the header keeps it inside the
  // total size; any other header fails the check below.
  const bool tableInside = !IsGroup(sprite) && pixelOffset >= sizeof(RunSprite) && pixelOffset <= total;
  uint64_t hash = 0;
  if (tableInside) {
    hash = TableHash(bytes + sizeof(RunSprite), pixelOffset - sizeof(RunSprite));
    const Passed& seen = SlotOf(sprite);
    if (seen.sprite == sprite && seen.tableHash == hash && seen.pixelSize >= elementSize &&
        std::memcmp(seen.header, bytes, sizeof seen.header) == 0)
      return true;
  }
  const char* fault = IsGroup(sprite) ? "a group where one sprite is drawn" : FindHostSpriteFault(sprite, elementSize);
  if (!fault) {
    Passed& slot = SlotOf(sprite);
    slot.sprite = sprite;
    std::memcpy(slot.header, bytes, sizeof slot.header);
    slot.tableHash = hash;
    slot.pixelSize = elementSize;
    return true;
  }
  static std::unordered_set<const void*> reported;
  if (reported.size() >= kMaxReported) reported.clear();
  if (reported.insert(sprite).second) LogMessage("%s : damaged sprite refused (%s)", where, fault);
  return false;
}
