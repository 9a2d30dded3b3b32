/*
 * Keeps two growable arrays of six-value boxes, blockers and openings, both filled by one append
 * helper and released by the destructor; each append copies the caller's box.
 */
#include "OccluderList.h"

#include <cstdlib>
#include <cstring>

namespace {

void Append(COccluderList::Box*& array, int32_t& count, int32_t& capacity, const int32_t* box) {
  if (!box) return;
  if (count == capacity) {
    void* grown = std::realloc(array, (static_cast<size_t>(capacity) + 4) * sizeof(COccluderList::Box));
    // A failed realloc leaves the old array, count and capacity as they were.
    if (!grown) return;
    array = static_cast<COccluderList::Box*>(grown);
    capacity += 4;
  }
  std::memcpy(array[count].v, box, sizeof array[count].v);
  ++count;
}

}  // namespace

COccluderList::~COccluderList() {
  std::free(blockers);
  std::free(openings);
}

void COccluderList::AddBlocker(const int32_t* box) { Append(blockers, blockerCount, blockerCapacity, box); }
void COccluderList::AddOpening(const int32_t* box) { Append(openings, openingCount, openingCapacity, box); }
