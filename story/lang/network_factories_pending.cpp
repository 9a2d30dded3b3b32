// The network factories and the action interpreter are not built yet: until
// they land, pass 4 checks every rule but builds no node, and patch runs
// parse without executing. Each function keeps the caller's ownership rules.
#include "RavNetworkBuild.h"

#include "RavCompileDriver.h"

CRavTableRef RavEntryNode(CRavFunctionDef&, RavEntryKind, const CRavParameterList*) { return {}; }

CRavTableRef RavAdaptorFromParameters(const CRavParameterList*) { return {}; }

void RavJoinNode(bool, const CRavCondition&, const CRavCondition&, CRavCondition&) {}

void RavRelationalNode(const CRavCondition&, const CRavParameter*, int, const CRavParameter*,
                       CRavCondition&) {}

bool RavRuleNode(const CRavCondition&, CRavActionList*, std::int32_t, std::int32_t) { return false; }

void RavExecuteAction(CRavAction&) {}
