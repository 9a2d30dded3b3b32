// The compile driver. The parser calls these operations at its reductions,
// in the same order in every pass; the pass bits of EngineFlags decide what
// each one does.
#include "RavCompileDriver.h"

#include <charconv>
#include <cstdarg>
#include <cstring>

#include "RavActions.h"
#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavGoals.h"
#include "RavLangState.h"
#include "RavLists.h"
#include "RavLog.h"
#include "RavNetwork.h"
#include "RavNetworkBuild.h"
#include "RavNetworkHooks.h"
#include "RavSymbols.h"
#include "RavTokens.h"
#include "RavValue.h"
#include "RavVariables.h"

namespace {

// Compile state of one parse, kept in the engine's state record.
CRavCompileState& State() { return RavCompileState(); }

// Value of State().mode set by SetRuleCreationToRavProc; normal and always-active rules use 0.
constexpr std::uint8_t kModeProc = 1;
// Cleared with the per-rule bits; nothing reads it.
constexpr std::uint32_t kRuleSpareBit = 0x8000;

// Each pass has its own EngineFlags bit: 1 declarations, 2 procedure heads, 3 queries, 4 network
// building. Every operation below tests the bit of the pass in which it acts.
bool InPass1() { return (EngineFlags & ModeDeclarations) != 0; }
bool InPass2() { return (EngineFlags & ModeDefineProcedures) != 0; }
bool InPass3() { return (EngineFlags & ModeDefineQueries) != 0; }
bool InPass4() { return (EngineFlags & ModeBuildNetwork) != 0; }
bool InPatchMode() { return (EngineFlags & PatchMode) != 0; }
bool RuleFailed() { return (EngineFlags & RuleInError) != 0; }
bool AtFirstCondition() { return (EngineFlags & RuleAtFirstCondition) != 0; }

// Tracing needs both the option bit and an open log file, so Trace never formats text that cannot
// be written.
bool Tracing() { return (EngineFlags & OptionCompileTrace) != 0 && LogFile != nullptr; }

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* format, ...) {
  if (!Tracing()) return;
  CRavLogLine line;
  va_list args;
  va_start(args, format);
  line.FormatV(format, args);
  va_end(args);
  WriteLog(line.Text());
}

// Formats one line, then issues it.
void ErrorF(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ErrorF(const char* format, ...) {
  CRavLogLine line;
  va_list args;
  va_start(args, format);
  line.FormatV(format, args);
  va_end(args);
  CompileError(line.Text());
}

void WarningF(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WarningF(const char* format, ...) {
  CRavLogLine line;
  va_list args;
  va_start(args, format);
  line.FormatV(format, args);
  va_end(args);
  CompileWarning(line.Text());
}

// ConflictText may itself be an argument: format through a copy.
void ConflictF(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConflictF(const char* format, ...) {
  CRavLogLine scratch;
  va_list args;
  va_start(args, format);
  scratch.Advance(RavFormatV(scratch.End(), kConflictTextSize, format, args));
  va_end(args);
  // The copy includes the terminating zero.
  std::memcpy(ConflictText, scratch.Text(), scratch.Length() + 1);
}

// A null list counts as arity 0, the same as a call without arguments.
std::uint8_t ArityOf(const CRavParameterList* list) {
  return static_cast<std::uint8_t>(list ? list->Count() : 0);
}

// The rule-time binding checks name parameter 1 plainly ("parameter 1 ..."),
// without the "this" form. `acceptOut`: an unbound [out] variable is fine.
bool CheckBound(const CRavParameterList* list, bool acceptOut) {
  // No parameter list means nothing needs binding.
  if (!list) return true;
  return acceptOut ? list->AllInputsBound(RavFirstParameter::Plain) : list->AllBound(RavFirstParameter::Plain);
}

bool CheckNoRepeatedUnbound(const CRavParameterList* list) {
  return !list || list->NoRepeatedUnbound(RavFirstParameter::Plain);
}

// The named variables of a call's parameters, in order, without repeats.
std::vector<std::uint8_t> NamedVariables(const CRavParameterList* list) {
  std::vector<std::uint8_t> out;
  if (!list) return out;
  for (std::size_t i = 0; i < list->Count(); ++i) {
    const CRavParameter* p = list->At(i);
    // Constants, anonymous variables and variables whose index is 0xff are left out. A call with
    // variables X, Y, X and one anonymous variable yields the indices of X, then Y.
    if (!p->IsVariable() || p->IsAnonymous() || p->VariableIndex() == 0xff) continue;
    bool known = false;
    for (std::uint8_t v : out) known = known || v == p->VariableIndex();
    if (!known) out.push_back(p->VariableIndex());
  }
  return out;
}

// Linear search; the sets are at most one rule's variables.
bool HasVariable(const std::vector<std::uint8_t>& set, std::uint8_t index) {
  for (std::uint8_t v : set)
    if (v == index) return true;
  return false;
}

// Returned whenever a condition is not built, whether from an error or the wrong pass, so the
// parser always gets an object it can dispose.
CRavCondition* FailedCondition() { return new CRavCondition; }

// Empties the compile-time variable table. A pending "this" that is one of
// its variables goes with it.
void ClearVariables() {
  // A shared pending "this" is a table variable, which DisposeParameter would not free. The
  // pointer is dropped first so it does not outlive the table's entries.
  if (State().pendingThis && State().pendingThis->IsShared()) State().pendingThis = nullptr;
  VariableTable.Clear();
}

// The declaration worker: finds or creates `<name>/<arity>` and gives it a
// kind and keys. On failure `reason` holds why.
bool DeclareWorker(const char* name, CRavParameterList* parameters, int kind, std::int32_t key1,
                   std::int32_t key2, std::int32_t key3, std::int32_t key4, CRavTextBuf& reason) {
  // CheckFunctionDefinition finds or creates name/arity and fills ConflictText when it refuses.
  CRavFunctionDef* def = CheckFunctionDefinition(name, parameters);
  if (!def) {
    reason.Format("'%s': %s. %s declaration skipped.", name, ConflictText, FunctionKindText(kind));
    return false;
  }
  // An entry still undeclared, e.g. created by an earlier use, takes any kind. A declared one
  // keeps its kind, so declaring an event over an existing query fails.
  if (def->kind != FunctionUndeclared && def->kind != kind) {
    reason.Format("'%s': type already defined as %s. '%s' declaration skipped.", name,
                  FunctionKindText(def->kind), FunctionKindText(kind));
    return false;
  }
  // Keys and kind are written before the out-parameter check below, so they remain set even when
  // that check fails.
  def->key1 = static_cast<std::uint32_t>(key1);
  def->key2 = static_cast<std::uint32_t>(key2);
  def->key3 = static_cast<std::uint32_t>(key3);
  def->key4 = static_cast<std::uint32_t>(key4);
  def->kind = static_cast<std::uint8_t>(kind);
  // A TAV query takes its out marks from this declaration's parameters.
  if (kind == FunctionTavQuery) {
    if (parameters) parameters->GetOutBits(def->signature->outBits);
    return true;
  }
  // In pass 3, an auto-defined query drops any out marks, and its parameters are not checked for
  // [out].
  if (InPass3()) {
    def->signature->ClearOutBits();
    return true;
  }
  // Every other kind refuses out parameters. The first one found is reported by number; if the
  // second parameter is [out], the message says "parameter 2".
  if (parameters) {
    for (std::size_t i = 0; i < parameters->Count(); ++i) {
      if (!parameters->At(i)->IsOut()) continue;
      reason.Format("'%s'(%s): parameter %-d: out parameters not allowed in non TAV queries.",
                    def->Name(), FunctionKindText(kind), static_cast<int>(i) + 1);
      CompileError(reason.Text());
      return false;
    }
  }
  return true;
}

// Moves the actions of a section into `target`: goal completions and debug
// hooks as they are, calls only when their function exists.
void MoveSection(CRavActionList* list, CRavActionList* target) {
  // Release hands over every action, and the source list is freed at the end, so the caller must
  // not touch it again.
  for (CRavAction* action : list->Release()) {
    // A nonzero goalId marks a goal completion or, when negative, a debug hook; neither needs a
    // function.
    if (action->goalId != 0) {
      target->Append(action);
      continue;
    }
    CRavFunctionDef* def =
        action->name ? FunctionTable.Find(action->name, ArityOf(action->arguments)) : nullptr;
    // A call whose name/arity is unknown is dropped without a message. A known one is moved and
    // counted in actionCount.
    if (def) {
      ++def->actionCount;
      target->Append(action);
    } else {
      delete action;
    }
  }
  delete list;
}

// Each INIT or EXIT section starts with a clean rule state, so an error left by the preceding rule
// does not carry over.
void SectionStart() {
  EngineFlags &= ~RuleInError;
  PrepareForCompilationOfNewRule();
}

// A rule whose first condition is a relational test has no node to hang
// it on.
void RefuseRelationalFirst() {
  CompileError("a rule cannot start with a relational condition");
  EngineFlags |= RuleInError;
}

// left must be a node; right may be a node or a relational test. On every failure both inputs are
// freed and a failed condition is returned, so the caller owns only the result.
CRavCondition* Join(bool andNot, CRavCondition* left, CRavCondition* right) {
  auto fail = [&] {
    DisposeCondition(left);
    DisposeCondition(right);
    return FailedCondition();
  };
  // Outside pass 4 every join yields a failed condition, though the parser calls Join in every
  // pass.
  if (!InPass4() || RuleFailed() || left == nullptr || right == nullptr ||
      left->kind == CRavCondition::Failed || right->kind == CRavCondition::Failed)
    return fail();
  if (left->kind != CRavCondition::Node) {
    RefuseRelationalFirst();
    return fail();
  }
  CRavCondition* out = nullptr;
  if (right->kind == CRavCondition::Node) {
    // For AND NOT, each variable of the right side must already be bound on the left. If left
    // binds X and right uses X and Y, Y is unground and the rule is skipped.
    if (andNot) {
      for (std::uint8_t v : right->variables) {
        if (HasVariable(left->variables, v)) continue;
        ConflictF("variable _%s unground", VariableTable.NameByIndex(v));
        WarningF("%s. Rule skipped.", ConflictText);
        EngineFlags |= RuleInError;
        return fail();
      }
    }
    out = new CRavCondition;
    out->kind = CRavCondition::Node;
    // The result's variables are left's, followed by right's new ones in first-seen order.
    out->variables = left->variables;
    for (std::uint8_t v : right->variables)
      if (!HasVariable(out->variables, v)) out->variables.push_back(v);
    RavJoinNode(andNot, *left, *right, *out);
  } else {
    // Each named variable operand of a relational test must already be bound on the left;
    // constants and anonymous operands pass.
    for (const CRavParameter* operand : {right->left, right->right}) {
      if (operand == nullptr || !operand->IsVariable() || operand->IsAnonymous()) continue;
      if (HasVariable(left->variables, operand->VariableIndex())) continue;
      CompileWarning("illegal relational condition: not all operands are grounded. Rule skipped.");
      EngineFlags |= RuleInError;
      return fail();
    }
    int op = right->op;
    // NOT inverts the operator through the table, pairing 0 with 3, 1 with 2 and 4 with 5, so op 1
    // negated becomes op 2. An operator outside 0..5 is logged and replaced by 0.
    if (andNot) {
      static const int kComplement[6] = {3, 2, 1, 0, 5, 4};
      if (op >= 0 && op <= 5) {
        op = kComplement[op];
      } else {
        RavLogFormat("RelOp = %d\n", op);
        op = 0;
      }
    }
    out = new CRavCondition;
    out->kind = CRavCondition::Node;
    // A relational join adds no variables, since each named operand was checked above to be on the
    // left already.
    out->variables = left->variables;
    RavRelationalNode(*left, right->left, op, right->right, *out);
  }
  DisposeCondition(left);
  DisposeCondition(right);
  return out;
}

}  // namespace

// Operands go through DisposeParameter, so a shared table variable used as an operand is not freed
// here.
CRavCondition::~CRavCondition() {
  DisposeParameter(left);
  DisposeParameter(right);
}

// Kinds 1..5 have names; any other value, an undeclared function included, gives an empty string.
const char* FunctionKindText(int kind) {
  switch (kind) {
    case 1: return "'event'";
    case 2: return "'query'";
    case 3: return "'call'";
    case 4: return "Ravelo query";
    case 5: return "Ravelo procedure";
    default: return "";
  }
}

CRavGoal* CurrentGoal() { return State().goal; }
std::int32_t RuleGoalId() { return State().goalForRules; }
std::uint8_t RuleMode() { return State().mode; }

void RavResetCompileState() {
  // The pending "this" is freed before the state is overwritten, because assigning a default state
  // would only drop the pointer.
  DropPendingThis();
  State() = CRavCompileState{};
  // Variables left by a parse that ended inside a rule must not carry their
  // types or bound marks into the next parse.
  ClearVariables();
}

// ---------------------------------------------------------------------------
// Version, options, declarations.

void SetStoryVersion(const char* text) {
  Trace(">>> call SetStoryVersion(\"%s\")\n", text);
  // Copies at most kStoryVersionSize - 1 characters and always terminates. A text of exactly that
  // length fits; a longer one is cut and the cut is logged.
  const std::size_t limit = kStoryVersionSize - 1;
  std::size_t n = std::strlen(text);
  const bool cut = n > limit;
  if (cut) n = limit;
  std::memcpy(StoryVersion, text, n);
  StoryVersion[n] = '\0';
  if (cut) RavLogFormat("Version string truncated to %d chars.\n", static_cast<int>(limit));
}

void SetOption(const char* name) {
  Trace(">>> call SetOption(\"%s\")\n", name);
  static const struct {
    const char* name;
    std::uint32_t bit;
  } kOptions[] = {
      {"function_list", OptionFunctionList},     {"node_list", OptionNodeList},
      {"compile_trace", OptionCompileTrace},     {"debug_trace", OptionDebugTrace},
      {"debug_facts", OptionDebugFacts},         {"log_rule_failures", OptionLogRuleFailures},
      {"supress_init_log", OptionSupressInitLog}, {"list_orphans", OptionListOrphans},
      {"log_fact_failures", OptionLogFactFailures},
  };
  // Names match case-insensitively and only ever set bits. This runs in every pass, so setting an
  // option again changes nothing.
  for (const auto& o : kOptions) {
    if (RavStricmp(o.name, name) == 0) {
      EngineFlags |= o.bit;
      return;
    }
  }
  WarningF("compiler option '%s' not recognised", name);
}

void DefineType(const char* name, std::int32_t id) {
  Trace(">>> call DefineType(\"%s\", %d)\n", name, id);
  if (!InPass1()) return;
  // Ids 0..3 are the built-in value types. Defining id 2, for example, reports the real-values
  // message.
  static const char* const kPredefinedTypes[4] = {
      "type_id = 0 is the predefined id for unknown value types. typedef %s skipped.",
      "type_id = 1 is the predefined id for integer values. typedef %s skipped.",
      "type_id = 2 is the predefined id for real values. typedef %s skipped.",
      "type_id = 3 is the predefined id for string values. typedef %s skipped.",
  };
  if (id >= 0 && id <= 3) {
    ErrorF(kPredefinedTypes[id], name);
    return;
  }
  // Ids 0..3 were refused above, so only negative ids or ids above 255 are refused here; 300 gives
  // the range message.
  if (id < 4 || id > 255) {
    ErrorF("type_id must be in range 4..255. typedef %s skipped.", name);
    return;
  }
  if (TypeTable.IsIdDefined(id)) {
    ErrorF("type %d already defined", id);
    return;
  }
  // The name must be new too; FindId returning 0 means no type has this name.
  const std::int32_t existing = TypeTable.FindId(name);
  if (existing != 0) {
    ErrorF("type object '%s' is already defined. (type = %d)", name, existing);
    return;
  }
  TypeTable.Insert(name, id);
}

void DeclareFunction(int kind, CRavAction* call, std::int32_t key1, std::int32_t key2,
                     std::int32_t key3, std::int32_t key4) {
  // The call is freed and the variables cleared in every pass, because the parser builds the call
  // again each pass.
  const char* name = (call && call->name) ? call->name : "";
  Trace(">>> call DeclareFunction(\"%s\",%d,(%d,%d,%d,%d))\n", name, kind, key1, key2, key3, key4);
  // A call the parser could not read (no name) declares nothing.
  if (InPass1() && call && call->name) {
    CRavLogLine reason;
    // A refused declaration is only a warning. DeclareWorker has already raised its own error for
    // an [out] parameter.
    if (!DeclareWorker(call->name, call->arguments, kind, key1, key2, key3, key4, reason))
      CompileWarning(reason.Text());
  }
  delete call;
  ClearVariables();
}

void DefineObject(const char* name, std::int32_t typeId, std::int32_t key1, std::int32_t key2,
                  std::int32_t key3, std::int32_t key4) {
  Trace(">>> call DefineObject(\"%s\",%d,(%d,%d,%d,%d))\n", name, typeId, key1, key2, key3, key4);
  if (!InPass1()) return;
  // A duplicate name keeps the first definition and its keys.
  if (const CRavObjectDef* existing = ObjectTable.Find(name)) {
    WarningF("object '%s' is already defined (key(%d, %d, %d, %d)). Current definition skipped.",
             existing->name.c_str(), static_cast<int>(existing->key1),
             static_cast<int>(existing->key2), static_cast<int>(existing->key3),
             static_cast<int>(existing->key4));
    return;
  }
  if (typeId == 0) {
    ErrorF("'%s': object type '0' (type_unknown) is not a valid object type. Current definition skipped.",
           name);
    return;
  }
  // Types 1..3 are built in. Any other id must already have been defined by DefineType in pass 1,
  // so a typedef placed after the object fails this check.
  if ((typeId < 1 || typeId > 3) && !TypeTable.IsIdDefined(typeId)) {
    ErrorF("'%s': object type '%-d' is not defined. Current definition skipped.", name, typeId);
    return;
  }
  auto* object = new CRavObjectDef(name);
  object->type = static_cast<std::uint8_t>(typeId);
  object->key1 = static_cast<std::uint32_t>(key1);
  object->key2 = static_cast<std::uint32_t>(key2);
  object->key3 = static_cast<std::uint32_t>(key3);
  object->key4 = static_cast<std::uint32_t>(key4);
  object->handle = 0;
  ObjectTable.Insert(CRavObjectTable::MakeKey(name), object);
}

// ---------------------------------------------------------------------------
// Goal statements.

void GetGoal(std::int32_t id) {
  // Runs in every pass, so each pass finds or creates the same goal object for the statements of
  // its block. A non-positive id leaves no current goal, and that block's statements then report
  // "current goal is undefined".
  Trace(">>> call GetGoal(ID = %d)\n", id);
  if (id <= 0) {
    CompileError("goal ID must be a positive integer");
    State().goal = nullptr;
    return;
  }
  CRavGoal* goal = GoalTable.Find(id);
  if (!goal) {
    goal = new CRavGoal(id);
    GoalTable.Add(id, goal);
  }
  State().goal = goal;
}

void SetGoalTitle(const char* text) {
  Trace(">>> call SetGoalTitle(\"%s\")\n", text);
  if (!InPass1()) return;
  if (!State().goal) {
    CompileError("current goal is undefined => set goal title skipped");
    return;
  }
  State().goal->SetTitle(text);
}

void SetSubGoalOf(std::int32_t parentId) {
  Trace(">>> call SetSubGoalOf(ID_ParentGoal = %d)\n", parentId);
  if (!InPass1()) return;
  if (!State().goal) {
    CompileError("current goal is undefined => set sub goal skipped\n");
    return;
  }
  CRavGoal* parent = GoalTable.Find(parentId);
  if (!parent) {
    CompileError("parent goal is undefined => set sub goal skipped\n");
    return;
  }
  // Links the goals both ways and disables the parent's rules, so the parent sleeps until
  // WakeIfSatisfied runs its INIT. The parent must be known by then, e.g. a block naming parent 9
  // before goal 9's own block fails. Repeating the statement adds the ids again.
  parent->subGoals.push_back(State().goal->id);
  parent->flags |= GoalRulesDisabled;
  State().goal->parents.push_back(parent->id);
}

void SetSubGoalCombination(int value) {
  Trace(">>> call SetSubGoalCombination(%d)\n", value);
  if (!InPass1()) return;
  if (!State().goal) {
    CompileError("current goal is undefined => set goal combination skipped");
    return;
  }
  // Stored as given. WakeIfSatisfied treats 1 as "all sub goals completed" and any other value as
  // "any".
  State().goal->combination = static_cast<std::uint32_t>(value);
}

void SetGoalStatus() {
  if (!InPatchMode()) return;
  if (!State().goal) {
    CompileError("current goal is undefined => set goal status skipped");
    return;
  }
  // keys[0..3] are passed as completed, disabled, condition goal and condition flag, the order
  // SetStatus takes them.
  const auto& k = ravlang::Tokens.keys;
  RavSetGoalStatus(*State().goal, k[0], k[1], k[2], k[3]);
}

void SetGoalMergeStatus() {
  if (!InPatchMode()) return;
  if (!State().goal) {
    CompileError("current goal is undefined => set goal merge status skipped");
    return;
  }
  // keys[0] and keys[1] become wasCompleted and wasSleeping.
  const auto& k = ravlang::Tokens.keys;
  RavSetGoalMergeStatus(*State().goal, k[0], k[1]);
}

void SetInitSection(CRavActionList* list) {
  SectionStart();
  if (!InPass4()) {
    delete list;
    return;
  }
  Trace(">>> call SetInitSection(pList)\n");
  if (!list) return;
  // Outside a goal block, INIT actions go to the engine's global INIT list.
  CRavActionList* target = State().goal ? State().goal->initList : RavGlobalInitList();
  if (!target) {
    // The engine could not make its global list: keep the section anyway.
    RavGlobalInitList() = RavNewActionList();
    target = RavGlobalInitList();
  }
  // When no global list can be made even now, the section's actions are dropped.
  if (!target) {
    delete list;
    return;
  }
  MoveSection(list, target);
}

void SetExitSection(CRavActionList* list) {
  SectionStart();
  if (!InPass4()) {
    delete list;
    return;
  }
  Trace(">>> call SetExitSection(pList)\n");
  if (!list) return;
  // EXIT sections exist only for goals, so outside a goal block the actions are freed.
  if (!State().goal) {
    CompileError("current goal is undefined => set exit section skipped");
    delete list;
    return;
  }
  MoveSection(list, State().goal->exitList);
}

// ---------------------------------------------------------------------------
// Calls, values and variables.

// A new rule node's variable records, from the rule's compile-time
// variables, and its THEN list checked: every action calls a function the
// story knows (a new name is a data base of the story's own), with values
// of the declared types and no unbound variable.
void RavBuildRuleNode(CRavRuleNode& node) {
  // Any earlier variable records are replaced, and every rule variable starts marked as an input.
  delete node.variables;
  node.variables = new CRavRuleVariableArray;
  node.variables->Fill(VariableTable);
  for (std::size_t i = 0; i < node.variables->Count(); ++i) node.variables->At(i)->SetIn(true);
  CRavActionList* actions = node.actions;
  if (!actions) return;
  for (std::size_t k = 0; k < actions->Count(); ++k) {
    CRavAction* action = actions->At(k);
    const int number = static_cast<int>(k) + 1;
    // Goal completions, debug hooks and unnamed calls need no function entry.
    if (action->goalId != 0 || !action->name) continue;
    const auto arity = static_cast<std::uint8_t>(action->ArgumentCount());
    CRavFunctionDef* def = FunctionTable.Find(action->name, arity);
    // A name/arity not yet known is created here and made a Ravelo query if its parameter types
    // are all known. Otherwise the action is reported with ConflictText and skipped without
    // counting.
    if (!def) {
      def = CheckFunctionDefinition(action->name, action->arguments);
      if (def && def->kind == FunctionUndeclared) {
        def->kind = FunctionRavQuery;
        def->signature->ClearOutBits();
      } else if (def && def->kind != FunctionRavQuery) {
        def = nullptr;
      }
      if (!def) {
        ErrorF("error in rule THEN-part: action %-d: %s", number, ConflictText);
        continue;
      }
    }
    ++def->actionCount;
  }
  // Binding runs between the two loops so that the second loop can check bound marks.
  node.BindActionParameters();
  for (std::size_t k = 0; k < actions->Count(); ++k) {
    CRavAction* action = actions->At(k);
    if (action->goalId != 0 || !action->name || !action->arguments || action->arguments->Empty()) continue;
    CRavFunctionDef* def = FunctionTable.Find(action->name, static_cast<std::uint8_t>(action->ArgumentCount()));
    // Types are checked only where a signature exists. Binding counts as failed whenever types
    // fail, so each action yields at most one message, carrying the ConflictText of whichever
    // check failed.
    const bool typesOk =
        !def || !def->signature || MatchParameterTypes(action->arguments, def->signature->types, MatchModeCheck);
    const bool boundOk = typesOk && action->arguments->AllBound();
    if (typesOk && boundOk) continue;
    CRavLogLine out;
    out.Format("error in rule THEN-part: action %-d \"%s(", static_cast<int>(k) + 1, action->name);
    out.AddPrinted(*action->arguments);
    out.Format(")\": %s", ConflictText);
    CompileError(out.Text());
  }
}


CRavFunctionDef* CheckFunctionDefinition(const char* name, CRavParameterList* parameters) {
  const std::uint8_t arity = ArityOf(parameters);
  // Creating a new entry requires every parameter to be typed. A call p(1, X) with X untyped fails
  // with "type of parameter 2 unknown".
  CRavFunctionDef* def = FunctionTable.Find(name, arity);
  if (!def) {
    if (parameters) {
      for (std::size_t i = 0; i < parameters->Count(); ++i) {
        if (parameters->At(i)->GetType() != TypeUnknown) continue;
        ConflictF("type of parameter %d unknown", static_cast<int>(i) + 1);
        return nullptr;
      }
    }
    def = new CRavFunctionDef;
    def->signature = new CRavFunctionSignature(name, parameters);
    def->line = LineNumber;
    FunctionTable.Insert(CRavFunctionTable::MakeKey(name, arity), def);
  }
  // A zero-arity call has no types to compare.
  if (arity == 0) return def;
  if (!MatchParameterTypes(parameters, def->signature->types, MatchModeTakeTypes)) {
    // ConflictText is both an argument and the target here, which ConflictF's copy makes possible.
    ConflictF("'%s': conflict with function definition: %s", name, ConflictText);
    return nullptr;
  }
  if (!MatchParameterTypes(parameters, def->signature->types, MatchModeTypeParameters)) {
    ConflictF("'%s': conflict with function definition: %s. Rule skipped.", name, ConflictText);
    return nullptr;
  }
  return def;
}

CRavAction* CreateFunction(const char* name, CRavParameterList* parameters) {
  Trace(">>> call CreateFunction(\"%s\")\n", name);
  // A pending "this" becomes parameter 1 of the next call and is consumed whether or not it fits.
  if (State().pendingThis) {
    if (!parameters) parameters = new CRavParameterList;
    if (!parameters->Prepend(State().pendingThis)) {
      CompileError("too many parameters (at most 255)");
      EngineFlags |= RuleInError;
      DisposeParameter(State().pendingThis);
    }
    State().pendingThis = nullptr;
  }
  auto* call = new CRavAction(name, parameters);
  // In patch mode the call runs at once, and the parser receives null instead of an action.
  if (InPatchMode()) {
    RavExecuteAction(*call);
    delete call;
    return nullptr;
  }
  // After a rule has failed, calls are still built for the parser but are not checked.
  if (RuleFailed()) return call;
  // A call heading a PROC rule is checked from pass 2 on; any other call is checked only in passes
  // 3 and 4.
  const bool procHead = State().mode == kModeProc && AtFirstCondition();
  if (!((InPass2() && procHead) || InPass3() || InPass4())) return call;

  const int kind = procHead ? FunctionRavProc : FunctionRavQuery;
  bool failed = false;
  CRavLogLine failure;
  CRavFunctionDef* def = FunctionTable.Find(name, ArityOf(parameters));
  if (!def) {
    // Pass 2 defines procedure heads, so a head still unknown in pass 3 is reported rather than
    // auto-defined.
    if (kind == FunctionRavProc && InPass3()) {
      ErrorF("Could not find any complete/correct definition of %s \"%s\"(): auto-define failed: %s.",
             FunctionKindText(kind), name, ConflictText);
    } else {
      CRavLogLine reason;
      const bool ok = DeclareWorker(name, parameters, kind, 0, 0, 0, 0, reason);
      if (!ok) {
        failed = true;
        failure.Format("Auto-define %s \"%s\"(): failed: %s", FunctionKindText(kind), name, ConflictText);
        // Only a failed procedure head fails the rule; a failed query is reported in pass 4.
        if (kind == FunctionRavProc) EngineFlags |= RuleInError;
      }
      if (Tracing()) {
        CRavLogLine trace;
        trace.Format(">>> Auto-define %s \"%s\"(): %s: %s\n", FunctionKindText(kind), name,
                     ok ? "success" : "failed", ConflictText);
        WriteLog(trace.Text());
      }
    }
  } else if (!CheckFunctionDefinition(name, parameters)) {
    failed = true;
    failure.Add(ConflictText);
    if (Tracing()) {
      CRavLogLine trace;
      trace.Format(">>> Parameter type mismatch for %s \"%s\"(): %s\n", FunctionKindText(kind), name,
                   ConflictText);
      WriteLog(trace.Text());
    }
  }
  // Every pass checks, but errors are raised only in pass 4, so each appears once.
  if (failed && InPass4()) CompileError(failure.Text());
  // In passes 2 and 3 the first checked call ends the first-condition state. In pass 4, EventEntry
  // does that when it builds the condition.
  if (InPass2() || InPass3()) EngineFlags &= ~RuleAtFirstCondition;
  return call;
}

namespace {

CRavParameter* NewConstant(const CRavTypedValue& value) { return new CRavParameter(value); }

}  // namespace

CRavParameter* CreateIntegerValue(std::int32_t value) {
  Trace(">>> call CreateTypedValue(Type = %d, Value = %d)\n", 1, value);
  // Type 1 is the built-in integer type, matching DefineType's reserved ids.
  return NewConstant(CRavTypedValue(1, value, nullptr));
}

CRavParameter* CreateRealValue(float value) {
  if (Tracing()) {
    // "%g" as in the "C" locale, whatever locale the host has set.
    char text[64];
    // The end bound keeps one byte free for the terminator written next; precision 6 in general
    // form gives "%g" output.
    auto r = std::to_chars(text, text + sizeof text - 1, static_cast<double>(value), std::chars_format::general, 6);
    *r.ptr = '\0';
    Trace(">>> call CreateTypedValue(Type = %d, Value = %s)\n", 2, text);
  }
  return NewConstant(CRavTypedValue::Real(value));
}

CRavParameter* CreateStringValue(const char* text) {
  CRavTypedValue value(3, 0, text);
  // String constants trace their value word, not their text.
  Trace(">>> call CreateTypedValue(Type = %d, Value = %d)\n", 3,
        static_cast<int>(static_cast<std::uint32_t>(value.Word())));
  return NewConstant(value);
}

CRavParameter* CreateObjectValue(const char* name) {
  CRavTypedValue value(4, 0, name);
  Trace(">>> call CreateTypedValue(Type = %d, Value = %d)\n", 4,
        static_cast<int>(static_cast<std::uint32_t>(value.Word())));
  return NewConstant(value);
}

CRavParameter* CreateUnknownValue() {
  Trace(">>> call CreateTypedValue(Type = %d, Value = %d)\n", 0, 0);
  return NewConstant(CRavTypedValue());
}

CRavParameter* CreateVariable(const char* name) {
  Trace(">>> call CreateVariable(\"%s\")\n", name);
  // A second use of a name in the same rule returns the same table variable. Each empty name makes
  // a new anonymous variable.
  if (name[0] != '\0') {
    if (CRavVariable* known = VariableTable.Find(name)) return known;
  }
  auto* variable = new CRavVariable;
  variable->SetAnonymous(name[0] == '\0');
  const CRavHashKey key =
      name[0] == '\0' ? VariableTable.MakeAnonymousKey() : CRavVariableTable::MakeKey(name);
  if (!VariableTable.Add(key, variable)) {
    // The 8-bit index has run out: the rule cannot be compiled. The variable
    // stays unshared, so whatever list holds it frees it.
    CompileError("too many variables in one rule (at most 255)");
    EngineFlags |= RuleInError;
  }
  return variable;
}

CRavParameter* SetVariableType(const char* name, std::uint32_t typeId, const char* typeName) {
  if (typeName)
    Trace(">>> call SetVariableType(\"%s, %d, %s\")\n", name, static_cast<int>(typeId), typeName);
  else
    Trace(">>> call SetVariableType(\"%s, %d\")\n", name, static_cast<int>(typeId));
  CRavParameter* variable = CreateVariable(name);
  // When typeName is given, its id from the type table replaces typeId. Because named variables
  // are shared, the type applies to every use of the name in the rule.
  if (typeName) typeId = static_cast<std::uint32_t>(TypeTable.TypeIdWithReport(typeName));
  variable->SetType(typeId);
  return variable;
}

CRavParameterList* AppendParameter(CRavParameterList* list, CRavParameter* parameter) {
  // A list is started on the first parameter. On overflow the parameter is disposed and the rule
  // fails, but the list is still returned for the parser to free.
  if (!list) list = new CRavParameterList;
  if (!list->Append(parameter)) {
    CompileError("too many parameters (at most 255)");
    EngineFlags |= RuleInError;
    DisposeParameter(parameter);
  }
  return list;
}

void SetThisParameter(CRavParameter* value) {
  // A newer "this" replaces any earlier one still pending.
  DisposeParameter(State().pendingThis);
  State().pendingThis = value;
}

void DropPendingThis() {
  DisposeParameter(State().pendingThis);
  State().pendingThis = nullptr;
}

void SetDirection(CRavParameter* variable, bool out) {
  if (out)
    variable->SetOut(true);
  else
    variable->SetIn(true);
}

void SetNotFlag(CRavAction* call) {
  if (call) call->notFlag = 1;
}

// ---------------------------------------------------------------------------
// Rules, conditions and actions.

CRavAction* GoalCompleted() {
  Trace(">>> call GoalCompleted()\n");
  // A completion action carries the current goal's id; outside a goal block the error is raised
  // and an empty action is returned, so the parser always gets an action.
  if (State().goal) return new CRavAction(State().goal->id);
  CompileError("GoalCompleted cannot occur outside the KB section of a goal block.");
  return new CRavAction;
}

CRavAction* DebugHook(std::int32_t number) {
  Trace(">>> call DebugHook()\n");
  // Debug hooks are stored as negative ids, so DebugHook #3 becomes goalId -3. Hence the goalId !=
  // 0 tests elsewhere cover both hooks and completions.
  if (number > 0) return new CRavAction(-number);
  CompileError("DebugHook #n must specify a positive integer.");
  return new CRavAction;
}

CRavAction* MarkRuleInError() {
  // Lets the parser mark a rule failed and still hand back an action to append.
  EngineFlags |= RuleInError;
  return new CRavAction;
}

void PrepareForCompilationOfNewRule() {
  Trace(">>> call PrepareForCompilationOfNewRule()\n");
  EngineFlags &= ~(RuleInError | RuleUsesTavQuery | RuleHasEventOrQuery | kRuleSpareBit);
  // Every rule starts at its first condition, with no error and no event, query or TAV-query
  // marks.
  EngineFlags |= RuleAtFirstCondition;
}

void SetRuleCreationToNormalRules() {
  Trace(">>> call SetRuleCreationToNormalRules()\n");
  PrepareForCompilationOfNewRule();
  // Normal rules belong to the current goal, or to goal 0 outside a goal block.
  State().goalForRules = State().goal ? State().goal->id : 0;
  State().mode = 0;
}

void SetRuleCreationToAlwaysActiveRules() {
  Trace(">>> call SetRuleCreationToAlwaysActiveRules()\n");
  PrepareForCompilationOfNewRule();
  // Goal 0 means the rules are not tied to any goal.
  State().goalForRules = 0;
  State().mode = 0;
}

void SetRuleCreationToRavProc() {
  Trace(">>> call SetRuleCreationToRavProc()\n");
  // PROC rules take the current goal the same way normal rules do; only the mode differs.
  SetRuleCreationToNormalRules();
  State().mode = kModeProc;
}

namespace {
// An event or a procedure head: the rule's first condition has been seen.
RavEntryKind EventEntry() {
  EngineFlags &= ~RuleAtFirstCondition;
  EngineFlags |= RuleHasEventOrQuery;
  return RavEntryKind::Event;
}

// The entry node that a call heading a PROC rule needs; false after the
// compile error when its function cannot head one.
bool ProcHeadEntry(const CRavFunctionDef& def, const char* name, RavEntryKind& entry) {
  // Only a function of kind RavProc can head a PROC rule. Each other kind gets its own error, and
  // the rule fails in CreateConditionNode.
  switch (def.kind) {
    case FunctionRavProc:
      entry = EventEntry();
      return true;
    case FunctionEvent:
      ErrorF("'%s': TAV event cannot be reused as a Ravelo procedure name", name);
      return false;
    case FunctionTavQuery:
      ErrorF("'%s': TAV query cannot be reused as a Ravelo procedure name", name);
      return false;
    case FunctionTavCall:
      ErrorF("'%s': TAV procedure call cannot be reused as a Ravelo procedure name", name);
      return false;
    case FunctionRavQuery:
      ErrorF("'%s': no fully typed prototype found for this Ravelo procedure. Because of that, "
             "this function is defined as Ravelo query.",
             name);
      return false;
    default:
      ErrorF("'%s': unknown function type cannot be reused as a Ravelo procedure name", name);
      return false;
  }
}

// The entry node that any other condition needs; false after the compile
// error when its function cannot stand there.
bool ConditionEntry(const CRavFunctionDef& def, const char* name, int arity, RavEntryKind& entry) {
  // A TAV event is legal only as the first condition. A TAV query sets the mark that
  // CheckTavQueryPlacement tests, and a Ravelo query supplies the event-or-query mark that this
  // check requires.
  switch (def.kind) {
    case FunctionEvent:
      if (!AtFirstCondition()) {
        ErrorF("'%s': TAV event allowed only as the first condition of a rule", name);
        return false;
      }
      entry = EventEntry();
      return true;
    case FunctionTavQuery:
      EngineFlags |= RuleUsesTavQuery;
      entry = RavEntryKind::TavQuery;
      return true;
    case FunctionTavCall:
      ErrorF("TAV call '%s/%-d' cannot be used as a rule condition", name, arity);
      return false;
    case FunctionRavQuery:
      EngineFlags |= RuleHasEventOrQuery;
      entry = RavEntryKind::DataBase;
      return true;
    case FunctionRavProc:
      ErrorF("Ravelo procedure '%s/%-d' cannot be used as a rule condition", name, arity);
      return false;
    default:
      ErrorF("'%s': %s", name, ConflictText);
      return false;
  }
}

// Whether the call's parameters fit its function where it stands; a host
// query's in-parameters must be bound, each unbound variable named once.
bool ConditionParametersFit(const CRavFunctionDef& def, const char* name, CRavParameterList* params,
                            RavEntryKind entry) {
  bool ok = CheckFunctionDefinition(name, params) != nullptr;
  if (ok && entry == RavEntryKind::TavQuery && params) {
    // The declared out marks are copied onto the call first, so a TAV query's out parameters may
    // stay unbound while its in-parameters must be bound.
    params->SetOutBits(def.signature->outBits);
    ok = CheckBound(params, true) && CheckNoRepeatedUnbound(params);
  }
  if (!ok) WarningF("'%s': %s. Rule skipped.", name, ConflictText);
  return ok;
}

// The node record of a condition: the function's one entry node, read
// through an adaptor of its own.
CRavCondition* EntryCondition(CRavFunctionDef& def, CRavParameterList* params, RavEntryKind entry) {
  auto* out = new CRavCondition;
  out->kind = CRavCondition::Node;
  out->node = RavEntryNode(def, entry, params);
  out->adaptor = RavAdaptorFromParameters(params);
  out->variables = NamedVariables(params);
  // Marked bound only after NamedVariables has collected them, so later conditions and actions
  // treat these variables as bound.
  if (params) params->MarkBound();
  return out;
}
}  // namespace

CRavCondition* CreateConditionNode(CRavAction* call) {
  Trace(">>> call CreateConditionNode()\n");
  if (!InPass4() || RuleFailed() || call == nullptr || call->name == nullptr) {
    delete call;
    return FailedCondition();
  }
  CRavParameterList* params = call->arguments;
  // The call is freed on every path. conditionCount grows for any known function, even when the
  // condition then fails.
  CRavFunctionDef* def = FunctionTable.Find(call->name, ArityOf(params));
  RavEntryKind entry = RavEntryKind::DataBase;
  bool ok;
  if (!def) {
    ErrorF("'%s': %s", call->name, ConflictText);
    ok = false;
  } else {
    ++def->conditionCount;
    // In a PROC rule the first condition is the procedure head; every other condition follows the
    // ordinary rules.
    ok = State().mode == kModeProc && AtFirstCondition()
             ? ProcHeadEntry(*def, call->name, entry)
             : ConditionEntry(*def, call->name, static_cast<int>(ArityOf(params)), entry);
    ok = ok && ConditionParametersFit(*def, call->name, params, entry);
  }
  if (!ok) {
    EngineFlags |= RuleInError;
    delete call;
    return FailedCondition();
  }
  CRavCondition* out = EntryCondition(*def, params, entry);
  delete call;
  return out;
}

CRavCondition* CreateAndNode(CRavCondition* left, CRavCondition* right) {
  Trace(">>> call CreateAndNode()\n");
  return Join(false, left, right);
}

CRavCondition* CreateNAndNode(CRavCondition* left, CRavCondition* right) {
  Trace(">>> call CreateNAndNode()\n");
  return Join(true, left, right);
}

CRavCondition* CreateBinaryCondition(CRavParameter* left, int op, CRavParameter* right) {
  Trace(">>> call CreateBinaryCondition()\n");
  // Built unchecked in every pass. Join checks its operands against the left side, and CreateRule
  // refuses one that would start a rule.
  auto* c = new CRavCondition;
  c->kind = CRavCondition::Relational;
  c->left = left;
  c->op = op;
  c->right = right;
  return c;
}

void CheckTavQueryPlacement() {
  if (!InPass4()) return;
  // A rule whose conditions contain TAV queries but no event and no Ravelo query fails.
  if ((EngineFlags & RuleUsesTavQuery) && !(EngineFlags & RuleHasEventOrQuery)) {
    CompileError("TAV queries allowed only in rule conditions containing TAV events or Ravelo queries");
    EngineFlags |= RuleInError;
  }
}

CRavActionList* AppendToRuleActionList(CRavActionList* list, CRavAction* action) {
  Trace(">>> call AppendToRuleActionList()\n");
  if (!action) return list;
  // Actions are kept only in pass 4 of a rule that has not failed; any other action is freed and
  // the list is returned unchanged.
  if (!InPass4() || RuleFailed()) {
    delete action;
    return list;
  }
  if (action->goalId == 0 && action->name != nullptr) {
    auto refuse = [&]() {
      delete action;
      EngineFlags |= RuleInError;
      return list;
    };
    // Every argument must be bound; out parameters get no exemption in actions.
    if (!CheckBound(action->arguments, false)) {
      CompileError(ConflictText);
      return refuse();
    }
    const CRavFunctionDef* def = FunctionTable.Find(action->name, ArityOf(action->arguments));
    // An unknown function counts as kind 0 and passes these checks; RavBuildRuleNode deals with it
    // later.
    const int kind = def ? static_cast<int>(def->kind) : 0;
    if (kind == FunctionEvent) {
      ErrorF("'%s': TAV event cannot be used in a rule action part", action->name);
      return refuse();
    }
    if (kind == FunctionTavQuery) {
      ErrorF("'%s': TAV query cannot be used in a rule action part", action->name);
      return refuse();
    }
    if (kind == FunctionTavCall && action->notFlag) {
      ErrorF("'%s': cannot state 'NOT' for a TAV procedure call", action->name);
      return refuse();
    }
    if (kind == FunctionRavProc && action->notFlag) {
      ErrorF("'%s': cannot state 'NOT' for a Ravelo procedure call", action->name);
      return refuse();
    }
  }
  if (!list) list = new CRavActionList;
  list->Append(action);
  return list;
}

void CreateRule(CRavCondition* firstPart, CRavActionList* actions) {
  Trace(">>> call CreateRule()\n");
  if (InPass4() && !RuleFailed() && firstPart && firstPart->kind == CRavCondition::Relational)
    RefuseRelationalFirst();
  bool taken = false;
  if (InPass4() && !RuleFailed() && firstPart && firstPart->kind == CRavCondition::Node && actions)
    taken = RavRuleNode(*firstPart, actions, RavScannerState().ruleLine, State().goalForRules);
  if (!taken) delete actions;
  // Cleanup runs in every pass and leaves always-active mode, so each rule block must select its
  // own mode again.
  DisposeCondition(firstPart);
  ClearVariables();
  PrepareForCompilationOfNewRule();
  SetRuleCreationToAlwaysActiveRules();
}

// ---------------------------------------------------------------------------
// Disposal and parser diagnostics.

void DisposeParameter(CRavParameter* parameter) {
  // Shared parameters belong to the variable table and are left to it.
  if (parameter && !parameter->IsShared()) delete parameter;
}

void DisposeParameterList(CRavParameterList* list) { delete list; }

void DisposeAction(CRavAction* action) { delete action; }

void DisposeActionList(CRavActionList* list) { delete list; }

void DisposeCondition(CRavCondition* condition) { delete condition; }

void RecoveryTrace(const char* label) {
  if (Tracing()) RavLogFormat("*** recovering %s\n", label);
}

void ReportSyntaxError(const char* tokenText) {
  // The token's text is wrapped by SyntaxErrorText and reported as a compile error.
  ErrorF("%s unexpected.", SyntaxErrorText(tokenText));
}
