#pragma once
// One line of a conversation and the dialog that groups such lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tav {

class CBinaryFileReader;

// An action run when its node is activated (CDialogEngine::ActivateNode).
struct NodeAction {
  // The types a file may give; any other does nothing.
  static constexpr int32_t kRemoveQuestion = 1;   // drop the target's questions
  static constexpr int32_t kOfferQuestion = 2;    // offer the target again as a question, if enabled
  static constexpr int32_t kOfferAnswer = 3;      // the target joins the answer candidates, if available
  static constexpr int32_t kSetStartNode = 4;     // the target becomes its dialog's one unconditional start
  static constexpr int32_t kEnableQuestion = 5;   // enable the target and offer it as a question
  static constexpr int32_t kDisableQuestion = 6;  // disable the target and drop its questions

  int32_t type = 0;
  int32_t target = 0;
};

class CDialogNode {
 public:
  // Priority that a stored 0 stands for: such a node loses to any other.
  static constexpr int32_t kDefaultPriority = 1000000;

  // Reads one node record of "dialogs.tav"; false when the file came short.
  bool Read(CBinaryFileReader& reader);
  size_t ConditionCount() const { return requireTrue.size() + requireFalse.size(); }

  int32_t id = 0;
  int32_t textIndex = 0;
  bool said = false;
  bool active = false;
  std::string soundName;
  int32_t reserved[2] = {0, 0};
  std::vector<int32_t> requireTrue;
  std::vector<int32_t> requireFalse;
  std::vector<int32_t> setTrue;
  std::vector<int32_t> setFalse;
  bool clearsQuestions = false;
  bool once = false;
  int32_t priority = 0;
  int32_t order = 0;
  bool enabled = false;
  std::vector<NodeAction> actions;
};

class CDialog {
 public:
  int32_t id = 0;
  std::vector<int32_t> nodeIds;  // in file order
};

}  // namespace tav
