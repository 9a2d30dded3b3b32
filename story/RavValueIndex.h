#pragma once
// One column index of a fact data base: per class of equivalent values (the
// index order's equivalence, RavKeyEqual), a copy of one value and the rows
// that hold the class, ascending. An open-addressing table of (hash, entry)
// slots over a dense array of entries: a look-up reads one slot line and the
// entry it names. Built at run time; its order is nobody's business.
#include <cstdint>
#include <vector>

#include "RavPool.h"
#include "RavValue.h"

class CRavValueIndex {
 public:
  using RowList = std::vector<std::uint64_t, RavPoolAllocator<std::uint64_t>>;

  // The rows of `value`'s class, or null.
  const RowList* Find(const CRavTypedValue& value) const;
  RowList* Find(const CRavTypedValue& value) {
    return const_cast<RowList*>(static_cast<const CRavValueIndex*>(this)->Find(value));
  }
  // The rows of `value`'s class, made empty for a new class.
  RowList& Add(const CRavTypedValue& value);
  // Takes `row` out of the rows of `value`'s class, and the class out of the
  // index when it has no row left.
  void RemoveRow(const CRavTypedValue& value, std::uint64_t row);
  std::size_t Size() const { return entries_.size(); }

  // Calls f(rows) for every class.
  template <class F>
  void ForEachList(F&& f) {
    for (Entry& e : entries_) f(e.rows);
  }

 private:
  struct Entry {
    CRavTypedValue value;
    RowList rows;
    std::uint32_t hash = 0;
  };
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t entry = 0;  // entry index + 1; 0 empty
  };
  static constexpr std::uint32_t kNoSlot = ~0u;

  static std::uint32_t HashOf(const CRavTypedValue& value);
  // The slot that names the class of `value` (with hash `hash`), or kNoSlot.
  std::uint32_t SlotOf(const CRavTypedValue& value, std::uint32_t hash) const;
  // The slot that names entry `entry` (which is in the table).
  std::uint32_t SlotOfEntry(std::uint32_t entry) const;
  // Puts a slot in the first free place of its probe line.
  void Place(Slot slot);
  // Twice the slots (at least 8), every slot placed again.
  void Grow();
  // Forgets the class named by slot `hole`.
  void EraseSlot(std::uint32_t hole);

  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // a power of two, at most a quarter full
};
