// The engine operations' hooks into the network and the goal INIT sections.
#include "RavActions.h"
#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavGoals.h"
#include "RavLists.h"
#include "RavLog.h"
#include "RavNetwork.h"
#include "RavNetworkHooks.h"

void RavClearNetwork() {
  NodeTable.Clear();
  AdaptorTable.Clear();
  DBaseTable.Clear();
}

bool RavFunctionHasNode(const CRavFunctionDef& function) { return NodeTable.Get(function.node) != nullptr; }

void RavCreateDataBaseNode(CRavFunctionDef& function) {
  const CRavTypeList none;
  const CRavTypeList& types = function.signature && function.signature->types ? *function.signature->types : none;
  function.node = NodeTable.NewDBaseNodeFromTypes(types);
  if (CRavReteNode* node = NodeTable.Get(function.node)) node->function = &function;
}

void RavInsertFact(CRavFunctionDef& function, CRavParameterList& arguments) {
  if (CRavReteNode* node = NodeTable.Get(function.node)) node->InsertFact(&arguments);
}

void RavRunGoalInitSections() {
  for (const auto& [id, goal] : GoalTable.Goals()) {
    if (goal->flags & GoalRulesDisabled) continue;
    if (FlagSet(OptionDebugTrace)) {
      if (goal->title)
        LogFormat("\nexec INIT section of goal %s (#%d):\n", goal->title, static_cast<int>(id));
      else
        LogFormat("\nexec INIT section of goal #%d:\n", static_cast<int>(id));
    }
    if (goal->initList) goal->initList->Execute();
  }
}
