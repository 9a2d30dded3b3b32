// The empty forms of the network, goal and action-list hooks: no actions, no
// goals, no nodes. The network, goals and actions replace this file.
#include "RavNetworkHooks.h"

// Until actions exist, an action list is an empty placeholder object so that
// the engine instance always holds one.
class CRavActionList {};

CRavActionList* RavNewActionList() { return new CRavActionList; }
void RavDeleteActionList(CRavActionList* list) { delete list; }
bool RavActionListEmpty(const CRavActionList*) { return true; }
void RavExecuteActionList(CRavActionList*) {}
void RavClearActionList(CRavActionList*) {}

bool RavGoalTableEmpty() { return true; }
void RavClearGoals() {}
void RavRunGoalInitSections() {}

void RavClearNetwork() {}
bool RavFunctionHasNode(const CRavFunctionDef&) { return false; }
void RavCreateDataBaseNode(CRavFunctionDef&) {}
void RavInsertFact(CRavFunctionDef&, CRavParameterList&) {}
