#pragma once
// Parameter lists (the argument list of every call, condition, fact and
// event) and type lists (the declared parameter types of a signature).
// Failed checks leave their reason in ConflictText.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "RavPool.h"
#include "RavValue.h"

class CRavBitVector;
class CRavSmartBuf;

// How messages name parameter 1.
enum class RavFirstParameter { ThisObject, Plain };

// Most elements an argument list, a parameter list or a signature can hold:
// their counts are stored in one byte.
inline constexpr std::size_t kMaxParameters = 255;

class CRavParameterList {
 public:
  CRavParameterList() = default;
  // Destroys the elements it owns (not the shared ones).
  ~CRavParameterList() { Destroy(); }
  CRavParameterList(const CRavParameterList&) = delete;
  CRavParameterList& operator=(const CRavParameterList&) = delete;
  // Lists made with new come from the block pool.
  static void* operator new(std::size_t bytes);
  static void operator delete(void* block, std::size_t bytes) noexcept;

  // One new, not shared parameter per chain element, in chain order; null
  // when the chain holds more than kMaxParameters elements.
  static CRavParameterList* FromArguments(const CRavArgumentDesc* chain);
  // A new engine chain (free with DeleteArgumentChain); null for an empty list.
  CRavArgumentDesc* ToArguments() const;

  // The checks. A failure writes its reason into ConflictText, naming the
  // position (from 1); position 1 is named as the "this" object unless the
  // caller asks for the plain form (the compiler's own function checks).
  bool AllTyped(RavFirstParameter form = RavFirstParameter::ThisObject) const;
  bool AllBound(RavFirstParameter form = RavFirstParameter::ThisObject) const;
  // As AllBound, but an unbound variable marked [out] is accepted.
  bool AllInputsBound(RavFirstParameter form = RavFirstParameter::ThisObject) const;
  bool NoRepeatedUnbound(RavFirstParameter form = RavFirstParameter::ThisObject) const;
  // Sets the bound mark of each named variable in the compile-time table.
  void MarkBound() const;
  void GetOutBits(CRavBitVector& bits) const;
  void SetOutBits(const CRavBitVector& bits);
  // The printed parameters separated by ", "; returns the characters stored.
  std::size_t Print(char* buffer, std::size_t size) const;
  bool Save(CRavSmartBuf& buf) const;
  // Appends the elements of a list record.
  bool Load(CRavSmartBuf& buf);
  // Deletes every element that is not shared, then empties the list.
  void Destroy();

  std::size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  // Element at 0-based position i.
  CRavParameter* At(std::size_t i) const { return items_[i]; }
  // Takes ownership (unless shared). Append refuses (false) past kMaxParameters.
  bool Append(CRavParameter* p);
  bool Prepend(CRavParameter* p);
  // Detaches every element without deleting it (for moving them elsewhere).
  std::vector<CRavParameter*> Release();

 private:
  bool CheckBound(bool acceptOutVariables, RavFirstParameter form) const;

  std::vector<CRavParameter*, RavPoolAllocator<CRavParameter*>> items_;
};

class CRavTypeList {
 public:
  CRavTypeList() = default;
  explicit CRavTypeList(std::vector<std::uint32_t> types) : types_(std::move(types)) {}

  virtual bool Save(CRavSmartBuf& buf) const;
  // Appends the types of a type-list record.
  virtual bool Load(CRavSmartBuf& buf);
  virtual ~CRavTypeList() = default;

  bool AllKnown() const;
  static CRavTypeList* FromParameters(const CRavParameterList& list);
  // (variable index, type) pairs, in order.
  static CRavTypeList* FromColumns(const std::vector<std::pair<std::uint8_t, std::uint32_t>>& columns);

  std::size_t Count() const { return types_.size(); }
  std::uint32_t At(std::size_t i) const { return types_[i]; }
  void Set(std::size_t i, std::uint32_t type) { types_[i] = type; }
  void Append(std::uint32_t type) { types_.push_back(type); }
  const std::vector<std::uint32_t>& Types() const { return types_; }

 private:
  std::vector<std::uint32_t> types_;
};

enum RavMatchMode {
  MatchModeCheck = 0,           // compare only
  MatchModeTypeParameters = 1,  // give untyped parameters the declared type
  MatchModeTakeTypes = 2,       // undeclared positions learn the parameters' types
};
// Matches a parameter list (null = empty) against a type list (null = none).
bool MatchParameterTypes(CRavParameterList* list, CRavTypeList* types, RavMatchMode mode);
