// morva4's entity layer drawing: no entry owns a surface, so every pass draws
// with the processor into the target, locked once for the whole frame and
// unlocked after the depth map. The passes themselves are the shared ones
// (EntityPasses.cpp); only the locking and the main pass's opaque case
// (always the processor's copy) differ from the reference drawing.
#include <cstdint>

#include "ColourDepth.h"
#include "EntityCacheEntry.h"
#include "EntityGroup.h"

void CEntityGroup::Draw(CVideoMem* target) {
  if (!BeginDraw(target)) return;
  if (target) target->Lock();
  auto* pixels = target ? static_cast<uint16_t*>(target->GetSurfacePointer()) : nullptr;
  if (!pixels) {  // no pixels, no frame: no pass runs and no further callback fires
    EndDraw();
    return;
  }
  const EntityPixels px{pixels, Width(), Height(), target->GetPitch() / 2 - Width(), g_ColourDepth.is565};
  if (Outline()) OutlineFlagged(px);
  if (Switch(EntitySwitch::Reflections)) ReflectionPass(px);
  if (Switch(EntitySwitch::CoverTiles)) CoverTilePass(px);
  if (Switch(EntitySwitch::Shadows)) ShadowPass(px);
  if (Switch(EntitySwitch::MainPass))
    for (const EntityDrawItem& item : Items()) {
      FireCallbacks(target, item.record.depth);
      DrawMainItem(px, item);
    }
  FireRemaining(target);
  if (Switch(EntitySwitch::HalfPass))
    for (const EntityDrawItem& item : Items()) DrawBlend50(px, item);
  DepthPass();
  target->Unlock();
  EndDraw();
}

// No entry has a surface: all of them are in state 0.
int CEntityGroup::CountEntries(int state) { return state == 0 ? EntryCount() : 0; }
