// What pass 4 hands to the network: entry nodes, adaptors, joins, relational
// nodes and rule nodes, built through the element tables' factories. The
// links made here carry the goal of the rule being compiled.
#include "RavCompileDriver.h"
#include "RavFunctions.h"
#include "RavNetwork.h"
#include "RavNetworkBuild.h"

// Returns the function's node while it still resolves in the node table. Otherwise it builds one
// of the requested kind and stores that reference in the definition, even when the factory gave an
// empty one, then links the node back to the function. Only the data-base kind uses the parameter
// list.
CRavTableRef RavEntryNode(CRavFunctionDef& function, RavEntryKind kind, const CRavParameterList* parameters) {
  if (NodeTable.Get(function.node)) return function.node;
  CRavTableRef ref;
  switch (kind) {
    case RavEntryKind::DataBase: ref = NodeTable.NewDBaseNode(parameters); break;
    case RavEntryKind::Event: ref = NodeTable.NewEventNode(); break;
    case RavEntryKind::TavQuery: ref = NodeTable.NewTavQueryNode(); break;
  }
  function.node = ref;
  if (CRavReteNode* node = NodeTable.Get(ref)) node->function = &function;
  return ref;
}

CRavTableRef RavAdaptorFromParameters(const CRavParameterList* parameters) {
  return AdaptorTable.CreateFromParameters(parameters);
}

// Leaves `out` untouched when either side's node or adaptor does not resolve, so the caller still
// holds an unjoined condition. The new node carries the current rule's goal (0 for always-active
// rules), and its adaptor covers both sides' variables merged.
void RavJoinNode(bool andNot, const CRavCondition& left, const CRavCondition& right, CRavCondition& out) {
  const CRavAdaptor* la = AdaptorTable.Get(left.adaptor);
  const CRavAdaptor* ra = AdaptorTable.Get(right.adaptor);
  if (!la || !ra || !NodeTable.Get(left.node) || !NodeTable.Get(right.node)) return;
  const std::uint32_t goal = static_cast<std::uint32_t>(RuleGoalId());
  out.node = andNot ? NodeTable.NewAndNotNode(left.node, left.adaptor, right.node, right.adaptor, goal)
                    : NodeTable.NewAndNode(left.node, left.adaptor, right.node, right.adaptor, goal);
  out.adaptor = AdaptorTable.CreateFromVariables(CRavAdaptor::MergeVariables(*la, *ra));
}

void RavRelationalNode(const CRavCondition& left, const CRavParameter* lhs, int op, const CRavParameter* rhs,
                       CRavCondition& out) {
  const CRavAdaptor* la = AdaptorTable.Get(left.adaptor);
  if (!la || !NodeTable.Get(left.node)) return;
  const std::uint32_t goal = static_cast<std::uint32_t>(RuleGoalId());
  out.node = NodeTable.NewRelConditionNode(left.node, left.adaptor, lhs, static_cast<std::uint32_t>(op), rhs, goal);
  // A relational test filters the left side's rows and binds nothing new, so the output adaptor
  // keeps the left adaptor's variable set.
  out.adaptor = AdaptorTable.CreateFromVariables(la->VariableSet());
}

// False only when the first part does not resolve. Once NewRuleNode is called the action list is
// handed over and true is returned, but the variable records and source line are set only if the
// new reference resolves.
bool RavRuleNode(const CRavCondition& firstPart, CRavActionList* actions, std::int32_t line, std::int32_t goalId) {
  if (!NodeTable.Get(firstPart.node) || !AdaptorTable.Get(firstPart.adaptor)) return false;
  const CRavTableRef ref =
      NodeTable.NewRuleNode(firstPart.node, firstPart.adaptor, actions, static_cast<std::uint32_t>(goalId));
  if (CRavReteNode* node = NodeTable.Get(ref)) {
    // The cast relies on NewRuleNode making a rule node; RavBuildRuleNode then gives it variable
    // records and checks its THEN list.
    RavBuildRuleNode(static_cast<CRavRuleNode&>(*node));
    node->SetLine(line);
  }
  return true;
}
