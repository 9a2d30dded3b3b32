#pragma once
// Actions and action lists: the THEN part of a rule, the INIT and EXIT
// sections of a goal and the global INIT section. An action calls a function
// by name, completes a goal (goal id > 0) or runs a debug hook (goal id < 0).
#include <cstddef>
#include <cstdint>
#include <vector>

class CRavFunctionDef;
class CRavParameterList;
class CRavReteNode;
class CRavSmartBuf;

class CRavTextBuf;

class CRavAction {
 public:
  // A call by name; the action owns `arguments` (null = no arguments).
  CRavAction(const char* name, CRavParameterList* arguments);
  // A goal completion (id > 0) or a debug hook (id < 0); 0 makes the empty
  // record a compile error leaves behind.
  explicit CRavAction(std::int32_t goalId = 0);
  ~CRavAction();
  CRavAction(const CRavAction&) = delete;
  CRavAction& operator=(const CRavAction&) = delete;

  std::size_t ArgumentCount() const;
  // Runs the action (the interpreter is in action_exec.cpp).
  void Execute();
  bool Save(CRavSmartBuf& buf) const;
  // Reads a record into this (empty) action.
  bool Load(CRavSmartBuf& buf);

  char* name = nullptr;                    // owned; null for goal and hook actions
  CRavParameterList* arguments = nullptr;  // owned
  std::uint8_t notFlag = 0;                // 1: delete a fact instead of adding it
  std::int32_t goalId = 0;

 private:
  // The function the name and arity find, looked up again only after the
  // function table changed.
  CRavFunctionDef* Function();
  // The call's trace line, without and with its suffix.
  void AddCallTrace(CRavTextBuf& line) const;
  void WriteCallTrace(const char* suffix) const;
  // Execute, one step per kind of action.
  void CompleteGoal(bool trace);
  void ReportUnknownFunction(bool trace) const;
  void SendPatchEvent(const CRavFunctionDef& def, CRavReteNode* node);  // events and TAV queries, patch mode only
  void CallHost(const CRavFunctionDef& def, bool trace);
  void ChangeFact(CRavReteNode& node, bool trace);  // Ravelo queries: add or, with NOT, delete
  void CallProcedure(CRavReteNode& node, bool trace);
  CRavFunctionDef* function_ = nullptr;
  std::uint64_t functionGeneration_ = 0;
  std::size_t functionArity_ = 0;
};

class CRavActionListBase {
 public:
  virtual ~CRavActionListBase() = default;
};

class CRavActionList : public CRavActionListBase {
 public:
  CRavActionList() = default;
  ~CRavActionList() override { Clear(); }
  CRavActionList(const CRavActionList&) = delete;
  CRavActionList& operator=(const CRavActionList&) = delete;

  // Takes ownership of `action`.
  void Append(CRavAction* action) { actions_.push_back(action); }
  // Deletes every action and empties the list.
  void Clear();
  // Runs every action in order.
  void Execute();
  bool Save(CRavSmartBuf& buf) const;
  // Appends the actions of a list record.
  bool Load(CRavSmartBuf& buf);
  // Hands every action over to the caller, leaving the list empty.
  std::vector<CRavAction*> Release();

  std::size_t Count() const { return actions_.size(); }
  bool Empty() const { return actions_.empty(); }
  CRavAction* At(std::size_t i) const { return actions_[i]; }

 private:
  std::vector<CRavAction*> actions_;
};
