/*
 * Keeps the overlay records in one malloc'd array owned by the list and freed with the hook on
 * destruction; Reset only zeroes the count, so the capacity is reused by later appends.
 */
#include "Overlay.h"

#include <algorithm>
#include <cstdlib>
#include <new>

COverlay::COverlay(int rgb565, const DevicePart* device)
    : hook_(nullptr), device_(device), rgb565_(rgb565) {
  hook_ = MakeOverlayHook(device_.Get());
}

COverlay::~COverlay() {
  std::free(records_);
  delete hook_;
}

void COverlay::Reset() { count_ = 0; }

int COverlay::Append(const OverlayRecord* record) {
  if (!record) return count_;
  // A failed realloc leaves the old block and count untouched, so earlier records survive.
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
