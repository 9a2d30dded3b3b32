// The engine operations' hooks into the network and the goal INIT sections.
#include "RavActions.h"
#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavGoals.h"
#include "RavLists.h"
#include "RavLog.h"
#include "RavNetwork.h"
#include "RavNetworkHooks.h"
#include "RavSmartBuf.h"

void RavClearNetwork() {
  NodeTable.Clear();
  AdaptorTable.Clear();
  DBaseTable.Clear();
}

bool RavFunctionHasNode(const CRavFunctionDef& function) { return NodeTable.Get(function.node) != nullptr; }

void RavCreateDataBaseNode(CRavFunctionDef& function) {
  const CRavTypeList none;
  // A function with no signature or no type list gets a node built from an empty type list.
  const CRavTypeList& types = function.signature && function.signature->types ? *function.signature->types : none;
  function.node = NodeTable.NewDBaseNodeFromTypes(types);
  // The node keeps a back pointer to its function. If the new id is not found in NodeTable, no
  // link is set.
  if (CRavReteNode* node = NodeTable.Get(function.node)) node->function = &function;
}

void RavInsertFact(CRavFunctionDef& function, CRavParameterList& arguments) {
  // A fact for a function whose node id is not in NodeTable is dropped without any report.
  if (CRavReteNode* node = NodeTable.Get(function.node)) node->InsertFact(&arguments);
}

void RavRunGoalInitSections() {
  for (const auto& [id, goal] : GoalTable.Goals()) {
    // Only goals whose rules are not disabled run. A goal without an INIT list is traced but runs
    // nothing.
    if (goal->flags & GoalRulesDisabled) continue;
    if (FlagSet(OptionDebugTrace)) {
      if (goal->title)
        RavLogFormat("\nexec INIT section of goal %s (#%d):\n", goal->title, static_cast<int>(id));
      else
        RavLogFormat("\nexec INIT section of goal #%d:\n", static_cast<int>(id));
    }
    if (goal->initList) goal->initList->Execute();
  }
}

// ---------------------------------------------------------------------------
// Story-file sections

namespace {
template <class Table, class Write>
bool WriteSection(CRavSmartBuf& buf, const Table& table, Write write) {
  // The count written is LastId, and every id from 1 to it must hold an element, so the count
  // matches the records that follow. One empty slot or one failed write fails the whole section.
  if (!buf.WriteU32(table.LastId())) return false;
  for (std::uint32_t id = 1; id <= table.LastId(); ++id) {
    const auto* element = table.Get(id);
    // Slots left empty by a damaged file are not written back as records.
    if (!element || !write(*element)) return false;
  }
  return true;
}
}  // namespace

bool RavWriteReteNodes(CRavSmartBuf& buf) {
  return WriteSection(buf, NodeTable, [&](const CRavReteNode& n) { return n.Save(buf); });
}

bool RavReadReteNodes(CRavSmartBuf& buf) {
  std::uint32_t count = 0;
  // A truncated count marks the story file as damaged. A LoadNode failure returns false without
  // setting the flag here.
  if (!buf.ReadU32(count)) {
    StoryFileError = true;
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t type = 0;
    if (!buf.ReadU8(type)) {
      StoryFileError = true;
      return false;
    }
    if (!NodeTable.LoadNode(type, buf)) return false;
  }
  return true;
}

bool RavWriteReteAdaptors(CRavSmartBuf& buf) {
  return WriteSection(buf, AdaptorTable, [&](const CRavAdaptor& a) { return a.Save(buf); });
}

bool RavReadReteAdaptors(CRavSmartBuf& buf) {
  std::uint32_t count = 0;
  if (!buf.ReadU32(count)) {
    StoryFileError = true;
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    // Load returns nothing itself, so the error flag is checked after each record and reading
    // stops at the first bad one.
    AdaptorTable.Load(buf);
    if (StoryFileError) return false;
  }
  return true;
}

bool RavWriteReteDBases(CRavSmartBuf& buf) {
  return WriteSection(buf, DBaseTable, [&](const CRavDBase& d) { return d.Save(buf); });
}

bool RavReadReteDBases(CRavSmartBuf& buf) {
  std::uint32_t count = 0;
  if (!buf.ReadU32(count)) {
    StoryFileError = true;
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    DBaseTable.Load(buf);
    if (StoryFileError) return false;
  }
  return true;
}
