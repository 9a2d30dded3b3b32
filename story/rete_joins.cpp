// AND and AND NOT joins.
#include <string>

#include "RavEngine.h"
#include "RavLog.h"
#include "RavNetwork.h"

namespace {
bool LogRuleFailures() { return RavLogging(OptionLogRuleFailures); }

// One line of the multiple-match trace: the indent of the current depth, then
// what `fill` writes.
template <class Fill>
void WriteTraceLine(Fill fill) {
  CRavLogLine out;
  for (std::uint32_t i = 0; i < 3 * JoinTraceDepth && out.Room() > 1; ++i) out.Add("*");
  fill(out);
  WriteLog(out.Text());
}

// The multiple-match trace's heading, before the matches are listed.
void TraceMultipleMatch(const CRavReteNode& join, CRavReteNode& other, std::size_t rows,
                        const CRavColumnConstants& description) {
  WriteTraceLine([](CRavLogLine& out) { out.Add(" Multiple match ***\n"); });
  WriteTraceLine([&](CRavLogLine& out) {
    out.Format(" Left node:  (node %d): ", static_cast<int>(join.id));
    out.AddPrinted(join);
    out.Add(".\n");
  });
  WriteTraceLine([&](CRavLogLine& out) {
    out.Format(" Right node: (node %d): ", static_cast<int>(other.id));
    out.AddPrinted(other);
    out.Add(".\n");
  });
  WriteTraceLine([&](CRavLogLine& out) {
    out.Format(" %d tuples satisfy select desc: ", static_cast<int>(rows));
    out.AddPrinted(description);
    out.Add(".\n");
  });
  WriteTraceLine([](CRavLogLine& out) { out.Add(" Multiple match End lists right node's database: ***\n"); });
  other.LogDataBase();
}

// One match of the multiple-match trace: the row when it yields no token,
// else the combination.
template <class Shown>
void TraceMatch(int k, const Shown& shown, const char* tail) {
  WriteTraceLine([&](CRavLogLine& out) {
    out.Format(" Match %d: ", k);
    out.AddPrinted(shown);
    out.Add(tail);
  });
}

// "##n (node %d) join fails: NOT " + the other side + why + what was asked + ".\n".
template <class Shown>
void LogJoinFails(int step, std::uint32_t joinId, const CRavReteNode& other, const char* why, const Shown& shown) {
  CRavLogLine out;
  out.Format("##%d (node %d) join fails: NOT ", step, static_cast<int>(joinId));
  out.AddPrinted(other);
  out.Add(why);
  out.AddPrinted(shown);
  out.Add(".\n");
  WriteLog(out.Text());
}
}  // namespace

void CRavJoinNode::Emit(const CRavBindingTuple& merged, bool throughMemory, bool negated) {
  if (negated && StillBlocked(merged)) return;
  if (throughMemory)
    CRavInnerNode::InsertToken(merged, id, table, 0);
  else
    PassOn(merged);
}

void CRavJoinNode::Join(const CRavBindingTuple& token, std::uint32_t, std::uint32_t side, bool negated) {
  // A token regenerated for the one this join is waiting with. Tokens that a
  // nested firing sends meanwhile are new tokens and are joined normally.
  if (pending_ && side == pendingSide_ && NestingDepth == pendingDepth_) {
    // Tokens that disagree on a shared variable do not belong together.
    if (!CRavBindingTuple::Agree(*pending_, token)) return;
    PassOn(CRavBindingTuple::Merge(pending_, &token));
    return;
  }

  // The other side. The side decides, not the source: a join of a node with
  // itself has the same node on both sides.
  const std::uint32_t otherSide = side == 1 ? 2 : 1;
  CRavReteNode* other = NodeTable.Get(otherSide == 2 ? rightParent : leftParent);
  const CRavTableRef adaptorRef = otherSide == 1 ? leftAdaptor : rightAdaptor;
  const CRavAdaptor* adaptor = AdaptorTable.Get(adaptorRef);
  if (!other || !adaptor) return;

  if (const CRavDBase* db = other->OwnDBase()) {
    JoinWithMemory(token, *other, *db, *adaptor, negated);
  } else if (CRavReteNode* generator = NodeTable.Get(other->GetGenerator())) {
    JoinThroughGenerator(token, *other, *generator, otherSide);
  } else {
    JoinWithPredicate(token, *other, adaptorRef, *adaptor, negated);
  }
}

// The other side keeps its facts or tokens: the matching rows are joined.
void CRavJoinNode::JoinWithMemory(const CRavBindingTuple& token, CRavReteNode& other, const CRavDBase& db,
                                  const CRavAdaptor& adaptor, bool negated) {
  const CRavColumnConstants description = adaptor.TokenToColumns(token);
  // Copies: the actions of a firing may change the data base meanwhile.
  CRavDBase::RowCopies rows;
  db.SelectCopies(description, rows);
  if (rows.empty() && LogRuleFailures()) {
    LogJoinFails(1, id, other, ". No tuples satisfy select desc: ", description);
    other.LogDataBase();
  }
  const bool trace = rows.size() > 1 && RavLogging(OptionDebugTrace) && other.IsRoot();
  if (trace) TraceMultipleMatch(*this, other, rows.size(), description);
  CRavBindingTuple t;
  int k = 0;
  for (const CRavTuple& row : rows) {
    ++k;
    if (!adaptor.FactToToken(row, t)) {
      if (trace) TraceMatch(k, row, ": no relevant data.\n");
      continue;
    }
    const CRavBindingTuple merged = CRavBindingTuple::Merge(&token, &t);
    if (trace) {
      TraceMatch(k, merged, "\n");
      ++JoinTraceDepth;
    }
    Emit(merged, true, negated);
    if (trace) --JoinTraceDepth;
  }
}

// A generator further up regenerates the other side's tokens, which come back
// through Join as pending matches.
void CRavJoinNode::JoinThroughGenerator(const CRavBindingTuple& token, CRavReteNode& other,
                                        CRavReteNode& generator, std::uint32_t otherSide) {
  const CRavBindingTuple* savedPending = pending_;
  const std::uint32_t savedSide = pendingSide_, savedDepth = pendingDepth_;
  pending_ = &token;
  pendingSide_ = otherSide;
  pendingDepth_ = NestingDepth;
  const std::uint32_t count = generator.GenerateFromAncestor(token, other.GetGeneratorEntry());
  pending_ = savedPending;
  pendingSide_ = savedSide;
  pendingDepth_ = savedDepth;
  if (count == 0 && LogRuleFailures()) {
    char why[96];
    RavFormat(why, sizeof why, ". Generator parent #%d generates 0 tokens satisfying token: ",
              static_cast<int>(generator.id));
    LogJoinFails(2, id, other, why, token);
    generator.LogDataBase();
  }
}

// The other side is a predicate: asked with the token extended by its
// variables, unbound, which it may bind.
void CRavJoinNode::JoinWithPredicate(const CRavBindingTuple& token, CRavReteNode& other,
                                     const CRavTableRef& adaptorRef, const CRavAdaptor& adaptor, bool negated) {
  const CRavBindingTuple probe = adaptor.MakeProbeToken();
  CRavBindingTuple merged = CRavBindingTuple::Merge(&token, &probe);
  if (other.IsValid(merged, adaptorRef)) {
    Emit(merged, false, negated);
  } else if (LogRuleFailures() && !other.IsLeftmostRootEvent()) {
    LogJoinFails(3, id, other, ". Predicate returns NOT valid for token: ", merged);
  }
}

// ---------------------------------------------------------------------------
// AND

void CRavAndNode::InsertToken(const CRavBindingTuple& token, std::uint32_t sourceId, CRavElementTable*,
                              std::uint32_t side) {
  Join(token, sourceId, side);
}

std::size_t CRavAndNode::Print(char* buffer, std::size_t size) const {
  CRavTextBuf out(buffer, size);
  out.Advance(CRavReteNode::Print(out.End(), out.Room()));
  out.Add(" AND node");
  return out.Length();
}

namespace {
// The memory test shared by both joins.
bool MemoryValid(CRavJoinNode& node, CRavDBase& memory, CRavBindingTuple& token, const CRavTableRef& adaptorRef) {
  const CRavAdaptor* adaptor = AdaptorTable.Get(adaptorRef);
  if (!adaptor) return false;
  const bool valid = memory.Contains(adaptor->TokenToColumns(token));
  if (!valid && RavLogging(OptionLogRuleFailures)) {
    node.LogTestLine("## (node %d) valid test fails: NOT ", token);
    node.LogDataBase();
  }
  return valid;
}
}  // namespace

bool CRavAndNode::IsValid(CRavBindingTuple& token, const CRavTableRef& adaptorRef) {
  if (CRavDBase* memory = OwnDBase()) return MemoryValid(*this, *memory, token, adaptorRef);
  CRavReteNode* left = NodeTable.Get(leftParent);
  CRavReteNode* right = NodeTable.Get(rightParent);
  if (!left || !right) return false;
  if (left->IsValid(token, leftAdaptor) && right->IsValid(token, rightAdaptor)) return true;
  if (RavLogging(OptionLogRuleFailures)) {
    // The flag is cleared afterwards, not put back as it was: a failed test
    // nested on the left of another leaves the outer test's right parent
    // unlogged. That is the log this engine writes: restoring would change it.
    RavLogFormat("## (node %d) valid test fails because of:\n", static_cast<int>(id));
    EngineFlags |= LogFailedTests;
    left->IsValid(token, leftAdaptor);
    right->IsValid(token, rightAdaptor);
    EngineFlags &= ~LogFailedTests;
  }
  return false;
}

// ---------------------------------------------------------------------------
// AND NOT

bool CRavAndNotNode::IsValid(CRavBindingTuple& token, const CRavTableRef& adaptorRef) {
  if (CRavDBase* memory = OwnDBase()) return MemoryValid(*this, *memory, token, adaptorRef);
  CRavReteNode* left = NodeTable.Get(leftParent);
  CRavReteNode* right = NodeTable.Get(rightParent);
  const CRavAdaptor* la = AdaptorTable.Get(leftAdaptor);
  const CRavAdaptor* ra = AdaptorTable.Get(rightAdaptor);
  if (!left || !right || !la || !ra) return false;
  const CRavBindingTuple leftProbe = la->MakeProbeToken();
  const CRavBindingTuple rightProbe = ra->MakeProbeToken();
  CRavBindingTuple tL = CRavBindingTuple::Merge(&token, &leftProbe);
  CRavBindingTuple tR = CRavBindingTuple::Merge(&token, &rightProbe);
  const bool valid = left->IsValid(tL, leftAdaptor) && !right->IsValid(tR, rightAdaptor);
  if (valid) {
    token.Assign(CRavBindingTuple::Merge(&tL, &tR));
    return true;
  }
  if (RavLogging(OptionLogRuleFailures)) {
    // Both flags are cleared afterwards, not put back, as in the AND test.
    RavLogFormat("## (node %d) valid test fails because of:\n", static_cast<int>(id));
    EngineFlags |= LogFailedTests;
    CRavBindingTuple again = CRavBindingTuple::Merge(&token, &leftProbe);
    left->IsValid(again, leftAdaptor);
    EngineFlags &= ~LogFailedTests;
    EngineFlags |= LogValidTests;
    again = CRavBindingTuple::Merge(&token, &rightProbe);
    right->IsValid(again, rightAdaptor);
    EngineFlags &= ~LogValidTests;
  }
  return false;
}

bool CRavAndNotNode::StillBlocked(const CRavBindingTuple& token) {
  CRavReteNode* right = NodeTable.Get(rightParent);
  if (!right) return false;
  CRavBindingTuple probe = token;
  return right->IsValid(probe, rightAdaptor);
}

void CRavAndNotNode::InsertToken(const CRavBindingTuple& token, std::uint32_t sourceId,
                                 CRavElementTable* sourceTable, std::uint32_t side) {
  if (side != 1) {
    // The negated side now holds: what passed for it is withdrawn.
    CRavInnerNode::DeleteToken(token, sourceId, sourceTable, side);
    return;
  }
  CRavReteNode* right = NodeTable.Get(rightParent);
  CRavBindingTuple asked = token;
  const bool blocked = right && right->IsValid(asked, rightAdaptor);
  if (!blocked) {
    CRavInnerNode::InsertToken(token, sourceId, sourceTable, side);
    return;
  }
  if (RavLogging(OptionLogRuleFailures)) {
    CRavLogLine out;
    out.Format("## (node %d) fails: AND NOT ", static_cast<int>(id));
    out.AddPrinted(*right);
    out.Add(". Predicate is VALID for token: ");
    out.AddPrinted(token);
    out.Add(".\n");
    WriteLog(out.Text());
    right->LogDataBase();
  }
}

void CRavAndNotNode::DeleteToken(const CRavBindingTuple& token, std::uint32_t sourceId,
                                 CRavElementTable* sourceTable, std::uint32_t side) {
  if (side == 1) {
    CRavInnerNode::DeleteToken(token, sourceId, sourceTable, side);
    return;
  }
  // The negated side no longer holds for this token: the matching left tokens
  // pass anew, unless another right fact still blocks them.
  Join(token, sourceId, side, true);
}

std::size_t CRavAndNotNode::Print(char* buffer, std::size_t size) const {
  CRavTextBuf out(buffer, size);
  out.Advance(CRavReteNode::Print(out.End(), out.Room()));
  out.Add(" AND NOT node");
  return out.Length();
}
