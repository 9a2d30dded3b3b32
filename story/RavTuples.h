#pragma once
// The small containers that carry values through the Rete network: a fact
// (one row of values), a token (the variable bindings of a partial match),
// column/value lists (constant columns, select descriptions) and the
// variable records of one rule.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "RavPool.h"
#include "RavValue.h"

class CRavSmartBuf;
class CRavVariableTable;

// One fact: a row of typed values in column order.
class CRavTuple {
 public:
  CRavTuple() = default;
  // A row of n values of type 0.
  explicit CRavTuple(std::size_t n) : values_(n) {}
  CRavTuple(const CRavTuple&) = default;
  CRavTuple& operator=(const CRavTuple&) = default;
  CRavTuple(CRavTuple&&) = default;
  CRavTuple& operator=(CRavTuple&&) = default;
  virtual ~CRavTuple() = default;

  // The values' printed forms separated by ", "; returns the characters stored.
  virtual std::size_t Print(char* buffer, std::size_t size) const;

  // Some value is an object known only by a raw host handle.
  bool HasObjectWithHandle() const;
  // The values (the row's count byte is the owner's business).
  bool Save(CRavSmartBuf& buf) const;
  // Reads as many values as the row holds.
  bool Load(CRavSmartBuf& buf);

  std::size_t Count() const { return values_.size(); }
  CRavTypedValue& operator[](std::size_t i) { return values_[i]; }
  const CRavTypedValue& operator[](std::size_t i) const { return values_[i]; }

 private:
  std::vector<CRavTypedValue, RavPoolAllocator<CRavTypedValue>> values_;
};

// A token: (variable index, value) bindings in order.
class CRavBindingTuple {
 public:
  using Binding = std::pair<std::uint8_t, CRavTypedValue>;
  using BindingList = std::vector<Binding, RavPoolAllocator<Binding>>;

  CRavBindingTuple() = default;
  CRavBindingTuple(const CRavBindingTuple&) = default;
  CRavBindingTuple& operator=(const CRavBindingTuple&) = default;
  virtual ~CRavBindingTuple() = default;

  // "token: size() == 0" when empty, else "(var %-d = value)" joined by ", ".
  virtual std::size_t Print(char* buffer, std::size_t size) const;

  // A copy of a followed by every binding of b whose variable a does not
  // hold (either may be null).
  static CRavBindingTuple Merge(const CRavBindingTuple* a, const CRavBindingTuple* b);
  // Whether every variable bound in both a and b carries Equal values: two
  // tokens that disagree on a shared variable cannot be joined.
  static bool Agree(const CRavBindingTuple& a, const CRavBindingTuple& b);
  void Assign(const CRavBindingTuple& other) { bindings_ = other.bindings_; }

  // The bound value, or UndefinedValue.
  const CRavTypedValue& ValueOf(std::uint8_t index) const;
  // The first binding of `index`, or null (for writing host-query results).
  CRavTypedValue* Find(std::uint8_t index);
  bool IsBound(std::uint8_t index) const;
  // A variable seen again must carry a value Equal to its first one.
  bool IsConsistent() const;

  void Append(std::uint8_t index, const CRavTypedValue& value) { bindings_.emplace_back(index, value); }
  std::size_t Count() const { return bindings_.size(); }
  const Binding& At(std::size_t i) const { return bindings_[i]; }
  const BindingList& Bindings() const { return bindings_; }
  // Empties the token and keeps its room.
  void Clear() { bindings_.clear(); }

 private:
  BindingList bindings_;
};

// (column, value) pairs: the constant columns of a condition, or a select
// description.
class CRavColumnConstants {
 public:
  using Pair = std::pair<std::uint8_t, CRavTypedValue>;
  using PairList = std::vector<Pair, RavPoolAllocator<Pair>>;

  CRavColumnConstants() = default;
  CRavColumnConstants(const CRavColumnConstants&) = default;
  CRavColumnConstants& operator=(const CRavColumnConstants&) = default;
  virtual ~CRavColumnConstants() = default;

  // "(col %-d = value)" joined by ", "; nothing for an empty list.
  virtual std::size_t Print(char* buffer, std::size_t size) const;
  virtual bool Save(CRavSmartBuf& buf) const;
  // Appends the pairs of a record.
  virtual bool Load(CRavSmartBuf& buf);

  // (i, value i) for every defined position of the row.
  static CRavColumnConstants FromTuple(const CRavTuple& row);
  // The value of the first pair of that column, or UndefinedValue.
  const CRavTypedValue& ValueOf(std::uint8_t column) const;
  // The first pair of that column, or null.
  const CRavTypedValue* Find(std::uint8_t column) const;

  void Append(std::uint8_t column, const CRavTypedValue& value) { pairs_.emplace_back(column, value); }
  std::size_t Count() const { return pairs_.size(); }
  const Pair& At(std::size_t i) const { return pairs_[i]; }
  const PairList& Pairs() const { return pairs_; }

 private:
  PairList pairs_;
};

// The variable records of one rule, position = variable index.
class CRavRuleVariableArray {
 public:
  CRavRuleVariableArray() = default;
  explicit CRavRuleVariableArray(std::size_t n);
  virtual ~CRavRuleVariableArray();
  CRavRuleVariableArray(const CRavRuleVariableArray&) = delete;
  CRavRuleVariableArray& operator=(const CRavRuleVariableArray&) = delete;

  // The records' printed forms joined by ", ".
  virtual std::size_t Print(char* buffer, std::size_t size) const;

  // As many records as the table holds, each a copy of the table's variable.
  void Fill(const CRavVariableTable& table);
  // Each binding's record takes the value; the others keep theirs.
  void Bind(const CRavBindingTuple& token);
  bool Save(CRavSmartBuf& buf) const;
  // Reads as many records as the array holds.
  bool Load(CRavSmartBuf& buf);

  // The values and defined flags of every record, so that a nested firing of
  // the same rule can hand them back to the firing it interrupted.
  std::vector<CRavVariable> Snapshot() const;
  void Restore(const std::vector<CRavVariable>& saved);

  std::size_t Count() const { return records_.size(); }
  // Record i: the array owns it; parameter lists that point at it do not.
  CRavVariable* At(std::size_t i) const { return records_[i]; }

 private:
  void Resize(std::size_t n);

  std::vector<CRavVariable*> records_;
};
