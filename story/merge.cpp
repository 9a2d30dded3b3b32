// Merge of a running game into a new story version: PrepareMerge writes the
// old facts and goal states as story text, Merge replays it against the new
// story and reconciles the goals. A value that story text cannot carry is
// written in the merge file's own form, which only that replay reads.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "RavEngine.h"
#include "RavFile.h"
#include "RavFunctions.h"
#include "RavGoals.h"
#include "RavLanguage.h"
#include "RavLog.h"
#include "RavNetworkHooks.h"
#include "RavStoryFile.h"
#include "RavValue.h"

namespace {
constexpr const char* kMergeFile = "story_merge.dat";
// The longest string literal the scanner keeps whole.
constexpr std::size_t kMaxLiteral = 1023;

void AppendHex(std::string& text, const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  for (unsigned char c : bytes) {
    text.push_back(kDigits[c >> 4]);
    text.push_back(kDigits[c & 15]);
  }
}

// The merge file's own form of a value that has no story literal: "@s" and a
// string's bytes in hexadecimal, "@o" and an object's name the same way, "@r"
// and the eight hexadecimal digits of a REAL's bits, "@u" a value of no type
// (what a merge leaves of an object the new story lacks). The scanner reads
// them back only while Merge replays the file. False when nothing carries
// the value: an object without a name.
bool MergeForm(const CRavTypedValue& value, std::string& text) {
  const std::uint32_t type = value.GetType();
  if (type == TypeUnknown) {
    text = "@u";
    return true;
  }
  if (type == TypeReal) {
    char bits[16];
    RavFormat(bits, sizeof bits, "@r%08x", static_cast<unsigned>(static_cast<std::uint32_t>(value.Word())));
    text = bits;
    return true;
  }
  if (type == TypeString) {
    text = "@s";
    AppendHex(text, value.AsString() ? value.AsString() : "");
    return true;
  }
  if (type < TypeFirstObject || value.IsObjectWithHandle() || value.Name().empty()) return false;
  text = "@o";
  AppendHex(text, value.Name());
  return true;
}

// How the scanner reads a REAL literal back: as a double, then a float
// (beyond the float range: infinity).
float ReadBackReal(const std::string& text) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  double v = 0.0;
  auto [ptr, ec] = std::from_chars(p, end, v);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    const char* e = std::strpbrk(p, "eE");
    v = (e != nullptr && e[1] == '-') ? 0.0 : std::numeric_limits<double>::infinity();
  }
  if (negative) v = -v;
  if (v > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (v < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// The literal form of a REAL: digits, a '.', at least one digit after it and
// an optional exponent.
std::string RealLiteral(const char* printed) {
  std::string s = printed;
  std::size_t e = s.find_first_of("eE");
  std::string mantissa = s.substr(0, e);
  std::string exponent = e == std::string::npos ? "" : s.substr(e);
  if (mantissa.find('.') == std::string::npos) mantissa += ".0";
  else if (mantissa.back() == '.') mantissa += "0";
  return mantissa + exponent;
}

bool SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

enum class FactForm { StoryText, MergeForm, None };

// The values as literals separated by ", ": story literals where the
// language has one, else the merge file's own form; None when a value has
// neither.
FactForm FactText(const std::vector<CRavTypedValue>& row, std::string& text) {
  text.clear();
  FactForm form = FactForm::StoryText;
  std::string literal;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (!RavMergeLiteral(row[i], literal)) {
      if (!MergeForm(row[i], literal)) return FactForm::None;
      form = FactForm::MergeForm;
    }
    if (i > 0) text += ", ";
    text += literal;
  }
  return form;
}

// The readable form of a fact for the log and the host.
std::string PrintedFact(const char* name, const std::vector<CRavTypedValue>& row) {
  std::string text = name;
  text += "(";
  char value[1100];
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) text += ", ";
    row[i].Print(value, sizeof value);
    for (const char* p = value; *p; ++p) text += *p == '\n' ? ' ' : *p;
  }
  return text + ")";
}

// The merge file's text: the facts of every Ravelo query as an INIT block,
// then the status of every goal. False, reported, when a fact holds a value
// that no form carries: the game cannot be merged without losing it.
bool MergeFileText(std::string& out) {
  out = "INIT\n{\n";
  std::vector<std::vector<CRavTypedValue>> rows;
  std::string text;
  for (const CRavFunctionDef* def : FunctionTable) {
    if (def->kind != FunctionRavQuery) continue;
    RavFunctionFacts(*def, rows);
    for (const auto& row : rows) {
      const FactForm form = FactText(row, text);
      if (form == FactForm::None) {
        CRavLogLine line;
        line.Format("Could not write fact %s to temporary dat file \"story_merge.dat\".",
                    PrintedFact(def->Name(), row).c_str());
        ErrorMessage(line.Text());
        line.Add("\n");
        WriteLog(line.Text());
        return false;
      }
      // The log says in story terms what the merge file holds in its own.
      if (form == FactForm::MergeForm)
        RavLogFormat("PrepareMerge: fact %s is written in the merge file's own form\n",
                     PrintedFact(def->Name(), row).c_str());
      out.append(def->Name()).append("(").append(text).append(");\n");
    }
  }
  out += "}\n\n";
  char line[96];
  for (const auto& [id, goal] : GoalTable.Goals()) {
    RavFormat(line, sizeof line, "Goal(%d).MergeStatus(%d,%d,0,0);\n", static_cast<int>(id),
              goal->IsCompleted() ? 1 : 0, goal->IsSleeping() ? 1 : 0);
    out += line;
  }
  return true;
}
}  // namespace

bool RavMergeLiteral(const CRavTypedValue& value, std::string& text) {
  char buffer[64];
  const std::uint32_t type = value.GetType();
  if (type == TypeInteger) {
    RavFormat(buffer, sizeof buffer, "%d", static_cast<int>(value.AsInteger()));
    text = buffer;
    return true;
  }
  if (type == TypeReal) {
    const float v = value.AsReal();
    if (std::isnan(v)) return false;
    if (std::isinf(v)) {
      text = v > 0 ? "1.0e39" : "-1.0e39";
      return true;
    }
    // The shortest form that the scanner reads back to the same float.
    for (int precision = 6; precision <= 17; ++precision) {
      RavFormat(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(v));
      text = RealLiteral(buffer);
      if (SameFloat(ReadBackReal(text), v)) return true;
    }
    return false;
  }
  if (type == TypeString) {
    const char* s = value.AsString();
    if (!s) s = "";
    if (std::strchr(s, '"') || std::strchr(s, '\n') || std::strlen(s) > kMaxLiteral) return false;
    text.assign(1, '"');
    text.append(s);
    text.push_back('"');
    return true;
  }
  // A named object of any object type; one known only by a handle has no name.
  if (type >= TypeFirstObject && !value.IsObjectWithHandle() && RavScansAsIdentifier(value.Name())) {
    text = value.Name();
    return true;
  }
  return false;
}

bool CRavelo::PrepareMerge() {
  // Deleting the story from inside a host callback would pull it out from
  // under the operation that called the host.
  if (HostCallDepth > 0) return false;
  WriteLog("\n\n### PrepareMerge()\n");
  if (NoStoryLoaded()) {
    ErrorMessage("Currently no story loaded.");
    WriteLog("Currently no story loaded.\n");
    return false;
  }
  // Made before the file is touched: a game that cannot be carried whole
  // stays as it is, and so does an earlier merge file.
  std::string text;
  if (!MergeFileText(text)) return false;
  std::FILE* f = RavOpenFile(kMergeFile, "w");
  if (!f) {
    ErrorMessage("Could not open temporary dat file \"story_merge.dat\" for writing.");
    WriteLog("Could not open temporary dat file \"story_merge.dat\" for writing.\n");
    return false;
  }
  bool ok = RavWriteFile(f, text.data(), text.size());
  ok = RavCloseFile(f) && ok;
  if (!ok) {
    // The running game is kept: without its merge file it could not be
    // carried into the new story.
    ErrorMessage("Could not write temporary dat file \"story_merge.dat\".");
    WriteLog("Could not write temporary dat file \"story_merge.dat\".\n");
    return false;
  }
  DeleteAllData();
  WriteLog("\n\n### PrepareMerge() successfully completed.\n");
  return true;
}

bool CRavelo::Merge() {
  if (HostCallDepth > 0) return false;
  WriteLog("\n\n### Merge\n");
  const std::uint32_t old = EngineFlags;
  if (FlagSet(OptionDebugTrace)) WriteLog("\nMerge: import facts and goal status:\n");
  EngineFlags = PatchMode | SuppressHostCalls | SuppressGoalSections | OptionDebugTrace | ResolveObjects;
  // The engine's own file: its replay also reads what only PrepareMerge writes.
  RavScannerReadMergeForms(true);
  const bool replayed = _RunPatchFile(kMergeFile, "r");
  // However the replay ended: this also lets go of its last long literal.
  RavScannerReadMergeForms(false);
  if (!replayed) {
    // Host calls and goal sections must not stay suppressed, nor be saved so.
    EngineFlags = old;
    return false;
  }
  if (FlagSet(OptionDebugTrace)) WriteLog("\nMerge: checking goal states:\n");
  EngineFlags = (old & OptionMask) | OptionDebugTrace | ResolveObjects;

  std::vector<std::int32_t> ids;
  for (const auto& [id, goal] : GoalTable.Goals()) ids.push_back(id);
  for (std::int32_t id : ids) {
    CRavGoal* goal = GoalTable.Find(id);
    if (!goal) continue;
    const std::uint8_t f = goal->flags;
    if (!(f & GoalMergeStatusSet)) {
      // New in this story.
      if (f & GoalCompletedFlag) RavExecuteActionList(goal->exitList);
      else if (!(f & GoalRulesDisabled)) RavExecuteActionList(goal->initList);
    } else if (f & GoalWasCompleted) {
      goal->ExecExit();
    } else if (f & GoalCompletedFlag) {
      RavExecuteActionList(goal->exitList);
    } else if ((f & GoalWasSleeping) && !(f & GoalRulesDisabled)) {
      RavExecuteActionList(goal->initList);
    }
  }
  if (FlagSet(OptionDebugTrace)) WriteLog("\n\n### The merging is completed.\n");
  return true;
}
