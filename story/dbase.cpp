// Fact data bases: rows of typed values with one ordered index per column.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavLists.h"
#include "RavLog.h"
#include "RavNetwork.h"
#include "RavSmartBuf.h"

namespace {
// Classes of the index order, in the order they sort.
int KeyClass(const CRavTypedValue& v) {
  // Sorts keys into classes in this order: unknown, numbers, strings, other keyed values, objects
  // with a handle. Integers and reals share class 1, so INTEGER 2 and REAL 2.0 compare as the same
  // key.
  const std::uint32_t t = v.StoredType();
  if (t == TypeUnknown) return 0;
  if (t == TypeInteger || t == TypeReal) return 1;
  if (t == TypeString) return 2;
  if (v.IsObjectWithHandle()) return 4;
  return 3;
}

// Integers are widened to double so that both numeric types compare on one scale.
double Numeric(const CRavTypedValue& v) {
  return v.StoredType() == TypeInteger ? static_cast<double>(v.AsInteger()) : static_cast<double>(v.AsReal());
}

// -1, 0, 1 in the index order.
int KeyCompare(const CRavTypedValue& a, const CRavTypedValue& b) {
  // Compares classes first, so every number sorts before every string whatever its value. Only
  // within a class are the values themselves compared.
  const int ca = KeyClass(a), cb = KeyClass(b);
  if (ca != cb) return ca < cb ? -1 : 1;
  switch (ca) {
    case 1: {
      const double x = Numeric(a), y = Numeric(b);
      const bool nx = std::isnan(x), ny = std::isnan(y);
      // All NaNs are equal to each other and sort after every other number, which keeps the order
      // total. For example, NaN against 1 gives nx true and ny false, so the result is 1.
      if (nx || ny) return nx == ny ? 0 : (nx ? 1 : -1);
      return x < y ? -1 : (y < x ? 1 : 0);
    }
    case 2: {
      const char* x = a.AsString();
      const char* y = b.AsString();
      // A null string sorts before any non-null one, and two nulls are equal. For example, null
      // against "a" gives 0 - 1 = -1.
      if (!x || !y) return (x ? 1 : 0) - (y ? 1 : 0);
      // Case is folded, so "Abc" and "aBC" are one key.
      const int r = RavStricmp(x, y);
      return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    case 3: {
      // Other keyed values order by Key() first, then by name without regard to case.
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

bool RavKeyEquivalent(const CRavTypedValue& a, const CRavTypedValue& b) { return KeyCompare(a, b) == 0; }

// The hash must agree with KeyCompare: any two equivalent keys get the same hash. Numbers hash by
// their double bits, so 2 and 2.0 collide on purpose, and every NaN gets one fixed value. Strings
// fold A-Z to lower case before hashing, as RavStricmp does. Class 3 hashes only Key(), because
// equivalent values always share it.
std::size_t RavKeyHash::operator()(const CRavTypedValue& v) const {
  std::uint64_t h = 0;
  switch (KeyClass(v)) {
    case 1: {
      double x = Numeric(v);
      if (std::isnan(x)) return 0x7ff8;
      if (x == 0) x = 0;  // -0 and +0 are one value
      std::memcpy(&h, &x, sizeof h);
      break;
    }
    case 2: {
      const char* text = v.AsString();
      if (!text) return 2;
      h = 0xcbf29ce484222325u;
      for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned c = *p >= 'A' && *p <= 'Z' ? *p + ('a' - 'A') : *p;
        h = (h ^ c) * 0x100000001b3u;
      }
      break;
    }
    case 3: h = v.Key() ^ (std::uint64_t{3} << 32); break;
    case 4: h = v.Handle() ^ (std::uint64_t{4} << 32); break;
    default: return 0;
  }
  // Mixes the high bits into the low ones, since double bit patterns differ mostly in their upper
  // bits.
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9u;
  return static_cast<std::size_t>(h ^ (h >> 32));
}

namespace {
// The pairs of a select description.
struct DescriptionPairs {
  // Every pair of a description is compared, so Has is always true.
  const CRavColumnConstants& description;
  std::size_t Count() const { return description.Count(); }
  bool Has(std::size_t) const { return true; }
  std::uint8_t Column(std::size_t i) const { return description.At(i).first; }
  const CRavTypedValue& Value(std::size_t i) const { return description.At(i).second; }
};
// The defined values of a row, each in its own column.
struct RowPairs {
  const CRavTuple& row;
  std::size_t Count() const { return row.Count(); }
  // Undefined values in a row are left out of matching, so they act as wildcards.
  bool Has(std::size_t i) const { return row[i].IsDefined(); }
  std::uint8_t Column(std::size_t i) const { return static_cast<std::uint8_t>(i); }
  const CRavTypedValue& Value(std::size_t i) const { return row[i]; }
};
}  // namespace

const CRavDBase::RowList* CRavDBase::Matches(std::uint8_t column, const CRavTypedValue& value) const {
  return indexes_[column].Find(value);
}

// Calls found with each matching position, in the order of the chosen index list; found returns
// false to stop early. Match returns with no calls when a column is out of range, a value is an
// object with a handle, or any described value has no row list. Example: column 0 lists 100 rows
// and column 2 lists 3, so only those 3 rows are checked, each against column 0.
template <class Pairs, class Found>
void CRavDBase::Match(const Pairs& pairs, Found&& found) const {
  // Candidates come from the narrowest described column; every other pair is
  // then checked on the candidate row itself.
  const RowList* shortest = nullptr;
  std::size_t chosen = 0, described = 0;
  for (std::size_t i = 0; i < pairs.Count(); ++i) {
    if (!pairs.Has(i)) continue;
    ++described;
    // Insert never stores objects with a handle, so such a value cannot match any row.
    if (pairs.Column(i) >= columnCount_ || pairs.Value(i).IsObjectWithHandle()) return;
    const RowList* rows = Matches(pairs.Column(i), pairs.Value(i));
    if (!rows) return;
    if (!shortest || rows->size() < shortest->size()) shortest = rows, chosen = i;
  }
  // Nothing is described, so every live row matches.
  if (described == 0) {
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].Count() != 0 && !found(firstRow_ + i)) return;
    return;
  }
  for (RowId position : *shortest) {
    const CRavTuple& row = slots_[position - firstRow_];
    bool match = true;
    for (std::size_t k = 0; k < pairs.Count() && match; ++k) {
      // The chosen pair is skipped, because its own list already guarantees it.
      if (k != chosen && pairs.Has(k)) match = RavKeyEquivalent(row[pairs.Column(k)], pairs.Value(k));
    }
    if (match && !found(position)) return;
  }
}

template <class F>
void CRavDBase::ForEachRow(F&& f) const {
  // A slot with no values is a removed row and is skipped.
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].Count() != 0) f(firstRow_ + i, slots_[i]);
}

void CRavDBase::SetColumns(const CRavTypeList& types) {
  // The count is capped at 255 so it fits columnCount_. Any existing rows are dropped, each column
  // gets an empty index, and positions start at 1 again.
  const std::size_t n = std::min<std::size_t>(types.Count(), 255);
  types_.assign(types.Types().begin(), types.Types().begin() + static_cast<std::ptrdiff_t>(n));
  columnCount_ = static_cast<std::uint8_t>(n);
  slots_.clear();
  firstRow_ = 1;
  live_ = 0;
  indexes_.assign(n, Index());
}

bool CRavDBase::Insert(const CRavTuple& fact) {
  // A data base with no columns accepts only empty facts and stores nothing.
  if (columnCount_ == 0) return fact.Count() == 0;
  // Every row has one entry per column index: a row of another width is not
  // a fact of this data base.
  if (fact.Count() != columnCount_) return false;
  if (fact.HasObjectWithHandle()) return false;
  bool held = false;
  // Checks for a duplicate by matching the fact itself, stopping at the first hit. Undefined
  // values are not compared, so the fact is refused when any stored row agrees with all its
  // defined values.
  Match(RowPairs{fact}, [&](RowId) { return !(held = true); });
  if (held) return false;
  // Each new position is one past the last slot, so each index list gets positions in ascending
  // order.
  const RowId position = firstRow_ + slots_.size();
  slots_.push_back(fact);
  ++live_;
  for (std::size_t i = 0; i < columnCount_; ++i) indexes_[i].Add(fact[i]).push_back(position);
  return true;
}

void CRavDBase::Select(const CRavColumnConstants* description, std::vector<RowId>& result) const {
  result.clear();
  // A null or empty description selects every live row in position order.
  if (!description || description->Count() == 0) {
    result.reserve(live_);
    ForEachRow([&](RowId position, const CRavTuple&) { result.push_back(position); });
    return;
  }
  Match(DescriptionPairs{*description}, [&](RowId position) {
    result.push_back(position);
    return true;
  });
}

bool CRavDBase::Contains(const CRavColumnConstants& description) const {
  bool found = false;
  // The callback returns false to stop at the first match.
  Match(DescriptionPairs{description}, [&](RowId) { return !(found = true); });
  return found;
}

std::vector<CRavTuple> CRavDBase::CopyRows(const std::vector<RowId>& positions) const {
  std::vector<CRavTuple> out;
  out.reserve(positions.size());
  for (RowId p : positions) out.push_back(Row(p));
  return out;
}

// Works like Select but copies the tuples, and an empty description copies every live row.
void CRavDBase::SelectCopies(const CRavColumnConstants& description, RowCopies& rows) const {
  rows.clear();
  if (description.Count() == 0) {
    ForEachRow([&](RowId, const CRavTuple& row) { rows.push_back(row); });
    return;
  }
  Match(DescriptionPairs{description}, [&](RowId position) {
    rows.push_back(slots_[position - firstRow_]);
    return true;
  });
}

bool CRavDBase::Delete(const CRavTuple& fact) {
  // Undefined values are wildcards. Example: (1, undefined, "a") removes every row with 1 in
  // column 0 and "a" in column 2. A fact with all values undefined matches every live row and so
  // removes them all.
  if (columnCount_ == 0 || fact.Count() == 0) return false;
  std::size_t described = 0;
  for (std::size_t i = 0; i < fact.Count(); ++i) described += fact[i].IsDefined() ? 1 : 0;
  RowList found;
  Match(RowPairs{fact}, [&](RowId position) {
    found.push_back(position);
    return true;
  });
  if (described < fact.Count()) {
    for (RowId p : found) Remove(p);
    Tidy();
    return !found.empty();
  }
  // A fully defined fact is removed only when exactly one row matches it.
  if (found.size() != 1) return false;
  Remove(found.front());
  Tidy();
  return true;
}

void CRavDBase::Remove(RowId position) {
  // A position that is out of range or already empty is ignored, so removing a row twice is
  // harmless.
  if (position < firstRow_ || position - firstRow_ >= slots_.size()) return;
  CRavTuple& row = slots_[position - firstRow_];
  if (row.Count() == 0) return;
  for (std::size_t i = 0; i < columnCount_ && i < row.Count(); ++i) {
    indexes_[i].RemoveRow(row[i], position);
  }
  // The slot is emptied, not erased, so the positions of later rows stay valid.
  row = CRavTuple();
  --live_;
}

void CRavDBase::Tidy() {
  // Empty slots at the end go at once (a fact added and taken back costs
  // nothing); the rest once they outnumber the rows.
  while (!slots_.empty() && slots_.back().Count() == 0) slots_.pop_back();
  if (live_ == 0) {
    slots_.clear();
    firstRow_ = 1;
  } else if (slots_.size() - live_ > live_ + 16) {
    Compact();
  }
}

void CRavDBase::Compact() {
  // Old slot -> new position; positions keep their order, so every index
  // list stays ascending.
  std::vector<RowId> renumbered(slots_.size(), 0);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].Count() == 0) continue;
    renumbered[i] = kept + 1;
    if (kept != i) slots_[kept] = std::move(slots_[i]);
    ++kept;
  }
  for (Index& index : indexes_)
    index.ForEachList([&](RowList& rows) {
      // Uses the old firstRow_, which is why firstRow_ is reset only after this loop.
      for (RowId& p : rows) p = renumbered[p - firstRow_];
    });
  slots_.resize(kept);
  firstRow_ = 1;
}

void CRavDBase::Log() const {
  ForEachRow([](RowId, const CRavTuple& row) {
    CRavLogLine line;
    // Leaves two bytes of room for the "\n" and the terminator.
    line.Advance(row.Print(line.End(), line.Room() - 2));
    line.Add("\n");
    WriteLog(line.Text());
  });
}

void CRavDBase::WriteFacts(std::FILE* file, const char* prefix, const char* suffix) const {
  if (!file) return;
  CRavLogLine text;
  // The line buffer is never advanced, so each row is printed over the last one from the same
  // start.
  ForEachRow([&](RowId, const CRavTuple& row) {
    row.Print(text.End(), text.Room());
    std::fprintf(file, "%s", prefix ? prefix : "");
    std::fprintf(file, "%s", text.Text());
    std::fprintf(file, "%s", suffix ? suffix : "");
  });
}

bool CRavDBase::Save(CRavSmartBuf& buf) const {
  // Writes the id, the column count, each column type, the live row count, then each live row as
  // its value count followed by its own data.
  if (!buf.WriteU32(id) || !buf.WriteU8(columnCount_)) return false;
  for (std::uint32_t t : types_)
    if (!buf.WriteU32(t)) return false;
  if (!buf.WriteU32(static_cast<std::uint32_t>(live_))) return false;
  bool ok = true;
  ForEachRow([&](RowId, const CRavTuple& row) {
    // Once a write fails, ok stays false and the && skips every later write.
    ok = ok && buf.WriteU8(static_cast<std::uint8_t>(row.Count())) && row.Save(buf);
  });
  return ok;
}

// Reads what Save writes after the id, which CRavDBaseTable::Load has already taken. A read
// failure sets StoryFileError and ends the loops. Rows pass through Insert, so positions are
// numbered from 1 again.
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
  // The list from FromParameters is owned here and deleted once SetColumns has copied it. Null
  // parameters give a data base with no columns.
  CRavTypeList* types = parameters ? CRavTypeList::FromParameters(*parameters) : nullptr;
  CRavTableRef ref = CreateFromTypes(types ? *types : CRavTypeList());
  delete types;
  return ref;
}

// Builds an empty data base with one column per entry, each taking the parent's type. A missing
// parent or an out-of-range column gives TypeUnknown. Example: {2, 0} over (INTEGER, STRING, REAL)
// gives (REAL, INTEGER). No rows are copied.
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
  // The data base is placed under the read id even when loading failed; callers check
  // StoryFileError.
  d->LoadBody(buf);
  return Place(id, d);
}
