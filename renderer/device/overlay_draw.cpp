// The reference overlay drawing: every record by the processor blitter of
// its mode, rectangles through the plug-in's own quad; the hook does
// nothing.
#include <new>

#include "Blit.h"
#include "Morvane.h"
#include "Overlay.h"

// The hook does nothing here; it is null when the allocation fails.
COverlayHook* MakeOverlayHook(DevicePart*) { return new (std::nothrow) COverlayHook; }

void COverlay::DrawAll(CVideoMem* target) {
  if (!target) return;
  target->Lock();
  auto* dst = static_cast<uint16_t*>(target->GetSurfacePointer());
  if (!dst) return;
  Sort();
  const int w = target->GetWidth(), h = target->GetHeight();
  // The row padding in pixels is the pitch in bytes / 2 minus the width; a pitch of 1280 with a
  // width of 600 gives 40.
  const int extra = target->GetPitch() / 2 - w;
  const int f = rgb565_;
  for (int i = 0; i < count_; ++i) {
    const OverlayRecord& r = records_[i];
    // A record without a sprite reuses its fields: mode is the width, colour the height, and the
    // low 16 bits of extra the colour; x 10, mode 20, colour 5 give corners (10,y), (30,y),
    // (30,y+5) and (10,y+5).
    if (!r.sprite) {
      // A rectangle multiplied by its colour, by the plug-in's own quad.
      const uint16_t c = static_cast<uint16_t>(r.extra & 0xFFFF);
      DllMorvaneGlowDrawQuad(r.x, r.y, c, r.x + r.mode, r.y, c, r.x + r.mode, r.y + r.colour, c, r.x,
                             r.y + r.colour, c, -1);
      continue;
    }
    // For sprites, colour packs 0xRRGGBB; only the glow and coverage-tint modes use these bytes,
    // set as the tint just before their blit.
    const uint8_t red = static_cast<uint8_t>(r.colour >> 16), green = static_cast<uint8_t>(r.colour >> 8),
                  blue = static_cast<uint8_t>(r.colour);
    switch (r.mode) {
      case kOverlayBlend50:
        BlitBlend50Clipped(dst, r.sprite, w, h, f, r.x, r.y, extra, 0, 0, 0, -1, -1);
        break;
      case kOverlaySilhouette:
        ClearSpriteRuns(dst, r.sprite, w, h, r.x, r.y, extra);
        break;
      case kOverlayAlpha:
        BlitAlphaSprite(dst, r.sprite, w, h, f, r.x, r.y, extra);
        break;
      case kOverlayGlow:
        SetTintBytes(f, red, green, blue);
        BlitGlowSprite(dst, r.sprite, w, h, f, r.x, r.y, extra);
        break;
      case kOverlayAdditive:
        BlitAdditiveSprite(dst, r.sprite, w, h, r.x, r.y, extra, 0, 0, f);
        break;
      case kOverlayCoverageTint:
        SetTintBytes(f, red, green, blue);
        BlitCoverageTint(dst, r.sprite, w, h, f, r.x, r.y, extra);
        break;
      // Any mode not listed draws the sprite opaque.
      default:
        BlitOpaque(dst, r.sprite, w, h, r.x, r.y, extra);
        break;
    }
  }
  target->Unlock();
}
