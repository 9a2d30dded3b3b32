// The reference entity layer drawing: the processor passes into the target,
// locked once for the early passes and then only on demand, so that opaque
// cache entries that own a colour-keyed surface are copied by the display
// card between processor blits.
#include <algorithm>

#include "ColourDepth.h"
#include "EntityCacheEntry.h"
#include "EntityGroup.h"
#include "LayerDevicePart.h"

namespace {

// The target, locked when first needed. A lock that yields no pixel pointer
// does not count: it is not unlocked, and the next need tries again.
class OnDemandLock {
 public:
  OnDemandLock(CVideoMem* target, int width, int height) : target_(target), px_{nullptr, width, height, 0, 0} {}
  ~OnDemandLock() { Release(); }
  OnDemandLock(const OnDemandLock&) = delete;
  OnDemandLock& operator=(const OnDemandLock&) = delete;

  const EntityPixels* Get() {
    if (px_.pixels || !target_) return px_.pixels ? &px_ : nullptr;
    target_->Lock();
    px_.pixels = static_cast<uint16_t*>(target_->GetSurfacePointer());
    if (!px_.pixels) return nullptr;
    px_.extraPitch = target_->GetPitch() / 2 - px_.width;
    px_.is565 = g_ColourDepth.is565;
    return &px_;
  }
  void Release() {
    if (!px_.pixels) return;
    target_->Unlock();
    px_.pixels = nullptr;
  }

 private:
  CVideoMem* target_;
  EntityPixels px_;
};

IDirectDrawSurface* KeyedSurface(const EntityDrawItem& item) {
  if (!item.entry || item.entry->surfaceState != CEntityCacheEntry::kEntrySurface) return nullptr;
  const DevicePart* part = item.entry->Device();
  return part ? part->caps.surface : nullptr;
}

// The entry's surface onto the back buffer, cut to the screen; the surface
// already holds the sprite in its orientation.
void BlitKeyed(IDirectDrawSurface* back, IDirectDrawSurface* surface, const EntityDrawItem& item, int width,
               int height) {
  const EntityRecord& r = item.record;
  const int64_t x = r.x, y = r.y, right = x + item.image->width, bottom = y + item.image->height;
  const RECT dst{static_cast<LONG>(std::max<int64_t>(x, 0)), static_cast<LONG>(std::max<int64_t>(y, 0)),
                 static_cast<LONG>(std::min<int64_t>(right, width)), static_cast<LONG>(std::min<int64_t>(bottom, height))};
  if (dst.left >= dst.right || dst.top >= dst.bottom) return;
  RECT src{static_cast<LONG>(dst.left - x), static_cast<LONG>(dst.top - y), static_cast<LONG>(dst.right - x),
           static_cast<LONG>(dst.bottom - y)};
  RECT to = dst;
  back->Blt(&to, surface, &src, DDBLT_WAIT | DDBLT_KEYSRC, nullptr);
}

}  // namespace

void CEntityGroup::Draw(CVideoMem* target) {
  if (!BeginDraw(target)) return;
  OnDemandLock lock(target, Width(), Height());
  if (Outline() || Switch(EntitySwitch::Shadows) || Switch(EntitySwitch::CoverTiles) ||
      Switch(EntitySwitch::Reflections)) {
    if (const EntityPixels* px = lock.Get()) {
      if (Outline()) OutlineFlagged(*px);
      if (Switch(EntitySwitch::Reflections)) ReflectionPass(*px);
      if (Switch(EntitySwitch::CoverTiles)) CoverTilePass(*px);
      if (Switch(EntitySwitch::Shadows)) ShadowPass(*px);
    }
    lock.Release();
  }
  if (Switch(EntitySwitch::MainPass)) {
    const DevicePart* part = Device();
    IDirectDrawSurface* back = part ? part->caps.backSurface : nullptr;
    for (const EntityDrawItem& item : Items()) {
      FireCallbacks(target, item.record.depth);
      if (!item.image || SkippedByMain(item)) continue;
      IDirectDrawSurface* surface = back && DrawnOpaque(item) ? KeyedSurface(item) : nullptr;
      if (surface) {
        lock.Release();
        BlitKeyed(back, surface, item, Width(), Height());
      } else if (const EntityPixels* px = lock.Get()) {
        DrawMainItem(*px, item);
      }
    }
  }
  FireRemaining(target);
  if (Switch(EntitySwitch::HalfPass))
    for (const EntityDrawItem& item : Items())
      if (item.entry && (item.record.flags & kEntityBlend50Pass))
        if (const EntityPixels* px = lock.Get()) DrawBlend50(*px, item);
  lock.Release();
  DepthPass();
  EndDraw();
}

int CEntityGroup::CountEntries(int state) {
  int n = 0;
  for (int i = 0; i < EntryCount(); ++i) n += Entry(i)->surfaceState == state ? 1 : 0;
  return n;
}
