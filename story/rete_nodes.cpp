// The node base, entry nodes, inner-node pass-through, linking, generators,
// the node table and the node records.
#include <algorithm>
#include <string>

#include "RavActions.h"
#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavGoals.h"
#include "RavLists.h"
#include "RavLog.h"
#include "RavNetwork.h"
#include "RavSmartBuf.h"
#include "RavSuccessorIndex.h"
#include "RavVariables.h"

bool RavLogging(std::uint32_t bits) { return LogFile != nullptr && FlagSet(bits); }

// Once the depth limit is hit, nestingUnwinds makes every further entry fail, even at smaller
// depths, until RavLeaveNesting brings the depth back to zero. Callers call RavLeaveNesting only
// when this returned true, as InsertFact and DeleteFact do.
bool RavEnterNesting(const char* what) {
  if (RavState.network.nestingUnwinds) return false;
  if (NestingDepth >= kMaxNesting) {
    RavLogFormat("*** nesting limit of %d reached: %s skipped ***\n", static_cast<int>(kMaxNesting), what);
    RavState.network.nestingUnwinds = true;
    return false;
  }
  ++NestingDepth;
  return true;
}

void RavLeaveNesting() {
  // The check for zero keeps the unsigned depth from wrapping. Reaching zero clears
  // nestingUnwinds, so the next top-level insertion or deletion is admitted again.
  if (NestingDepth > 0 && --NestingDepth == 0) RavState.network.nestingUnwinds = false;
}

// ---------------------------------------------------------------------------
// Links

CRavNodeEntryRef::CRavNodeEntryRef(std::uint32_t nodeId, std::uint32_t s, std::uint32_t g)
    : node{nodeId, &NodeTable}, side(s), goal(g) {}

// The order node, side, goal must match the order Load reads them in.
bool CRavNodeEntryRef::Save(CRavSmartBuf& buf) const {
  return buf.WriteU32(node.id) && buf.WriteU32(side) && buf.WriteU32(goal);
}

bool CRavNodeEntryRef::Load(CRavSmartBuf& buf) {
  std::uint32_t n = 0, s = 0, g = 0;
  // A short read sets the global StoryFileError and leaves the link's fields as they were.
  if (!buf.ReadU32(n) || !buf.ReadU32(s) || !buf.ReadU32(g)) {
    StoryFileError = true;
    return false;
  }
  node = {n, &NodeTable};
  side = s;
  goal = g;
  return true;
}

// ---------------------------------------------------------------------------
// Loaded links
//
// A compiled network only ever links a node to nodes made after it: parents
// and generators have smaller ids, successors and generator entries larger
// ones. A stored network that breaks this is damaged: following it could
// loop for ever, so the record fails instead.
namespace {
// Id 0 means "no link" and is exempt. For a node with id 7, a parent with id 7 or 9 marks the
// story file as damaged.
void RequireBelow(std::uint32_t other, std::uint32_t self) {
  if (other != 0 && other >= self) StoryFileError = true;
}
// Successors and generator entries must have ids larger than the node they hang from.
void RequireAbove(std::uint32_t other, std::uint32_t self) {
  if (other != 0 && other <= self) StoryFileError = true;
}
}  // namespace

// ---------------------------------------------------------------------------
// Base

CRavDBase* CRavReteNode::OwnDBase() const { return DBaseTable.Get(GetOwnDBase()); }

// Subclasses add their parents through PrintParents. Advance moves past whatever the callee wrote
// into the same buffer, so the pieces follow each other.
std::size_t CRavReteNode::Print(char* buffer, std::size_t size) const {
  CRavTextBuf out(buffer, size);
  if (function && function->signature) out.AddPrinted(*function->signature);
  out.Advance(PrintParents(out.End(), out.Room()));
  return out.Length();
}

std::size_t CRavReteNode::PrintParents(char* buffer, std::size_t size) const {
  // With no parents, the base writes an empty string (when there is room) and reports a length of
  // 0.
  if (size > 0) buffer[0] = '\0';
  return 0;
}

// Reads the dbase field directly. A node with no data base gets a message; one with no signature
// or no rows writes nothing.
void CRavReteNode::LogDataBase() const {
  const CRavDBase* db = DBaseTable.Get(dbase);
  if (!db) {
    WriteLog("_Log(): this node does not have a data base.\n");
    return;
  }
  if (!function || !function->signature || db->RowCount() == 0) return;
  WriteLog("\n");
  CRavLogLine out;
  out.Add("DBase contents of ");
  out.AddPrinted(*function->signature);
  const std::size_t length = out.Length();
  out.Add("\n");
  WriteLog(out.Text());
  // The length is taken before the newline is added, and the underline is one dash shorter. A
  // 20-character heading gets 19 dashes.
  std::string dashes(length > 0 ? length - 1 : 0, '-');
  dashes += "\n";
  WriteLog(dashes.c_str());
  db->Log();
  WriteLog("\n");
}

// head is a format with one %d, which receives this node's id, as in "## (node %d) valid test
// fails: NOT ".
void CRavReteNode::LogTestLine(const char* head, const CRavBindingTuple& token) const {
  CRavLogLine out;
  out.Format(head, static_cast<int>(id));
  out.AddPrinted(*this);
  out.Add(" for token: ");
  out.AddPrinted(token);
  out.Add(".\n");
  WriteLog(out.Text());
}

// Layout: type byte, id, data base id, name, then the arity only when the name is non-empty.
// LoadNode reads the type byte and the id itself, so LoadBody starts at the data base id.
bool CRavReteNode::SaveBase(CRavSmartBuf& buf) const {
  if (!buf.WriteU8(NodeType()) || !buf.WriteU32(id) || !buf.WriteU32(dbase.id)) return false;
  const char* name = function && function->signature ? function->signature->name.c_str() : "";
  if (!buf.WriteString(name)) return false;
  if (name[0] != '\0' && !buf.WriteU8(function->signature->Arity())) return false;
  return true;
}

bool CRavReteNode::Save(CRavSmartBuf& buf) const { return SaveBase(buf); }

// A read error sets StoryFileError but reading goes on. The function is looked up by name and
// arity; an empty name leaves function untouched.
bool CRavReteNode::LoadBody(CRavSmartBuf& buf) {
  std::uint32_t db = 0;
  if (!buf.ReadU32(db)) StoryFileError = true;
  dbase = {db, &DBaseTable};
  std::string name;
  if (!buf.ReadString(name)) StoryFileError = true;
  if (!name.empty()) {
    std::uint8_t arity = 0;
    if (!buf.ReadU8(arity)) StoryFileError = true;
    function = FunctionTable.Find(name.c_str(), arity);
  }
  return !StoryFileError;
}

// Rebuilds tokens for a descendant. The entry's node and side choose the adaptor that turns the
// token into a selection over this node's data base. Each matching row is re-inserted at the entry
// node, which passes it on down the chain. JoinThroughGenerator catches those tokens as pending
// matches.
std::uint32_t CRavReteNode::GenerateFromAncestor(const CRavBindingTuple& token, const CRavNodeEntryRef& entry) {
  CRavReteNode* child = NodeTable.Get(entry.node);
  const CRavDBase* db = OwnDBase();
  if (!child || !db) return 0;
  const CRavAdaptor* adaptor = child->GetAdaptor(entry.side);
  if (!adaptor) return 0;
  const CRavColumnConstants description = adaptor->TokenToColumns(token);
  std::vector<CRavDBase::RowId> found;
  db->Select(&description, found);
  // The rows are copied before any insertion, because the insertions can trigger firings whose
  // actions change this data base.
  const std::vector<CRavTuple> rows = db->CopyRows(found);
  CRavBindingTuple regenerated;
  for (const CRavTuple& row : rows) {
    if (adaptor->FactToToken(row, regenerated)) child->InsertToken(regenerated, id, table, entry.side);
  }
  // The count covers every selected row, including rows the adaptor then rejected.
  // JoinThroughGenerator treats 0 as a join failure.
  return static_cast<std::uint32_t>(found.size());
}

// ---------------------------------------------------------------------------
// Entry nodes

namespace {
// A null fact gives an empty row. Otherwise each parameter is copied by value into its column.
CRavTuple RowOf(const CRavParameterList* fact) {
  const std::size_t n = fact ? fact->Count() : 0;
  CRavTuple row(n);
  for (std::size_t i = 0; i < n; ++i) row[i] = *fact->At(i);
  return row;
}
}  // namespace

// With no own data base, the fact is propagated without being stored. With one, the fact is
// propagated only when Insert reports true. A false report is only logged.
void CRavRootNode::InsertFact(const CRavParameterList* fact) {
  // A refused entry returns before RavLeaveNesting, so the nesting counter stays balanced.
  if (!RavEnterNesting("fact insertion")) return;
  const CRavTuple row = RowOf(fact);
  CRavDBase* db = OwnDBase();
  if (!db) {
    PropagateInsert(row);
  } else if (db->Insert(row)) {
    PropagateInsert(row);
  } else if (RavLogging(OptionLogFactFailures)) {
    CRavLogLine out;
    out.Add("## insert (add fact) failed: tuple: ");
    out.AddPrinted(row);
    out.Add("\n");
    WriteLog(out.Text());
    LogDataBase();
  }
  RavLeaveNesting();
}

void CRavRootNode::DeleteFact(const CRavParameterList* fact) {
  if (!RavEnterNesting("fact deletion")) return;
  const CRavTuple row = RowOf(fact);
  CRavDBase* db = OwnDBase();
  // A deletion propagates only when the row was actually removed. Without a data base, nothing
  // happens.
  if (db && db->Delete(row)) PropagateDelete(row);
  RavLeaveNesting();
}

void CRavRootNode::PropagateInsert(const CRavTuple& fact) { Propagate(fact, true); }
void CRavRootNode::PropagateDelete(const CRavTuple& fact) { Propagate(fact, false); }

void CRavRootNode::Propagate(const CRavTuple& fact, bool insert) {
  // A size mismatch means successors changed, possibly from a firing during an outer walk. That
  // walk still holds a raw pointer into the old index, so the old index is retired rather than
  // destroyed.
  if (!index_ || index_->Size() != successors.size()) {
    if (walks_ > 0 && index_) retired_.push_back(std::move(index_));
    index_ = std::make_unique<const CRavSuccessorIndex>(successors);
  }
  // The raw pointer stays valid for this walk even if a nested call replaces index_, because
  // replaced indexes are kept in retired_.
  const CRavSuccessorIndex* index = index_.get();
  // Counts the walks in progress. Retired indexes are freed only when the outermost walk ends,
  // which is when no ForEach can still be using them.
  struct Walk {
    CRavRootNode& node;
    explicit Walk(CRavRootNode& n) : node(n) { ++node.walks_; }
    ~Walk() {
      if (--node.walks_ == 0) node.retired_.clear();
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
  } walk(*this);
  // One token is reused for every successor; FactToToken refills it.
  CRavBindingTuple token;
  index->ForEach(fact, [&](std::uint32_t i) {
    // The link is copied by value: a nested call may append to successors, which would leave a
    // reference dangling.
    const CRavNodeEntryRef link = successors[i];
    // Goal 0 means the link belongs to no goal. Links of a goal whose rules are disabled are
    // skipped.
    if (link.goal != 0) {
      const CRavGoal* goal = GoalTable.Find(static_cast<std::int32_t>(link.goal));
      if (goal && (goal->flags & GoalRulesDisabled)) return;
    }
    CRavReteNode* child = NodeTable.Get(link.node);
    if (!child) return;
    const CRavAdaptor* adaptor = child->GetAdaptor(link.side);
    // The adaptor may reject the fact, and then only this successor is skipped.
    if (!adaptor || !adaptor->FactToToken(fact, token)) return;
    if (insert)
      child->InsertToken(token, id, table, link.side);
    else
      child->DeleteToken(token, id, table, link.side);
  });
}

bool CRavRootNode::Save(CRavSmartBuf& buf) const {
  // Layout: base record, successor count, then each link.
  if (!SaveBase(buf) || !buf.WriteU32(static_cast<std::uint32_t>(successors.size()))) return false;
  for (const CRavNodeEntryRef& link : successors)
    if (!link.Save(buf)) return false;
  return true;
}

bool CRavRootNode::LoadBody(CRavSmartBuf& buf) {
  CRavReteNode::LoadBody(buf);
  std::uint32_t n = 0;
  if (!buf.ReadU32(n)) StoryFileError = true;
  // Reading stops at the first error. Each successor must have a larger id than this node.
  for (std::uint32_t i = 0; i < n && !StoryFileError; ++i) {
    CRavNodeEntryRef link;
    if (!link.Load(buf)) break;
    RequireAbove(link.node.id, id);
    successors.push_back(link);
  }
  return !StoryFileError;
}

bool CRavDBaseNode::IsValid(CRavBindingTuple& token, const CRavTableRef& adaptorRef) {
  const CRavAdaptor* adaptor = AdaptorTable.Get(adaptorRef);
  const CRavDBase* db = OwnDBase();
  if (!adaptor || !db) return false;
  const CRavColumnConstants description = adaptor->TokenToColumns(token);
  const auto variableColumns = std::count_if(adaptor->columns.begin(), adaptor->columns.end(),
                                             [](std::uint8_t v) { return v != CRavAdaptor::kNoVariable; });
  bool valid;
  // The count of variable columns equals the number of mapped variables only when no variable
  // repeats; then one lookup decides. For a condition naming the same variable in two columns, the
  // count is 2 and the map holds 1 entry, so rows are selected and checked one by one.
  if (static_cast<std::size_t>(variableColumns) == adaptor->variableMap.size()) {
    valid = db->Contains(description);
  } else {
    // A variable that repeats in the condition is described by its first
    // column only: a row holds for the token only when its other columns
    // agree as well.
    std::vector<CRavDBase::RowId> found;
    db->Select(&description, found);
    CRavBindingTuple rowToken;
    valid = std::any_of(found.begin(), found.end(),
                        [&](CRavDBase::RowId row) { return adaptor->FactToToken(db->Row(row), rowToken); });
  }
  // These flags are switched on around re-run tests by the AND and AND NOT validity checks, so
  // that only the failing branches get logged.
  if ((valid && RavLogging(LogValidTests)) || (!valid && RavLogging(LogFailedTests))) {
    LogTestLine(valid ? "## (node %d) valid test succeeds: " : "## (node %d) valid test fails: NOT ", token);
    LogDataBase();
  }
  return valid;
}

// ---------------------------------------------------------------------------
// Inner nodes

void CRavInnerNode::PassOn(const CRavBindingTuple& token) {
  // An inner node has a single successor. If it is missing, the token is dropped.
  CRavReteNode* next = NodeTable.Get(successor.node);
  if (next) next->InsertToken(token, id, table, successor.side);
}

// The memory stores tokens in the shape the successor's adaptor gives a fact on the successor's
// side. The row is sized to the memory's column count and filled through TokenToFact. Without a
// memory or that adaptor, there is no row.
bool CRavInnerNode::MemoryRow(const CRavBindingTuple& token, CRavTuple& row) const {
  const CRavDBase* memory = OwnDBase();
  const CRavReteNode* next = NodeTable.Get(successor.node);
  const CRavAdaptor* adaptor = next ? next->GetAdaptor(successor.side) : nullptr;
  if (!memory || !adaptor) return false;
  row = CRavTuple(memory->ColumnCount());
  adaptor->TokenToFact(token, row);
  return true;
}

// Without a memory, every token passes straight on. With one, a token passes only when Insert
// reports true, so the memory filters what goes on.
void CRavInnerNode::InsertToken(const CRavBindingTuple& token, std::uint32_t, CRavElementTable*, std::uint32_t) {
  CRavDBase* memory = OwnDBase();
  if (!memory) {
    PassOn(token);
    return;
  }
  CRavTuple row;
  if (!MemoryRow(token, row)) return;
  if (memory->Insert(row)) {
    PassOn(token);
  } else if (RavLogging(OptionLogFactFailures)) {
    CRavLogLine out;
    out.Add("## insert failed: tuple: ");
    out.AddPrinted(row);
    out.Add("\n");
    WriteLog(out.Text());
    LogDataBase();
  }
}

// Without a memory, the deletion goes no further. Otherwise it is forwarded only when the row was
// present and removed.
void CRavInnerNode::DeleteToken(const CRavBindingTuple& token, std::uint32_t, CRavElementTable*, std::uint32_t) {
  CRavDBase* memory = OwnDBase();
  if (!memory) return;
  CRavTuple row;
  if (!MemoryRow(token, row)) return;
  if (!memory->Delete(row)) return;
  CRavReteNode* next = NodeTable.Get(successor.node);
  if (next) next->DeleteToken(token, id, table, successor.side);
}

// Layout: base record, then the successor link.
bool CRavInnerNode::Save(CRavSmartBuf& buf) const { return SaveBase(buf) && successor.Save(buf); }

bool CRavInnerNode::LoadBody(CRavSmartBuf& buf) {
  CRavReteNode::LoadBody(buf);
  successor.Load(buf);
  // The successor must have a larger id than this node.
  RequireAbove(successor.node.id, id);
  return !StoryFileError;
}

// ---------------------------------------------------------------------------
// Single-parent nodes

bool CRavSingleParentNode::IsLeftmostRootEvent() const {
  // Whether a node is a leftmost root event is inherited from the parent; a missing parent gives
  // false.
  const CRavReteNode* p = NodeTable.Get(parent);
  return p && p->IsLeftmostRootEvent();
}

// The side is ignored: a single-parent node has one adaptor.
CRavAdaptor* CRavSingleParentNode::GetAdaptor(std::uint32_t) const { return AdaptorTable.Get(adaptor); }

std::size_t CRavSingleParentNode::PrintParents(char* buffer, std::size_t size) const {
  CRavTextBuf out(buffer, size);
  // A missing parent prints as 0.
  out.Format("(Parent: %-d) ", static_cast<int>(NodeTable.Get(parent) ? parent.id : 0));
  return out.Length();
}

// Registers with the parent on side 0. If the parent keeps a data base and the adaptor projects
// some columns, this node gets a memory projected from the parent's data base. Then the generator
// is chosen: none when this node has a memory or is a leftmost root event. Otherwise the parent
// itself at distance 1 when it has a data base, or else the parent's generator one step further
// away.
void CRavSingleParentNode::LinkIntoNetwork(std::uint32_t goal) {
  CRavReteNode* p = NodeTable.Get(parent);
  if (!p) return;
  p->AddSuccessor(CRavNodeEntryRef(id, 0, goal));
  const CRavTableRef parentDB = p->GetOwnDBase();
  const bool parentHasDB = DBaseTable.Get(parentDB) != nullptr;
  if (parentHasDB) {
    const CRavAdaptor* a = AdaptorTable.Get(adaptor);
    const std::vector<std::uint8_t> columns = a ? a->ProjectedColumns() : std::vector<std::uint8_t>();
    if (!columns.empty()) dbase = DBaseTable.CreateProjection(columns, parentDB);
  }
  // Cleared first, so that relinking never keeps a stale generator.
  generator = {};
  generatorEntry = CRavNodeEntryRef();
  generatorDistance = 0;
  if (OwnDBase() || IsLeftmostRootEvent()) return;
  if (parentHasDB) {
    generator = {p->id, &NodeTable};
    // The entry is this node: GenerateFromAncestor re-inserts the generator's rows here.
    generatorEntry = CRavNodeEntryRef(id, 0, goal);
    generatorDistance = 1;
    return;
  }
  // The entry stays at the node nearest the generator, and regenerated tokens reach this node
  // through the chain below it.
  generator = p->GetGenerator();
  generatorEntry = p->GetGeneratorEntry();
  generatorDistance = p->GetGeneratorDistance();
  // The distance is a byte, so it stops at 255. A parent at distance 2 gives 3.
  if (NodeTable.Get(generator) && generatorDistance < 255) ++generatorDistance;
}

bool CRavSingleParentNode::Save(CRavSmartBuf& buf) const {
  // The field order here must match LoadBody.
  return CRavInnerNode::Save(buf) && buf.WriteU32(parent.id) && buf.WriteU32(adaptor.id) &&
         buf.WriteU32(generator.id) && generatorEntry.Save(buf) && buf.WriteU8(generatorDistance);
}

bool CRavSingleParentNode::LoadBody(CRavSmartBuf& buf) {
  CRavInnerNode::LoadBody(buf);
  std::uint32_t p = 0, a = 0, g = 0;
  if (!buf.ReadU32(p) || !buf.ReadU32(a) || !buf.ReadU32(g)) StoryFileError = true;
  parent = {p, &NodeTable};
  adaptor = {a, &AdaptorTable};
  generator = {g, &NodeTable};
  generatorEntry.Load(buf);
  if (!buf.ReadU8(generatorDistance)) StoryFileError = true;
  // The parent and generator must have smaller ids, and the generator's entry a larger id than the
  // generator.
  RequireBelow(p, id);
  RequireBelow(g, id);
  if (g != 0) RequireAbove(generatorEntry.node.id, g);
  return !StoryFileError;
}

// ---------------------------------------------------------------------------
// Joins: linking and generator queries (the joining itself is in rete_joins.cpp)

bool CRavJoinNode::IsLeftmostRootEvent() const {
  // Only the left parent decides, as in the single-parent case.
  const CRavReteNode* p = NodeTable.Get(leftParent);
  return p && p->IsLeftmostRootEvent();
}

CRavAdaptor* CRavJoinNode::GetAdaptor(std::uint32_t side) const {
  // Side 1 is left; any other side, in practice 2, is right.
  return AdaptorTable.Get(side == 1 ? leftAdaptor : rightAdaptor);
}

CRavTableRef CRavJoinNode::GetGenerator() const {
  // The nearer generator wins and ties go to the left. A left distance of 2 against a right
  // distance of 1 picks the right one.
  return leftGeneratorDistance <= rightGeneratorDistance ? leftGenerator : rightGenerator;
}

CRavNodeEntryRef CRavJoinNode::GetGeneratorEntry() const {
  return leftGeneratorDistance <= rightGeneratorDistance ? leftGeneratorEntry : rightGeneratorEntry;
}

std::uint8_t CRavJoinNode::GetGeneratorDistance() const {
  return std::min(leftGeneratorDistance, rightGeneratorDistance);
}

std::size_t CRavJoinNode::PrintParents(char* buffer, std::size_t size) const {
  CRavTextBuf out(buffer, size);
  out.Format("(LeftParent: %-d, ", static_cast<int>(NodeTable.Get(leftParent) ? leftParent.id : 0));
  out.Format("RightParent: %-d)", static_cast<int>(NodeTable.Get(rightParent) ? rightParent.id : 0));
  return out.Length();
}

// Each parent records this join with side 1 or 2. A join of a node with itself therefore gets two
// entries at the same parent, and Join tells the sides apart by this number. A memory is made only
// when both parents have data bases. Its columns follow the merged variables, and a variable that
// cannot be found gets TypeUnknown.
void CRavJoinNode::LinkIntoNetwork(std::uint32_t goal) {
  CRavReteNode* left = NodeTable.Get(leftParent);
  CRavReteNode* right = NodeTable.Get(rightParent);
  if (!left || !right) return;
  left->AddSuccessor(CRavNodeEntryRef(id, 1, goal));
  right->AddSuccessor(CRavNodeEntryRef(id, 2, goal));
  const CRavAdaptor* la = AdaptorTable.Get(leftAdaptor);
  const CRavAdaptor* ra = AdaptorTable.Get(rightAdaptor);
  if (la && ra && DBaseTable.Get(left->GetOwnDBase()) && DBaseTable.Get(right->GetOwnDBase())) {
    CRavTypeList types;
    for (std::uint8_t v : CRavAdaptor::MergeVariables(*la, *ra)) {
      const CRavVariable* var = VariableTable.ByIndex(v);
      types.Append(var ? var->GetType() : TypeUnknown);
    }
    if (types.Count() > 0) dbase = DBaseTable.CreateFromTypes(types);
  }
  leftGenerator = rightGenerator = {};
  leftGeneratorEntry = rightGeneratorEntry = CRavNodeEntryRef();
  leftGeneratorDistance = rightGeneratorDistance = 0;
  // A join with its own memory answers from it and needs no generators.
  if (OwnDBase()) return;
  // The same choice as in the single-parent LinkIntoNetwork, made separately for each side.
  auto side = [&](CRavReteNode* p, std::uint32_t sideNo, CRavTableRef& gen, CRavNodeEntryRef& entry,
                  std::uint8_t& distance) {
    if (p->IsLeftmostRootEvent()) return;
    if (DBaseTable.Get(p->GetOwnDBase())) {
      gen = {p->id, &NodeTable};
      entry = CRavNodeEntryRef(id, sideNo, goal);
      distance = 1;
      return;
    }
    gen = p->GetGenerator();
    entry = p->GetGeneratorEntry();
    distance = p->GetGeneratorDistance();
    if (NodeTable.Get(gen) && distance < 255) ++distance;
  };
  side(left, 1, leftGenerator, leftGeneratorEntry, leftGeneratorDistance);
  side(right, 2, rightGenerator, rightGeneratorEntry, rightGeneratorDistance);
}

bool CRavJoinNode::Save(CRavSmartBuf& buf) const {
  return CRavInnerNode::Save(buf) && buf.WriteU32(leftParent.id) && buf.WriteU32(rightParent.id) &&
         buf.WriteU32(leftAdaptor.id) && buf.WriteU32(rightAdaptor.id) && buf.WriteU32(leftGenerator.id) &&
         leftGeneratorEntry.Save(buf) && buf.WriteU8(leftGeneratorDistance) && buf.WriteU32(rightGenerator.id) &&
         rightGeneratorEntry.Save(buf) && buf.WriteU8(rightGeneratorDistance);
}

bool CRavJoinNode::LoadBody(CRavSmartBuf& buf) {
  CRavInnerNode::LoadBody(buf);
  std::uint32_t lp = 0, rp = 0, la = 0, ra = 0, lg = 0, rg = 0;
  // The reads interleave exactly as Save writes: parents, adaptors and left generator, then left
  // entry, left distance, right generator, right entry and right distance.
  if (!buf.ReadU32(lp) || !buf.ReadU32(rp) || !buf.ReadU32(la) || !buf.ReadU32(ra) || !buf.ReadU32(lg))
    StoryFileError = true;
  leftGeneratorEntry.Load(buf);
  if (!buf.ReadU8(leftGeneratorDistance) || !buf.ReadU32(rg)) StoryFileError = true;
  rightGeneratorEntry.Load(buf);
  if (!buf.ReadU8(rightGeneratorDistance)) StoryFileError = true;
  leftParent = {lp, &NodeTable};
  rightParent = {rp, &NodeTable};
  leftAdaptor = {la, &AdaptorTable};
  rightAdaptor = {ra, &AdaptorTable};
  leftGenerator = {lg, &NodeTable};
  rightGenerator = {rg, &NodeTable};
  // Every parent and generator must have a smaller id than this join.
  for (std::uint32_t below : {lp, rp, lg, rg}) RequireBelow(below, id);
  if (lg != 0) RequireAbove(leftGeneratorEntry.node.id, lg);
  if (rg != 0) RequireAbove(rightGeneratorEntry.node.id, rg);
  return !StoryFileError;
}

// ---------------------------------------------------------------------------
// The node table

CRavTableRef CRavNodeTable::NewDBaseNode(const CRavParameterList* parameters) {
  auto* n = new CRavDBaseNode;
  n->dbase = DBaseTable.CreateFromParameters(parameters);
  return Add(n);
}

CRavTableRef CRavNodeTable::NewDBaseNodeFromTypes(const CRavTypeList& types) {
  auto* n = new CRavDBaseNode;
  n->dbase = DBaseTable.CreateFromTypes(types);
  return Add(n);
}

CRavTableRef CRavNodeTable::NewEventNode() { return Add(new CRavEventNode); }

CRavTableRef CRavNodeTable::NewTavQueryNode() { return Add(new CRavTavQueryNode); }

namespace {
// Add comes before LinkIntoNetwork, which records this node's id in its parents' successor lists
// and may create its memory.
template <class J>
CRavTableRef NewJoin(CRavNodeTable& t, const CRavTableRef& left, const CRavTableRef& leftAdaptor,
                     const CRavTableRef& right, const CRavTableRef& rightAdaptor, std::uint32_t goal) {
  auto* n = new J;
  n->leftParent = {left.id, &NodeTable};
  n->rightParent = {right.id, &NodeTable};
  n->leftAdaptor = {leftAdaptor.id, &AdaptorTable};
  n->rightAdaptor = {rightAdaptor.id, &AdaptorTable};
  CRavTableRef ref = t.Add(n);
  n->LinkIntoNetwork(goal);
  return ref;
}
}  // namespace

CRavTableRef CRavNodeTable::NewAndNode(const CRavTableRef& left, const CRavTableRef& leftAdaptor,
                                       const CRavTableRef& right, const CRavTableRef& rightAdaptor,
                                       std::uint32_t goal) {
  return NewJoin<CRavAndNode>(*this, left, leftAdaptor, right, rightAdaptor, goal);
}

CRavTableRef CRavNodeTable::NewAndNotNode(const CRavTableRef& left, const CRavTableRef& leftAdaptor,
                                          const CRavTableRef& right, const CRavTableRef& rightAdaptor,
                                          std::uint32_t goal) {
  return NewJoin<CRavAndNotNode>(*this, left, leftAdaptor, right, rightAdaptor, goal);
}

CRavTableRef CRavNodeTable::NewRelConditionNode(const CRavTableRef& parent, const CRavTableRef& adaptor,
                                                const CRavParameter* lhs, std::uint32_t op,
                                                const CRavParameter* rhs, std::uint32_t goal) {
  auto* n = new CRavRelConditionNode;
  n->parent = {parent.id, &NodeTable};
  n->adaptor = {adaptor.id, &AdaptorTable};
  n->SetOperands(lhs, op, rhs);
  CRavTableRef ref = Add(n);
  n->LinkIntoNetwork(goal);
  return ref;
}

CRavTableRef CRavNodeTable::NewRuleNode(const CRavTableRef& parent, const CRavTableRef& adaptor,
                                        CRavActionList* actions, std::uint32_t goal) {
  auto* n = new CRavRuleNode;
  n->parent = {parent.id, &NodeTable};
  n->adaptor = {adaptor.id, &AdaptorTable};
  n->actions = actions;
  CRavTableRef ref = Add(n);
  n->LinkIntoNetwork(goal);
  return ref;
}

// The caller has already read the type byte. An unknown type returns false without creating a
// node. The node is placed at its stored id even when StoryFileError was set while its body was
// read.
bool CRavNodeTable::LoadNode(std::uint8_t type, CRavSmartBuf& buf) {
  CRavReteNode* n = nullptr;
  switch (type) {
    case NodeDBase: n = new CRavDBaseNode; break;
    case NodeEvent: n = new CRavEventNode; break;
    case NodeTavQuery: n = new CRavTavQueryNode; break;
    case NodeAnd: n = new CRavAndNode; break;
    case NodeAndNot: n = new CRavAndNotNode; break;
    case NodeRelCondition: n = new CRavRelConditionNode; break;
    case NodeRule: n = new CRavRuleNode; break;
    default: return false;
  }
  std::uint32_t nodeId = 0;
  if (!buf.ReadU32(nodeId)) StoryFileError = true;
  n->id = nodeId;  // the link checks compare with it
  n->LoadBody(buf);
  Place(nodeId, n);
  return !StoryFileError;
}

void RavWriteNodeList() {
  WriteLog("\nNode list:\n----------\n\n");
  // Every id up to LastId gets a line. Empty slots show only their number, and nodes with their
  // own data base also show its id.
  for (std::uint32_t i = 1; i <= NodeTable.LastId(); ++i) {
    const CRavReteNode* n = NodeTable.Get(i);
    CRavLogLine out;
    out.Format("%5d: ", static_cast<int>(i));
    if (n) {
      out.AddPrinted(*n);
      if (DBaseTable.Get(n->GetOwnDBase()))
        out.Format(" --- DBase node: %d", static_cast<int>(n->GetOwnDBase().id));
    }
    out.Add("\n");
    WriteLog(out.Text());
  }
}
