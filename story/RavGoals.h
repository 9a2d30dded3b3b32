#pragma once
// Goals (quests, chapters) and the goal table.
#include <cstdint>
#include <map>
#include <vector>

class CRavActionList;

enum : std::uint8_t {
  GoalCompletedFlag = 1,
  GoalRulesDisabled = 2,
  GoalExitStarted = 4,
  GoalMergeStatusSet = 32,
  GoalWasCompleted = 64,
  GoalWasSleeping = 128,
};

class CRavGoal {
 public:
  // A new goal: empty INIT and EXIT lists, no title, combination 0 (OR),
  // no sub-goals or parents, flags 0.
  explicit CRavGoal(std::int32_t id);
  ~CRavGoal();
  CRavGoal(const CRavGoal&) = delete;
  CRavGoal& operator=(const CRavGoal&) = delete;

  // Replaces the title with a copy of `text` (null clears it).
  void SetTitle(const char* text);

  CRavActionList* initList = nullptr;  // owned
  CRavActionList* exitList = nullptr;  // owned
  std::int32_t id = 0;
  char* title = nullptr;  // owned; null when the story gave none
  std::uint32_t combination = 0;  // 1: all sub-goals, 0: any one
  std::vector<std::int32_t> subGoals;
  std::vector<std::int32_t> parents;
  std::uint8_t flags = 0;
};

class CRavGoalTable {
 public:
  CRavGoalTable() = default;
  ~CRavGoalTable() { Clear(); }
  CRavGoalTable(const CRavGoalTable&) = delete;
  CRavGoalTable& operator=(const CRavGoalTable&) = delete;

  // Stores `goal` under `id`, deleting a goal already stored there.
  void Add(std::int32_t id, CRavGoal* goal);
  CRavGoal* Find(std::int32_t id) const;
  // Deletes every goal.
  void Clear();
  std::uint32_t Count() const { return count_; }
  // Goals in ascending id order.
  const std::map<std::int32_t, CRavGoal*>& Goals() const { return goals_; }

 private:
  std::uint32_t count_ = 0;
  std::map<std::int32_t, CRavGoal*> goals_;
};

extern CRavGoalTable GoalTable;
