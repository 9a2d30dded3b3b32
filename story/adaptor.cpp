// Adaptors: which rule variable sits in which column of a condition, and
// which columns hold constants.
#include <algorithm>

#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavLists.h"
#include "RavLog.h"
#include "RavNetwork.h"
#include "RavSmartBuf.h"
#include "RavVariables.h"

// A variable column binds the fact's value to its variable, and a constant column must equal its
// stored constant. The bindings must then pass IsConsistent.
bool CRavAdaptor::FactToToken(const CRavTuple& fact, CRavBindingTuple& token) const {
  token.Clear();
  std::size_t cursor = 0;
  // A fact and its adaptor are meant to be equally wide; the walk stops at
  // the narrower of the two so that neither is read past its end.
  const std::size_t n = std::min(fact.Count(), columns.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t v = columns[i];
    if (v != kNoVariable) {
      token.Append(v, fact[i]);
      continue;
    }
    // One cursor walks the constants alongside the columns, which relies on their ascending column
    // order, as CreateFromParameters appends them. A column with neither a variable nor a constant
    // pair is not tested.
    if (cursor < constants.Count() && constants.At(cursor).first == i) {
      const bool equal = fact[i].Equal(constants.At(cursor).second);
      ++cursor;
      if (!equal) return false;
    }
  }
  return token.IsConsistent();
}

// Bindings of variables this adaptor does not map are dropped. The constants are appended after
// the variable values.
CRavColumnConstants CRavAdaptor::TokenToColumns(const CRavBindingTuple& token) const {
  CRavColumnConstants out;
  for (const CRavBindingTuple::Binding& b : token.Bindings()) {
    auto it = variableMap.find(b.first);
    if (it != variableMap.end()) out.Append(it->second, b.second);
  }
  for (const CRavColumnConstants::Pair& c : constants.Pairs()) out.Append(c.first, c.second);
  return out;
}

void CRavAdaptor::TokenToFact(const CRavBindingTuple& token, CRavTuple& row) const {
  for (const CRavBindingTuple::Binding& b : token.Bindings()) {
    auto it = variableMap.find(b.first);
    // A binding whose variable has no column here, or whose column lies past the row's end, is
    // skipped.
    if (it == variableMap.end() || it->second >= row.Count()) continue;
    row[it->second] = b.second;
  }
  for (const CRavColumnConstants::Pair& c : constants.Pairs()) {
    if (c.first >= row.Count()) continue;
    CRavTypedValue& target = row[c.first];
    // An object constant with a handle is copied by handle. Any other constant sets the type
    // first, and the value only when the type is not 0.
    if (c.second.IsObjectWithHandle()) {
      target.SetHandle(c.second.GetType(), c.second.Handle());
    } else {
      target.SetType(c.second.GetType());
      if (target.GetType() != TypeUnknown) target.SetValue(c.second.GetValue());
    }
  }
}

bool CRavAdaptor::MatchFact(CRavBindingTuple& token, const CRavParameterList* answer) const {
  // With no answer list there is nothing to check, so the match succeeds.
  if (!answer) return true;
  for (std::size_t i = 0; i < answer->Count(); ++i) {
    const CRavParameter& element = *answer->At(i);
    // Positions beyond the adaptor's columns are not the query's.
    if (i >= columns.size()) break;
    const std::uint8_t v = columns[i];
    if (v != kNoVariable) {
      CRavTypedValue* bound = token.Find(v);
      if (!bound) {
        // The caller merges the probe token first; a missing binding is added
        // rather than written into a shared undefined value.
        token.Append(v, element);
        continue;
      }
      // A placeholder still of type 0 from the probe token takes the answer's value. A value
      // already bound must equal it.
      if (bound->GetType() == TypeUnknown) {
        *bound = element;
      } else if (!element.Equal(*bound)) {
        return false;
      }
    } else if (const CRavTypedValue* c = constants.Find(static_cast<std::uint8_t>(i))) {
      if (!element.Equal(*c)) return false;
    }
  }
  return true;
}

// Every mapped variable starts bound to UndefinedValue, which gives MatchFact a place to write
// each answer value.
CRavBindingTuple CRavAdaptor::MakeProbeToken() const {
  CRavBindingTuple probe;
  for (const auto& [v, column] : variableMap) probe.Append(v, UndefinedValue);
  return probe;
}

// One element is made per signature type. A variable column becomes a variable holding the token's
// value, or only the signature type when the variable is unbound. A constant column stays constant
// for in positions; an out position becomes an unindexed out variable, anonymous when no constant
// exists.
CRavParameterList* CRavAdaptor::BuildQueryParameters(const CRavFunctionSignature& signature,
                                                     const CRavBindingTuple& token) const {
  auto* list = new CRavParameterList;
  const std::size_t n = signature.types ? signature.types->Count() : 0;
  for (std::size_t i = 0; i < n; ++i) {
    const bool out = signature.outBits.Test(static_cast<std::uint32_t>(i));
    const std::uint8_t v = i < columns.size() ? columns[i] : kNoVariable;
    CRavParameter* element = nullptr;
    if (v == kNoVariable) {
      const CRavTypedValue* c = constants.Find(static_cast<std::uint8_t>(i));
      if (!out) {
        element = c ? new CRavParameter(*c) : new CRavParameter;
      } else {
        auto* var = new CRavVariable;
        if (c) {
          static_cast<CRavTypedValue&>(*var) = *c;
          var->SetDefined(c->IsDefined());
        } else {
          var->SetAnonymous(true);
        }
        var->SetIndex(kNoVariable);
        var->SetOut(true);
        element = var;
      }
    } else {
      auto* var = new CRavVariable;
      if (token.IsBound(v)) {
        const CRavTypedValue& value = token.ValueOf(v);
        static_cast<CRavTypedValue&>(*var) = value;
        var->SetDefined(value.IsDefined());
      } else {
        var->SetType(signature.types->At(i));
      }
      var->SetIndex(v);
      if (out) var->SetOut(true);
      element = var;
    }
    list->Append(element);
  }
  return list;
}

std::set<std::uint8_t> CRavAdaptor::MergeVariables(const CRavAdaptor& a, const CRavAdaptor& b) {
  std::set<std::uint8_t> out = a.VariableSet();
  for (const auto& [v, column] : b.variableMap) out.insert(v);
  return out;
}

std::set<std::uint8_t> CRavAdaptor::VariableSet() const {
  std::set<std::uint8_t> out;
  for (const auto& [v, column] : variableMap) out.insert(v);
  return out;
}

// Every variable of `other` must have a column here. The first variable without one is named in
// ConflictText and fails the check.
bool CRavAdaptor::CheckGround(const CRavAdaptor& other) const {
  for (const auto& [v, column] : other.variableMap) {
    auto it = variableMap.find(v);
    if (it != variableMap.end() && it->second != kNoVariable) continue;
    RavFormat(ConflictText, sizeof ConflictText, "variable _%s unground", VariableTable.NameByIndex(v));
    return false;
  }
  return true;
}

std::vector<std::uint8_t> CRavAdaptor::ProjectedColumns() const {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i] != kNoVariable) out.push_back(static_cast<std::uint8_t>(i));
  return out;
}

bool CRavAdaptor::Save(CRavSmartBuf& buf) const {
  if (!buf.WriteU32(id) || !constants.Save(buf)) return false;
  // The column and map counts take one byte each. CreateFromParameters caps the columns at 255 so
  // the count fits.
  if (!buf.WriteU8(static_cast<std::uint8_t>(columns.size()))) return false;
  for (std::uint8_t c : columns)
    if (!buf.WriteU8(c)) return false;
  if (!buf.WriteU8(static_cast<std::uint8_t>(variableMap.size()))) return false;
  for (const auto& [v, column] : variableMap)
    if (!buf.WriteU8(v) || !buf.WriteU8(column)) return false;
  return true;
}

// Reads the record after its id. Like the other loaders, it records a failure in StoryFileError
// and keeps reading; a column whose read fails keeps kNoVariable.
bool CRavAdaptor::LoadBody(CRavSmartBuf& buf) {
  constants.Load(buf);
  std::uint8_t n = 0;
  if (!buf.ReadU8(n)) StoryFileError = true;
  columns.assign(n, kNoVariable);
  for (std::uint8_t& c : columns)
    if (!buf.ReadU8(c)) StoryFileError = true;
  std::uint8_t m = 0;
  if (!buf.ReadU8(m)) StoryFileError = true;
  for (unsigned i = 0; i < m; ++i) {
    std::uint8_t v = 0, column = 0;
    if (!buf.ReadU8(v) || !buf.ReadU8(column)) {
      StoryFileError = true;
      continue;
    }
    // emplace keeps the first column of a variable that a record lists twice.
    variableMap.emplace(v, column);
  }
  return !StoryFileError;
}

CRavTableRef CRavAdaptorTable::CreateFromParameters(const CRavParameterList* parameters) {
  auto* a = new CRavAdaptor;
  // At most 255 parameters are taken, so every column index fits a byte.
  const std::size_t n = parameters ? std::min<std::size_t>(parameters->Count(), 255) : 0;
  for (std::size_t i = 0; i < n; ++i) {
    const CRavParameter& p = *parameters->At(i);
    const auto column = static_cast<std::uint8_t>(i);
    if (p.IsVariable()) {
      // An anonymous or unindexed variable goes neither into the map nor among the constants, so
      // its column binds and checks nothing.
      if (p.IsAnonymous() || p.VariableIndex() == CRavAdaptor::kNoVariable) {
        a->columns.push_back(CRavAdaptor::kNoVariable);
      } else {
        a->columns.push_back(p.VariableIndex());
        a->variableMap.emplace(p.VariableIndex(), column);
      }
    } else {
      a->columns.push_back(CRavAdaptor::kNoVariable);
      a->constants.Append(column, p);
    }
  }
  return Add(a);
}

// The columns list the variables in ascending order, as std::set yields them, and kNoVariable is
// skipped.
CRavTableRef CRavAdaptorTable::CreateFromVariables(const std::set<std::uint8_t>& variables) {
  auto* a = new CRavAdaptor;
  std::uint8_t column = 0;
  for (std::uint8_t v : variables) {
    if (v == CRavAdaptor::kNoVariable) continue;
    a->columns.push_back(v);
    a->variableMap.emplace(v, column++);
  }
  return Add(a);
}

CRavTableRef CRavAdaptorTable::Load(CRavSmartBuf& buf) {
  std::uint32_t id = 0;
  if (!buf.ReadU32(id)) StoryFileError = true;
  auto* a = new CRavAdaptor;
  a->LoadBody(buf);
  // Unlike the creators, which call Add, this passes the stored id to Place.
  return Place(id, a);
}
