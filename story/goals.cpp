// Goals: their transitions, INIT and EXIT sections, status statements and
// records, and the goal table.
#include "RavGoals.h"

#include <string>

#include "RavActions.h"
#include "RavEngine.h"
#include "RavLog.h"
#include "RavNetwork.h"
#include "RavNetworkHooks.h"
#include "RavSmartBuf.h"
#include "RavStoryFile.h"

namespace {
// "%s (#%d)" of a titled goal, "#%d" of one without a title, in the heading
// and end lines of its sections.
void SectionHeading(const CRavGoal& goal, const char* section) {
  // Heading and end lines are written only while debug tracing is on, so an untraced run pays only
  // for the flag test.
  if (!FlagSet(OptionDebugTrace)) return;
  if (goal.title)
    RavLogFormat("\nexec %s section of goal %s (#%d):\n", section, goal.title, static_cast<int>(goal.id));
  else
    RavLogFormat("\nexec %s section of goal #%d:\n", section, static_cast<int>(goal.id));
}

void SectionEnd(const CRavGoal& goal, const char* section) {
  if (!FlagSet(OptionDebugTrace)) return;
  if (goal.title)
    RavLogFormat("exec %s section of goal %s (#%d) END\n\n", section, goal.title, static_cast<int>(goal.id));
  else
    RavLogFormat("exec %s section of goal #%d:END\n\n", section, static_cast<int>(goal.id));
}

// A goal section runs unless the engine suppresses goal sections (merge).
void RunSection(CRavActionList* list) {
  // The flag is tested on each call, so ExecInit and ExecExit still do their flag changes, nesting
  // and parent wake-ups when the list itself is skipped.
  if (FlagSet(SuppressGoalSections)) {
    if (FlagSet(OptionDebugTrace)) WriteLog("\t(supressed)\n");
    return;
  }
  RavExecuteActionList(list);
}

// Reads a u32 count, then that many i32 ids. A failed count read leaves ids untouched; a failed id
// read returns false with ids holding the ids read so far.
bool ReadIdList(CRavSmartBuf& buf, std::vector<std::int32_t>& ids) {
  std::uint32_t n = 0;
  if (!buf.ReadU32(n)) return false;
  ids.clear();
  // Grown as ids arrive: the count is not trusted to reserve memory.
  for (std::uint32_t i = 0; i < n; ++i) {
    std::int32_t id = 0;
    if (!buf.ReadI32(id)) return false;
    ids.push_back(id);
  }
  return true;
}

// Mirror of ReadIdList: the count as u32, then each id as i32, stopping at the first failed write.
bool WriteIdList(CRavSmartBuf& buf, const std::vector<std::int32_t>& ids) {
  if (!buf.WriteU32(static_cast<std::uint32_t>(ids.size()))) return false;
  for (std::int32_t id : ids)
    if (!buf.WriteI32(id)) return false;
  return true;
}
}  // namespace

// Both section lists are made here and owned by the goal; the destructor frees them along with the
// title.
CRavGoal::CRavGoal(std::int32_t goalId)
    : initList(new CRavActionList), exitList(new CRavActionList), id(goalId) {}

CRavGoal::~CRavGoal() {
  delete initList;
  delete exitList;
  delete[] title;
}

// Frees the old title before taking a copy of text, so repeated calls, as Load makes, do not leak.
void CRavGoal::SetTitle(const char* text) {
  delete[] title;
  title = RavStrDup(text);
}

// A goal that is already completed returns at once, so its EXIT section runs once per completion.
void CRavGoal::ExecExit() {
  if (flags & GoalCompletedFlag) return;
  // An EXIT list that completes its own goal again re-enters here before
  // flag 1 is set; the nesting limit ends such a loop.
  if (!RavEnterNesting("goal EXIT section")) return;
  // Both bits are set before the list runs. WakeIfSatisfied skips any goal with GoalExitStarted
  // set, and ExecInit clears only completed and rules-disabled, so WakeIfSatisfied never restarts
  // this goal after this point.
  flags |= GoalRulesDisabled | GoalExitStarted;
  SectionHeading(*this, "EXIT");
  RunSection(exitList);
  // Completed is set after the list has run, so each parent woken below sees this goal as
  // completed when it checks combination 1.
  flags |= GoalCompletedFlag;
  // Copied: a parent's INIT list may not change this list, but the goal table
  // must not be trusted to keep this goal's vector untouched meanwhile.
  const std::vector<std::int32_t> parentIds = parents;
  // Each parent decides in WakeIfSatisfied whether to run its INIT section; a parent id missing
  // from the table is skipped.
  for (std::int32_t parentId : parentIds) {
    if (CRavGoal* parent = GoalTable.Find(parentId)) parent->WakeIfSatisfied();
  }
  SectionEnd(*this, "EXIT");
  RavLeaveNesting();
}

// Wakes only a goal whose rules are disabled, as SetSubGoalOf leaves a parent, and whose exit has
// not started. With combination 1 every sub goal must exist and be completed: with sub goals {5,
// 6} and only 5 completed, the goal stays asleep. Any other combination wakes it on the first
// call.
void CRavGoal::WakeIfSatisfied() {
  if (!(flags & GoalRulesDisabled) || (flags & GoalExitStarted)) return;
  if (combination == 1) {
    for (std::int32_t sub : subGoals) {
      const CRavGoal* g = GoalTable.Find(sub);
      if (!g || !(g->flags & GoalCompletedFlag)) return;
    }
  }
  ExecInit();
}

void CRavGoal::ExecInit() {
  // Re-enabling also clears completed, so a goal restarted after ExecExit can complete again; a
  // goal whose rules are enabled keeps its flags.
  if (flags & GoalRulesDisabled) flags &= static_cast<std::uint8_t>(~(GoalCompletedFlag | GoalRulesDisabled));
  // The flags above are cleared even when the nesting limit refuses to run the section.
  if (!RavEnterNesting("goal INIT section")) return;
  SectionHeading(*this, "INIT");
  RunSection(initList);
  SectionEnd(*this, "INIT");
  RavLeaveNesting();
}

// condGoal 0 with condFlag 0 applies unconditionally. Otherwise condFlag 1..4 tests condGoal's
// completed, not completed, rules-disabled or not-disabled bit. For example, condGoal 7 with
// condFlag 2 applies only if goal 7 exists and is not completed. A skipped statement logs why and
// changes nothing.
void CRavGoal::SetStatus(std::int32_t completed, std::int32_t disabled, std::int32_t condGoal,
                         std::int32_t condFlag) {
  CRavLogLine line;
  line.Format("-> Goal(%d): SetStatus: %s, %s", static_cast<int>(id), completed ? "completed" : "not completed",
              disabled ? "disabled" : "enabled");
  bool apply = false;
  if (condGoal == 0) {
    if (condFlag == 0) apply = true;
    else line.Add(" (invalid GoalID => skipped)\n");
  } else if (const CRavGoal* g = GoalTable.Find(condGoal)) {
    const bool isCompleted = (g->flags & GoalCompletedFlag) != 0;
    const bool isDisabled = (g->flags & GoalRulesDisabled) != 0;
    const int n = static_cast<int>(condGoal);
    switch (condFlag) {
      case 1:
        apply = isCompleted;
        line.Format(apply ? " (VALID: Goal(%d).completed)" : " (INVALID: Goal(%d).completed => skipped\n)", n);
        break;
      case 2:
        apply = !isCompleted;
        line.Format(apply ? " (VALID: !Goal(%d).completed)" : " (INVALID: !Goal(%d).completed => skipped\n)", n);
        break;
      case 3:
        apply = isDisabled;
        line.Format(apply ? " (VALID: Goal(%d).RulesDisabled)" : " (INVALID: Goal(%d).RulesDisabled => skipped\n)",
                    n);
        break;
      case 4:
        apply = !isDisabled;
        line.Format(apply ? " (VALID: !Goal(%d).RulesDisabled)"
                          : " (INVALID: !Goal(%d).RulesDisabled => skipped\n)",
                    n);
        break;
      default:
        line.Format(" (unknown condition flag %d. => skipped\n", static_cast<int>(condFlag));
        break;
    }
  } else {
    line.Add(" (invalid GoalID => skipped)\n");
  }
  if (!apply) {
    WriteLog(line.Text());
    return;
  }
  // Completed wins: completed 1 with disabled 0 runs only ExecExit and notes the conflict.
  // Completed 0 with disabled 0 runs ExecInit, and completed 0 with disabled 1 only logs.
  line.Add(completed != 0 && disabled == 0 ? " (completed/enabled conflict => enable rules skipped)\n" : "\n");
  WriteLog(line.Text());
  if (completed != 0) ExecExit();
  else if (disabled == 0) ExecInit();
}

// Only records the merge state in flags; no section runs and no parent is woken.
void CRavGoal::SetMergeStatus(std::int32_t wasCompleted, std::int32_t wasSleeping) {
  flags |= GoalMergeStatusSet;
  if (wasCompleted != 0) flags |= GoalWasCompleted;
  if (wasSleeping != 0) flags |= GoalWasSleeping;
}

// The field order must match Load: id, title (an empty string when there is none), combination as
// one byte, sub goal ids, parent ids, masked flags, then the INIT and EXIT lists. A combination of
// 257 is stored as 1.
bool CRavGoal::Save(CRavSmartBuf& buf) const {
  return buf.WriteI32(id) && buf.WriteString(title ? title : "") && buf.WriteU8(static_cast<std::uint8_t>(combination)) &&
         WriteIdList(buf, subGoals) && WriteIdList(buf, parents) &&
         buf.WriteU8(static_cast<std::uint8_t>(flags & GoalSavedFlags)) && RavSaveActionList(buf, initList) &&
         RavSaveActionList(buf, exitList);
}

// On any failed read, StoryFileError is set and false is returned, with the fields read so far
// already overwritten.
bool CRavGoal::Load(CRavSmartBuf& buf) {
  std::string text;
  std::uint8_t comb = 0, f = 0;
  if (!buf.ReadI32(id) || !buf.ReadString(text) || !buf.ReadU8(comb) || !ReadIdList(buf, subGoals) ||
      !ReadIdList(buf, parents) || !buf.ReadU8(f)) {
    StoryFileError = true;
    return false;
  }
  SetTitle(text.c_str());
  combination = comb;
  // Merge flags are never saved; stored bytes cannot bring them back.
  flags = static_cast<std::uint8_t>(f & GoalSavedFlags);
  // The old lists are replaced by fresh empty ones whatever the file's version.
  delete initList;
  delete exitList;
  initList = RavNewActionList();
  exitList = RavNewActionList();
  if (!initList || !exitList) {
    StoryFileError = true;
    return false;
  }
  // Files of minor version 0 carry no section lists, so such a goal keeps the empty lists made
  // above.
  if (LoadedFileMinor > 0) {
    if (!RavLoadActionList(buf, initList) || !RavLoadActionList(buf, exitList)) {
      StoryFileError = true;
      return false;
    }
  }
  // Returns false when StoryFileError was already set before this call, even if this goal read
  // cleanly.
  return !StoryFileError;
}

// Re-adding an id frees the old goal unless it is the same pointer. count_ grows only for new ids,
// so it stays equal to the map's size.
void CRavGoalTable::Add(std::int32_t id, CRavGoal* goal) {
  auto it = goals_.find(id);
  if (it != goals_.end()) {
    if (it->second != goal) delete it->second;
    it->second = goal;
    return;
  }
  goals_.emplace(id, goal);
  ++count_;
}

CRavGoal* CRavGoalTable::Find(std::int32_t id) const {
  auto it = goals_.find(id);
  return it == goals_.end() ? nullptr : it->second;
}

void CRavGoalTable::Clear() {
  // Detached first: nothing deleted here can find a half-deleted goal.
  std::map<std::int32_t, CRavGoal*> doomed;
  doomed.swap(goals_);
  count_ = 0;
  for (auto& [id, goal] : doomed) delete goal;
}

bool RavGoalTableEmpty() { return GoalTable.Count() == 0; }

void RavClearGoals() { GoalTable.Clear(); }

// Completing a goal means running its EXIT path, with all of ExecExit's once-only and parent
// wake-up rules.
void RavGoalCompleted(CRavGoal& goal) { goal.ExecExit(); }

void RavSetGoalStatus(CRavGoal& goal, std::int32_t completed, std::int32_t disabled, std::int32_t condGoal,
                      std::int32_t condFlag) {
  goal.SetStatus(completed, disabled, condGoal, condFlag);
}

void RavSetGoalMergeStatus(CRavGoal& goal, std::int32_t wasCompleted, std::int32_t wasSleeping) {
  goal.SetMergeStatus(wasCompleted, wasSleeping);
}
