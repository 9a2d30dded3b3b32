#include "Blit.h"

#include "Processor.h"
#include "SpriteWalk.h"

namespace {

inline ClipRect WholeTarget(int dstW, int dstH) { return ClipRect{0, 0, dstW, dstH}; }

struct CopyRun {
  void operator()(uint16_t* d, const uint16_t* s, int n) const { CopyRow(d, s, static_cast<size_t>(n) * 2); }
};

// Right to left: an odd first pixel alone, then pairs whose halves are swapped.
struct CopyRunMirrored {
  void operator()(uint16_t* d, const uint16_t* s, int n) const {
    if (n & 1) {
      *d-- = *s++;
      --n;
    }
    for (; n > 0; n -= 2, s += 2, d -= 2) {
      d[0] = s[0];
      d[-1] = s[1];
    }
  }
};

struct ClearRun {
  bool wide;
  void operator()(uint16_t* d, const uint16_t*, int n) const { ZeroRow(d, static_cast<size_t>(n) * 2, wide); }
};

}  // namespace

void BlitOpaque(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch) {
  WalkSprite<uint16_t, false, false>(dst, sprite, dstW, x, y, extraPitch, WholeTarget(dstW, dstH), CopyRun{});
}

void BlitOpaqueMirrored(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                        int extraPitch) {
  WalkSprite<uint16_t, true, false>(dst, sprite, dstW, x, y, extraPitch, WholeTarget(dstW, dstH),
                                    CopyRunMirrored{});
}

void BlitOpaqueFlipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                       int extraPitch) {
  WalkSprite<uint16_t, false, true>(dst, sprite, dstW, x, y, extraPitch, WholeTarget(dstW, dstH), CopyRun{});
}

void BlitOpaqueMirroredFlipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                               int extraPitch) {
  WalkSprite<uint16_t, true, true>(dst, sprite, dstW, x, y, extraPitch, WholeTarget(dstW, dstH),
                                   CopyRunMirrored{});
}

void ClearSpriteRuns(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch) {
  if (MMXFlag) return ClearSpriteRunsMMX(dst, sprite, dstW, dstH, x, y, extraPitch);
  WalkSprite<uint16_t, false, false>(dst, sprite, dstW, x, y, extraPitch, WholeTarget(dstW, dstH),
                                     ClearRun{false});
}

void ClearSpriteRunsMMX(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                        int extraPitch) {
  WalkSprite<uint16_t, false, false>(dst, sprite, dstW, x, y, extraPitch, WholeTarget(dstW, dstH),
                                     ClearRun{true});
}

OpaqueBlitter ChooseOpaqueBlitter(int flags) {
  const bool mirror = flags & 32, flip = flags & 64;
  if (mirror && flip) return BlitOpaqueMirroredFlipped;
  if (mirror) return BlitOpaqueMirrored;
  if (flip) return BlitOpaqueFlipped;
  return BlitOpaque;
}
