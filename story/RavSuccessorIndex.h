#pragma once
// The successors of an entry node by the constant they test in one column,
// so that a fact visits only the rules that can take it. Built at run time
// from the network (never stored); the visit order is the successor list's.
#include <cstdint>
#include <unordered_map>
#include <vector>

class CRavNodeEntryRef;
class CRavTuple;
class CRavTypedValue;

class CRavSuccessorIndex {
 public:
  // Indexes `successors` as the nodes and adaptors stand now.
  explicit CRavSuccessorIndex(const std::vector<CRavNodeEntryRef>& successors);

  // The number of successors indexed.
  std::size_t Size() const { return size_; }

  // Calls visit(i) for the position of every successor that may take `fact`,
  // ascending: the ones whose constant in the key column equals the fact's
  // value, interleaved with the ones that test no such constant. A fact
  // whose key value is of another class than the index's visits every one.
  template <class Visit>
  void ForEach(const CRavTuple& fact, Visit&& visit) const;

 private:
  // The bucket of a value of the index's class; false for other values.
  bool KeyOf(const CRavTypedValue& value, std::uint64_t& key) const;
  // The successors a fact visits besides the open ones (the open list alone
  // when its key has none); null when it must visit every successor.
  const std::vector<std::uint32_t>* Keyed(const CRavTuple& fact) const;

  std::size_t size_ = 0;
  std::uint8_t column_ = 255;  // 255: nothing indexed
  bool objects_ = false;       // the class of the keys: named objects, else integers
  std::vector<std::uint32_t> open_;  // successors visited for every key
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> keyed_;
};

template <class Visit>
void CRavSuccessorIndex::ForEach(const CRavTuple& fact, Visit&& visit) const {
  const std::vector<std::uint32_t>* keyed = Keyed(fact);
  if (!keyed) {
    for (std::uint32_t i = 0; i < size_; ++i) visit(i);
  } else if (keyed == &open_) {
    for (std::uint32_t i : open_) visit(i);
  } else {
    // Both lists ascend: merge them.
    auto a = keyed->begin(), b = open_.begin();
    while (a != keyed->end() || b != open_.end()) {
      if (b == open_.end() || (a != keyed->end() && *a < *b))
        visit(*a++);
      else
        visit(*b++);
    }
  }
}
