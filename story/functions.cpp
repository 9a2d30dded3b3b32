// Bit vectors, signatures, function definitions and the function table.
#include <string>

#include "RavFunctions.h"
#include "RavLog.h"
#include "RavSmartBuf.h"

// Allots one byte per 8 bits plus one. Example: n = 10 gives (10 >> 3) + 1 = 2 bytes, and 255
// gives 32.
CRavBitVector::CRavBitVector(std::uint32_t n) : bytes_(((n % 256) >> 3) + 1, 0) {}

bool CRavBitVector::Test(std::uint32_t i) const {
  std::uint32_t byte = i >> 3;
  // Bits run from the high bit of each byte down. Example: bit 10 is byte 1, mask 0x20. A bit
  // beyond the bytes reads as clear.
  return byte < bytes_.size() && (bytes_[byte] & (0x80u >> (i & 7))) != 0;
}

void CRavBitVector::Set(std::uint32_t i) {
  std::uint32_t byte = i >> 3;
  // An index beyond the allotted bytes is ignored, here and in Reset.
  if (byte < bytes_.size()) bytes_[byte] = static_cast<std::uint8_t>(bytes_[byte] | (0x80u >> (i & 7)));
}

void CRavBitVector::Reset(std::uint32_t i) {
  std::uint32_t byte = i >> 3;
  if (byte < bytes_.size()) bytes_[byte] = static_cast<std::uint8_t>(bytes_[byte] & ~(0x80u >> (i & 7)));
}

void CRavBitVector::Clear() {
  for (auto& b : bytes_) b = 0;
}

void CRavBitVector::Assign(const CRavBitVector& other) { bytes_ = other.bytes_; }

bool CRavBitVector::Save(CRavSmartBuf& buf) const {
  if (!buf.WriteU32(ByteCount())) return false;
  // An empty vector writes only its count of 0.
  return bytes_.empty() || buf.WriteBytes(bytes_.data(), bytes_.size());
}

bool CRavBitVector::Load(CRavSmartBuf& buf) {
  std::uint32_t n;
  // A signature never needs more than 32 bytes (255 parameters): a larger
  // count is damage, not a reason to reserve memory.
  if (!buf.ReadU32(n) || n > 32) {
    StoryFileError = true;
    return false;
  }
  std::vector<std::uint8_t> bytes(n);
  if (n > 0 && !buf.ReadBytes(bytes.data(), n)) {
    StoryFileError = true;
    return false;
  }
  bytes_ = std::move(bytes);
  return true;
}

// The out-bit vector is sized from the parameter count, and null parameters give an empty type
// list.
CRavFunctionSignature::CRavFunctionSignature(const char* n, const CRavParameterList* parameters)
    : name(n ? n : ""),
      types(parameters ? CRavTypeList::FromParameters(*parameters) : new CRavTypeList),
      outBits(static_cast<std::uint32_t>(parameters ? parameters->Count() : 0)) {}

CRavFunctionSignature::~CRavFunctionSignature() { delete types; }

std::size_t CRavFunctionSignature::Print(char* buffer, std::size_t size) const {
  CRavTextBuf out(buffer, size);
  out.Format("%s( ", name.c_str());
  // A null type list prints as no parameters.
  std::size_t n = types ? types->Count() : 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out.Add(", ");
    if (outBits.Test(static_cast<std::uint32_t>(i))) out.Add("[out] ");
    switch (std::uint32_t t = types->At(i)) {
      case 0: out.Add("(unknown)_"); break;
      case 1: out.Add("(INTEGER)_"); break;
      case 2: out.Add("(REAL)_"); break;
      case 3: out.Add("(STRING)_"); break;
      // Only types 0 to 3 have names; any other is printed as its number.
      default: out.Format("(type %-d)_", static_cast<int>(t)); break;
    }
  }
  out.Add(" )");
  return out.Length();
}

bool CRavFunctionSignature::Save(CRavSmartBuf& buf) const {
  if (!buf.WriteString(name.c_str())) return false;
  if (!outBits.Save(buf)) return false;
  CRavTypeList empty;
  // A null type list is saved as an empty one, so Load always finds a list to read.
  return (types ? *types : empty).Save(buf);
}

bool CRavFunctionSignature::Load(CRavSmartBuf& buf) {
  // Each part is read even after an earlier one fails. Any failure sets StoryFileError.
  bool ok = true;
  std::string text;
  if (buf.ReadString(text)) name = text;
  else ok = false;
  ok = outBits.Load(buf) && ok;
  delete types;
  types = new CRavTypeList;
  ok = types->Load(buf) && ok;
  if (!ok) StoryFileError = true;
  return ok;
}

CRavFunctionDef::~CRavFunctionDef() { delete signature; }

bool CRavFunctionDef::Save(CRavSmartBuf& buf) const {
  // Load reads these fields back in the same order, so the two must change together.
  if (!buf.WriteI32(line) || !buf.WriteU32(conditionCount) || !buf.WriteU32(actionCount) ||
      !buf.WriteU32(node.id) || !buf.WriteU8(kind) || !buf.WriteU32(key1) || !buf.WriteU32(key2) ||
      !buf.WriteU32(key3) || !buf.WriteU32(key4))
    return false;
  if (signature) return signature->Save(buf);
  CRavFunctionSignature empty("", nullptr);
  return empty.Save(buf);
}

bool CRavFunctionDef::Load(CRavSmartBuf& buf) {
  bool ok = buf.ReadI32(line);
  ok = buf.ReadU32(conditionCount) && ok;
  ok = buf.ReadU32(actionCount) && ok;
  ok = buf.ReadU32(node.id) && ok;
  ok = buf.ReadU8(kind) && ok;
  ok = buf.ReadU32(key1) && ok;
  ok = buf.ReadU32(key2) && ok;
  ok = buf.ReadU32(key3) && ok;
  ok = buf.ReadU32(key4) && ok;
  // The handle is not part of the saved data, so it starts at 0 after a load.
  handle = 0;
  if (!signature) signature = new CRavFunctionSignature;
  ok = signature->Load(buf) && ok;
  if (!ok) StoryFileError = true;
  return ok;
}

// Names that differ only in arity get distinct keys. Example: "foo" with arity 2 becomes "foo/2",
// with hash HashName("foo") + 2.
CRavHashKey CRavFunctionTable::MakeKey(const char* name, std::uint8_t arity) {
  if (!name) name = "";
  CRavHashKey key{HashName(name) + arity, name};
  key.name += '/';
  key.name += std::to_string(arity);
  return key;
}

bool CRavFunctionTable::SetHandle(std::uint32_t handle, CRavFunctionDef* def) {
  // Refuses a handle that another definition holds. The error is reported to the host and
  // def->handle stays as it was.
  if (CRavFunctionDef* holder = FindByHandle(handle)) {
    CRavLogLine line;
    line.Format(
              "Ravelo: %s/%-d: function handle 0x%08x already in use by %s/%-d.", def->Name(),
              static_cast<int>(def->Arity()), handle, holder->Name(), static_cast<int>(holder->Arity()));
    if (FlagSet(OptionDebugTrace)) WriteLog(line.Text());
    ErrorMessage(line.Text());
    return false;
  }
  AddHandle(handle, def);
  def->handle = handle;
  return true;
}
