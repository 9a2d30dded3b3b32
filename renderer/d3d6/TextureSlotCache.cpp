/*
 * Records which (key, subkey) each texture slot of a pool holds and whether it was used this
 * frame. Lookups reuse an uploaded texture or pick an unused slot to overwrite. EndOfFrame must
 * run once per frame to release slots, and with double buffering it switches the half Lookup
 * searches.
 */
#include "TextureSlotCache.h"

#include <algorithm>

// Double buffering halves the searchable slots: 8 textures give 4 per half. Capacity is at least
// 8.
TextureSlotCache::TextureSlotCache(int textures, bool doubleBuffer)
    : active_(doubleBuffer ? textures / 2 : textures), doubleBuffer_(doubleBuffer) {
  const size_t capacity = static_cast<size_t>(std::max(textures, 8));
  used_.assign(capacity, 0);
  records_.assign(capacity, Record{nullptr, 0});
}

int TextureSlotCache::Lookup(const void* key, int32_t subkey, int* needsUpload) {
  if (!key || active_ <= 0) return -1;
  const int end = halfStart_ + active_;
  for (int i = halfStart_; i < end; ++i) {
    if (records_[i].key == key && records_[i].subkey == subkey) {
      used_[i] = 1;
      *needsUpload = 0;
      return i;
    }
  }
  int slot = halfStart_;  // every slot taken this frame: the overflow shares the first
  for (int i = halfStart_; i < end; ++i) {
    if (!used_[i]) {
      slot = i;
      break;
    }
  }
  used_[slot] = 1;
  records_[slot] = Record{key, subkey};
  *needsUpload = 1;
  return slot;
}

void TextureSlotCache::EndOfFrame() {
  if (!doubleBuffer_) {
    std::fill(used_.begin(), used_.end(), 0);
    return;
  }
  // With 4 active slots, one frame uses slots 0-3 and the next uses 4-7. Only the half about to be
  // searched is released.
  halfStart_ = halfStart_ == 0 ? active_ : 0;
  std::fill(used_.begin() + halfStart_, used_.begin() + halfStart_ + active_, 0);
}

// Searches both halves, so the key's records in the idle half are dropped too.
void TextureSlotCache::Forget(const void* key) {
  for (size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].key == key) {
      used_[i] = 0;
      records_[i].key = nullptr;
    }
  }
}

void TextureSlotCache::Clear() {
  std::fill(used_.begin(), used_.end(), 0);
  std::fill(records_.begin(), records_.end(), Record{nullptr, 0});
}

// Once active_ is 0, every Lookup returns -1.
void TextureSlotCache::Free() {
  used_.clear();
  records_.clear();
  active_ = 0;
  halfStart_ = 0;
}
