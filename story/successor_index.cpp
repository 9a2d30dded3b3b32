// The index of an entry node's successors by the constant they test.
#include <map>

#include "RavNetwork.h"
#include "RavSuccessorIndex.h"

namespace {
enum class KeyClass { None, Integer, Object };

// The class of a value the index can key exactly: a constant of one class
// equals a fact value of that class only when the keys are equal, and the
// comparison of two such values never logs.
KeyClass ClassOf(const CRavTypedValue& v) {
  if (v.GetType() == TypeInteger) return KeyClass::Integer;
  if (v.GetType() >= TypeFirstObject && !v.IsObjectWithHandle()) return KeyClass::Object;
  return KeyClass::None;
}

// The first constant an adaptor tests, when it is the first thing that can
// make the adaptor refuse a fact; null otherwise.
const CRavTypedValue* FirstConstant(const CRavAdaptor* adaptor, std::uint8_t& column) {
  if (!adaptor || adaptor->constants.Count() == 0) return nullptr;
  column = adaptor->constants.At(0).first;
  if (column >= adaptor->columns.size() || adaptor->columns[column] != CRavAdaptor::kNoVariable) return nullptr;
  return &adaptor->constants.At(0).second;
}

const CRavAdaptor* AdaptorOf(const CRavNodeEntryRef& link) {
  const CRavReteNode* child = NodeTable.Get(link.node);
  return child ? child->GetAdaptor(link.side) : nullptr;
}
}  // namespace

CRavSuccessorIndex::CRavSuccessorIndex(const std::vector<CRavNodeEntryRef>& successors)
    : size_(successors.size()) {
  // The key: the column and class that most successors test first.
  std::map<std::pair<std::uint8_t, KeyClass>, std::size_t> votes;
  for (const CRavNodeEntryRef& link : successors) {
    std::uint8_t column = 0;
    const CRavTypedValue* c = FirstConstant(AdaptorOf(link), column);
    if (c && ClassOf(*c) != KeyClass::None) ++votes[{column, ClassOf(*c)}];
  }
  std::pair<std::uint8_t, KeyClass> best{255, KeyClass::None};
  std::size_t most = 0;
  for (const auto& [key, n] : votes)
    if (n > most) most = n, best = key;
  if (most == 0) return;
  column_ = best.first;
  objects_ = best.second == KeyClass::Object;
  for (std::uint32_t i = 0; i < successors.size(); ++i) {
    std::uint8_t column = 0;
    const CRavTypedValue* c = FirstConstant(AdaptorOf(successors[i]), column);
    std::uint64_t key = 0;
    if (c && column == column_ && KeyOf(*c, key))
      keyed_[key].push_back(i);
    else
      open_.push_back(i);
  }
}

bool CRavSuccessorIndex::KeyOf(const CRavTypedValue& value, std::uint64_t& key) const {
  const KeyClass c = ClassOf(value);
  if (c != (objects_ ? KeyClass::Object : KeyClass::Integer)) return false;
  key = objects_ ? value.Key() : static_cast<std::uint32_t>(value.AsInteger());
  return true;
}

const std::vector<std::uint32_t>* CRavSuccessorIndex::Keyed(const CRavTuple& fact) const {
  std::uint64_t key = 0;
  if (column_ >= fact.Count() || !KeyOf(fact[column_], key)) return nullptr;
  auto it = keyed_.find(key);
  return it == keyed_.end() ? &open_ : &it->second;
}
