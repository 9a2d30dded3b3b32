#pragma once
// The log's reports: goal status tables, debug hooks and the load-time log.
// The function list, node list and orphan check are members of CRavelo.
// Every report line is built in a CRavLogLine and written with WriteLog; without an open
// log nothing is written.
#include <cstdint>

class CRavFunctionDef;

void WriteGoalStatusOverview();
void WriteGoalStatusList();
// A debug-hook action (story text "!n;"); only with debug_trace.
void RunDebugHook(int n);
void RavRunDebugHook(std::int32_t number);
// After Save and Load; only with debug_trace.
void LogLoadTimeLog();

// "event    ", "TAV_query", "call     ", "Rav_query", "Rav_proc " (nine
// characters each); "         " for any other kind.
const char* FunctionKindName(int kind);

// What the reports read from the network.
// The id of the function's node, 0 when it has none.
std::uint32_t RavFunctionNodeId(const CRavFunctionDef& function);
// The id of the data base the node owns, 0 when it owns none.
std::uint32_t RavNodeOwnDBaseId(std::uint32_t nodeId);
// The node writes its data base to the log.
void RavLogNodeDataBase(std::uint32_t nodeId);
// "\nNode list:\n----------\n\n" and a line per node.
void RavWriteNodeList();
