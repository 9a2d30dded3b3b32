// The compile-time variable table.
#include "RavLog.h"
#include "RavVariables.h"

CRavHashKey CRavVariableTable::MakeKey(const char* name) { return {HashName(name), name ? name : ""}; }

// Names come out as "_" and the counter, so the first call gives "_0" and the next "_1"; Clear
// restarts the count.
CRavHashKey CRavVariableTable::MakeAnonymousKey() {
  char name[16];
  RavFormat(name, sizeof name, "_%-d", static_cast<int>(anonymousCounter_));
  ++anonymousCounter_;
  return MakeKey(name);
}

// Refuses a null variable, a full table or a key already present. Otherwise the variable takes the
// next free index, so indices run densely from 0.
bool CRavVariableTable::Add(const CRavHashKey& key, CRavVariable* variable) {
  if (!variable || nextIndex_ >= kMaxVariables || CRavHashTable::Find(key)) return false;
  variable->SetIndex(nextIndex_);
  variable->SetShared(true);
  Insert(key, variable);
  indexNames_[nextIndex_] = key.name;
  indexVars_[nextIndex_] = variable;
  ++nextIndex_;
  return true;
}

// Indices at or past nextIndex_ were never given and return null without a look-up.
CRavVariable* CRavVariableTable::ByIndex(std::uint32_t index) const {
  if (index >= nextIndex_) return nullptr;
  auto it = indexVars_.find(static_cast<std::uint8_t>(index));
  return it == indexVars_.end() ? nullptr : it->second;
}

const char* CRavVariableTable::NameByIndex(std::uint32_t index) const {
  // Checks only the 8-bit range of the map's key, so an unassigned index below 256 also gives "".
  if (index > 0xff) return "";
  auto it = indexNames_.find(static_cast<std::uint8_t>(index));
  return it == indexNames_.end() ? "" : it->second.c_str();
}

void CRavVariableTable::Clear() {
  CRavHashTable::Clear();
  indexNames_.clear();
  indexVars_.clear();
  nextIndex_ = 0;
  anonymousCounter_ = 0;
}
