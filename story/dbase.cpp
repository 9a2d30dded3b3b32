// Fact data bases: rows of typed values with one ordered index per column.
#include <algorithm>
#include <cmath>

#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavLists.h"
#include "RavLog.h"
#include "RavNetwork.h"
#include "RavSmartBuf.h"

CRavDBaseTable DBaseTable;

namespace {
// Classes of the index order, in the order they sort.
int KeyClass(const CRavTypedValue& v) {
  const std::uint32_t t = v.GetType();
  if (t == TypeUnknown) return 0;
  if (t == TypeInteger || t == TypeReal) return 1;
  if (t == TypeString) return 2;
  if (v.IsObjectWithHandle()) return 4;
  return 3;
}

double Numeric(const CRavTypedValue& v) {
  return v.GetType() == TypeInteger ? static_cast<double>(v.AsInteger()) : static_cast<double>(v.AsReal());
}

// -1, 0, 1 in the index order.
int KeyCompare(const CRavTypedValue& a, const CRavTypedValue& b) {
  const int ca = KeyClass(a), cb = KeyClass(b);
  if (ca != cb) return ca < cb ? -1 : 1;
  switch (ca) {
    case 1: {
      const double x = Numeric(a), y = Numeric(b);
      const bool nx = std::isnan(x), ny = std::isnan(y);
      if (nx || ny) return nx == ny ? 0 : (nx ? 1 : -1);
      return x < y ? -1 : (y < x ? 1 : 0);
    }
    case 2: {
      const char* x = a.AsString();
      const char* y = b.AsString();
      if (!x || !y) return (x ? 1 : 0) - (y ? 1 : 0);
      const int r = RavStricmp(x, y);
      return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    case 3: {
      if (a.Key() != b.Key()) return a.Key() < b.Key() ? -1 : 1;
      const int r = RavStricmp(a.Name().c_str(), b.Name().c_str());
      return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    case 4:
      return a.Handle() < b.Handle() ? -1 : (b.Handle() < a.Handle() ? 1 : 0);
    default:
      return 0;
  }
}
}  // namespace

int RavKeyCompare(const CRavTypedValue& a, const CRavTypedValue& b) { return KeyCompare(a, b); }

std::pair<CRavDBase::Index::const_iterator, CRavDBase::Index::const_iterator> CRavDBase::Matches(
    const Index& index, const CRavTypedValue& value) {
  return {index.lower_bound(RavIndexProbe{value, 0}), index.upper_bound(RavIndexProbe{value, ~RowId{0}})};
}

bool RavKeyEquivalent(const CRavTypedValue& a, const CRavTypedValue& b) { return KeyCompare(a, b) == 0; }

void CRavDBase::SetColumns(const CRavTypeList& types) {
  const std::size_t n = std::min<std::size_t>(types.Count(), 255);
  types_.assign(types.Types().begin(), types.Types().begin() + static_cast<std::ptrdiff_t>(n));
  columnCount_ = static_cast<std::uint8_t>(n);
  rows_.clear();
  indexes_.assign(n, Index());
}

bool CRavDBase::Insert(const CRavTuple& fact) {
  if (columnCount_ == 0) return fact.Count() == 0;
  // Every row has one entry per column index: a row of another width is not
  // a fact of this data base.
  if (fact.Count() != columnCount_) return false;
  if (fact.HasObjectWithHandle()) return false;
  const CRavColumnConstants description = CRavColumnConstants::FromTuple(fact);
  if (Contains(description)) return false;
  const RowId position = nextRow_++;
  rows_.emplace(position, fact);
  for (std::size_t i = 0; i < columnCount_; ++i) indexes_[i].insert(RavIndexEntry{fact[i], position});
  return true;
}

void CRavDBase::Select(const CRavColumnConstants* description, std::vector<RowId>& result) const {
  result.clear();
  if (!description || description->Count() == 0) {
    result.reserve(rows_.size());
    for (const auto& [position, row] : rows_) result.push_back(position);
    return;
  }
  // Candidates come from the narrowest described column; every other pair is
  // then checked on the candidate row itself. The result is the set that
  // narrowing column by column gives, at the cost of the smallest match list.
  using Range = std::pair<Index::const_iterator, Index::const_iterator>;
  std::vector<Range> ranges;
  ranges.reserve(description->Count());
  for (const CRavColumnConstants::Pair& p : description->Pairs()) {
    if (p.first >= columnCount_ || p.second.IsObjectWithHandle()) return;
    ranges.push_back(Matches(indexes_[p.first], p.second));
    if (ranges.back().first == ranges.back().second) return;
  }
  // The shortest range: walk all of them in step until one ends.
  std::vector<Index::const_iterator> cursors;
  for (const Range& r : ranges) cursors.push_back(r.first);
  std::size_t shortest = 0;
  for (bool done = false; !done;) {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      if (++cursors[i] == ranges[i].second) {
        shortest = i;
        done = true;
        break;
      }
    }
  }
  for (auto it = ranges[shortest].first; it != ranges[shortest].second; ++it) {
    const CRavTuple& row = rows_.at(it->row);
    bool match = true;
    for (std::size_t k = 0; k < description->Count() && match; ++k) {
      if (k == shortest) continue;
      const CRavColumnConstants::Pair& p = description->At(k);
      match = RavKeyEquivalent(row[p.first], p.second);
    }
    if (match) result.push_back(it->row);
  }
  std::sort(result.begin(), result.end());
}

bool CRavDBase::Contains(const CRavColumnConstants& description) const {
  std::vector<RowId> found;
  Select(&description, found);
  return !found.empty();
}

std::vector<CRavTuple> CRavDBase::CopyRows(const std::vector<RowId>& positions) const {
  std::vector<CRavTuple> out;
  out.reserve(positions.size());
  for (RowId p : positions) out.push_back(rows_.at(p));
  return out;
}

bool CRavDBase::Delete(const CRavTuple& fact) {
  if (columnCount_ == 0 || fact.Count() == 0) return false;
  const CRavColumnConstants description = CRavColumnConstants::FromTuple(fact);
  std::vector<RowId> found;
  Select(&description, found);
  if (description.Count() < fact.Count()) {
    for (RowId p : found) Remove(p);
    return !found.empty();
  }
  if (found.size() != 1) return false;
  Remove(found.front());
  return true;
}

void CRavDBase::Remove(RowId position) {
  auto row = rows_.find(position);
  if (row == rows_.end()) return;
  for (std::size_t i = 0; i < columnCount_ && i < row->second.Count(); ++i) {
    auto it = indexes_[i].find(RavIndexProbe{row->second[i], position});
    if (it != indexes_[i].end()) indexes_[i].erase(it);
  }
  rows_.erase(row);
}

void CRavDBase::Log() const {
  for (const auto& [position, row] : rows_) {
    std::size_t n = row.Print(LogLine, sizeof LogLine - 2);
    LogLine[n] = '\n';
    LogLine[n + 1] = '\0';
    WriteLog(LogLine);
  }
}

void CRavDBase::WriteFacts(std::FILE* file, const char* prefix, const char* suffix) const {
  if (!file) return;
  static char text[kLogLineSize];
  for (const auto& [position, row] : rows_) {
    row.Print(text, sizeof text);
    std::fprintf(file, "%s", prefix ? prefix : "");
    std::fprintf(file, "%s", text);
    std::fprintf(file, "%s", suffix ? suffix : "");
  }
}

bool CRavDBase::Save(CRavSmartBuf& buf) const {
  if (!buf.WriteU32(id) || !buf.WriteU8(columnCount_)) return false;
  for (std::uint32_t t : types_)
    if (!buf.WriteU32(t)) return false;
  if (!buf.WriteU32(static_cast<std::uint32_t>(rows_.size()))) return false;
  for (const auto& [position, row] : rows_) {
    if (!buf.WriteU8(static_cast<std::uint8_t>(row.Count())) || !row.Save(buf)) return false;
  }
  return true;
}

bool CRavDBase::LoadBody(CRavSmartBuf& buf) {
  CRavTypeList types;
  std::uint8_t n = 0;
  if (!buf.ReadU8(n)) StoryFileError = true;
  for (unsigned i = 0; i < n && !StoryFileError; ++i) {
    std::uint32_t t = 0;
    if (!buf.ReadU32(t)) StoryFileError = true;
    types.Append(t);
  }
  SetColumns(types);
  std::uint32_t rowCount = 0;
  if (!buf.ReadU32(rowCount)) StoryFileError = true;
  for (std::uint32_t r = 0; r < rowCount && !StoryFileError; ++r) {
    std::uint8_t count = 0;
    if (!buf.ReadU8(count)) {
      StoryFileError = true;
      break;
    }
    CRavTuple row(count);
    if (!row.Load(buf)) {
      StoryFileError = true;
      break;
    }
    Insert(row);  // duplicates and rows with handle objects drop out here
  }
  return !StoryFileError;
}

CRavTableRef CRavDBaseTable::CreateFromTypes(const CRavTypeList& types) {
  auto* d = new CRavDBase;
  d->SetColumns(types);
  return Add(d);
}

CRavTableRef CRavDBaseTable::CreateFromParameters(const CRavParameterList* parameters) {
  CRavTypeList* types = parameters ? CRavTypeList::FromParameters(*parameters) : nullptr;
  CRavTableRef ref = CreateFromTypes(types ? *types : CRavTypeList());
  delete types;
  return ref;
}

CRavTableRef CRavDBaseTable::CreateProjection(const std::vector<std::uint8_t>& columns,
                                              const CRavTableRef& parent) {
  const CRavDBase* p = Get(parent);
  CRavTypeList types;
  for (std::uint8_t c : columns) types.Append(p && c < p->ColumnCount() ? p->ColumnType(c) : TypeUnknown);
  return CreateFromTypes(types);
}

CRavTableRef CRavDBaseTable::Load(CRavSmartBuf& buf) {
  std::uint32_t id = 0;
  if (!buf.ReadU32(id)) StoryFileError = true;
  auto* d = new CRavDBase;
  d->LoadBody(buf);
  return Place(id, d);
}
