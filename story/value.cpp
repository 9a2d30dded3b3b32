// Typed values, parameters and variables.
#include <charconv>
#include <cmath>
#include <cstring>

#include "RavEngine.h"
#include "RavLog.h"
#include "RavPool.h"
#include "RavSmartBuf.h"
#include "RavSymbols.h"
#include "RavValue.h"

// A default-constructed value that lookups return by reference when nothing matches.
const CRavTypedValue UndefinedValue;

namespace {
// The float's bit pattern, zero-extended into the value word; AsReal reads it back from the low 32
// bits.
std::uintptr_t FloatWord(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}

// The integer part (toward zero) of v + 0.5, when it fits an i32. The sum is
// exact in double precision; in float it would round up to the next integer
// (8388609 + 0.5, or the float just below 0.5 plus 0.5).
bool IntegerPartPlusHalf(float v, std::int32_t& out) {
  // NaN has no integer part, so it equals no integer.
  if (std::isnan(v)) return false;
  // Example: 2.5 gives trunc(3.0) = 3 and 2.49 gives trunc(2.99) = 2.
  double t = std::trunc(static_cast<double>(v) + 0.5);
  // The range is checked in double before the cast, since converting an out-of-range double to
  // int32 is undefined.
  if (t < -2147483648.0 || t > 2147483647.0) return false;
  out = static_cast<std::int32_t>(t);
  return true;
}

enum class Op { Less, LessOrEqual, Equal };

template <class T>
bool Apply(Op op, const T& a, const T& b) {
  switch (op) {
    case Op::Less: return a < b;
    case Op::LessOrEqual: return a <= b;
    case Op::Equal: return a == b;
  }
  // Reached only for an op outside the three enumerators.
  return false;
}

// STRING order: ASCII case folded; a null string orders before every other
// string and equals only a null string.
int CompareStrings(const char* a, const char* b) {
  // Returns 0 when both are null, -1 when only a is null, 1 when only b is.
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  return RavStricmp(a, b);
}
}  // namespace

std::size_t PrintReal(char* buffer, std::size_t size, float value) {
  // Printed with to_chars, which behaves like printf in the "C" locale
  // whatever locale the host has set.
  char text[400];
  double v = static_cast<double>(value);
  // to_chars gets one byte less than the buffer so the terminator always fits.
  auto r = std::to_chars(text, text + sizeof text - 1, v, std::chars_format::general, 6);
  *r.ptr = '\0';
  // A whole number such as 3 prints as "3" in general format; having no '.', it is printed again
  // fixed with one decimal as "3.0". Infinity and NaN keep their general text.
  if (!std::strchr(text, '.') && std::isfinite(v)) {
    r = std::to_chars(text, text + sizeof text - 1, v, std::chars_format::fixed, 1);
    *r.ptr = '\0';
  }
  CRavTextBuf out(buffer, size);
  out.Add(text);
  return out.Length();
}

// Values are carved from the engine pool; the sized delete hands the same byte count back.
void* CRavTypedValue::operator new(std::size_t bytes) { return RavPoolAllocate(bytes); }
void CRavTypedValue::operator delete(void* block, std::size_t bytes) noexcept { RavPoolRelease(block, bytes); }

void CRavTypedValue::CopyFrom(const CRavTypedValue& other) {
  // Qualified so only the base SetType runs: it frees a string this value held and clears every
  // field, while CRavParameter's override, which also clears defined_, is not called.
  CRavTypedValue::SetType(other.type_);
  // An object with a handle copies only its handle word; key and name stay cleared.
  if (other.IsObjectWithHandle()) {
    value_ = other.value_;
    return;
  }
  switch (type_) {
    case TypeUnknown: break;
    case TypeInteger:
    case TypeReal: value_ = other.value_; break;
    // Each value owns its string, so a copy duplicates the text rather than sharing the pointer.
    case TypeString: value_ = reinterpret_cast<std::uintptr_t>(RavStrDup(other.AsString())); break;
    default:
      // An object without a handle is known by key and name; value_ stays 0.
      key_ = other.key_;
      name_ = other.name_;
      break;
  }
}

CRavTypedValue::CRavTypedValue(CRavTypedValue&& other) noexcept
    : type_(other.type_), value_(other.value_), key_(other.key_), name_(std::move(other.name_)) {
  // The source gives up its string pointer and ends unknown with a zero word, so it no longer
  // refers to the text.
  other.type_ = TypeUnknown;
  other.value_ = 0;
  other.key_ = 0;
}

CRavTypedValue& CRavTypedValue::operator=(CRavTypedValue&& other) noexcept {
  if (this != &other) {
    // The string held here is freed before the source's is taken; a self-move changes nothing.
    if (type_ == TypeString) delete[] reinterpret_cast<char*>(value_);
    type_ = other.type_;
    value_ = other.value_;
    key_ = other.key_;
    name_ = std::move(other.name_);
    other.type_ = TypeUnknown;
    other.value_ = 0;
    other.key_ = 0;
  }
  return *this;
}

CRavTypedValue::CRavTypedValue(int kind, std::int32_t integer, const char* text) {
  // Kind 1 makes an integer, 3 a string, 4 an object looked up by name; any other kind leaves the
  // value as default-constructed.
  switch (kind) {
    case 1:
      type_ = TypeInteger;
      value_ = static_cast<std::uint32_t>(integer);
      break;
    case 3:
      type_ = TypeString;
      value_ = reinterpret_cast<std::uintptr_t>(RavStrDup(text));
      break;
    case 4: {
      // Objects are resolved only while ResolveObjects is set; otherwise, or when the name is not
      // in ObjectTable, the value stays default-constructed, the latter with a compile error.
      if (!FlagSet(ResolveObjects)) break;
      const CRavObjectDef* object = ObjectTable.Find(text ? text : "");
      if (!object) {
        char message[1200];
        RavFormat(message, sizeof message, "object '%s' is not defined.", text ? text : "");
        CompileError(message);
        break;
      }
      SetObject(object->type, text);
      break;
    }
    default:
      break;
  }
}

CRavTypedValue CRavTypedValue::Integer(std::int32_t v) {
  CRavTypedValue t;
  t.type_ = TypeInteger;
  // The integer is stored zero-extended: -1 becomes the word 0xffffffff.
  t.value_ = static_cast<std::uint32_t>(v);
  return t;
}

CRavTypedValue CRavTypedValue::Real(float v) {
  CRavTypedValue t;
  t.type_ = TypeReal;
  t.value_ = FloatWord(v);
  return t;
}

CRavTypedValue CRavTypedValue::String(const char* text) {
  CRavTypedValue t;
  t.type_ = TypeString;
  t.value_ = reinterpret_cast<std::uintptr_t>(RavStrDup(text));
  return t;
}

CRavTypedValue::CRavTypedValue(const CRavArgumentDesc& element) {
  switch (element.type) {
    case 1:
      type_ = TypeInteger;
      value_ = static_cast<std::uint32_t>(element.value);
      break;
    // Type 2 takes the low 32 bits of the word as the float's bits, matching FloatWord.
    case 2:
      type_ = TypeReal;
      value_ = static_cast<std::uint32_t>(element.value);
      break;
    case 3:
      type_ = TypeString;
      value_ = reinterpret_cast<std::uintptr_t>(RavStrDup(reinterpret_cast<const char*>(element.value)));
      break;
    default: {
      // Object handles are 32-bit; wider bits cannot name an object.
      const CRavObjectDef* object =
          element.value > 0xffffffffu ? nullptr : ObjectTable.FindByHandle(static_cast<std::uint32_t>(element.value));
      // A handle that names a known object becomes that object by type and name, without keeping
      // the handle; an unknown one is kept as a TypeRawHandle word.
      if (object) {
        SetObject(object->type, object->name.c_str());
      } else {
        type_ = TypeRawHandle;
        value_ = static_cast<std::uint32_t>(element.value);
      }
      break;
    }
  }
}

void CRavTypedValue::SetType(std::uint32_t type) {
  // Changing type is how a held string is released; all fields are cleared, so SetType must come
  // before SetValue.
  if (type_ == TypeString) delete[] reinterpret_cast<char*>(value_);
  type_ = type;
  value_ = 0;
  key_ = 0;
  name_.clear();
}

void CRavTypedValue::SetValue(const CRavValue& value) {
  // The value is read according to the current type: the type must be set first, and unknown only
  // logs a compile error.
  switch (type_) {
    case TypeUnknown:
      CompileError("CRavTypedValue::SetValue() called and type == unknown.\n");
      break;
    case TypeInteger:
    case TypeReal:
      value_ = value.value;
      break;
    case TypeString:
      delete[] reinterpret_cast<char*>(value_);
      // The incoming text is duplicated, so the caller keeps ownership of its own.
      value_ = reinterpret_cast<std::uintptr_t>(RavStrDup(reinterpret_cast<const char*>(value.value)));
      break;
    default:
      key_ = value.key;
      name_ = value.name;
      break;
  }
}

// The word is copied as is, so for a string the result points at this value's own text and stays
// valid only while this value keeps it.
CRavValue CRavTypedValue::GetValue() const { return CRavValue{value_, key_, name_}; }

float CRavTypedValue::AsReal() const {
  float f;
  std::uint32_t bits = static_cast<std::uint32_t>(value_);
  std::memcpy(&f, &bits, 4);
  return f;
}

void CRavTypedValue::SetHandle(std::uint32_t type, std::uint32_t handle) {
  SetType(type);
  value_ = handle;
}

void CRavTypedValue::SetObject(std::uint32_t type, const char* name) {
  SetType(type);
  // The key is HashName of the name, so names differing only in letter case share a key; Compare
  // and the ObjectTable lookups therefore also carry the name.
  key_ = HashName(name);
  name_ = name ? name : "";
}

CRavArgumentDesc* CRavTypedValue::ToArgument() const {
  // Returns a new argument description the caller owns; a string is duplicated into it.
  auto* e = new CRavArgumentDesc;
  e->type = static_cast<std::uint8_t>(type_);
  switch (type_) {
    case TypeUnknown:
      e->value = 0;
      break;
    case TypeInteger:
    case TypeReal:
      e->value = value_;
      break;
    case TypeString:
      e->value = reinterpret_cast<std::uintptr_t>(RavStrDup(AsString()));
      break;
    default:
      // An object's handle word is used when set; otherwise its handle is looked up by key and
      // name, 0 when the object is unknown.
      if (value_ != 0) {
        e->value = value_;
      } else {
        const CRavObjectDef* object = ObjectTable.Find(CRavHashKey{key_, name_});
        e->value = object ? object->handle : 0;
      }
      break;
  }
  return e;
}

std::size_t CRavTypedValue::PrintValue(char* buffer, std::size_t size) const {
  CRavTextBuf out(buffer, size);
  if (IsObjectWithHandle()) {
    // Examples: handle 31 prints 0x0000001f, integer -5 prints -5, real 3 prints 3.0, and string
    // ab prints ab in double quotes.
    out.Format("0x%08x", static_cast<unsigned>(Handle()));
  } else {
    switch (type_) {
      case TypeUnknown: out.Add("(unknown)"); break;
      case TypeInteger: out.Format("%-d", AsInteger()); break;
      case TypeReal: out.Advance(PrintReal(out.End(), out.Room(), AsReal())); break;
      case TypeString: out.Format("\"%s\"", AsString() ? AsString() : "(null)"); break;
      default: {
        const CRavObjectDef* object = ObjectTable.Find(CRavHashKey{key_, name_});
        out.Add(object ? object->name.c_str() : "(undef key)");
        break;
      }
    }
  }
  return out.Length();
}

std::size_t CRavTypedValue::Print(char* buffer, std::size_t size) const { return PrintValue(buffer, size); }

namespace {
bool Compare(const CRavTypedValue& a, const CRavTypedValue& b, Op op) {
  std::uint32_t ta = a.GetType(), tb = b.GetType();
  // An object with a handle compares its handle, as a signed 32-bit number, with b's raw word
  // whatever b's type.
  if (a.IsObjectWithHandle()) {
    return Apply(op, static_cast<std::int32_t>(a.Handle()), static_cast<std::int32_t>(static_cast<std::uint32_t>(b.Word())));
  }
  if (ta == TypeInteger && tb == TypeInteger) return Apply(op, a.AsInteger(), b.AsInteger());
  if (ta == TypeInteger && tb == TypeReal) {
    // Ordering converts the integer to float; equality instead asks whether the integer is the
    // integer part of the real plus 0.5. Example: 3 equals 2.5 and 3.49, but not 3.5, which gives
    // 4.
    if (op != Op::Equal) return Apply(op, static_cast<float>(a.AsInteger()), b.AsReal());
    std::int32_t r;
    return IntegerPartPlusHalf(b.AsReal(), r) && a.AsInteger() == r;
  }
  if (ta == TypeReal && tb == TypeInteger) {
    if (op != Op::Equal) return Apply(op, a.AsReal(), static_cast<float>(b.AsInteger()));
    std::int32_t r;
    return IntegerPartPlusHalf(a.AsReal(), r) && r == b.AsInteger();
  }
  if (ta == TypeReal && tb == TypeReal) return Apply(op, a.AsReal(), b.AsReal());
  if (ta == TypeString && tb == TypeString) return Apply(op, CompareStrings(a.AsString(), b.AsString()), 0);
  if (ta >= TypeFirstObject && tb >= TypeFirstObject) {
    // Different keys order by key and are never equal; equal keys fall back to a case-folded name
    // comparison.
    if (a.Key() != b.Key()) return op != Op::Equal && a.Key() < b.Key();
    return Apply(op, RavStricmp(a.Name().c_str(), b.Name().c_str()), 0);
  }
  // Any other pairing is logged as a program error numbered 1, 2 or 3 after the op, and every op
  // answers false.
  static const char* const kOps[] = {" < ", " <= ", " == "};
  int n = static_cast<int>(op);
  CRavLogLine out;
  out.Format("*** program error %d ***: invalid comparison: ", n + 1);
  out.AddPrinted(a);
  out.Add(kOps[n]);
  out.AddPrinted(b);
  out.Add("\n");
  WriteLog(out.Text());
  return false;
}
}  // namespace

bool CRavTypedValue::Less(const CRavTypedValue& other) const { return Compare(*this, other, Op::Less); }
bool CRavTypedValue::LessOrEqual(const CRavTypedValue& other) const {
  return Compare(*this, other, Op::LessOrEqual);
}
bool CRavTypedValue::Equal(const CRavTypedValue& other) const { return Compare(*this, other, Op::Equal); }

bool CRavTypedValue::Save(CRavSmartBuf& buf) const {
  // Record layout: the character '1', the type and the handle for an object with a handle;
  // otherwise '0', the type and a payload that depends on the type.
  if (IsObjectWithHandle()) {
    return buf.WriteU8('1') && buf.WriteU32(type_) && buf.WriteU32(Handle());
  }
  if (!buf.WriteU8('0') || !buf.WriteU32(type_)) return false;
  switch (type_) {
    case TypeUnknown: return true;
    case TypeInteger: return buf.WriteU32(static_cast<std::uint32_t>(value_));
    case TypeReal: return buf.WriteU32(static_cast<std::uint32_t>(value_));
    case TypeString:
      // A string writes a presence byte: 0 for null, or 1 followed by the text.
      if (!AsString()) return buf.WriteU8(0);
      return buf.WriteU8(1) && buf.WriteString(AsString());
    default: {
      // Objects are saved by name only; one missing from ObjectTable saves an empty name.
      const CRavObjectDef* object = ObjectTable.Find(CRavHashKey{key_, name_});
      return buf.WriteString(object ? object->name.c_str() : "");
    }
  }
}

bool CRavTypedValue::Load(CRavSmartBuf& buf) {
  std::uint8_t marker;
  std::uint32_t type;
  // A short read or a type above 255 fails before anything is changed.
  if (!buf.ReadU8(marker) || !buf.ReadU32(type) || type > 255) {
    StoryFileError = true;
    return false;
  }
  // SetType runs before the marker is checked, so any old string is freed and the value is cleared
  // even if the rest of the record fails.
  SetType(type);
  // Any marker other than '1' is read as a plain value.
  if (marker == '1') {
    std::uint32_t handle;
    // Only objects carry a handle: a damaged record must not make a number
    // or a string out of one.
    if (type < TypeFirstObject || !buf.ReadU32(handle)) {
      StoryFileError = true;
      return false;
    }
    value_ = handle;
    return true;
  }
  switch (type) {
    case TypeUnknown:
      return true;
    case TypeInteger:
    case TypeReal: {
      std::uint32_t word;
      if (!buf.ReadU32(word)) break;
      value_ = word;
      return true;
    }
    case TypeString: {
      std::uint8_t present;
      if (!buf.ReadU8(present)) break;
      // A presence byte of 0 leaves the string null, as Save wrote it.
      if (present == 0) return true;
      std::string text;
      if (!buf.ReadString(text)) break;
      value_ = reinterpret_cast<std::uintptr_t>(RavStrDup(text.c_str()));
      return true;
    }
    default: {
      std::string name;
      if (!buf.ReadString(name)) break;
      // An empty name loads as the type with no key, matching what Save writes for an unknown
      // object.
      if (name.empty()) return true;
      const CRavObjectDef* object = ObjectTable.Find(name.c_str());
      char message[1200];
      if (!object) {
        RavFormat(message, sizeof message, "LOAD ERROR: object '%s' is not defined.", name.c_str());
        CompileError(message);
        StoryFileError = true;
        return false;
      }
      // The named object must still have the saved type; a mismatch is an error rather than a
      // silent retype.
      if (object->type != type) {
        RavFormat(message, sizeof message,
                  "LOAD ERROR: object type saved type_%-d does not correspond to object '%s''s type_%-d.",
                  static_cast<int>(type), name.c_str(), static_cast<int>(object->type));
        CompileError(message);
        StoryFileError = true;
        return false;
      }
      SetObject(type, name.c_str());
      return true;
    }
  }
  // Short reads in the cases above break out to here.
  StoryFileError = true;
  return false;
}

CRavParameter::CRavParameter(const CRavTypedValue& value) : CRavTypedValue(value) {
  defined_ = value.IsDefined() ? 1 : 0;
}

CRavParameter::CRavParameter(const CRavArgumentDesc& element) : CRavTypedValue(element) {
  // Defined when the description's type is nonzero.
  defined_ = type_ > 0 ? 1 : 0;
}

CRavParameter::CRavParameter(const CRavParameter& other)
    : CRavTypedValue(other), defined_(other.defined_), out_(other.out_), shared_(other.shared_) {}
// A copy is a new object: whoever made it owns it.

CRavParameter& CRavParameter::operator=(const CRavParameter& other) {
  if (this != &other) {
    CRavTypedValue::operator=(other);
    defined_ = other.defined_;
    out_ = other.out_;
    shared_ = other.shared_;
  }
  return *this;
}

// A type change also makes the parameter undefined.
void CRavParameter::SetType(std::uint32_t type) {
  CRavTypedValue::SetType(type);
  defined_ = 0;
}

std::size_t CRavParameter::Print(char* buffer, std::size_t size) const {
  CRavTextBuf out(buffer, size);
  // Example: an out integer variable holding 7 prints [out] (INTEGER)7; a variable of unknown type
  // prints only its tag and stops.
  if (IsOut()) out.Add("[out] ");
  if (IsVariable()) {
    switch (type_) {
      case TypeUnknown: out.Add("(unknown)"); return out.Length();
      case TypeInteger: out.Add("(INTEGER)"); break;
      case TypeReal: out.Add("(REAL)"); break;
      case TypeString: out.Add("(STRING)"); break;
      default: out.Format("(type %-d)", static_cast<int>(type_)); break;
    }
  }
  if (!IsDefined()) {
    // An undefined value prints (undef value) for built-in types and (undef key) for object types.
    out.Add(type_ < TypeFirstObject ? "(undef value)" : "(undef key)");
  } else {
    out.Advance(PrintValue(out.End(), out.Room()));
  }
  return out.Length();
}

bool CRavParameter::SaveFields(CRavSmartBuf& buf) const {
  // Layout: kind byte, typed-value record, then defined, out and shared bytes; CRavParameter::Load
  // starts at the typed value, so the kind byte is read by the caller.
  return buf.WriteU8(Kind()) && CRavTypedValue::Save(buf) && buf.WriteU8(defined_) &&
         buf.WriteU8(out_) && buf.WriteU8(shared_);
}

bool CRavParameter::Save(CRavSmartBuf& buf) const { return SaveFields(buf); }

bool CRavParameter::Load(CRavSmartBuf& buf) {
  bool ok = CRavTypedValue::Load(buf);
  // The flags follow the value whatever happened to it.
  std::uint8_t d = 0, o = 0, s = 0;
  if (!buf.ReadU8(d) || !buf.ReadU8(o) || !buf.ReadU8(s)) {
    StoryFileError = true;
    return false;
  }
  defined_ = d ? 1 : 0;
  out_ = o ? 1 : 0;
  // The stored flag is kept for printing and saving; what the engine owns is
  // decided by who built the object, never by stored bytes, so a loaded
  // parameter belongs to the list that reads it.
  shared_ = s ? 1 : 0;
  tableOwned_ = false;
  return ok;
}

bool CRavVariable::Save(CRavSmartBuf& buf) const {
  // Extends the parameter record with index, anonymous and bound bytes, read back in the same
  // order by Load.
  return SaveFields(buf) && buf.WriteU8(VariableIndex()) && buf.WriteU8(anonymous_) && buf.WriteU8(bound_);
}

bool CRavVariable::Load(CRavSmartBuf& buf) {
  bool ok = CRavParameter::Load(buf);
  std::uint8_t i = 0, a = 0, b = 0;
  if (!buf.ReadU8(i) || !buf.ReadU8(a) || !buf.ReadU8(b)) {
    StoryFileError = true;
    return false;
  }
  // The flags are normalised to 0 or 1; the index byte is taken as stored.
  index_ = i;
  anonymous_ = a ? 1 : 0;
  bound_ = b ? 1 : 0;
  return ok;
}

std::size_t CRavVariable::Print(char* buffer, std::size_t size) const { return CRavParameter::Print(buffer, size); }
