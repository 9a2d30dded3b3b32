// The entity layer's passes that draw with the processor into a locked
// target: the flagged-cell outline, reflections, cover tiles, shadows, one
// item of the main pass, the 50 % pass and the depth map. Every plug-in that
// composes into a locked target draws with these; only the order of locking
// and any hardware copies differ between their entity_draw units.
#include <algorithm>

#include "Blit.h"
#include "DepthBuffer.h"
#include "EntityCacheEntry.h"
#include "EntityGroup.h"
#include "LightManager.h"
#include "TileCell.h"
#include "TileUnit.h"

namespace {

constexpr int kCell = CTileCell::kSize;
constexpr uint16_t kOutlineColour = 0x07E0;
// Positions further out than this lie off every screen for every sprite a
// RunSprite can hold; sums are held there so that no blitter sees a wrapped
// position.
constexpr int64_t kFarAway = int64_t{1} << 30;

// Clamps a 64-bit position sum into ±2^30 before narrowing to int, so the cast never wraps: a y
// near INT_MAX plus an image height comes out as 2^30 rather than a negative number.
int Held(int64_t v) { return static_cast<int>(std::clamp(v, -kFarAway, kFarAway)); }

struct CellClip {
  int left, top, right, bottom;
};
// Intersects the cell's 64 x 64 square with the target: a cell at (-10, 40) on a 640-wide,
// 480-high target gives left 0, top 40, right 54, bottom 104.
CellClip ClipOf(const EntityPixels& px, int cellX, int cellY) {
  return {std::max(cellX, 0), std::max(cellY, 0), std::min(px.width, cellX + kCell), std::min(px.height, cellY + kCell)};
}

// The reflection draws upside down what the sprite shows upright.
CellBlender ReflectionBlender(int flags) {
  const bool mirror = flags & kEntityMirrored, flip = flags & kEntityFlipped;
  // Mirroring passes through unchanged, but the flipped bit picks the opposite vertical variant. A
  // flipped sprite gets the unflipped blender and an upright one gets the flipped blender.
  if (mirror) return flip ? BlitCellBlend50Mirrored : BlitCellBlend50MirroredFlipped;
  return flip ? BlitCellBlend50 : BlitCellBlend50Flipped;
}

CellBlender ShadowBlender(int flags, int dark) {
  const bool mirror = flags & kEntityMirrored, flip = flags & kEntityFlipped;
  // A dark light manager picks the 75 % blend family, otherwise the 50 % family. Mirror and flip
  // map straight to the matching variant.
  if (dark) {
    if (mirror) return flip ? BlitCellBlend75MirroredFlipped : BlitCellBlend75Mirrored;
    return flip ? BlitCellBlend75Flipped : BlitCellBlend75;
  }
  if (mirror) return flip ? BlitCellBlend50MirroredFlipped : BlitCellBlend50Mirrored;
  return flip ? BlitCellBlend50Flipped : BlitCellBlend50;
}

CellShadower Shadower(int flags) {
  const bool mirror = flags & kEntityMirrored, flip = flags & kEntityFlipped;
  if (mirror) return flip ? BlitCellShadowMirroredFlipped : BlitCellShadowMirrored;
  return flip ? BlitCellShadowFlipped : BlitCellShadow;
}

using Blend50Blitter = void (*)(uint16_t*, const RunSprite*, int, int, int, int, int, int);
Blend50Blitter Blend50(int flags) {
  const bool mirror = flags & kEntityMirrored, flip = flags & kEntityFlipped;
  // Same mirror/flip mapping as the shadow blenders, but these blitters take no cell clip and draw
  // over the whole target.
  if (mirror) return flip ? BlitBlend50MirroredFlipped : BlitBlend50Mirrored;
  return flip ? BlitBlend50Flipped : BlitBlend50;
}

void Tint(const EntityPixels& px, int colour) {
  // Hands the tint over as three bytes taken from bits 16-23, 8-15 and 0-7 of colour. Any bits
  // above 23 are dropped.
  SetTintBytes(px.is565, static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
               static_cast<uint8_t>(colour));
}

void HorizontalLine(const EntityPixels& px, int left, int right, int y) {
  // Rows outside the target are skipped and x is clipped to [0, width). The row stride is width +
  // extraPitch pixels.
  if (y < 0 || y >= px.height) return;
  uint16_t* row = px.pixels + static_cast<ptrdiff_t>(y) * (px.width + px.extraPitch);
  for (int x = std::max(left, 0); x < std::min(right, px.width); ++x) row[x] = kOutlineColour;
}

void VerticalLine(const EntityPixels& px, int x, int top, int bottom) {
  if (x < 0 || x >= px.width) return;
  for (int y = std::max(top, 0); y < std::min(bottom, px.height); ++y)
    px.pixels[static_cast<ptrdiff_t>(y) * (px.width + px.extraPitch) + x] = kOutlineColour;
}

}  // namespace

void CEntityGroup::OutlineFlagged(const EntityPixels& px) const {
  if (!tiles_) return;
  const CTileUnit::FlaggedRects& f = tiles_->Flagged();
  for (int i = 0; i < f.count; ++i) {
    // Each flagged rectangle is half-open, so its far edges are drawn at right - 1 and bottom - 1.
    // A rectangle from 0 to 64 draws its right edge at x 63.
    const int left = f.left[i], right = f.right[i], top = f.top[i], bottom = f.bottom[i];
    HorizontalLine(px, left, right, top);
    HorizontalLine(px, left, right, bottom - 1);
    VerticalLine(px, left, top, bottom);
    VerticalLine(px, right - 1, top, bottom);
  }
}

void CEntityGroup::ReflectionPass(const EntityPixels& px) const {
  if (!tiles_) return;
  tiles_->ForEachVisible([&](const CTileCell& cell, int cellX, int cellY) {
    // Only cells placed with the reflecting or water bit that show an image take reflections.
    // Every reflectable item is blended once per such cell, clipped to that cell, against the
    // cell's current buffer.
    if (!(cell.placementFlags & kTileFlagged) || !cell.HasImage()) return;
    const CellClip c = ClipOf(px, cellX, cellY);
    for (const EntityDrawItem& item : items_) {
      const EntityRecord& r = item.record;
      if ((r.flags & kEntityNotReflected) || !item.image) continue;
      const int64_t line = int64_t{r.y} + item.image->height + 2 * int64_t{r.reflectionOffset};
      if (line >= px.height) continue;
      ReflectionBlender(r.flags)(px.pixels, item.image, px.width, px.height, cell.current, cellX, cellY, px.is565, 0,
                                 r.x, Held(line), px.extraPitch, c.left, c.top, c.right, c.bottom);
    }
  });
}

void CEntityGroup::CoverTilePass(const EntityPixels& px) const {
  for (const EntityDrawItem& item : items_) {
    const EntityRecord& r = item.record;
    // Only opaque cover tiles are drawn here, such as those CTileUnit::HandOver queues with
    // opacity 255. Shadow-flagged ones and partly transparent ones are left out.
    if (!item.entry || !item.image || !(r.flags & kEntityCoverTile) || (r.flags & kEntityShadow) || r.opacity != 255)
      continue;
    ChooseOpaqueBlitter(r.flags)(px.pixels, item.image, px.width, px.height, r.x, r.y, px.extraPitch);
  }
}

void CEntityGroup::ShadowPass(const EntityPixels& px) const {
  if (!tiles_) return;
  // dark is 0 when there is no light manager.
  const int forcedBlack = Switch(EntitySwitch::ForcedBlackShadows) != 0, dark = lights_ && lights_->dark;
  tiles_->ForEachVisible([&](const CTileCell& cell, int cellX, int cellY) {
    // Shadows fall only on cells in plane mode 1 at plane position 0 that have an image and a tile
    // source.
    if (cell.planeMode != 1 || cell.planePosition != 0 || !cell.HasImage() || !cell.tileSource) return;
    const CellClip c = ClipOf(px, cellX, cellY);
    for (const EntityDrawItem& item : items_) {
      const EntityRecord& r = item.record;
      if (!item.entry || (r.flags & kEntityOwnBlitter)) continue;
      // The base offset shifts the shadow a quarter right and half down: baseOffset 20 moves it by
      // (5, 10). Integer division truncates toward zero, so -6 moves it by (-1, -3).
      const int x = Held(int64_t{r.x} + r.baseOffset / 4), y = Held(int64_t{r.y} + r.baseOffset / 2);
      // Shadow records blend their own image over the cell unless black shadows are forced.
      // Otherwise shadow-flagged records draw r.sprite against the cell's tile source at level 2
      // when forced black, 0 when dark and 1 otherwise.
      if ((r.flags & kEntityShadowRecord) && !forcedBlack) {
        if (!item.image) continue;
        ShadowBlender(r.flags, dark)(px.pixels, item.image, px.width, px.height, cell.current, cellX, cellY, px.is565,
                                     r.flags & kEntityNewEntry ? 1 : 0, x, y, px.extraPitch, c.left, c.top, c.right,
                                     c.bottom);
      } else if ((r.flags & (kEntityShadow | kEntityShadowPassOnly)) && r.sprite) {
        const int level = forcedBlack ? 2 : dark ? 0 : 1;
        Shadower(r.flags)(px.pixels, r.sprite, px.width, px.height, cell.tileSource, cellX, cellY, px.is565,
                          r.flags & kEntitySquashed ? 1 : 0, level, x, y, px.extraPitch, c.left, c.top, c.right,
                          c.bottom);
      }
    }
  });
}

bool CEntityGroup::SkippedByMain(const EntityDrawItem& item) {
  const int flags = item.record.flags;
  // Alpha, glow and coverage-tint items are always drawn by the main pass. Apart from those, cover
  // tiles without kEntityMainPass and shadow-only records are skipped, since CoverTilePass and
  // ShadowPass draw them.
  if (flags & (kEntityAlpha | kEntityGlow | kEntityCoverageTint)) return false;
  return ((flags & kEntityCoverTile) && !(flags & kEntityMainPass)) ||
         (flags & (kEntityShadowRecord | kEntityShadowPassOnly));
}

bool CEntityGroup::DrawnOpaque(const EntityDrawItem& item) {
  const int flags = item.record.flags;
  // Opacity 224 and above counts as opaque: 224 takes the opaque blitter, while 223 goes to the
  // translucent one in DrawMainItem.
  return !SkippedByMain(item) &&
         !(flags & (kEntityAlpha | kEntityGlow | kEntityCoverageTint | kEntityAdditive)) && item.record.opacity >= 224;
}

void CEntityGroup::DrawMainItem(const EntityPixels& px, const EntityDrawItem& item) {
  const EntityRecord& r = item.record;
  const RunSprite* s = item.image;
  if (!s || SkippedByMain(item)) return;
  const int mirror = r.flags & kEntityMirrored ? 1 : 0, flip = r.flags & kEntityFlipped ? 1 : 0;
  // The first matching mode wins, in this order. Tint is set just before the glow and coverage
  // blits that use it. If ChooseTranslucentBlitter returns null for an opacity, the item is not
  // drawn; translucent items are clipped to the whole target.
  if (r.flags & kEntityAlpha) {
    BlitAlphaSprite(px.pixels, s, px.width, px.height, px.is565, r.x, r.y, px.extraPitch);
  } else if (r.flags & kEntityGlow) {
    Tint(px, r.colour);
    BlitGlowSprite(px.pixels, s, px.width, px.height, px.is565, r.x, r.y, px.extraPitch);
  } else if (r.flags & kEntityCoverageTint) {
    Tint(px, r.colour);
    BlitCoverageTint(px.pixels, s, px.width, px.height, px.is565, r.x, r.y, px.extraPitch);
  } else if (r.flags & kEntityAdditive) {
    BlitAdditiveSprite(px.pixels, s, px.width, px.height, r.x, r.y, px.extraPitch, mirror, flip, px.is565);
  } else if (DrawnOpaque(item)) {
    ChooseOpaqueBlitter(r.flags)(px.pixels, s, px.width, px.height, r.x, r.y, px.extraPitch);
  } else if (TranslucentBlitter blit = ChooseTranslucentBlitter(r.opacity, mirror)) {
    blit(px.pixels, s, px.width, px.height, px.is565, r.x, r.y, px.extraPitch, flip, 0, 0, px.width, px.height);
  }
}

void CEntityGroup::DrawBlend50(const EntityPixels& px, const EntityDrawItem& item) {
  const EntityRecord& r = item.record;
  // Only items marked for the 50 % pass that have a cache entry and an image are drawn.
  if (!item.entry || !item.image || !(r.flags & kEntityBlend50Pass)) return;
  Blend50(r.flags)(px.pixels, item.image, px.width, px.height, px.is565, r.x, r.y, px.extraPitch);
}

void CEntityGroup::DepthPass() const {
  // Without a depth buffer holding rectangles the pass does nothing. Items flagged kEntityNoDepth
  // are skipped.
  if (!depth_ || !depth_->HasRectangles()) return;
  for (const EntityDrawItem& item : items_) {
    const EntityRecord& r = item.record;
    if (!item.entry || !item.image || (r.flags & kEntityNoDepth)) continue;
    depth_->BlitSprite(item.image, r.flags, r.x, r.y, r.mode, r.modeValue);
  }
}
