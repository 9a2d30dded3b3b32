#pragma once
// Typed values: every value of the story engine. Type ids: 0 unknown,
// 1 INTEGER, 2 REAL, 3 STRING, 4-255 object types (255 also marks an object
// known only by a raw host handle).
#include <cstddef>
#include <cstdint>
#include <string>

#include "Ravelo.h"

class CRavSmartBuf;

enum : std::uint32_t {
  TypeUnknown = 0,
  TypeInteger = 1,
  TypeReal = 2,
  TypeString = 3,
  TypeFirstObject = 4,
  TypeRawHandle = 255,
};

// The value record exchanged by GetValue and SetValue. The value word is
// pointer-sized so that it can carry a string.
struct CRavValue {
  std::uintptr_t value = 0;  // i32, float bits, char*, or an object handle
  std::uint32_t key = 0;     // object values: HashName of the name
  std::string name;          // object values: the object's name
};

class CRavTypedValue {
 public:
  CRavTypedValue() = default;
  // Numbers and unknown values copy inline; the rest through CopyFrom.
  CRavTypedValue(const CRavTypedValue& other) {
    if (other.type_ <= TypeReal)
      CopyPlain(other);
    else
      CopyFrom(other);
  }
  CRavTypedValue& operator=(const CRavTypedValue& other) {
    if (this == &other) return *this;
    if (other.type_ <= TypeReal && type_ != TypeString) {
      key_ = 0;
      name_.clear();
      CopyPlain(other);
    } else {
      CopyFrom(other);
    }
    return *this;
  }
  // A move takes the value over and leaves `other` of type 0.
  CRavTypedValue(CRavTypedValue&& other) noexcept;
  CRavTypedValue& operator=(CRavTypedValue&& other) noexcept;
  // A parsed literal: kind 1 an integer (`integer`), kind 3 a string (`text`),
  // kind 4 an identifier (`text`), resolved in the object table when
  // ResolveObjects is set ("object '%s' is not defined." otherwise).
  CRavTypedValue(int kind, std::int32_t integer, const char* text);
  // The constructions from a host argument element's value.
  static CRavTypedValue Integer(std::int32_t v);
  static CRavTypedValue Real(float v);
  static CRavTypedValue String(const char* text);
  // An element of any type: see FromArgument.
  explicit CRavTypedValue(const CRavArgumentDesc& element);

  // Values and parameters made with new come from the block pool.
  static void* operator new(std::size_t bytes);
  static void operator delete(void* block, std::size_t bytes) noexcept;

  virtual bool Save(CRavSmartBuf& buf) const;
  virtual ~CRavTypedValue() {
    if (type_ == TypeString) delete[] reinterpret_cast<char*>(value_);
  }
  virtual void SetType(std::uint32_t type);
  virtual std::uint32_t GetType() const { return type_; }
  virtual bool IsDefined() const { return type_ > 0; }
  // The printed form; returns the characters stored (cut to the buffer).
  virtual std::size_t Print(char* buffer, std::size_t size) const;
  virtual void SetValue(const CRavValue& value);
  virtual CRavValue GetValue() const;

  // Reads the typed value record (from its marker byte on).
  bool Load(CRavSmartBuf& buf);

  bool IsObjectWithHandle() const { return type_ >= TypeFirstObject && value_ != 0; }
  // The type without the virtual call, for the hot comparisons.
  std::uint32_t StoredType() const { return type_; }
  // A new chain element of this value (next = null).
  CRavArgumentDesc* ToArgument() const;

  bool Less(const CRavTypedValue& other) const;
  bool LessOrEqual(const CRavTypedValue& other) const;
  bool Equal(const CRavTypedValue& other) const;

  // Accessors of the value word by type.
  std::int32_t AsInteger() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value_)); }
  float AsReal() const;
  const char* AsString() const { return reinterpret_cast<const char*>(value_); }
  std::uint32_t Handle() const { return static_cast<std::uint32_t>(value_); }
  std::uintptr_t Word() const { return value_; }
  std::uint32_t Key() const { return key_; }
  const std::string& Name() const { return name_; }

  // Sets an object value carrying a raw host handle.
  void SetHandle(std::uint32_t type, std::uint32_t handle);
  // Sets a named object value (key = HashName(name)).
  void SetObject(std::uint32_t type, const char* name);

 protected:
  // The printed form of the bare value (no parameter decoration).
  std::size_t PrintValue(char* buffer, std::size_t size) const;
  // Copy rule: SetType, then the handle or the value.
  void CopyFrom(const CRavTypedValue& other);
  // The copy rule for a source of type 0, INTEGER or REAL, into a value that
  // holds no string and no name.
  void CopyPlain(const CRavTypedValue& other) {
    type_ = other.type_;
    value_ = other.type_ == TypeUnknown ? 0 : other.value_;
  }

  std::uint32_t type_ = 0;
  std::uintptr_t value_ = 0;
  std::uint32_t key_ = 0;
  std::string name_;
};

// The engine-wide value of type 0 that failed look-ups return.
extern const CRavTypedValue UndefinedValue;

// A position in an argument list.
class CRavParameter : public CRavTypedValue {
 public:
  CRavParameter() = default;
  // A constant: defined = the value's own definedness, in, not shared.
  explicit CRavParameter(const CRavTypedValue& value);
  // The value of a host argument element, as a constant.
  explicit CRavParameter(const CRavArgumentDesc& element);
  CRavParameter(const CRavParameter& other);
  CRavParameter& operator=(const CRavParameter& other);

  bool Save(CRavSmartBuf& buf) const override;
  ~CRavParameter() override = default;
  void SetType(std::uint32_t type) override;
  bool IsDefined() const override { return defined_ != 0; }
  std::size_t Print(char* buffer, std::size_t size) const override;

  // The kind byte a stored parameter record starts with.
  static constexpr std::uint8_t kConstantKind = 0;
  static constexpr std::uint8_t kVariableKind = 1;
  virtual std::uint8_t Kind() const { return kConstantKind; }
  // A rule variable (CRavVariable), not a constant.
  bool IsVariable() const { return Kind() == kVariableKind; }
  virtual void SetOut(bool b) { out_ = b ? 1 : 0; }
  virtual void SetIn(bool b) { out_ = b ? 0 : 1; }
  virtual bool IsOut() const { return out_ != 0; }
  virtual std::uint8_t VariableIndex() const { return 0xff; }
  virtual bool IsAnonymous() const { return false; }
  virtual bool IsBound() const { return false; }

  // Reads the record after its kind byte (typed value, defined, out, shared).
  bool Load(CRavSmartBuf& buf);

  void SetDefined(bool b) { defined_ = b ? 1 : 0; }
  // The shared flag as stored and printed.
  bool IsShared() const { return shared_ != 0; }
  // Marks the object as held by the compile-time variable table: lists that
  // point at it do not delete it. Only the table sets this, never stored bytes.
  void SetShared(bool b) {
    shared_ = b ? 1 : 0;
    tableOwned_ = b;
  }
  bool IsTableOwned() const { return tableOwned_; }

 protected:
  bool SaveFields(CRavSmartBuf& buf) const;

  std::uint8_t defined_ = 0;
  std::uint8_t out_ = 0;
  std::uint8_t shared_ = 0;
  bool tableOwned_ = false;
};

// A rule variable.
class CRavVariable : public CRavParameter {
 public:
  CRavVariable() = default;
  CRavVariable(const CRavVariable& other) = default;
  CRavVariable& operator=(const CRavVariable& other) = default;

  bool Save(CRavSmartBuf& buf) const override;
  std::size_t Print(char* buffer, std::size_t size) const override;
  std::uint8_t Kind() const override { return kVariableKind; }
  std::uint8_t VariableIndex() const override { return index_; }
  bool IsAnonymous() const override { return anonymous_ != 0; }
  bool IsBound() const override { return bound_ != 0; }

  // Reads the record after its kind byte.
  bool Load(CRavSmartBuf& buf);

  void SetIndex(std::uint8_t index) { index_ = index; }
  void SetAnonymous(bool b) { anonymous_ = b ? 1 : 0; }
  void SetBound(bool b) { bound_ = b ? 1 : 0; }

 private:
  std::uint8_t index_ = 0xff;
  std::uint8_t anonymous_ = 0;
  std::uint8_t bound_ = 0;
};

// Locale-independent printing of a REAL: "%g", or "%.1f" when that has no '.'.
std::size_t PrintReal(char* buffer, std::size_t size, float value);
