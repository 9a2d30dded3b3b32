// Parameter lists and type lists.
#include <set>

#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavLists.h"
#include "RavPool.h"
#include "RavLog.h"
#include "RavSmartBuf.h"
#include "RavVariables.h"

namespace {
// Positions are 1-based: only the first parameter of a call written in the this-object form gets
// the extra wording in the messages below.
bool ThisForm(std::size_t position, RavFirstParameter form) {
  return position == 1 && form == RavFirstParameter::ThisObject;
}
}  // namespace

// Copies each descriptor of the chain into a new parameter, in chain order. A chain longer than
// kMaxParameters deletes the partial list and yields null, while an empty chain yields an empty
// list.
CRavParameterList* CRavParameterList::FromArguments(const CRavArgumentDesc* chain) {
  auto* list = new CRavParameterList;
  for (const CRavArgumentDesc* e = chain; e; e = e->next) {
    if (list->Count() == kMaxParameters) {
      delete list;
      return nullptr;
    }
    list->items_.push_back(new CRavParameter(*e));
  }
  return list;
}

// Builds the argument chain in list order by keeping a pointer to the last `next` link; an empty
// list returns null.
CRavArgumentDesc* CRavParameterList::ToArguments() const {
  CRavArgumentDesc* first = nullptr;
  CRavArgumentDesc** link = &first;
  for (const CRavParameter* p : items_) {
    *link = p->ToArgument();
    link = &(*link)->next;
  }
  return first;
}

// Stops at the first parameter typed TypeUnknown or TypeRawHandle and leaves its message in
// ConflictText, e.g. the third gives "type of parameter 3 unknown".
bool CRavParameterList::AllTyped(RavFirstParameter form) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    std::uint32_t t = items_[i]->GetType();
    if (t != TypeUnknown && t != TypeRawHandle) continue;
    if (ThisForm(i + 1, form)) {
      RavFormat(ConflictText, sizeof ConflictText, "type of parameter 1 unknown (the \"this\" object)");
    } else {
      RavFormat(ConflictText, sizeof ConflictText, "type of parameter %d unknown", static_cast<int>(i + 1));
    }
    return false;
  }
  return true;
}

// A variable passes if it is bound, or if it is marked out when acceptOutVariables is set; any
// other parameter passes unless its type is TypeUnknown. The first failure writes ConflictText and
// ends the scan.
bool CRavParameterList::CheckBound(bool acceptOutVariables, RavFirstParameter form) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const CRavParameter* p = items_[i];
    bool first = ThisForm(i + 1, form);
    int position = static_cast<int>(i + 1);
    if (p->IsVariable()) {
      if (p->IsBound() || (acceptOutVariables && p->IsOut())) continue;
      if (first) {
        RavFormat(ConflictText, sizeof ConflictText, "parameter 1 is an unbound variable (the \"this\" object)");
      } else {
        RavFormat(ConflictText, sizeof ConflictText, "parameter %d is an unbound variable", position);
      }
      return false;
    }
    if (p->GetType() != TypeUnknown) continue;
    if (first) {
      RavFormat(ConflictText, sizeof ConflictText, "value of parameter 1 unknown (the \"this\" object)");
    } else {
      RavFormat(ConflictText, sizeof ConflictText, "value of parameter %d unknown", position);
    }
    return false;
  }
  return true;
}

bool CRavParameterList::AllBound(RavFirstParameter form) const { return CheckBound(false, form); }

// Same as AllBound, but unbound variables marked out are accepted.
bool CRavParameterList::AllInputsBound(RavFirstParameter form) const { return CheckBound(true, form); }

// Constants and bound variables are skipped; the second appearance of one unbound variable index
// fails, e.g. (_x, 1, _x) with _x unbound fails at parameter 3.
bool CRavParameterList::NoRepeatedUnbound(RavFirstParameter form) const {
  std::set<std::uint8_t> seen;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const CRavParameter* p = items_[i];
    if (!p->IsVariable() || p->IsBound()) continue;
    if (seen.insert(p->VariableIndex()).second) continue;
    if (ThisForm(i + 1, form)) {
      RavFormat(ConflictText, sizeof ConflictText,
                "parameter 1 (the \"this\" object) references an unbound variable already used");
    } else {
      RavFormat(ConflictText, sizeof ConflictText, "parameter %d references an unbound variable already used",
                static_cast<int>(i + 1));
    }
    return false;
  }
  return true;
}

// Marks the table record of every named variable bound; anonymous variables and indexes the
// variable table does not know are skipped.
void CRavParameterList::MarkBound() const {
  for (const CRavParameter* p : items_) {
    if (!p->IsVariable() || p->IsAnonymous()) continue;
    if (CRavVariable* v = VariableTable.ByIndex(p->VariableIndex())) v->SetBound(true);
  }
}

// Bit i mirrors parameter i's out flag; bits at or past the count are left as they were.
void CRavParameterList::GetOutBits(CRavBitVector& bits) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    auto bit = static_cast<std::uint32_t>(i);
    if (items_[i]->IsOut()) bits.Set(bit);
    else bits.Reset(bit);
  }
}

// A clear bit calls SetIn(true) rather than only clearing out, so every parameter ends with an
// explicit direction.
void CRavParameterList::SetOutBits(const CRavBitVector& bits) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (bits.Test(static_cast<std::uint32_t>(i))) items_[i]->SetOut(true);
    else items_[i]->SetIn(true);
  }
}

std::size_t CRavParameterList::Print(char* buffer, std::size_t size) const {
  CRavTextBuf out(buffer, size);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) out.Add(", ");
    out.AddPrinted(*items_[i]);
  }
  return out.Length();
}

// Writes the count as one byte, then each parameter, stopping at the first failed write.
bool CRavParameterList::Save(CRavSmartBuf& buf) const {
  if (!buf.WriteU8(static_cast<std::uint8_t>(items_.size()))) return false;
  for (const CRavParameter* p : items_) {
    if (!p->Save(buf)) return false;
  }
  return true;
}

// Appends to the items already present. A bad count or kind byte sets StoryFileError, with a
// message only under the debug-trace option; kinds above kVariableKind are rejected.
bool CRavParameterList::Load(CRavSmartBuf& buf) {
  std::uint8_t count;
  if (!buf.ReadU8(count)) {
    StoryFileError = true;
    return false;
  }
  char message[200];
  for (int i = 0; i < count; ++i) {
    std::uint8_t kind;
    if (!buf.ReadU8(kind)) {
      StoryFileError = true;
      if (FlagSet(OptionDebugTrace)) {
        RavFormat(message, sizeof message, "SaveLoadError: cannot read type of parameter %-d", i);
        CompileError(message);
      }
      return false;
    }
    if (kind > CRavParameter::kVariableKind) {
      StoryFileError = true;
      if (FlagSet(OptionDebugTrace)) {
        RavFormat(message, sizeof message,
                  "SaveLoadError: 0x%02x: invalid parameter type trying to read parameter %-d.",
                  static_cast<unsigned>(kind), i);
        CompileError(message);
      }
      return false;
    }
    CRavParameter* p;
    if (kind == CRavParameter::kVariableKind) {
      auto* v = new CRavVariable;
      v->Load(buf);
      p = v;
    } else {
      p = new CRavParameter;
      p->Load(buf);
    }
    // The list did not take the loaded parameter (kMaxParameters reached), so it is deleted here.
    if (!Append(p)) {
      delete p;
      StoryFileError = true;
      return false;
    }
  }
  // StoryFileError is global, so a flag already set, here or before this call, makes this return
  // false even when every read succeeded.
  return !StoryFileError;
}

// Deletes only the parameters the list owns; table-owned ones stay alive for their table.
void CRavParameterList::Destroy() {
  for (CRavParameter* p : items_) {
    if (!p->IsTableOwned()) delete p;
  }
  items_.clear();
}

// Append and Prepend both refuse a parameter once kMaxParameters are held, leaving its ownership
// with the caller.
bool CRavParameterList::Append(CRavParameter* p) {
  if (items_.size() >= kMaxParameters) return false;
  items_.push_back(p);
  return true;
}

bool CRavParameterList::Prepend(CRavParameter* p) {
  if (items_.size() >= kMaxParameters) return false;
  items_.insert(items_.begin(), p);
  return true;
}

// Hands the pointers to the caller, who then owns them, and empties the list so Destroy will not
// free them.
std::vector<CRavParameter*> CRavParameterList::Release() {
  std::vector<CRavParameter*> out(items_.begin(), items_.end());
  items_.clear();
  return out;
}

// Lists come from the engine's pool; the sized delete returns the same byte count to it.
void* CRavParameterList::operator new(std::size_t bytes) { return RavPoolAllocate(bytes); }
void CRavParameterList::operator delete(void* block, std::size_t bytes) noexcept { RavPoolRelease(block, bytes); }

bool CRavTypeList::Save(CRavSmartBuf& buf) const {
  if (!buf.WriteU8(static_cast<std::uint8_t>(types_.size()))) return false;
  for (std::uint32_t t : types_) {
    if (!buf.WriteU32(t)) return false;
  }
  return true;
}

// Reads a count byte, then that many 32-bit types appended to any already held; a short read sets
// StoryFileError.
bool CRavTypeList::Load(CRavSmartBuf& buf) {
  std::uint8_t count;
  if (!buf.ReadU8(count)) {
    StoryFileError = true;
    return false;
  }
  for (int i = 0; i < count; ++i) {
    std::uint32_t t;
    if (!buf.ReadU32(t)) {
      StoryFileError = true;
      return false;
    }
    types_.push_back(t);
  }
  return true;
}

bool CRavTypeList::AllKnown() const {
  for (std::uint32_t t : types_) {
    if (t == TypeUnknown) return false;
  }
  return true;
}

// Snapshots each parameter's type at call time; later changes to the parameters' types are not
// reflected.
CRavTypeList* CRavTypeList::FromParameters(const CRavParameterList& list) {
  auto* types = new CRavTypeList;
  for (std::size_t i = 0; i < list.Count(); ++i) types->Append(list.At(i)->GetType());
  return types;
}

CRavTypeList* CRavTypeList::FromColumns(const std::vector<std::pair<std::uint8_t, std::uint32_t>>& columns) {
  auto* types = new CRavTypeList;
  for (const auto& c : columns) types->Append(c.second);
  return types;
}

// A null list counts as empty, and a null type list matches only an empty list; any other length
// difference is an arity error. A declared 0 is filled from the parameter under
// MatchModeTakeTypes, and a parameter type 0 takes the declared type under
// MatchModeTypeParameters. Two nonzero types must be equal. Example: declared (5, 0) with
// parameters (5, 7) under TakeTypes gives types (5, 7) and the match succeeds.
bool MatchParameterTypes(CRavParameterList* list, CRavTypeList* types, RavMatchMode mode) {
  std::size_t n = list ? list->Count() : 0;
  if ((!types && n == 0) || (types && types->Count() == n)) {
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t d = types->At(i);
      CRavParameter* p = list->At(i);
      std::uint32_t t = p->GetType();
      if (d == 0) {
        if (mode == MatchModeTakeTypes) types->Set(i, t);
      } else if (t != 0) {
        if (d == t) continue;
        // A mismatch at the first parameter always names the this object, whatever form the call
        // used.
        if (i == 0) {
          RavFormat(ConflictText, sizeof ConflictText,
                    "parameter 1: type mismatch. (Parameter 1 is the \"this\" object)");
        } else {
          RavFormat(ConflictText, sizeof ConflictText, "parameter %d: type mismatch", static_cast<int>(i + 1));
        }
        return false;
      } else if (mode == MatchModeTypeParameters) {
        p->SetType(d);
      }
    }
    return true;
  }
  RavFormat(ConflictText, sizeof ConflictText, "parameter lists do not match: different arity");
  return false;
}
