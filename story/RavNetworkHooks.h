#pragma once
// What the engine's operations need from the action lists, the goals and the
// Rete network.
#include <cstdint>

class CRavActionList;
class CRavFunctionDef;
class CRavGoal;
class CRavParameterList;

// Action lists.
CRavActionList* RavNewActionList();  // null when the allocation fails
void RavDeleteActionList(CRavActionList* list);
bool RavActionListEmpty(const CRavActionList* list);  // null counts as empty
void RavExecuteActionList(CRavActionList* list);
void RavClearActionList(CRavActionList* list);

// Goals.
bool RavGoalTableEmpty();
void RavClearGoals();
// InitGame: with debug_trace "\nexec INIT section of goal ..." and the INIT
// list of every goal whose rules are not disabled, in ascending id order.
void RavRunGoalInitSections();
// A GoalCompleted action: the goal's EXIT section and what it wakes.
void RavGoalCompleted(CRavGoal& goal);
// A debug-hook action (story text "!n;").
void RavRunDebugHook(std::int32_t number);

// The network.
// Deletes every node, adaptor and data base and sets each table's last id to 0.
void RavClearNetwork();
// Whether the function's node reference names a node of the node table.
bool RavFunctionHasNode(const CRavFunctionDef& function);
// A new data-base node with the signature's types as columns; the function's
// node reference and the node's function are set.
void RavCreateDataBaseNode(CRavFunctionDef& function);
// The event's fact enters the function's entry node.
void RavInsertFact(CRavFunctionDef& function, CRavParameterList& arguments);
