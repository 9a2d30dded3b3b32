#pragma once
// What pass 4 and patch runs hand to the network, the actions and the goals.
// The driver decides what to build and checks what may be built; these
// factories only build it (network_factories.cpp in this folder); a reference
// they cannot make names no element.
#include <cstdint>

#include "RavTableRef.h"

class CRavAction;
class CRavActionList;
class CRavFunctionDef;
class CRavGoal;
class CRavParameter;
class CRavParameterList;
struct CRavCondition;

enum class RavEntryKind { DataBase, Event, TavQuery };

// The function's entry node, made when it has none yet (a data-base node from
// the call's parameters, an event node for events and procedure heads, a TAV
// query node from the signature); the node's function is the definition.
CRavTableRef RavEntryNode(CRavFunctionDef& function, RavEntryKind kind,
                          const CRavParameterList* parameters);
// An adaptor from a call's parameter list.
CRavTableRef RavAdaptorFromParameters(const CRavParameterList* parameters);
// An AND (or AND NOT) node from both sides, with an adaptor for the merged
// columns; both references of `out` are set.
void RavJoinNode(bool andNot, const CRavCondition& left, const CRavCondition& right,
                 CRavCondition& out);
// A relational-condition node below `left`, with an adaptor over the left
// adaptor's variables.
void RavRelationalNode(const CRavCondition& left, const CRavParameter* lhs, int op,
                       const CRavParameter* rhs, CRavCondition& out);
// A rule node under the first part's node; takes `actions` when it returns
// true (false: nothing was built and the caller still owns the list).
bool RavRuleNode(const CRavCondition& firstPart, CRavActionList* actions, std::int32_t line,
                 std::int32_t goalId);

// Patch mode: runs a parsed call at once.
void RavExecuteAction(CRavAction& action);
// Patch mode: Goal(n).SetStatus(...) and Goal(n).MergeStatus(...).
void RavSetGoalStatus(CRavGoal& goal, std::int32_t completed, std::int32_t disabled,
                      std::int32_t condGoal, std::int32_t condFlag);
void RavSetGoalMergeStatus(CRavGoal& goal, std::int32_t wasCompleted, std::int32_t wasSleeping);
