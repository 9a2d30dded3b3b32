// Rule nodes: the end of every rule, where a complete match binds the rule's
// variables and runs its THEN list.
#include <string>

#include "RavActions.h"
#include "RavEngine.h"
#include "RavLists.h"
#include "RavLog.h"
#include "RavNetwork.h"
#include "RavSmartBuf.h"

// Runs the two deletes in the order the comment below gives; neither list is used again once this
// returns.
CRavRuleNode::~CRavRuleNode() {
  // The actions' parameters point at the variable records: the actions go
  // first.
  delete actions;
  delete variables;
}

// Writes the heading into the caller's buffer and returns the number of characters written. Fire
// uses it for its trace line and Print uses it after the base text.
std::size_t CRavRuleNode::PrintHeading(char* buffer, std::size_t size) const {
  CRavTextBuf out(buffer, size);
  out.Format("RuleActionPart of THEN at line %-d", static_cast<int>(line));
  return out.Length();
}

std::size_t CRavRuleNode::Print(char* buffer, std::size_t size) const {
  CRavTextBuf out(buffer, size);
  // Each Advance moves the write position past what the callee wrote, so the heading lands behind
  // the base node's text in the room that is left.
  out.Advance(CRavReteNode::Print(out.End(), out.Room()));
  out.Advance(PrintHeading(out.End(), out.Room()));
  return out.Length();
}

// Makes every bound variable argument of a goal-less action point at the rule's own variable
// record at that index, so the values Fire binds are the ones the actions read. LoadBody calls it
// once both lists are loaded.
void CRavRuleNode::BindActionParameters() {
  if (!actions || !variables) return;
  for (std::size_t k = 0; k < actions->Count(); ++k) {
    CRavAction* action = actions->At(k);
    if (action->goalId != 0 || !action->arguments) continue;
    std::vector<CRavParameter*> items = action->arguments->Release();
    for (CRavParameter*& p : items) {
      // An argument that is not a bound variable, or whose index is past the variable count, keeps
      // its place unchanged.
      if (!p->IsVariable() || !p->IsBound() || p->VariableIndex() >= variables->Count()) continue;
      CRavParameter* record = variables->At(p->VariableIndex());
      // A table-owned parameter is only dropped from the list. Any other is deleted, because the
      // list now holds the shared record instead.
      if (!p->IsTableOwned()) delete p;
      p = record;
    }
    // Appended back in the order Release gave them, so argument positions do not change.
    for (CRavParameter* p : items) action->arguments->Append(p);
  }
}

// A rule node is the end of the network: every token that reaches it fires the rule, and the
// source, table and side do not matter.
void CRavRuleNode::InsertToken(const CRavBindingTuple& token, std::uint32_t, CRavElementTable*, std::uint32_t) {
  Fire(token);
}

void CRavRuleNode::Fire(const CRavBindingTuple& token) {
  if (!variables) return;
  // When nesting is refused nothing runs. Every entry that succeeds is paired with the
  // RavLeaveNesting at the end.
  if (!RavEnterNesting("rule firing")) return;
  // A firing nested in this rule's own THEN list must not change the values
  // the outer firing's remaining actions use.
  std::vector<CRavVariable> outer;
  // firing_ above zero means this rule is already firing further up the stack. For example, the
  // outer firing binds x=1, and one of its actions makes the rule fire again with x=2; Restore
  // puts x=1 back before the outer actions go on.
  if (firing_ > 0) outer = variables->Snapshot();
  ++firing_;
  // Binding happens before the trace, so the log shows the values the actions will see.
  variables->Bind(token);
  const bool trace = RavLogging(OptionDebugTrace);
  if (trace) {
    CRavLogLine out;
    // Depth 2 prints "2" and then four dashes.
    out.Format("\n%-d", static_cast<int>(ActionDepth));
    for (std::uint32_t i = 0; i < 2 * ActionDepth; ++i) out.Add("-");
    out.Add("> ");
    out.Advance(PrintHeading(out.End(), out.Room()));
    out.Add(" fires. Rule variables: ");
    out.AddPrinted(*variables);
    out.Add("\n");
    WriteLog(out.Text());
  }
  ++ActionDepth;
  if (actions) actions->Execute();
  --ActionDepth;
  // The end line is written only when tracing was on at both the start and the end, so an opening
  // line never goes without its closing line.
  if (trace && RavLogging(OptionDebugTrace)) {
    CRavLogLine out;
    out.Format("%-d", static_cast<int>(ActionDepth));
    for (std::uint32_t i = 0; i < 2 * ActionDepth; ++i) out.Add("-");
    out.Add("> [end of rule action part]\n\n");
    WriteLog(out.Text());
  }
  --firing_;
  if (firing_ > 0) variables->Restore(outer);
  RavLeaveNesting();
}

// Field order is base record, actions, variables, line, which LoadBody reads back in the same
// order. A missing action list is written as a U32 0 and missing variables as a U8 0.
bool CRavRuleNode::Save(CRavSmartBuf& buf) const {
  if (!CRavSingleParentNode::Save(buf)) return false;
  if (actions) {
    if (!actions->Save(buf)) return false;
  } else if (!buf.WriteU32(0)) {
    return false;
  }
  if (variables) {
    if (!variables->Save(buf)) return false;
  } else if (!buf.WriteU8(0)) {
    return false;
  }
  return buf.WriteI32(line);
}

// Always builds a new action list and a new variable array, even for an empty record. Errors from
// the base and action-list reads show only through StoryFileError.
bool CRavRuleNode::LoadBody(CRavSmartBuf& buf) {
  CRavSingleParentNode::LoadBody(buf);
  delete actions;
  actions = new CRavActionList;
  actions->Load(buf);
  std::uint8_t count = 0;
  if (!buf.ReadU8(count)) StoryFileError = true;
  delete variables;
  // A count of 0, as Save writes for missing variables, gives an empty array.
  variables = new CRavRuleVariableArray(count);
  if (!StoryFileError) variables->Load(buf);
  BindActionParameters();
  std::int32_t value = -1;
  if (!buf.ReadI32(value)) StoryFileError = true;
  // If the read fails, line stays -1.
  line = value;
  return !StoryFileError;
}
