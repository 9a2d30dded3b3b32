#include "Overlay.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "Blit.h"
#include "Morvane.h"

void COverlayHook::Draw(int, int, int) {}

COverlay::COverlay(int rgb565, const HardwareCaps*) : hook_(new (std::nothrow) COverlayHook), rgb565_(rgb565) {}

COverlay::~COverlay() {
  std::free(records_);
  delete hook_;
}

void COverlay::Reset() { count_ = 0; }

int COverlay::Append(const OverlayRecord* record) {
  if (!record) return count_;
  if (count_ == capacity_) {
    auto* grown = static_cast<OverlayRecord*>(
        std::realloc(records_, sizeof(OverlayRecord) * static_cast<size_t>(capacity_ + 32)));
    if (!grown) return count_;
    records_ = grown;
    capacity_ += 32;
  }
  records_[count_++] = *record;
  return count_;
}

void COverlay::Sort() {
  std::stable_sort(records_, records_ + count_,
                   [](const OverlayRecord& a, const OverlayRecord& b) { return a.depth > b.depth; });
}

void COverlay::DrawAll(CVideoMem* target) {
  if (!target) return;
  target->Lock();
  auto* dst = static_cast<uint16_t*>(target->GetSurfacePointer());
  if (!dst) return;
  Sort();
  const int w = target->GetWidth(), h = target->GetHeight();
  const int extra = target->GetPitch() / 2 - w;
  const int f = rgb565_;
  for (int i = 0; i < count_; ++i) {
    const OverlayRecord& r = records_[i];
    if (!r.sprite) {
      // A rectangle multiplied by its colour, by the plug-in's own quad.
      const uint16_t c = static_cast<uint16_t>(r.extra & 0xFFFF);
      DllMorvaneGlowDrawQuad(r.x, r.y, c, r.x + r.mode, r.y, c, r.x + r.mode, r.y + r.colour, c, r.x,
                             r.y + r.colour, c, -1);
      continue;
    }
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
      default:
        BlitOpaque(dst, r.sprite, w, h, r.x, r.y, extra);
        break;
    }
  }
  target->Unlock();
}
