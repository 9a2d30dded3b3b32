#pragma once
// Functions: every name-and-arity a story uses. Events, TAV queries and TAV
// calls are the host's; Ravelo queries (story data bases) and procedures are
// the story's own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "RavEngine.h"
#include "RavHash.h"
#include "RavLists.h"
#include "RavTableRef.h"

class CRavSmartBuf;

enum : std::uint8_t {
  FunctionUndeclared = 0,
  FunctionEvent = 1,
  FunctionTavQuery = 2,
  FunctionTavCall = 3,
  FunctionRavQuery = 4,
  FunctionRavProc = 5,
};

// One bit per parameter; bit i is 0x80 >> (i % 8) of byte i / 8.
class CRavBitVector {
 public:
  explicit CRavBitVector(std::uint32_t n = 0);
  virtual ~CRavBitVector() = default;

  // Bits past the end read as clear and are not stored.
  bool Test(std::uint32_t i) const;
  void Set(std::uint32_t i);
  void Reset(std::uint32_t i);
  void Clear();
  void Assign(const CRavBitVector& other);
  bool Save(CRavSmartBuf& buf) const;
  bool Load(CRavSmartBuf& buf);

  std::uint32_t ByteCount() const { return static_cast<std::uint32_t>(bytes_.size()); }
  std::uint8_t Byte(std::uint32_t i) const { return bytes_[i]; }

 private:
  std::vector<std::uint8_t> bytes_;
};

class CRavFunctionSignature {
 public:
  CRavFunctionSignature() = default;
  // Types from the parameters' GetType(), out bits all clear.
  CRavFunctionSignature(const char* name, const CRavParameterList* parameters);
  virtual ~CRavFunctionSignature();
  CRavFunctionSignature(const CRavFunctionSignature&) = delete;
  CRavFunctionSignature& operator=(const CRavFunctionSignature&) = delete;

  void ClearOutBits() { outBits.Clear(); }
  // "Name( (INTEGER)_, [out] (STRING)_ )"; returns the characters stored.
  std::size_t Print(char* buffer, std::size_t size) const;
  bool Save(CRavSmartBuf& buf) const;
  bool Load(CRavSmartBuf& buf);
  std::uint8_t Arity() const {
    return static_cast<std::uint8_t>(types ? types->Count() : 0);
  }

  std::string name;
  CRavTypeList* types = nullptr;  // owned
  CRavBitVector outBits;
};

class CRavFunctionDef {
 public:
  CRavFunctionDef() = default;
  virtual ~CRavFunctionDef();
  CRavFunctionDef(const CRavFunctionDef&) = delete;
  CRavFunctionDef& operator=(const CRavFunctionDef&) = delete;

  bool Save(CRavSmartBuf& buf) const;
  // Reads a record; goes on after a failed field and sets StoryFileError.
  bool Load(CRavSmartBuf& buf);
  const char* Name() const { return signature ? signature->name.c_str() : ""; }
  std::uint8_t Arity() const { return signature ? signature->Arity() : 0; }

  std::int32_t line = 0;
  std::uint32_t conditionCount = 0;
  std::uint32_t actionCount = 0;
  CRavFunctionSignature* signature = nullptr;  // owned
  CRavTableRef node;
  std::uint8_t kind = FunctionUndeclared;
  std::uint32_t key1 = 0, key2 = 0, key3 = 0, key4 = 0;
  std::uint32_t handle = 0;
};

class CRavFunctionTable : public CRavHashTable<CRavFunctionDef, 1023, RavCaseLess> {
 public:
  // Name "<name>/<arity>", hash HashName(name) + arity.
  static CRavHashKey MakeKey(const char* name, std::uint8_t arity);
  CRavFunctionDef* Find(const char* name, std::uint8_t arity) const {
    return CRavHashTable::Find(MakeKey(name, arity));
  }
  using CRavHashTable::Find;
  // Gives `def` the handle; fails with "Ravelo: %s/%-d: function handle
  // 0x%08x already in use by %s/%-d." (logged with debug_trace, always
  // reported) when the handle is held already.
  bool SetHandle(std::uint32_t handle, CRavFunctionDef* def);
};
