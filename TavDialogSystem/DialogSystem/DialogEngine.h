#pragma once
// The dialog engine: the trees of "dialogs.tav", the texts of "dialogtxt.dat",
// the event table and the state of the running conversation.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DialogNode.h"
#include "DialogTextFile.h"

namespace tav {

class CBinaryFileReader;

using EventCallback = void (*)(int event, bool value);

// One question on offer. Entries are equal when their node ids are.
struct QuestionEntry {
  int32_t nodeId = 0;
  int32_t order = 0;       // the node's order when the entry was made
  bool available = false;  // set by RefreshQuestions
};

class CDialogEngine {
 public:
  static constexpr size_t kTextUnits = 800;

  CDialogEngine() = default;
  CDialogEngine(const CDialogEngine&) = delete;
  CDialogEngine& operator=(const CDialogEngine&) = delete;

  // Loading.
  void LoadDialogSystem(const std::string& directory, EventCallback callback);
  // Null: no files; the engine stays empty.
  void LoadDialogSystem(const char* directory, EventCallback callback);
  // Reads one node record into the node table; false when it came short.
  bool ReadNode(CBinaryFileReader& reader, int32_t& id);

  // Conversation.
  bool IsNodeAvailable(int32_t id);
  void SetStartNode(int32_t id);
  void ActivateNode(int32_t id);
  void ChooseAnswer();
  bool StartDialog(int32_t dialogId);
  uint16_t* GetAnswerText();
  char* GetAnswerSoundName();
  int32_t GetAnswerNodeID() const;
  int GetNumQuestions() const;
  uint16_t* GetQuestion(int i);
  int32_t GetQuestionNodeID(int i) const;
  void SelectQuestion(int i);
  void RefreshQuestions();
  void EventChanged(int32_t event, bool value);
  void ResetDialogState();

  // State files.
  bool Save(const std::string& path) const;
  bool Load(const std::string& path);

  // Read-only views for tests and tools.
  CDialogNode* FindNode(int32_t id) const;
  CDialog* FindDialog(int32_t id) const;
  const std::map<int32_t, std::unique_ptr<CDialogNode>>& Nodes() const { return nodes_; }
  const std::map<int32_t, std::unique_ptr<CDialog>>& Dialogs() const { return dialogs_; }
  const std::map<int32_t, int32_t>& NodeDialogs() const { return nodeDialog_; }
  const std::map<int32_t, bool>& Events() const { return events_; }
  const std::vector<QuestionEntry>& Questions() const { return questions_; }
  const std::vector<int32_t>& Candidates() const { return candidates_; }
  const CDialogTextFile& TextFile() const { return textFile_; }

  // Lifetime across host callbacks: the host may replace or delete the engine
  // from inside its callback, so the exported class keeps an engine alive
  // while one of its operations runs and deletes it when the last one ends.
  void BeginUse() { ++uses_; }
  // True when the engine was retired and this was its last use.
  bool EndUse() { return --uses_ == 0 && retired_; }
  bool InUse() const { return uses_ > 0; }
  void Retire() { retired_ = true; }

 private:
  bool ReadEvent(int32_t event);
  const QuestionEntry* AvailableQuestion(int i) const;
  void RemoveQuestions(int32_t nodeId);
  void AppendQuestion(const CDialogNode& target);
  uint16_t* FetchText(CDialogNode& node);
  void LoadTrees(const std::string& directory);

  uint16_t text_[kTextUnits] = {};
  EventCallback callback_ = nullptr;
  std::map<int32_t, std::unique_ptr<CDialogNode>> nodes_;
  std::map<int32_t, std::unique_ptr<CDialog>> dialogs_;
  std::map<int32_t, int32_t> nodeDialog_;
  CDialogTextFile textFile_;
  std::vector<QuestionEntry> questions_;
  std::vector<int32_t> candidates_;
  std::map<int32_t, bool> events_;
  int uses_ = 0;
  bool retired_ = false;
};

}  // namespace tav
