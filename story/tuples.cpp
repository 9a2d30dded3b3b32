// Facts, tokens, column/value lists and rule-variable records.
#include "RavTuples.h"

#include "RavEngine.h"
#include "RavLog.h"
#include "RavSmartBuf.h"
#include "RavVariables.h"

namespace {
// A typed value read from a record into `target` by the copy rule: the type,
// then the handle (object with a handle) or the value (type known).
void TakeLoaded(CRavTypedValue& target, const CRavTypedValue& loaded) { target = loaded; }
}  // namespace

// ---------------------------------------------------------------------------
// CRavTuple

std::size_t CRavTuple::Print(char* buffer, std::size_t size) const {
  CRavTextBuf out(buffer, size);
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (i > 0) out.Add(", ");
    out.AddPrinted(values_[i]);
  }
  return out.Length();
}

bool CRavTuple::HasObjectWithHandle() const {
  for (const CRavTypedValue& v : values_)
    if (v.IsObjectWithHandle()) return true;
  return false;
}

// Writes only the values, with no count, so a reader must already know how many columns the tuple
// has.
bool CRavTuple::Save(CRavSmartBuf& buf) const {
  for (const CRavTypedValue& v : values_)
    if (!v.Save(buf)) return false;
  return true;
}

// Reads one value into each existing slot, so the tuple must be sized like the saved one before
// loading.
bool CRavTuple::Load(CRavSmartBuf& buf) {
  for (CRavTypedValue& v : values_) {
    CRavTypedValue loaded;
    loaded.Load(buf);
    // The result of Load is not checked; failure shows through StoryFileError, and an error
    // already set before this call also stops the loop after the first value.
    if (StoryFileError) return false;
    TakeLoaded(v, loaded);
  }
  return true;
}

// ---------------------------------------------------------------------------
// CRavBindingTuple

std::size_t CRavBindingTuple::Print(char* buffer, std::size_t size) const {
  CRavTextBuf out(buffer, size);
  // An empty token prints a fixed marker instead of nothing.
  if (bindings_.empty()) {
    out.Add("token: size() == 0");
    return out.Length();
  }
  for (std::size_t i = 0; i < bindings_.size(); ++i) {
    if (i > 0) out.Add(", ");
    out.Format("(var %-d = ", static_cast<int>(bindings_[i].first));
    out.AddPrinted(bindings_[i].second);
    out.Add(")");
  }
  return out.Length();
}

// Keeps a's bindings in order, then appends each of b's whose variable index a does not hold, so
// a's value wins on a shared index. Example: a = {(1, x)}, b = {(1, y), (2, z)} gives {(1, x), (2,
// z)}; a null side contributes nothing.
CRavBindingTuple CRavBindingTuple::Merge(const CRavBindingTuple* a, const CRavBindingTuple* b) {
  CRavBindingTuple out;
  if (a) out.bindings_ = a->bindings_;
  if (!b) return out;
  for (const Binding& binding : b->bindings_) {
    bool held = false;
    if (a) {
      for (const Binding& mine : a->bindings_) {
        if (mine.first == binding.first) {
          held = true;
          break;
        }
      }
    }
    if (!held) out.bindings_.push_back(binding);
  }
  return out;
}

// Only b's known bindings are checked, each against the first known binding in a with the same
// index; an index missing from a, or unknown on either side, counts as agreeing.
bool CRavBindingTuple::Agree(const CRavBindingTuple& a, const CRavBindingTuple& b) {
  for (const Binding& x : b.bindings_) {
    if (x.second.GetType() == TypeUnknown) continue;
    for (const Binding& y : a.bindings_) {
      if (y.first != x.first || y.second.GetType() == TypeUnknown) continue;
      if (!y.second.Equal(x.second)) return false;
      break;
    }
  }
  return true;
}

const CRavTypedValue& CRavBindingTuple::ValueOf(std::uint8_t index) const {
  for (const Binding& b : bindings_)
    if (b.first == index) return b.second;
  return UndefinedValue;
}

CRavTypedValue* CRavBindingTuple::Find(std::uint8_t index) {
  for (Binding& b : bindings_)
    if (b.first == index) return &b.second;
  return nullptr;
}

bool CRavBindingTuple::IsBound(std::uint8_t index) const {
  // The first binding with the index decides, so an unknown first binding reads as unbound even if
  // a later one is known.
  for (const Binding& b : bindings_)
    if (b.first == index) return b.second.GetType() != TypeUnknown;
  return false;
}

bool CRavBindingTuple::IsConsistent() const {
  // Each binding is compared only with the earliest earlier binding of the same index.
  for (std::size_t i = 0; i < bindings_.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (bindings_[j].first != bindings_[i].first) continue;
      if (!bindings_[j].second.Equal(bindings_[i].second)) return false;
      break;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// CRavColumnConstants

std::size_t CRavColumnConstants::Print(char* buffer, std::size_t size) const {
  CRavTextBuf out(buffer, size);
  for (std::size_t i = 0; i < pairs_.size(); ++i) {
    if (i > 0) out.Add(", ");
    out.Format("(col %-d = ", static_cast<int>(pairs_[i].first));
    out.AddPrinted(pairs_[i].second);
    out.Add(")");
  }
  return out.Length();
}

bool CRavColumnConstants::Save(CRavSmartBuf& buf) const {
  // The pair count is written as one byte ahead of the pairs.
  if (!buf.WriteU8(static_cast<std::uint8_t>(pairs_.size()))) return false;
  for (const Pair& p : pairs_) {
    if (!buf.WriteU8(p.first) || !p.second.Save(buf)) return false;
  }
  return true;
}

// Pairs read are appended to any already held, and a failed value load leaves the pairs read
// before it in place.
bool CRavColumnConstants::Load(CRavSmartBuf& buf) {
  std::uint8_t count;
  if (!buf.ReadU8(count)) {
    StoryFileError = true;
    return false;
  }
  for (unsigned i = 0; i < count; ++i) {
    std::uint8_t column;
    if (!buf.ReadU8(column)) {
      StoryFileError = true;
      return false;
    }
    CRavTypedValue value;
    value.Load(buf);
    if (StoryFileError) return false;
    pairs_.emplace_back(column, value);
  }
  return true;
}

CRavColumnConstants CRavColumnConstants::FromTuple(const CRavTuple& row) {
  CRavColumnConstants out;
  // At most the first 256 columns are taken, since a column is stored as one byte; unknown columns
  // are skipped. Example: (5, unknown, "a") gives (col 0 = 5), (col 2 = "a").
  const std::size_t n = row.Count() < 256 ? row.Count() : 256;
  for (std::size_t i = 0; i < n; ++i) {
    if (row[i].GetType() != TypeUnknown) out.Append(static_cast<std::uint8_t>(i), row[i]);
  }
  return out;
}

const CRavTypedValue& CRavColumnConstants::ValueOf(std::uint8_t column) const {
  const CRavTypedValue* v = Find(column);
  return v ? *v : UndefinedValue;
}

const CRavTypedValue* CRavColumnConstants::Find(std::uint8_t column) const {
  for (const Pair& p : pairs_)
    if (p.first == column) return &p.second;
  return nullptr;
}

// ---------------------------------------------------------------------------
// CRavRuleVariableArray

CRavRuleVariableArray::CRavRuleVariableArray(std::size_t n) { Resize(n); }

// The array owns its records and deletes each.
CRavRuleVariableArray::~CRavRuleVariableArray() {
  for (CRavVariable* v : records_) delete v;
}

// Every old record is deleted and n fresh records are made, each marked shared; previous values
// are lost.
void CRavRuleVariableArray::Resize(std::size_t n) {
  for (CRavVariable* v : records_) delete v;
  records_.assign(n, nullptr);
  for (CRavVariable*& v : records_) {
    v = new CRavVariable;
    v->SetShared(true);
  }
}

std::size_t CRavRuleVariableArray::Print(char* buffer, std::size_t size) const {
  CRavTextBuf out(buffer, size);
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (i > 0) out.Add(", ");
    out.AddPrinted(*records_[i]);
  }
  return out.Length();
}

// The array is sized to table.NextIndex(); an index with no variable in the table keeps its fresh
// record, others get a whole copy of the table's variable.
void CRavRuleVariableArray::Fill(const CRavVariableTable& table) {
  Resize(table.NextIndex());
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const CRavVariable* v = table.ByIndex(static_cast<std::uint32_t>(i));
    if (!v) continue;
    *records_[i] = *v;
    // The record belongs to this array, whatever the table's copy said.
    records_[i]->SetShared(true);
  }
}

void CRavRuleVariableArray::Bind(const CRavBindingTuple& token) {
  for (const CRavBindingTuple::Binding& b : token.Bindings()) {
    // Bindings whose index lies past the array are skipped.
    if (b.first >= records_.size()) continue;
    CRavVariable& record = *records_[b.first];
    // Assigning through the CRavTypedValue base copies only the value, so the record's parameter
    // and variable fields stay; defined then follows the bound value.
    static_cast<CRavTypedValue&>(record) = b.second;
    record.SetDefined(b.second.IsDefined());
  }
}

// Load reads as many records as the array already holds, not this count byte.
bool CRavRuleVariableArray::Save(CRavSmartBuf& buf) const {
  if (!buf.WriteU8(static_cast<std::uint8_t>(records_.size()))) return false;
  for (const CRavVariable* v : records_)
    if (!v->Save(buf)) return false;
  return true;
}

// Each record starts with the kind byte that CRavParameter::SaveFields writes; it must be 1, and
// it is consumed here because CRavParameter::Load does not read it.
bool CRavRuleVariableArray::Load(CRavSmartBuf& buf) {
  for (std::size_t i = 0; i < records_.size(); ++i) {
    std::uint8_t kind;
    if (!buf.ReadU8(kind)) {
      StoryFileError = true;
      if (FlagSet(OptionDebugTrace)) {
        CRavLogLine line;
        line.Format("SaveLoadError: cannot read type of variable %-d",
                  static_cast<int>(i));
        CompileError(line.Text());
      }
      return false;
    }
    if (kind != 1) {
      StoryFileError = true;
      if (FlagSet(OptionDebugTrace)) {
        CRavLogLine line;
        line.Format(
                  "SaveLoadError: 0x%02x: invalid parameter type trying to read variable %-d.",
                  static_cast<unsigned>(kind), static_cast<int>(i));
        CompileError(line.Text());
      }
      return false;
    }
    CRavVariable loaded;
    loaded.Load(buf);
    *records_[i] = loaded;
    records_[i]->SetShared(true);
    if (StoryFileError) return false;
  }
  return !StoryFileError;
}

// Copies the records' values so Restore can put them back later.
std::vector<CRavVariable> CRavRuleVariableArray::Snapshot() const {
  std::vector<CRavVariable> out;
  out.reserve(records_.size());
  for (const CRavVariable* v : records_) out.push_back(*v);
  return out;
}

// Only the typed value and defined flag come back, for the shorter of the two lengths; the
// records' index, bound and other flags stay.
void CRavRuleVariableArray::Restore(const std::vector<CRavVariable>& saved) {
  for (std::size_t i = 0; i < records_.size() && i < saved.size(); ++i) {
    static_cast<CRavTypedValue&>(*records_[i]) = saved[i];
    records_[i]->SetDefined(saved[i].IsDefined());
  }
}
