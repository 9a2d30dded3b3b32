#pragma once
// The compile-time variable table: the variables of the rule being compiled.
#include <cstdint>
#include <map>
#include <string>

#include "RavEngine.h"
#include "RavHash.h"
#include "RavValue.h"

class CRavVariableTable : public CRavHashTable<CRavVariable, 256, RavCaseLess> {
 public:
  // Index 255 means "no variable": a rule holds at most 255 variables.
  static constexpr std::uint32_t kMaxVariables = 255;

  static CRavHashKey MakeKey(const char* name);
  // A fresh name "_%-d" for an anonymous variable.
  CRavHashKey MakeAnonymousKey();
  // Takes `variable` under a new key with the next index and marks it shared.
  // False (the variable is not taken) when the key is already used or the
  // rule already holds kMaxVariables variables.
  bool Add(const CRavHashKey& key, CRavVariable* variable);
  CRavVariable* Find(const char* name) const { return CRavHashTable::Find(MakeKey(name)); }
  using CRavHashTable::Find;
  CRavVariable* ByIndex(std::uint32_t index) const;
  // The stored name ("" when unknown).
  const char* NameByIndex(std::uint32_t index) const;
  void Clear();
  std::uint8_t NextIndex() const { return nextIndex_; }

 private:
  std::uint8_t nextIndex_ = 0;
  std::uint8_t anonymousCounter_ = 0;
  std::map<std::uint8_t, std::string> indexNames_;
  std::map<std::uint8_t, CRavVariable*> indexVars_;
};
