// Nodes that test a token instead of storing facts: relational conditions
// and host (TAV) queries.
#include <cstring>
#include <vector>

#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavLists.h"
#include "RavLog.h"
#include "RavNetwork.h"
#include "RavSmartBuf.h"

// ---------------------------------------------------------------------------
// Relational conditions

namespace {
void TakeConstant(CRavTypedValue& target, const CRavTypedValue& value) {
  if (value.IsObjectWithHandle()) {
    target.SetHandle(value.GetType(), value.Handle());
    return;
  }
  target.SetType(value.GetType());
  if (target.GetType() != TypeUnknown) target.SetValue(value.GetValue());
}
}  // namespace

void CRavRelConditionNode::SetOperands(const CRavParameter* lhs, std::uint32_t code, const CRavParameter* rhs) {
  op = code;
  leftVariable = rightVariable = 255;
  leftConstant = CRavTypedValue();
  rightConstant = CRavTypedValue();
  if (lhs) {
    if (lhs->IsVariable())
      leftVariable = lhs->VariableIndex();
    else
      TakeConstant(leftConstant, *lhs);
  }
  if (rhs) {
    if (rhs->IsVariable())
      rightVariable = rhs->VariableIndex();
    else
      TakeConstant(rightConstant, *rhs);
  }
}

bool CRavRelConditionNode::Evaluate(const CRavBindingTuple& token) const {
  const CRavTypedValue* lhs = &leftConstant;
  const CRavTypedValue* rhs = &rightConstant;
  for (const CRavBindingTuple::Binding& b : token.Bindings()) {
    if (b.first == leftVariable)
      lhs = &b.second;
    else if (b.first == rightVariable)
      rhs = &b.second;
  }
  switch (op) {
    case 0: return lhs->Less(*rhs);
    case 1: return lhs->LessOrEqual(*rhs);
    case 2: return !lhs->LessOrEqual(*rhs);
    case 3: return !lhs->Less(*rhs);
    case 4: return lhs->Equal(*rhs);
    case 5: return !lhs->Equal(*rhs);
    default: return false;
  }
}

void CRavRelConditionNode::LogFailure(const CRavBindingTuple& token) const {
  if (!RavLogging(OptionLogRuleFailures)) return;
  LogTestLine("## (node %d) relcondition fails: NOT ", token);
  if (OwnDBase()) LogDataBase();
}

void CRavRelConditionNode::InsertToken(const CRavBindingTuple& token, std::uint32_t sourceId,
                                       CRavElementTable* sourceTable, std::uint32_t side) {
  if (Evaluate(token))
    CRavInnerNode::InsertToken(token, sourceId, sourceTable, side);
  else
    LogFailure(token);
}

bool CRavRelConditionNode::IsValid(CRavBindingTuple& token, const CRavTableRef& adaptorRef) {
  bool valid;
  if (const CRavDBase* memory = OwnDBase()) {
    const CRavAdaptor* a = AdaptorTable.Get(adaptorRef);
    valid = a && memory->Contains(a->TokenToColumns(token));
  } else {
    CRavReteNode* p = NodeTable.Get(parent);
    if (!p || !p->IsValid(token, adaptor)) return false;
    valid = Evaluate(token);
  }
  if (!valid) LogFailure(token);
  return valid;
}

std::size_t CRavRelConditionNode::Print(char* buffer, std::size_t size) const {
  static const char* const kOps[] = {" < ", " <= ", " > ", " >= ", " == ", " != "};
  CRavTextBuf out(buffer, size);
  if (leftVariable != 255)
    out.Format("(var%d)", static_cast<int>(leftVariable));
  else
    out.AddPrinted(leftConstant);
  if (op <= 5) out.Add(kOps[op]);
  if (rightVariable != 255)
    out.Format("(var%d)", static_cast<int>(rightVariable));
  else
    out.AddPrinted(rightConstant);
  return out.Length();
}

bool CRavRelConditionNode::Save(CRavSmartBuf& buf) const {
  return CRavSingleParentNode::Save(buf) && buf.WriteU8(leftVariable) && buf.WriteU8(rightVariable) &&
         leftConstant.Save(buf) && rightConstant.Save(buf) && buf.WriteU32(op);
}

bool CRavRelConditionNode::LoadBody(CRavSmartBuf& buf) {
  CRavSingleParentNode::LoadBody(buf);
  if (!buf.ReadU8(leftVariable) || !buf.ReadU8(rightVariable)) StoryFileError = true;
  CRavTypedValue loaded;
  if (loaded.Load(buf)) TakeConstant(leftConstant, loaded);
  CRavTypedValue loaded2;
  if (loaded2.Load(buf)) TakeConstant(rightConstant, loaded2);
  if (!buf.ReadU32(op)) StoryFileError = true;
  return !StoryFileError;
}

// ---------------------------------------------------------------------------
// Host queries

namespace {
// What the engine put into one element of the chain it hands the host.
struct SentElement {
  CRavArgumentDesc* element;
  std::uint8_t type;
  std::uintptr_t value;
};

// After the host's answer: the chain must still be the elements the engine
// built, in order. Strings the host stored become engine copies, strings the
// engine had stored and the host replaced are freed. False when the host
// changed the chain itself: the engine's elements are then freed one by one
// (the host's own elements stay the host's) and `chain` is cleared.
bool AdoptAnswer(CRavArgumentDesc*& chain, const std::vector<SentElement>& sent) {
  CRavArgumentDesc* e = chain;
  bool same = true;
  for (const SentElement& s : sent) {
    if (e != s.element) {
      same = false;
      break;
    }
    e = e->next;
  }
  if (e != nullptr) same = false;
  std::vector<bool> replaced;
  for (const SentElement& s : sent) replaced.push_back(s.element->type != s.type || s.element->value != s.value);
  // Every string the host stored is copied before any string the engine sent
  // is freed: the host may have stored one of those.
  for (std::size_t i = 0; i < sent.size(); ++i) {
    CRavArgumentDesc* element = sent[i].element;
    if (element->type == TypeString && replaced[i])
      element->value = reinterpret_cast<std::uintptr_t>(RavStrDup(reinterpret_cast<const char*>(element->value)));
  }
  for (std::size_t i = 0; i < sent.size(); ++i)
    if (sent[i].type == TypeString && replaced[i]) delete[] reinterpret_cast<char*>(sent[i].value);
  if (same) return true;
  for (const SentElement& s : sent) {
    s.element->next = nullptr;
    DeleteArgumentChain(s.element);
  }
  chain = nullptr;
  return false;
}
}  // namespace

bool CRavTavQueryNode::IsValid(CRavBindingTuple& token, const CRavTableRef& adaptorRef) {
  const CRavAdaptor* adaptor = AdaptorTable.Get(adaptorRef);
  if (!adaptor || !function || !function->signature) return false;
  bool valid = true;
  CRavParameterList* params = adaptor->BuildQueryParameters(*function->signature, token);
  const bool trace = RavLogging(OptionDebugTrace);
  if (trace) {
    CRavLogLine out;
    out.Format("exec [TAV Query] %s( ", function->signature->name.c_str());
    out.AddPrinted(*params);
    out.Add(" )\n");
    WriteLog(out.Text());
  }
  if (FlagSet(SuppressHostCalls)) {
    if (trace) WriteLog("\t(supressed)\n");
    delete params;
    return true;
  }
  CRavArgumentDesc* chain = params->ToArguments();
  std::vector<SentElement> sent;
  for (CRavArgumentDesc* e = chain; e; e = e->next) sent.push_back({e, e->type, e->value});
  const bool ok = TAVQuery(function->handle, chain);
  const bool intact = AdoptAnswer(chain, sent);
  StoryFileError = false;
  CRavParameterList* returned = intact ? CRavParameterList::FromArguments(chain) : nullptr;
  DeleteArgumentChain(chain);
  if (!ok || !intact || !returned || StoryFileError) {
    if (trace) WriteLog("*** Query failed! ***\n");
    valid = false;
  } else {
    // An [out] position that went in defined (a bound variable or a constant)
    // must come back unchanged.
    for (std::size_t i = 0; i < params->Count() && i < returned->Count() && valid; ++i) {
      const CRavParameter* p = params->At(i);
      if (p->IsOut() && p->IsDefined() && !returned->At(i)->Equal(*p)) valid = false;
    }
    if (returned->Count() != params->Count()) valid = false;
  }
  // What came back is traced even when the host answered false.
  if (trace && returned && !returned->Empty()) {
    CRavLogLine out;
    out.Add("     [TAV Query] returns: ");
    out.AddPrinted(*returned);
    out.Add(" )\n");
    WriteLog(out.Text());
  }
  if (valid) valid = adaptor->MatchFact(token, returned);
  if ((valid && RavLogging(LogValidTests)) || (!valid && RavLogging(LogFailedTests)))
    LogTestLine(valid ? "## (node %d) valid test succeeds: " : "## (node %d) valid test fails: NOT ", token);
  delete returned;
  delete params;
  return valid;
}
