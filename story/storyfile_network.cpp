// The network's sections of a story file, the action-list records as the
// goals and the global INIT list store them, the check of a loaded network,
// and what the reports and the merge read from the network.
#include <cstdarg>
#include <vector>

#include "RavActions.h"
#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavGoals.h"
#include "RavLog.h"
#include "RavNetwork.h"
#include "RavReports.h"
#include "RavSmartBuf.h"
#include "RavStoryFile.h"
#include "RavValue.h"

namespace {
// A section read message of the network's sections: only with debug_trace,
// written as it stands.
__attribute__((format(printf, 1, 2))) void NetworkMessage(const char* format, ...) {
  // Nothing is formatted unless debug tracing is on.
  if (!FlagSet(OptionDebugTrace)) return;
  char text[256];
  va_list args;
  va_start(args, format);
  RavFormatV(text, sizeof text, format, args);
  va_end(args);
  WriteLog(text);
}

// Records are stored in id order 1..count: record i must be the element
// with id i + 1, so that no slot stays empty and no id repeats.
template <class Table>
bool PlacedAt(const Table& table, std::uint32_t index) {
  // Example: after records 0, 1 and 2 are read, LastId must be 3 and id 3 must be present. A
  // record that loaded under another id, or a repeated id, fails here.
  return table.LastId() == index + 1 && table.Get(index + 1) != nullptr;
}

// ---------------------------------------------------------------------------
// The check of a loaded network.

bool NodeOfTypes(const CRavTableRef& ref, std::uint8_t lowest, std::uint8_t highest) {
  const CRavReteNode* n = NodeTable.Get(ref);
  // Compares type codes as numbers, so the range depends on the order of the node-type constants.
  return n && n->NodeType() >= lowest && n->NodeType() <= highest;
}

bool OptionalNodeBefore(const CRavTableRef& ref, std::uint32_t id) {
  // Id 0 means no reference. Otherwise the node must exist and come earlier, so these references
  // only point backward.
  return ref.id == 0 || (ref.id < id && NodeTable.Get(ref) != nullptr);
}

bool OptionalDBase(const CRavTableRef& ref) { return ref.id == 0 || DBaseTable.Get(ref) != nullptr; }

// A successor link of node `parentId`: the child comes after its parent,
// is an inner node, and names the parent on the side the link gives.
bool ValidLink(const CRavNodeEntryRef& link, std::uint32_t parentId, bool optional) {
  // An empty link passes only where it is optional, and only with side 0. Root successors are
  // checked with optional false, so each of their entries must name a node.
  if (link.node.id == 0) return optional && link.side == 0;
  // Links point only forward, from a lower id to a higher one.
  if (link.node.id <= parentId) return false;
  const CRavReteNode* child = NodeTable.Get(link.node);
  if (!child) return false;
  switch (child->NodeType()) {
    case NodeAnd:
    case NodeAndNot: {
      const auto* join = static_cast<const CRavJoinNode*>(child);
      // Side 1 is the join's left parent and side 2 its right parent; any other side fails.
      if (link.side == 1) return join->leftParent.id == parentId;
      if (link.side == 2) return join->rightParent.id == parentId;
      return false;
    }
    case NodeRelCondition:
    case NodeRule:
      return link.side == 0 && static_cast<const CRavSingleParentNode*>(child)->parent.id == parentId;
    default:
      return false;
  }
}

// A generator entry is a link from the generator to a node below it.
bool ValidGeneratorEntry(const CRavNodeEntryRef& entry, const CRavTableRef& generator) {
  // An empty entry always passes. Without a generator, the entry only has to name an existing
  // node; with one, the node must come after the generator and use a side from 0 to 2.
  if (entry.node.id == 0) return true;
  if (generator.id == 0) return NodeTable.Get(entry.node) != nullptr;
  return entry.node.id > generator.id && NodeTable.Get(entry.node) != nullptr && entry.side <= 2;
}

bool ValidAdaptor(const CRavAdaptor& a) {
  // Checks the adaptor's width limit, its constants' columns and a two-way match between columns
  // and variableMap. For example, columns {3, none, 5} need the map {3→0, 5→2} and nothing more.
  if (a.columns.size() > kMaxParameters) return false;
  std::size_t previous = 0;
  for (std::size_t i = 0; i < a.constants.Count(); ++i) {
    const std::size_t column = a.constants.At(i).first;
    // Ascending columns inside the adaptor's width, as the readers walk them.
    if (column >= a.columns.size() || (i > 0 && column <= previous)) return false;
    previous = column;
  }
  for (const auto& [variable, column] : a.variableMap) {
    if (variable == CRavAdaptor::kNoVariable || column >= a.columns.size() || a.columns[column] != variable)
      return false;
  }
  for (std::uint8_t v : a.columns)
    if (v != CRavAdaptor::kNoVariable && a.variableMap.count(v) == 0) return false;
  return true;
}

bool ValidNode(const CRavReteNode& n, std::uint32_t id) {
  // Any node's database reference must be either none or an existing database.
  if (!OptionalDBase(n.dbase)) return false;
  switch (n.NodeType()) {
    case NodeDBase:
    case NodeEvent: {
      // Database nodes must own a database; event nodes may leave it empty.
      if (n.NodeType() == NodeDBase && !DBaseTable.Get(n.dbase)) return false;
      for (const CRavNodeEntryRef& link : static_cast<const CRavRootNode&>(n).successors)
        if (!ValidLink(link, id, false)) return false;
      return true;
    }
    case NodeTavQuery:
      // A query node has to carry a function of the TAV query kind.
      return n.function != nullptr && n.function->kind == FunctionTavQuery;
    case NodeAnd:
    case NodeAndNot: {
      const auto& j = static_cast<const CRavJoinNode&>(n);
      // Both parents must exist earlier and be in the parent type range, and both adaptors must
      // exist. Each generator is either absent or earlier, with an entry that fits it.
      return ValidLink(j.successor, id, true) && j.leftParent.id != 0 && j.leftParent.id < id &&
             j.rightParent.id != 0 && j.rightParent.id < id && NodeOfTypes(j.leftParent, NodeDBase, NodeRelCondition) &&
             NodeOfTypes(j.rightParent, NodeDBase, NodeRelCondition) && AdaptorTable.Get(j.leftAdaptor) &&
             AdaptorTable.Get(j.rightAdaptor) && OptionalNodeBefore(j.leftGenerator, id) &&
             OptionalNodeBefore(j.rightGenerator, id) && ValidGeneratorEntry(j.leftGeneratorEntry, j.leftGenerator) &&
             ValidGeneratorEntry(j.rightGeneratorEntry, j.rightGenerator);
    }
    case NodeRelCondition:
    case NodeRule: {
      const auto& s = static_cast<const CRavSingleParentNode&>(n);
      if (n.NodeType() == NodeRule) {
        const auto& rule = static_cast<const CRavRuleNode&>(n);
        // A rule node is a leaf with no successor, and it must carry both lists that Fire and
        // BindActionParameters work on.
        if (s.successor.node.id != 0 || !rule.actions || !rule.variables) return false;
      } else if (!ValidLink(s.successor, id, true)) {
        return false;
      }
      // Relation and rule nodes share these parent, adaptor and generator checks.
      return s.parent.id != 0 && s.parent.id < id && NodeOfTypes(s.parent, NodeDBase, NodeRelCondition) &&
             AdaptorTable.Get(s.adaptor) && OptionalNodeBefore(s.generator, id) &&
             ValidGeneratorEntry(s.generatorEntry, s.generator);
    }
    default:
      return false;
  }
}

// The entry node a function's kind calls for.
bool ValidFunctionNode(const CRavFunctionDef& def) {
  // A function with no entry node passes. Otherwise the node must exist and have the type the
  // function's kind calls for.
  if (def.node.id == 0) return true;
  const CRavReteNode* n = NodeTable.Get(def.node);
  if (!n) return false;
  switch (def.kind) {
    case FunctionRavQuery: return n->NodeType() == NodeDBase;
    case FunctionEvent:
    case FunctionRavProc: return n->NodeType() == NodeEvent;
    case FunctionTavQuery: return n->NodeType() == NodeTavQuery;
    default: return false;
  }
}
}  // namespace

bool RavSaveActionList(CRavSmartBuf& buf, const CRavActionList* list) {
  // A missing list is stored as a U32 0.
  if (!list) return buf.WriteU32(0);
  return list->Save(buf);
}

bool RavLoadActionList(CRavSmartBuf& buf, CRavActionList* list) {
  // The result reflects StoryFileError, so an error set by an earlier section also makes this
  // return false.
  if (!list || !list->Load(buf)) StoryFileError = true;
  return !StoryFileError;
}

// The three writers hand each section to a free function of the same name.
bool CRavelo::_WriteReteNodes(CRavSmartBuf& buf) { return RavWriteReteNodes(buf); }
bool CRavelo::_WriteReteAdaptors(CRavSmartBuf& buf) { return RavWriteReteAdaptors(buf); }
bool CRavelo::_WriteReteDBases(CRavSmartBuf& buf) { return RavWriteReteDBases(buf); }

// The readers name the record that failed, and take each record only at the
// id that its position in the section gives it.

bool CRavelo::_ReadReteNodes(CRavSmartBuf& buf) {
  std::uint32_t count = 0;
  if (!buf.ReadU32(count)) {
    StoryFileError = true;
    NetworkMessage("SaveLoadError: cannot read number of rete nodes.");
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t type = 0;
    if (!buf.ReadU8(type)) {
      StoryFileError = true;
      NetworkMessage("SaveLoadError: cannot read type of node %-d", static_cast<int>(i));
      return false;
    }
    // The type code is range-checked before LoadNode sees it.
    if (type < NodeDBase || type > NodeRule) {
      StoryFileError = true;
      NetworkMessage("SaveLoadError: 0x%02x: invalid rete node type trying to read node %-d.",
                     static_cast<unsigned>(type), static_cast<int>(i));
      return false;
    }
    // The node must load, leave StoryFileError clear and land at id i + 1.
    if (!NodeTable.LoadNode(type, buf) || StoryFileError || !PlacedAt(NodeTable, i)) {
      StoryFileError = true;
      NetworkMessage("SaveLoadError: error reading node %-d", static_cast<int>(i));
      return false;
    }
  }
  return true;
}

bool CRavelo::_ReadReteAdaptors(CRavSmartBuf& buf) {
  std::uint32_t count = 0;
  if (!buf.ReadU32(count)) {
    StoryFileError = true;
    NetworkMessage("SaveLoadError: cannot read number of rete adaptors.");
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    // Load's result is not returned; failure shows through StoryFileError or through PlacedAt.
    AdaptorTable.Load(buf);
    if (StoryFileError || !PlacedAt(AdaptorTable, i)) {
      StoryFileError = true;
      NetworkMessage("SaveLoadError: error reading adaptor %-d", static_cast<int>(i));
      return false;
    }
  }
  return true;
}

bool CRavelo::_ReadReteDBases(CRavSmartBuf& buf) {
  std::uint32_t count = 0;
  if (!buf.ReadU32(count)) {
    StoryFileError = true;
    NetworkMessage("SaveLoadError: cannot read number of rete data bases.");
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    DBaseTable.Load(buf);
    if (StoryFileError || !PlacedAt(DBaseTable, i)) {
      StoryFileError = true;
      NetworkMessage("SaveLoadError: error reading rete data base %-d", static_cast<int>(i));
      return false;
    }
  }
  return true;
}

// Load runs this after every section has been read. Adaptors and databases are checked first
// because the node checks look them up, and functions come last because they refer to nodes.
bool RavValidateLoadedStory() {
  for (std::uint32_t id = 1; id <= AdaptorTable.LastId(); ++id) {
    const CRavAdaptor* a = AdaptorTable.Get(id);
    if (!a || !ValidAdaptor(*a)) return false;
  }
  for (std::uint32_t id = 1; id <= DBaseTable.LastId(); ++id) {
    if (!DBaseTable.Get(id)) return false;
  }
  for (std::uint32_t id = 1; id <= NodeTable.LastId(); ++id) {
    const CRavReteNode* n = NodeTable.Get(id);
    if (!n || !ValidNode(*n, id)) return false;
  }
  // Each function's entry node must fit its kind and point back at that same definition.
  for (const CRavFunctionDef* def : FunctionTable) {
    if (!ValidFunctionNode(*def)) return false;
    // The node's function is the definition that names it.
    if (CRavReteNode* n = NodeTable.Get(def->node)) {
      if (n->function != def) return false;
    }
  }
  // Each node's function, when it has one, names this node back.
  for (std::uint32_t id = 1; id <= NodeTable.LastId(); ++id) {
    const CRavReteNode* n = NodeTable.Get(id);
    // n cannot be null here, since the node loop above has already returned false for any missing
    // id.
    if (n->function && n->function->node.id != id) return false;
  }
  return true;
}

// Copies every row of the database owned by the function's entry node into rows, using the
// positions Select returns for a null first argument. rows is left empty when the node or its
// database is missing.
void RavFunctionFacts(const CRavFunctionDef& function, std::vector<std::vector<CRavTypedValue>>& rows) {
  rows.clear();
  const CRavReteNode* n = NodeTable.Get(function.node);
  const CRavDBase* db = n ? n->OwnDBase() : nullptr;
  if (!db) return;
  std::vector<CRavDBase::RowId> positions;
  db->Select(nullptr, positions);
  rows.reserve(positions.size());
  for (CRavDBase::RowId p : positions) {
    const CRavTuple& row = db->Row(p);
    std::vector<CRavTypedValue> values;
    values.reserve(row.Count());
    for (std::size_t i = 0; i < row.Count(); ++i) values.push_back(row[i]);
    rows.push_back(std::move(values));
  }
}

std::uint32_t RavFunctionNodeId(const CRavFunctionDef& function) {
  // Returns 0 when the function's node does not exist.
  return NodeTable.Get(function.node) ? function.node.id : 0;
}

std::uint32_t RavNodeOwnDBaseId(std::uint32_t nodeId) {
  const CRavReteNode* n = NodeTable.Get(nodeId);
  if (!n) return 0;
  const CRavTableRef own = n->GetOwnDBase();
  // Returns 0 when the node or its own database does not exist.
  return DBaseTable.Get(own) ? own.id : 0;
}

void RavLogNodeDataBase(std::uint32_t nodeId) {
  // Does nothing for an id with no node.
  if (const CRavReteNode* n = NodeTable.Get(nodeId)) n->LogDataBase();
}
