// The column index of a data base: linear probing over a power-of-two slot
// table, at most a quarter full (so that a look-up of a key that is not
// there, which events ask often, ends almost at once); a class leaves by
// backward shift (no tombstones), its entry by swap with the last.
#include "RavValueIndex.h"

#include <algorithm>
#include <utility>

#include "RavNetwork.h"

std::uint32_t CRavValueIndex::HashOf(const CRavTypedValue& value) {
  return static_cast<std::uint32_t>(RavKeyHash()(value));
}

std::uint32_t CRavValueIndex::SlotOf(const CRavTypedValue& value, std::uint32_t hash) const {
  if (slots_.empty()) return kNoSlot;
  const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size() - 1);
  for (std::uint32_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.entry == 0) return kNoSlot;
    if (s.hash == hash && RavKeyEqual()(entries_[s.entry - 1].value, value)) return i;
  }
}

std::uint32_t CRavValueIndex::SlotOfEntry(std::uint32_t entry) const {
  const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size() - 1);
  std::uint32_t i = entries_[entry].hash & mask;
  while (slots_[i].entry != entry + 1) i = (i + 1) & mask;
  return i;
}

void CRavValueIndex::Place(Slot slot) {
  const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size() - 1);
  std::uint32_t i = slot.hash & mask;
  while (slots_[i].entry != 0) i = (i + 1) & mask;
  slots_[i] = slot;
}

void CRavValueIndex::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 8 : old.size() * 2, Slot{});
  for (const Slot& s : old)
    if (s.entry != 0) Place(s);
}

const CRavValueIndex::RowList* CRavValueIndex::Find(const CRavTypedValue& value) const {
  const std::uint32_t slot = SlotOf(value, HashOf(value));
  return slot == kNoSlot ? nullptr : &entries_[slots_[slot].entry - 1].rows;
}

CRavValueIndex::RowList& CRavValueIndex::Add(const CRavTypedValue& value) {
  const std::uint32_t hash = HashOf(value);
  const std::uint32_t slot = SlotOf(value, hash);
  if (slot != kNoSlot) return entries_[slots_[slot].entry - 1].rows;
  if ((entries_.size() + 1) * 4 > slots_.size()) Grow();
  entries_.push_back(Entry{value, RowList(), hash});
  Place(Slot{hash, static_cast<std::uint32_t>(entries_.size())});
  return entries_.back().rows;
}

void CRavValueIndex::RemoveRow(const CRavTypedValue& value, std::uint64_t row) {
  const std::uint32_t slot = SlotOf(value, HashOf(value));
  if (slot == kNoSlot) return;
  RowList& rows = entries_[slots_[slot].entry - 1].rows;
  auto at = std::lower_bound(rows.begin(), rows.end(), row);
  if (at != rows.end() && *at == row) rows.erase(at);
  if (rows.empty()) EraseSlot(slot);
}

void CRavValueIndex::EraseSlot(std::uint32_t hole) {
  const std::uint32_t entry = slots_[hole].entry - 1;
  // Backward shift: a later slot of the probe line moves into the hole
  // unless its home lies cyclically after the hole, up to itself.
  const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size() - 1);
  for (std::uint32_t j = (hole + 1) & mask; slots_[j].entry != 0; j = (j + 1) & mask) {
    const std::uint32_t home = slots_[j].hash & mask;
    const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    slots_[hole] = slots_[j];
    hole = j;
  }
  slots_[hole] = Slot{};
  // The last entry takes the freed place.
  const std::uint32_t last = static_cast<std::uint32_t>(entries_.size() - 1);
  if (entry != last) {
    slots_[SlotOfEntry(last)].entry = entry + 1;
    entries_[entry] = std::move(entries_[last]);
  }
  entries_.pop_back();
}
