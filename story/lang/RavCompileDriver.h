#pragma once
// The compile driver: the operations the parser calls at its reductions.
// The same operations run in every pass; each looks at the pass bits of
// EngineFlags to decide what it does (declarations in pass 1, procedures in
// pass 2, queries in pass 3, the network and the action lists in pass 4).
#include <cstdint>
#include <vector>

#include "RavLanguage.h"
#include "RavTableRef.h"

class CRavAction;
class CRavActionList;
class CRavFunctionDef;
class CRavGoal;
class CRavParameter;
class CRavParameterList;
class CRavRuleNode;
class CRavVariable;

// A condition handed between the parser's actions: failed, a node of the
// network with its adaptor, or a relational test not yet joined.
struct CRavCondition {
  enum Kind : std::int32_t { Failed = 0, Node = 1, Relational = 2 };

  CRavCondition() = default;
  ~CRavCondition();
  CRavCondition(const CRavCondition&) = delete;
  CRavCondition& operator=(const CRavCondition&) = delete;

  std::int32_t kind = Failed;
  CRavTableRef node;
  CRavTableRef adaptor;
  CRavParameter* left = nullptr;  // owned unless shared
  std::int32_t op = 0;            // < 0, <= 1, > 2, >= 3, == 4, != 5
  CRavParameter* right = nullptr;  // owned unless shared
  // Indexes of the named variables the node's facts bind, in column order
  // (what the node's adaptor maps); joins check groundness against it.
  std::vector<std::uint8_t> variables;
};

// Function kinds as the driver's messages name them ("'event'", ...); "" for
// any other value.
const char* FunctionKindText(int kind);

// Declarations and goal statements.
void SetStoryVersion(const char* text);
void SetOption(const char* name);
void DefineType(const char* name, std::int32_t id);
void DeclareFunction(int kind, CRavAction* call, std::int32_t key1, std::int32_t key2,
                     std::int32_t key3, std::int32_t key4);
void DefineObject(const char* name, std::int32_t typeId, std::int32_t key1, std::int32_t key2,
                  std::int32_t key3, std::int32_t key4);
void GetGoal(std::int32_t id);
void SetGoalTitle(const char* text);
void SetSubGoalOf(std::int32_t parentId);
void SetSubGoalCombination(int value);
void SetGoalStatus();
void SetGoalMergeStatus();
void SetInitSection(CRavActionList* list);
void SetExitSection(CRavActionList* list);

// Calls, parameters and values.
// Gives a new rule node its variable records and checks its THEN list.
void RavBuildRuleNode(CRavRuleNode& node);
CRavFunctionDef* CheckFunctionDefinition(const char* name, CRavParameterList* parameters);
CRavAction* CreateFunction(const char* name, CRavParameterList* parameters);
CRavParameter* CreateIntegerValue(std::int32_t value);
CRavParameter* CreateRealValue(float value);
CRavParameter* CreateStringValue(const char* text);
CRavParameter* CreateObjectValue(const char* name);
CRavParameter* CreateUnknownValue();
CRavParameter* CreateVariable(const char* name);
CRavParameter* SetVariableType(const char* name, std::uint32_t typeId, const char* typeName);
CRavParameterList* AppendParameter(CRavParameterList* list, CRavParameter* parameter);
void SetThisParameter(CRavParameter* value);
// Forgets a pending "this" value whose call was not parsed.
void DropPendingThis();
void SetDirection(CRavParameter* variable, bool out);
void SetNotFlag(CRavAction* call);

// Rules, conditions and actions.
CRavAction* GoalCompleted();
CRavAction* DebugHook(std::int32_t number);
CRavAction* MarkRuleInError();
void PrepareForCompilationOfNewRule();
void SetRuleCreationToNormalRules();
void SetRuleCreationToAlwaysActiveRules();
void SetRuleCreationToRavProc();
CRavCondition* CreateConditionNode(CRavAction* call);
CRavCondition* CreateAndNode(CRavCondition* left, CRavCondition* right);
CRavCondition* CreateNAndNode(CRavCondition* left, CRavCondition* right);
CRavCondition* CreateBinaryCondition(CRavParameter* left, int op, CRavParameter* right);
void CheckTavQueryPlacement();
CRavActionList* AppendToRuleActionList(CRavActionList* list, CRavAction* action);
void CreateRule(CRavCondition* firstPart, CRavActionList* actions);

// Disposal of values the parser drops.
void DisposeParameter(CRavParameter* parameter);  // spares shared variables
void DisposeParameterList(CRavParameterList* list);
void DisposeAction(CRavAction* action);
void DisposeActionList(CRavActionList* list);
void DisposeCondition(CRavCondition* condition);

// The parser's diagnostics: "*** recovering %s\n" (compile_trace only) and
// the syntax-error report quoting the current token.
void RecoveryTrace(const char* label);
void ReportSyntaxError(const char* tokenText);

// Compile state between parser actions, for the passes and for tests.
CRavGoal* CurrentGoal();
std::int32_t RuleGoalId();
std::uint8_t RuleMode();  // 0 normal rules, 1 PROC
