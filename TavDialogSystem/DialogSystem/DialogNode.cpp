/*
 * Reads one node record field by field in file order and stops at the first short read. It then
 * normalises priority and said and reads the action list.
 */
#include "DialogNode.h"

#include "BinaryFileReader.h"

namespace tav {
namespace {
// Flag fields count only when they hold exactly 1.
bool ReadFlag(CBinaryFileReader& reader, bool& flag) {
  int32_t value = 0;
  if (!reader.ReadInt(value)) return false;
  flag = value == 1;
  return true;
}
}  // namespace

bool CDialogNode::Read(CBinaryFileReader& reader) {
  if (!reader.ReadInt(id) || !reader.ReadInt(textIndex) || !ReadFlag(reader, active) ||
      !reader.ReadString(soundName) || !reader.ReadInt(reserved[0]) ||
      !reader.ReadInt(reserved[1]) || !reader.ReadIntArray(requireTrue) ||
      !reader.ReadIntArray(requireFalse) || !reader.ReadIntArray(setTrue) ||
      !reader.ReadIntArray(setFalse) || !ReadFlag(reader, clearsQuestions) ||
      !ReadFlag(reader, once) || !reader.ReadInt(priority) || !reader.ReadInt(order) ||
      !ReadFlag(reader, enabled)) {
    return false;
  }
  // A stored 0 becomes kDefaultPriority, so in ChooseAnswer such a node loses to any nonzero
  // priority.
  if (priority == 0) priority = kDefaultPriority;
  said = false;

  int32_t count = 0;
  // Each action is two int32s, so the count is checked against 8 bytes per record before resizing.
  if (!reader.ReadInt(count) || !reader.CheckCount(count, 8)) return false;
  actions.resize(static_cast<size_t>(count));
  for (NodeAction& action : actions) {
    if (!reader.ReadInt(action.type) || !reader.ReadInt(action.target)) return false;
  }
  return true;
}

}  // namespace tav
