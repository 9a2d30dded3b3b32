// Goal completion and the debug hooks as actions reach them. The goal
// transitions and the reports come with the goal and report code, which
// replaces this file; until then a completed goal stops its rules, runs its
// EXIT section, and wakes parents whose sub-goals are done.
#include "RavActions.h"
#include "RavEngine.h"
#include "RavGoals.h"
#include "RavLog.h"
#include "RavNetworkBuild.h"
#include "RavNetworkHooks.h"

namespace {
void Heading(const CRavGoal& goal, const char* section, bool end) {
  if (!FlagSet(OptionDebugTrace)) return;
  if (goal.title) {
    if (end)
      LogFormat("exec %s section of goal %s (#%d) END\n\n", section, goal.title, static_cast<int>(goal.id));
    else
      LogFormat("\nexec %s section of goal %s (#%d):\n", section, goal.title, static_cast<int>(goal.id));
  } else {
    if (end)
      LogFormat("exec %s section of goal #%d:END\n\n", section, static_cast<int>(goal.id));
    else
      LogFormat("\nexec %s section of goal #%d:\n", section, static_cast<int>(goal.id));
  }
}

void RunSection(CRavActionList* list) {
  if (FlagSet(SuppressGoalSections)) {
    if (FlagSet(OptionDebugTrace)) WriteLog("\t(supressed)\n");
  } else if (list) {
    list->Execute();
  }
}

void ExecInit(CRavGoal& goal) {
  if (!(goal.flags & GoalRulesDisabled)) return;
  goal.flags &= static_cast<std::uint8_t>(~(GoalCompletedFlag | GoalRulesDisabled));
  Heading(goal, "INIT", false);
  RunSection(goal.initList);
  Heading(goal, "INIT", true);
}

void WakeIfSatisfied(CRavGoal& goal) {
  if (!(goal.flags & GoalRulesDisabled) || (goal.flags & GoalExitStarted)) return;
  if (goal.combination == 1) {
    for (std::int32_t sub : goal.subGoals) {
      const CRavGoal* g = GoalTable.Find(sub);
      if (!g || !(g->flags & GoalCompletedFlag)) return;
    }
  }
  ExecInit(goal);
}
}  // namespace

void RavGoalCompleted(CRavGoal& goal) {
  if (goal.flags & GoalCompletedFlag) return;
  goal.flags |= GoalRulesDisabled | GoalExitStarted;
  Heading(goal, "EXIT", false);
  RunSection(goal.exitList);
  goal.flags |= GoalCompletedFlag;
  for (std::int32_t parentId : goal.parents) {
    if (CRavGoal* parent = GoalTable.Find(parentId)) WakeIfSatisfied(*parent);
  }
  Heading(goal, "EXIT", true);
}

void RavRunDebugHook(std::int32_t) {}

// Patch statements on goals: Goal(n).SetStatus(...) and Goal(n).MergeStatus(...).
void RavSetGoalStatus(CRavGoal&, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void RavSetGoalMergeStatus(CRavGoal&, std::int32_t, std::int32_t) {}
