// The action interpreter and the story-file records of actions and lists.
#include <cstdint>
#include <string>

#include "RavActions.h"
#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavGoals.h"
#include "RavLists.h"
#include "RavLog.h"
#include "RavNetwork.h"
#include "RavNetworkHooks.h"
#include "RavSmartBuf.h"

namespace {
// "%-d" of the depth followed by two '-' per level.
void AddDepthPrefix(CRavTextBuf& out) {
  // At depth 2 the prefix is "2----", so the trace of a nested action is indented by its depth.
  out.Format("%-d", static_cast<int>(ActionDepth));
  for (std::uint32_t i = 0; i < 2 * ActionDepth; ++i) out.Add("-");
}
}  // namespace

// The call's trace, "N--> NAME( ARGUMENTS )", is written whole with the
// suffix that the function's kind decides, so that no line is held open
// across the nested firings the call causes.
void CRavAction::AddCallTrace(CRavTextBuf& line) const {
  AddDepthPrefix(line);
  line.Format("> %s( ", name);
  if (arguments) line.AddPrinted(*arguments);
  line.Add(" )");
}

void CRavAction::WriteCallTrace(const char* suffix) const {
  CRavLogLine line;
  AddCallTrace(line);
  line.Add(suffix);
  WriteLog(line.Text());
}

CRavFunctionDef* CRavAction::Function() {
  // The function is looked up again only when the table's generation or the argument count
  // changes, so a rebuilt table never leaves a stale pointer in use. A null result is cached the
  // same way.
  const std::size_t arity = ArgumentCount();
  if (functionGeneration_ != FunctionTable.Generation() || functionArity_ != arity) {
    function_ = FunctionTable.Find(name, static_cast<std::uint8_t>(arity));
    functionGeneration_ = FunctionTable.Generation();
    functionArity_ = arity;
  }
  return function_;
}

void CRavAction::Execute() {
  const bool trace = RavLogging(OptionDebugTrace);
  // A positive goalId completes a goal and a negative one runs a debug hook. Only goalId 0 calls a
  // function by name.
  if (goalId > 0) {
    CompleteGoal(trace);
    return;
  }
  if (goalId < 0) {
    // INT32_MIN has no positive negation in 32 bits, so it maps to INT32_MAX. A goalId of -5 runs
    // hook 5.
    RavRunDebugHook(goalId == INT32_MIN ? INT32_MAX : -goalId);
    return;
  }
  if (!name) return;

  CRavFunctionDef* def = Function();
  if (!def) {
    ReportUnknownFunction(trace);
    return;
  }
  // node is null for a function no rule uses; each case below that needs it checks first.
  CRavReteNode* node = NodeTable.Get(def->node);
  switch (def->kind) {
    case FunctionEvent:
    case FunctionTavQuery:
      // Host events and queries act only in patch mode, where they are inserted as facts.
      if (FlagSet(PatchMode)) SendPatchEvent(*def, node);
      return;
    case FunctionTavCall:
      CallHost(*def, trace);
      return;
    case FunctionRavQuery:
      if (node) ChangeFact(*node, trace);
      return;
    case FunctionRavProc:
      if (node) CallProcedure(*node, trace);
      return;
    default:
      return;
  }
}

void CRavAction::CompleteGoal(bool trace) {
  // A goal that is not in the table (a damaged story file) does nothing.
  CRavGoal* goal = GoalTable.Find(goalId);
  if (!goal) return;
  if (trace) {
    CRavLogLine out;
    AddDepthPrefix(out);
    out.Format("> GoalCompleted; (\"%s\") (GoalID == %-d)\n", goal->title ? goal->title : "(null)",
               static_cast<int>(goalId));
    WriteLog(out.Text());
  }
  RavGoalCompleted(*goal);
}

void CRavAction::ReportUnknownFunction(bool trace) const {
  CRavLogLine line;
  if (trace) {
    AddCallTrace(line);
    line.Add(": function is not in use. ");
  }
  line.Add(FlagSet(PatchMode) ? "Input line ignored.\n" : "Error is story file and compilation did not find this?!?\n");
  WriteLog(line.Text());
}

void CRavAction::SendPatchEvent(const CRavFunctionDef& def, CRavReteNode* node) {
  // Types are checked only when both arguments and a signature exist. On a mismatch the reason
  // MatchParameterTypes left in ConflictText is logged and no fact is inserted.
  if (arguments && def.signature && !MatchParameterTypes(arguments, def.signature->types, MatchModeCheck)) {
    CRavLogLine out;
    out.AddPrinted(*def.signature);
    out.Format("\nTest specifies Ravelo.event with parameter list mismatch: %s\n", ConflictText);
    WriteLog(out.Text());
    return;
  }
  // A function with no node takes no fact and, unlike a mismatch, logs nothing.
  if (!node) return;
  CRavLogLine out;
  out.Format(">>> event %s(", def.Name());
  if (arguments) out.AddPrinted(*arguments);
  out.Add(")\n");
  WriteLog(out.Text());
  node->InsertFact(arguments);
}

void CRavAction::CallHost(const CRavFunctionDef& def, bool trace) {
  if (trace) WriteCallTrace(" [TAV call]\n");
  if (FlagSet(SuppressHostCalls)) {
    if (trace) WriteLog("\t(supressed)\n");
    return;
  }
  // The argument chain is built for this one call and freed right after it returns.
  CRavArgumentDesc* chain = arguments ? arguments->ToArguments() : nullptr;
  const bool ok = TAVCall(def.handle, chain);
  DeleteArgumentChain(chain);
  // Asked again: the host may have toggled tracing during the call.
  if (!ok && RavLogging(OptionDebugTrace)) CompileError("*** call failed! ***\n");
}

void CRavAction::ChangeFact(CRavReteNode& node, bool trace) {
  if (trace) WriteCallTrace(notFlag ? " [delete fact]\n" : " [add fact]\n");
  // The data base is logged before the change, so the log shows the state the change applies to.
  if (RavLogging(OptionDebugFacts)) node.LogDataBase();
  if (notFlag)
    node.DeleteFact(arguments);
  else
    node.InsertFact(arguments);
}

void CRavAction::CallProcedure(CRavReteNode& node, bool trace) {
  if (trace) WriteCallTrace(" [Ravelo procedure call]\n");
  // A procedure call is carried out by inserting its arguments as a fact in the procedure's node.
  node.InsertFact(arguments);
}

bool CRavAction::Save(CRavSmartBuf& buf) const {
  // A function action writes its name, a list flag, the list if any, the not flag, and a zero word
  // that Load reads back as goalId. Any other action writes an empty name byte and its goalId.
  if (goalId == 0 && name && name[0] != '\0') {
    if (!buf.WriteString(name)) return false;
    if (arguments) {
      if (!buf.WriteU8(1) || !arguments->Save(buf)) return false;
    } else if (!buf.WriteU8(0)) {
      return false;
    }
    if (!buf.WriteU8(notFlag)) return false;
    return buf.WriteU32(0);
  }
  return buf.WriteU8(0) && buf.WriteI32(goalId);
}

bool CRavAction::Load(CRavSmartBuf& buf) {
  std::string text;
  // Failures accumulate in the shared StoryFileError and reading goes on. An earlier failure
  // elsewhere therefore also makes this return false.
  if (!buf.ReadString(text)) StoryFileError = true;
  delete[] name;
  name = nullptr;
  // Resetting the cached generation makes Function look the new name up again, unless the table's
  // generation is also 0.
  functionGeneration_ = 0;
  delete arguments;
  arguments = nullptr;
  notFlag = 0;
  if (!text.empty()) {
    name = RavStrDup(text.c_str());
    std::uint8_t has = 0;
    if (!buf.ReadU8(has)) StoryFileError = true;
    // After any failed read no list is allocated, so a damaged record does not drive the list
    // loader.
    if (has != 0 && !StoryFileError) {
      arguments = new CRavParameterList;
      if (!arguments->Load(buf)) StoryFileError = true;
    }
    if (!buf.ReadU8(notFlag)) StoryFileError = true;
  }
  if (!buf.ReadI32(goalId)) StoryFileError = true;
  return !StoryFileError;
}

void CRavActionList::Execute() {
  // Indexing re-reads the size on every step. An action appended to this list while it runs stays
  // valid and runs too.
  for (std::size_t i = 0; i < actions_.size(); ++i) actions_[i]->Execute();
}

bool CRavActionList::Save(CRavSmartBuf& buf) const {
  if (!buf.WriteU32(static_cast<std::uint32_t>(actions_.size()))) return false;
  for (const CRavAction* a : actions_)
    if (!a->Save(buf)) return false;
  return true;
}

bool CRavActionList::Load(CRavSmartBuf& buf) {
  std::uint32_t count = 0;
  if (!buf.ReadU32(count)) {
    StoryFileError = true;
    return false;
  }
  // Loading stops at the first failure. The action whose load failed is still kept in the list.
  for (std::uint32_t i = 0; i < count && !StoryFileError; ++i) {
    auto* a = new CRavAction;
    a->Load(buf);
    actions_.push_back(a);
  }
  return !StoryFileError;
}

void RavExecuteActionList(CRavActionList* list) {
  if (list) list->Execute();
}

void RavExecuteAction(CRavAction& action) { action.Execute(); }
