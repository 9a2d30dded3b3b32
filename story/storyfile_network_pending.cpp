// The network's sections of a story file and the action-list records until
// the network lands: an empty network is written and read; a story whose
// lists hold actions cannot be saved yet.
#include "RavActions.h"
#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavLog.h"
#include "RavReports.h"
#include "RavSmartBuf.h"
#include "RavStoryFile.h"
#include "RavValue.h"

bool RavSaveActionList(CRavSmartBuf& buf, const CRavActionList* list) {
  if (list && !list->Empty()) return false;
  return buf.WriteU32(0);
}

bool RavLoadActionList(CRavSmartBuf& buf, CRavActionList* list) {
  std::uint32_t n = 0;
  if (!list || !buf.ReadU32(n) || n != 0) StoryFileError = true;
  return !StoryFileError;
}

bool CRavelo::_WriteReteNodes(CRavSmartBuf& buf) { return buf.WriteU32(0); }
bool CRavelo::_WriteReteAdaptors(CRavSmartBuf& buf) { return buf.WriteU32(0); }
bool CRavelo::_WriteReteDBases(CRavSmartBuf& buf) { return buf.WriteU32(0); }

namespace {
bool ReadEmptySection(CRavSmartBuf& buf) {
  std::uint32_t n = 0;
  if (!buf.ReadU32(n) || n != 0) StoryFileError = true;
  return !StoryFileError;
}
}  // namespace

bool CRavelo::_ReadReteNodes(CRavSmartBuf& buf) { return ReadEmptySection(buf); }
bool CRavelo::_ReadReteAdaptors(CRavSmartBuf& buf) { return ReadEmptySection(buf); }
bool CRavelo::_ReadReteDBases(CRavSmartBuf& buf) { return ReadEmptySection(buf); }

bool RavValidateLoadedStory() { return true; }

void RavFunctionFacts(const CRavFunctionDef&, std::vector<std::vector<CRavTypedValue>>& rows) { rows.clear(); }

std::uint32_t RavFunctionNodeId(const CRavFunctionDef&) { return 0; }
std::uint32_t RavNodeOwnDBaseId(std::uint32_t) { return 0; }
void RavLogNodeDataBase(std::uint32_t) {}
void RavWriteNodeList() { WriteLog("\nNode list:\n----------\n\n"); }
