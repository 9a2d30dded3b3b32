#pragma once
// Goals (quests, chapters) and the goal table. A goal's rules fire only while
// it is active; completing it runs its EXIT section and may wake its parents,
// whose INIT sections then run.
#include <cstdint>
#include <map>
#include <vector>

#include "RavEngine.h"

class CRavActionList;
class CRavSmartBuf;

enum : std::uint8_t {
  GoalCompletedFlag = 1,   // the EXIT section has run
  GoalRulesDisabled = 2,   // sleeping (or completed): the goal's rules do not fire
  GoalExitStarted = 4,     // completion has begun
  GoalMergeStatusSet = 32,  // a MergeStatus statement was applied
  GoalWasCompleted = 64,   // completed in the old story (with 32)
  GoalWasSleeping = 128,   // sleeping in the old story (with 32)
  GoalSavedFlags = 31,     // the flags a story file keeps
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

  // Completes the goal: its rules stop, its EXIT list runs, its parents are
  // offered to wake. Nothing when it is completed already.
  void ExecExit();
  // Activates a sleeping goal and runs its INIT list.
  void ExecInit();
  // On a parent whose sub-goal completed: wakes it when its sub-goals allow.
  void WakeIfSatisfied();
  // A patch file's `Goal(n).SetStatus(completed, disabled, condGoal, condFlag);`.
  void SetStatus(std::int32_t completed, std::int32_t disabled, std::int32_t condGoal,
                 std::int32_t condFlag);
  // A `Goal(n).MergeStatus(wasCompleted, wasSleeping, 0, 0);` statement.
  void SetMergeStatus(std::int32_t wasCompleted, std::int32_t wasSleeping);

  // The story-file record.
  bool Save(CRavSmartBuf& buf) const;
  // Reads a record into this goal; a failed read sets StoryFileError.
  bool Load(CRavSmartBuf& buf);

  bool IsCompleted() const { return (flags & GoalCompletedFlag) != 0; }
  bool IsSleeping() const { return (flags & (GoalCompletedFlag | GoalRulesDisabled)) == GoalRulesDisabled; }
  bool IsActive() const { return (flags & (GoalCompletedFlag | GoalRulesDisabled)) == 0; }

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

// What actions and patch statements reach (declared for the network and the
// compile driver too).
void RavGoalCompleted(CRavGoal& goal);
void RavSetGoalStatus(CRavGoal& goal, std::int32_t completed, std::int32_t disabled,
                      std::int32_t condGoal, std::int32_t condFlag);
void RavSetGoalMergeStatus(CRavGoal& goal, std::int32_t wasCompleted, std::int32_t wasSleeping);
