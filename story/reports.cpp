// The reports written to the log: goal status tables, debug hooks, the
// load-time log, the function list, the node list and the orphan check.
#include "RavReports.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavGoals.h"
#include "RavLog.h"

namespace {
// The width after which an overview line of ids is written.
constexpr std::size_t kOverviewWidth = 120;
// Function-list lines are padded with '.' to this column.
constexpr std::size_t kFunctionListColumn = 120;

// One section of the overview table: its heading, then its goals' ids in
// lines of five blanks and "%5d" per id.
template <class Pred>
void OverviewSection(const char* heading, Pred selected, const char* lineEnd) {
  WriteLog(heading);
  // Each line starts with five blanks and grows five characters per id. It is written once longer
  // than 120, so 5 + 5 × 24 = 125 puts 24 ids on each full line.
  std::string line = "     ";
  char id[16];
  for (const auto& [goalId, goal] : GoalTable.Goals()) {
    if (!selected(goal->flags)) continue;
    RavFormat(id, sizeof id, "%5d", static_cast<int>(goalId));
    line += id;
    if (line.size() > kOverviewWidth) {
      line += "\n";
      WriteLog(line.c_str());
      line = "     ";
    }
  }
  // The remainder is always written with lineEnd, even when no goal matched, so each section ends
  // with an indented line.
  line += lineEnd;
  WriteLog(line.c_str());
}

struct WatchedBase {
  const char* name;
  std::uint8_t arity;
};

// The watched story data bases of debug hooks 2 to 6.
const std::vector<WatchedBase>& WatchedGroup(int n) {
  static const std::vector<WatchedBase> kGroups[5] = {
      {{"Sees", 2}, {"InDialogDistance", 2}, {"Dead", 1}},
      {{"InRegion", 2}, {"WasInRegion", 2}},
      {{"DialogConditionTrue", 1}, {"RanDialog", 1}},
      {{"QuestAccepted", 1}, {"QuestCompleted", 1}, {"QuestFailed", 1}},
      {{"SceneStarted", 1}, {"QueuedScene", 1}},
  };
  // n must be 2 to 6; RunDebugHook and LogLoadTimeLog pass only those.
  return kGroups[n - 2];
}

void DumpWatchedGroup(int n) {
  for (const WatchedBase& base : WatchedGroup(n)) {
    // A base is looked up by name and arity. One missing from this story, or with node id 0, is
    // skipped silently.
    const CRavFunctionDef* def = FunctionTable.Find(base.name, base.arity);
    if (!def) continue;
    if (std::uint32_t node = RavFunctionNodeId(*def)) RavLogNodeDataBase(node);
  }
}

// The printed signature and a line end: one entry of an orphan check.
void OrphanEntry(const CRavFunctionDef& def) {
  CRavLogLine out;
  // A function without a signature produces an empty line under its heading.
  if (def.signature) out.AddPrinted(*def.signature);
  out.Add("\n");
  WriteLog(out.Text());
}

// Condition and action references together (no wrap-around).
std::uint64_t References(const CRavFunctionDef& d) { return std::uint64_t{d.conditionCount} + d.actionCount; }

// Folds only ASCII letters, independent of the locale, so the sort order does not depend on the
// environment.
int LowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool FoldedLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return LowerAscii(static_cast<unsigned char>(x)) < LowerAscii(static_cast<unsigned char>(y));
  });
}
}  // namespace

const char* FunctionKindName(int kind) {
  switch (kind) {
    // Each name is padded to nine characters so the function list columns line up; an unknown kind
    // gives nine blanks.
    case FunctionEvent: return "event    ";
    case FunctionTavQuery: return "TAV_query";
    case FunctionTavCall: return "call     ";
    case FunctionRavQuery: return "Rav_query";
    case FunctionRavProc: return "Rav_proc ";
    default: return "         ";
  }
}

void WriteGoalStatusOverview() {
  if (!LogFile) return;
  WriteLog("GOAL STATUS: overview table\n");
  // A goal is sleeping when its rules are disabled and it is not completed. Completed goals are
  // listed regardless of the disabled flag, so an erroneous goal appears under both Completed and
  // Erroneus.
  OverviewSection(
      "\nSleeping goals: (not yet active, but not completed either)\n",
      [](std::uint8_t f) { return (f & GoalRulesDisabled) && !(f & GoalCompletedFlag); }, "\n");
  OverviewSection(
      "\nActive goals: (active, and not completed)\n",
      [](std::uint8_t f) { return !(f & (GoalCompletedFlag | GoalRulesDisabled)); }, "\n");
  OverviewSection(
      "\nCompleted goals: (not active, completed. Will never become active anymore.)\n",
      [](std::uint8_t f) { return (f & GoalCompletedFlag) != 0; }, "\n");
  OverviewSection(
      "\nErroneus goals: (active, but completed.)\n",
      [](std::uint8_t f) { return (f & GoalCompletedFlag) && !(f & GoalRulesDisabled); }, "\n\n");
}

void WriteGoalStatusList() {
  if (!LogFile) return;
  WriteLog("GOAL STATUS: list\n\n");
  WriteLog("  Sleeping:  not yet active, but not completed either\n");
  WriteLog("  Active:    active, and not completed\n");
  WriteLog("  Completed: not active, completed. Will never become active anymore.\n\n");
  for (const auto& [id, goal] : GoalTable.Goals()) {
    const std::uint8_t f = goal->flags;
    const bool completed = (f & GoalCompletedFlag) != 0;
    const bool disabled = (f & GoalRulesDisabled) != 0;
    // Exactly one of the first three columns names a state and the others show '.'. ERROR is added
    // for a completed goal whose rules are still enabled.
    RavLogFormat("     %-40s %-10s %-10s %-10s %-10s\n", goal->title ? goal->title : "(null)",
              disabled && !completed ? "Sleeping" : ".", !disabled && !completed ? "Active" : ".",
              completed ? "Completed" : ".", completed && !disabled ? "ERROR" : "");
  }
  WriteLog("\n");
}

void RunDebugHook(int n) {
  // All hooks are silent unless debug tracing is on. Numbers outside 1 to 6 only log that they are
  // not implemented.
  if (!FlagSet(OptionDebugTrace)) return;
  if (n == 1) {
    WriteLog("=== DEBUG HOOK 1 Logging ===\n\n");
    WriteGoalStatusOverview();
    WriteGoalStatusList();
    WriteLog("=== DEBUG HOOK 1 Logging End ===\n\n");
  } else if (n >= 2 && n <= 6) {
    RavLogFormat("=== DEBUG HOOK %d Logging ===\n\n", n);
    DumpWatchedGroup(n);
    RavLogFormat("=== DEBUG HOOK %d Logging End ===\n\n", n);
  } else {
    RavLogFormat(">>> DEBUG_HOOK #%d is not implemented\n", n);
  }
}

void RavRunDebugHook(std::int32_t number) { RunDebugHook(static_cast<int>(number)); }

void LogLoadTimeLog() {
  if (!FlagSet(OptionDebugTrace)) return;
  WriteLog("=== DEBUG HOOK LogLoadTimeLog Start ===\n\n");
  // At load time the status list and all five watched groups are logged, without the overview
  // table.
  WriteGoalStatusList();
  for (int group = 2; group <= 6; ++group) DumpWatchedGroup(group);
  WriteLog("=== DEBUG HOOK LogLoadTimeLog End ===\n\n");
}

void CRavelo::GenerateFunctionList() {
  if (!LogFile) return;
  struct Entry {
    std::string key;
    const CRavFunctionDef* def;
  };
  std::vector<Entry> entries;
  char key[1200];
  for (const CRavFunctionDef* def : FunctionTable) {
    // Keys are name/arity, cut to the buffer's size; the '-' flag without a width adds no padding.
    RavFormat(key, sizeof key, "%s/%-d", def->Name(), static_cast<int>(def->Arity()));
    entries.push_back({key, def});
  }
  // stable_sort keeps FunctionTable order for keys that differ only in letter case, such as Foo/1
  // and foo/1.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return FoldedLess(a.key, b.key); });
  WriteLog("\nFunction list:\n--------------\n\n");
  for (const Entry& e : entries) {
    const CRavFunctionDef& def = *e.def;
    CRavLogLine out;
    out.Format("%s ", FunctionKindName(def.kind));
    if (def.signature) out.AddPrinted(*def.signature);
    while (out.Length() < kFunctionListColumn) out.Add(".");
    out.Format(" [Cond#:%4d, Actions#:%4d]", static_cast<int>(def.conditionCount), static_cast<int>(def.actionCount));
    // A zero id is treated as none, and nothing is written for it.
    if (std::uint32_t node = RavFunctionNodeId(def)) {
      out.Format(" Rete node: %d", static_cast<int>(node));
      if (std::uint32_t dbase = RavNodeOwnDBaseId(node)) out.Format(", DBase node: %d", static_cast<int>(dbase));
    }
    out.Add("\n");
    WriteLog(out.Text());
  }
}

void CRavelo::GenerateNodeList() {
  if (!LogFile) return;
  RavWriteNodeList();
}

void CRavelo::CheckOrphanFunctions() {
  if (!LogFile) return;
  struct Check {
    const char* heading;
    bool (*selected)(const CRavFunctionDef&);
  };
  // A function can match more than one check. For example, a Ravelo query referenced once, in an
  // action, is listed under both of the last two.
  static const Check kChecks[] = {
      {"\nTAV events not referenced:\n--------------------------\n",
       [](const CRavFunctionDef& d) { return d.kind == FunctionEvent && References(d) == 0; }},
      {"\nTAV queries not referenced:\n---------------------------\n",
       [](const CRavFunctionDef& d) { return d.kind == FunctionTavQuery && References(d) == 0; }},
      {"\nTAV calls not referenced:\n-------------------------\n",
       [](const CRavFunctionDef& d) { return d.kind == FunctionTavCall && References(d) == 0; }},
      {"\nRavelo procedures not referenced:\n---------------------------------\n",
       [](const CRavFunctionDef& d) { return d.kind == FunctionRavProc && References(d) == 0; }},
      {"\nRavelo queries referenced only once:\n------------------------------------\n",
       [](const CRavFunctionDef& d) {
         // One reference in total, whether it comes from a condition or an action.
         return d.kind == FunctionRavQuery && References(d) == 1;
       }},
      {"\nRavelo queries not referenced in rule conditions:\n-------------------------------------------------\n",
       [](const CRavFunctionDef& d) { return d.kind == FunctionRavQuery && d.conditionCount == 0; }},
  };
  for (const Check& check : kChecks) {
    bool first = true;
    for (const CRavFunctionDef* def : FunctionTable) {
      if (!check.selected(*def)) continue;
      // The heading is written only before the first match, so a check with no matching function
      // writes nothing.
      if (first) WriteLog(check.heading);
      first = false;
      OrphanEntry(*def);
    }
  }
}
