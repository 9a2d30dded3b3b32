/*
 * Loads the dialog trees into id-keyed tables of nodes and dialogs, plus a node-to-dialog map,
 * then opens the text file and runs conversations over them. StartDialog gathers a dialog's
 * candidate answers and ChooseAnswer narrows them. ActivateNode then applies the chosen node's
 * actions and event changes to the question list, candidates and event table. SelectQuestion
 * repeats that cycle from a question the host picked. Availability reads the event table, which
 * the host updates through EventChanged and which Save and Load persist together with each node's
 * active, said and enabled flags.
 */
#include "DialogEngine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "BinaryFileReader.h"
#include "plat/debug_output.h"
#include "plat/message_box.h"

namespace tav {
namespace {

// Smallest node record: 16 int32 fields with every count and length 0.
constexpr uint64_t kMinNodeRecord = 16 * 4;

void Debug(const std::string& text) { OutputDebugStringA(text.c_str()); }

// Appends the value's four bytes lowest first, the order LoadLE32 reads back; for example, 1
// becomes 01 00 00 00.
void Put32(std::vector<unsigned char>& out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

}  // namespace

// ---------------------------------------------------------------- loading

void CDialogEngine::LoadDialogSystem(const std::string& directory, EventCallback callback) {
  callback_ = callback;
  LoadTrees(directory);
  // The text file is opened whether or not the trees loaded, and any candidates left over are
  // dropped.
  textFile_.Open(directory);
  candidates_.clear();
}

void CDialogEngine::LoadDialogSystem(const char* directory, EventCallback callback) {
  if (directory) {
    LoadDialogSystem(std::string(directory), callback);
  } else {
    // With no directory nothing is read; only the callback is kept.
    callback_ = callback;
    candidates_.clear();
  }
}

bool CDialogEngine::ReadNode(CBinaryFileReader& reader, int32_t& id) {
  auto node = std::make_unique<CDialogNode>();
  // A node cut short is discarded, and since the reader's failure is sticky, every later read in
  // LoadTrees fails too.
  if (!node->Read(reader)) return false;
  id = node->id;
  nodes_[id] = std::move(node);  // a repeated id replaces the earlier node
  return true;
}

void CDialogEngine::LoadTrees(const std::string& directory) {
  // After the header the reader consumes come two ignored ints and the dialog count; each dialog
  // then gives its id, its node count and that many node records.
  const std::string path = directory + "\\dialogs.tav";
  CBinaryFileReader reader(path);
  if (!reader.IsOpen()) {
    Debug("Dialog file missing: " + HostPath(path) + "\n");
    return;
  }
  int32_t reserved = 0, dialogCount = 0;
  bool whole = reader.ReadInt(reserved) && reader.ReadInt(reserved) && reader.ReadInt(dialogCount);
  if (whole) {
    // Counts are only trusted as far as the file goes: every record is read
    // in full or loading stops, keeping what was read before it.
    whole = dialogCount >= 0;
    for (int32_t d = 0; d < dialogCount && reader.Good(); ++d) {
      int32_t id = 0, nodeCount = 0;
      if (!reader.ReadInt(id) || !reader.ReadInt(nodeCount)) break;
      if (nodeCount < 0) {
        whole = false;
        break;
      }
      auto dialog = std::make_unique<CDialog>();
      dialog->id = id;
      if (nodeCount > 0) {
        // The reservation is capped by the bytes left, because a node needs at least 64 bytes; a
        // count of one billion with 640 bytes left reserves 10.
        dialog->nodeIds.reserve(static_cast<size_t>(
            std::min<uint64_t>(static_cast<uint64_t>(nodeCount), reader.Remaining() / kMinNodeRecord)));
      }
      for (int32_t n = 0; n < nodeCount; ++n) {
        int32_t nodeId = 0;
        if (!ReadNode(reader, nodeId)) break;
        dialog->nodeIds.push_back(nodeId);
        // A node id listed in two dialogs belongs to the one read last.
        nodeDialog_[nodeId] = id;
      }
      // A dialog cut short keeps the nodes read in full.
      dialogs_[id] = std::move(dialog);
    }
  }
  // Damage is reported for a negative count as well as for a read that came short.
  if (!whole || !reader.Good()) {
    Debug("Dialog file damaged, loaded as far as it is whole: " + HostPath(path) + "\n");
  }
}

// ---------------------------------------------------------------- conversation

CDialogNode* CDialogEngine::FindNode(int32_t id) const {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : it->second.get();
}

CDialog* CDialogEngine::FindDialog(int32_t id) const {
  auto it = dialogs_.find(id);
  return it == dialogs_.end() ? nullptr : it->second.get();
}

bool CDialogEngine::ReadEvent(int32_t event) {
  // An event never seen counts as false and is entered, so a save keeps it.
  return events_.try_emplace(event, false).first->second;
}

bool CDialogEngine::IsNodeAvailable(int32_t id) {
  const CDialogNode* node = FindNode(id);
  if (!node) return false;
  // In this order, stopping at the first failing test: the events read are
  // the ones entered into the event table.
  for (int32_t event : node->requireTrue) {
    if (!ReadEvent(event)) return false;
  }
  for (int32_t event : node->requireFalse) {
    if (ReadEvent(event)) return false;
  }
  // Once-only nodes drop out after their text was fetched, since FetchText sets said.
  if (node->once && node->said) return false;
  return node->enabled;
}

void CDialogEngine::SetStartNode(int32_t id) {
  // Every condition-free node of the owning dialog is deactivated first, so the new start is that
  // dialog's only unconditional active node; conditional nodes keep their flag. An id in no dialog
  // is only activated.
  auto owner = nodeDialog_.find(id);
  if (owner != nodeDialog_.end()) {
    if (const CDialog* dialog = FindDialog(owner->second)) {
      for (int32_t nodeId : dialog->nodeIds) {
        CDialogNode* node = FindNode(nodeId);
        if (node && node->requireTrue.empty() && node->requireFalse.empty()) node->active = false;
      }
    }
  }
  if (CDialogNode* node = FindNode(id)) node->active = true;
}

void CDialogEngine::RemoveQuestions(int32_t nodeId) {
  // Removes every entry for the node, however many there are.
  std::erase_if(questions_, [nodeId](const QuestionEntry& q) { return q.nodeId == nodeId; });
}

void CDialogEngine::AppendQuestion(const CDialogNode& target) {
  // The order is copied now, and available stays false until RefreshQuestions runs.
  questions_.push_back(QuestionEntry{target.id, target.order, false});
}

void CDialogEngine::ActivateNode(int32_t id) {
  // Nodes live as long as the engine, which outlives this call even when the
  // host replaces it from the callback, so the pointer stays valid.
  CDialogNode* node = FindNode(id);
  if (!node) return;
  // Clearing comes before the actions, so questions the actions offer survive it.
  if (node->clearsQuestions) questions_.clear();

  for (const NodeAction& action : node->actions) {
    CDialogNode* target = FindNode(action.target);
    if (!target) continue;
    switch (action.type) {
      case NodeAction::kRemoveQuestion:
        RemoveQuestions(target->id);
        break;
      case NodeAction::kOfferQuestion:
        // An already active question-clearing node offers nothing through this action, though
        // kEnableQuestion still appends.
        if ((node->active && node->clearsQuestions) || !target->enabled) break;
        RemoveQuestions(target->id);
        AppendQuestion(*target);
        break;
      case NodeAction::kOfferAnswer:
        // Nothing stops the same node from being pushed twice when two actions offer it.
        if (IsNodeAvailable(target->id)) candidates_.push_back(target->id);
        break;
      case NodeAction::kSetStartNode:
        SetStartNode(target->id);
        break;
      case NodeAction::kEnableQuestion:
        target->enabled = true;
        RemoveQuestions(target->id);
        AppendQuestion(*target);
        break;
      case NodeAction::kDisableQuestion:
        target->enabled = false;
        RemoveQuestions(target->id);
        break;
      default:
        break;
    }
  }

  // The host hears of each change before it is stored; the event lists of a
  // node never change, and the callback may call back into the engine.
  for (size_t i = 0; i < node->setFalse.size(); ++i) {
    const int32_t event = node->setFalse[i];
    if (callback_) callback_(event, false);
    events_[event] = false;
  }
  for (size_t i = 0; i < node->setTrue.size(); ++i) {
    const int32_t event = node->setTrue[i];
    if (callback_) callback_(event, true);
    events_[event] = true;
  }

  // A stable sort keeps entries with equal order in the order they were offered.
  std::stable_sort(questions_.begin(), questions_.end(),
                   [](const QuestionEntry& a, const QuestionEntry& b) { return a.order < b.order; });
}

void CDialogEngine::ChooseAnswer() {
  // Candidates are checked when added, and nodes are never removed.
  std::erase_if(candidates_, [this](int32_t id) { return FindNode(id) == nullptr; });
  if (candidates_.empty()) return;

  // Lower priority wins. For example, A (5, once), B (5) and C (7) leave A and B here, and then
  // only A below, because one of them is once-only.
  int32_t lowest = FindNode(candidates_.front())->priority;
  for (int32_t id : candidates_) lowest = std::min(lowest, FindNode(id)->priority);
  std::erase_if(candidates_, [&](int32_t id) { return FindNode(id)->priority != lowest; });

  if (candidates_.size() > 1 &&
      std::any_of(candidates_.begin(), candidates_.end(), [this](int32_t id) { return FindNode(id)->once; })) {
    std::erase_if(candidates_, [this](int32_t id) { return !FindNode(id)->once; });
  }

  // A remaining tie goes to the nodes with the most event conditions; several may still remain,
  // and callers take the front one, the earliest added.
  if (candidates_.size() > 1) {
    size_t most = 0;
    for (int32_t id : candidates_) most = std::max(most, FindNode(id)->ConditionCount());
    std::erase_if(candidates_, [&](int32_t id) { return FindNode(id)->ConditionCount() != most; });
  }
}

bool CDialogEngine::StartDialog(int32_t dialogId) {
  // Questions are cleared even when the dialog is unknown.
  questions_.clear();
  const CDialog* dialog = FindDialog(dialogId);
  if (!dialog) return false;

  candidates_.clear();
  for (int32_t nodeId : dialog->nodeIds) {
    const CDialogNode* node = FindNode(nodeId);
    // Only active nodes whose conditions hold can open the dialog.
    if (node && node->active && IsNodeAvailable(nodeId)) candidates_.push_back(nodeId);
  }
  if (candidates_.empty()) return false;

  ChooseAnswer();
  const int32_t answer = candidates_.front();
  ActivateNode(answer);
  RefreshQuestions();
  return true;
}

const QuestionEntry* CDialogEngine::AvailableQuestion(int i) const {
  if (i < 0) return nullptr;
  for (const QuestionEntry& entry : questions_) {
    // i counts only available entries: with entries available, unavailable, available, i = 1 gives
    // the third.
    if (entry.available && i-- == 0) return &entry;
  }
  return nullptr;
}

void CDialogEngine::SelectQuestion(int i) {
  const QuestionEntry* entry = AvailableQuestion(i);
  if (!entry) return;
  const int32_t question = entry->nodeId;
  // The chosen question leaves the list before its node runs, so its own actions can offer it
  // again.
  RemoveQuestions(question);
  candidates_.clear();

  ActivateNode(question);
  ChooseAnswer();
  if (candidates_.empty()) return;  // no answer: the questions stay unrefreshed
  const int32_t answer = candidates_.front();
  ActivateNode(answer);
  RefreshQuestions();
}

void CDialogEngine::RefreshQuestions() {
  for (QuestionEntry& entry : questions_) entry.available = IsNodeAvailable(entry.nodeId);
}

uint16_t* CDialogEngine::FetchText(CDialogNode& node) {
  // Fetching text marks the node said, which once-only nodes test; the buffer is shared, so each
  // fetch overwrites the text returned before.
  node.said = true;
  textFile_.GetText(node.textIndex, text_, kTextUnits);
  return text_;
}

uint16_t* CDialogEngine::GetAnswerText() {
  if (candidates_.empty()) return nullptr;
  CDialogNode* node = FindNode(candidates_.front());
  return node ? FetchText(*node) : nullptr;
}

char* CDialogEngine::GetAnswerSoundName() {
  if (candidates_.empty()) return nullptr;
  CDialogNode* node = FindNode(candidates_.front());
  // The pointer is into the node's own string and is valid while the node lives.
  return node ? node->soundName.data() : nullptr;
}

int32_t CDialogEngine::GetAnswerNodeID() const { return candidates_.empty() ? -1 : candidates_.front(); }

int CDialogEngine::GetNumQuestions() const {
  return static_cast<int>(std::count_if(questions_.begin(), questions_.end(),
                                        [](const QuestionEntry& q) { return q.available; }));
}

uint16_t* CDialogEngine::GetQuestion(int i) {
  const QuestionEntry* entry = AvailableQuestion(i);
  if (!entry) return nullptr;
  CDialogNode* node = FindNode(entry->nodeId);
  return node ? FetchText(*node) : nullptr;
}

int32_t CDialogEngine::GetQuestionNodeID(int i) const {
  const QuestionEntry* entry = AvailableQuestion(i);
  return entry ? entry->nodeId : -1;
}

// The host's own changes are stored without calling back.
void CDialogEngine::EventChanged(int32_t event, bool value) { events_[event] = value; }

void CDialogEngine::ResetDialogState() {
  // Shows a message box, then clears only the running conversation; nodes and events keep their
  // state.
  MessageBoxA(nullptr, "No go", nullptr, MB_OK);
  candidates_.clear();
  questions_.clear();
}

// ---------------------------------------------------------------- state files

bool CDialogEngine::Save(const std::string& path) const {
  std::vector<unsigned char> bytes;
  // Layout: version 1, event count, 5 bytes per event, node count, 7 bytes per node; with 2 events
  // and 3 nodes that is 4 + 4 + 10 + 4 + 21 = 43 bytes, as reserved.
  bytes.reserve(12 + events_.size() * 5 + nodes_.size() * 7);
  Put32(bytes, 1);
  Put32(bytes, static_cast<int32_t>(events_.size()));
  // Maps iterate in ascending key order, so records are written sorted by id.
  for (const auto& [event, value] : events_) {
    Put32(bytes, event);
    bytes.push_back(value ? 1 : 0);
  }
  Put32(bytes, static_cast<int32_t>(nodes_.size()));
  for (const auto& [id, node] : nodes_) {
    Put32(bytes, id);
    bytes.push_back(node->active ? 1 : 0);
    bytes.push_back(node->said ? 1 : 0);
    bytes.push_back(node->enabled ? 1 : 0);
  }
  return ReplaceFile(path, bytes);
}

bool CDialogEngine::Load(const std::string& path) {
  CBinaryFileReader reader(path);  // takes the version, which is not checked
  int32_t count = 0;
  if (!reader.Good() || !reader.ReadInt(count) || count < 0) return false;

  // The table is cleared only once the event count has been read; a record cut short returns false
  // with the events read before it already stored.
  events_.clear();
  for (int32_t i = 0; i < count; ++i) {
    int32_t event = 0;
    unsigned char value = 0;
    if (!reader.ReadInt(event) || !reader.ReadBytes(&value, 1)) return false;
    events_[event] = value != 0;  // a repeated id: the last record wins
  }

  if (!reader.ReadInt(count) || count < 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t id = 0;
    unsigned char flags[3];
    if (!reader.ReadInt(id) || !reader.ReadBytes(flags, 3)) return false;
    // Records for ids the loaded trees lack are read and skipped.
    if (CDialogNode* node = FindNode(id)) {
      node->active = flags[0] != 0;
      node->said = flags[1] != 0;
      node->enabled = flags[2] != 0;
    }
  }
  return true;
}

}  // namespace tav
