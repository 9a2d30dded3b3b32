// Goal records and the goal table.
#include "RavGoals.h"

#include "RavActions.h"
#include "RavEngine.h"
#include "RavNetworkHooks.h"

CRavGoalTable GoalTable;

CRavGoal::CRavGoal(std::int32_t goalId)
    : initList(new CRavActionList), exitList(new CRavActionList), id(goalId) {}

CRavGoal::~CRavGoal() {
  delete initList;
  delete exitList;
  delete[] title;
}

void CRavGoal::SetTitle(const char* text) {
  delete[] title;
  title = RavStrDup(text);
}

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
  for (auto& [id, goal] : goals_) delete goal;
  goals_.clear();
  count_ = 0;
}

bool RavGoalTableEmpty() { return GoalTable.Count() == 0; }

void RavClearGoals() { GoalTable.Clear(); }
