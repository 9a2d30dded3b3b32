// Story files, merge and the reports are not built yet: their operations
// fail (or write nothing) until they land and replace this file.
#include "Ravelo.h"
#include "RavNetwork.h"

// Load, Save, PrepareMerge and Merge each return false at once without reading their arguments, so
// every story-file and merge request reports failure to its caller.
bool CRavelo::Load(char*) {
  return false;
}
bool CRavelo::Save(char*) { return false; }
bool CRavelo::PrepareMerge() { return false; }
bool CRavelo::Merge() { return false; }

// CheckOrphanFunctions and GenerateFunctionList do nothing; GenerateNodeList writes only the
// node-list heading, through RavWriteNodeList.
void CRavelo::CheckOrphanFunctions() {}
void CRavelo::GenerateNodeList() { RavWriteNodeList(); }
void CRavelo::GenerateFunctionList() {}

// Each section reader and writer from here down returns false without touching the buffer or its
// out-parameters, so a caller that chains sections stops at the first one.
bool CRavelo::_ReadHeader(CRavSmartBuf&, unsigned char&, unsigned char&, unsigned char&, unsigned char&, char*,
                          unsigned long&) {
  return false;
}
bool CRavelo::_WriteHeader(CRavSmartBuf&) { return false; }
bool CRavelo::_ReadTAVObjects(CRavSmartBuf&) { return false; }
bool CRavelo::_WriteTAVObjects(CRavSmartBuf&) { return false; }
bool CRavelo::_ReadFunctions(CRavSmartBuf&) { return false; }
bool CRavelo::_WriteFunctions(CRavSmartBuf&) { return false; }
bool CRavelo::_ReadReteNodes(CRavSmartBuf&) { return false; }
bool CRavelo::_WriteReteNodes(CRavSmartBuf&) { return false; }
bool CRavelo::_ReadReteAdaptors(CRavSmartBuf&) { return false; }
bool CRavelo::_WriteReteAdaptors(CRavSmartBuf&) { return false; }
bool CRavelo::_ReadReteDBases(CRavSmartBuf&) { return false; }
bool CRavelo::_WriteReteDBases(CRavSmartBuf&) { return false; }
bool CRavelo::_ReadGoalData(CRavSmartBuf&) { return false; }
bool CRavelo::_WriteGoalData(CRavSmartBuf&) { return false; }
bool CRavelo::_ReadGlobalActionList(CRavSmartBuf&) { return false; }
bool CRavelo::_WriteGlobalActionList(CRavSmartBuf&) { return false; }
