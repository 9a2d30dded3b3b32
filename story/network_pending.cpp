// The empty forms of the network, goal and action-list hooks: no actions, no
// goals, no nodes. The network, goals and actions replace this file.
#include "RavNetworkHooks.h"

// Action lists and the goal table are stored by actions.cpp and goals.cpp;
// running them comes with the interpreter.
void RavExecuteActionList(CRavActionList*) {}

void RavClearNetwork() {}
bool RavFunctionHasNode(const CRavFunctionDef&) { return false; }
void RavCreateDataBaseNode(CRavFunctionDef&) {}
void RavInsertFact(CRavFunctionDef&, CRavParameterList&) {}
