// The exported engine operations: lifecycle, log, compile, new game, events,
// options.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "RavEngine.h"
#include "RavFile.h"
#include "RavFunctions.h"
#include "RavLanguage.h"
#include "RavLists.h"
#include "RavLog.h"
#include "RavNetworkHooks.h"
#include "RavSource.h"
#include "RavSymbols.h"
#include "RavVariables.h"

namespace {
// Copies of CRavelo share one global INIT list; it is freed with the last.
void Retain(CRavActionList* list) {
  // Each CRavelo that holds the list adds one to its share count. A null list, which
  // RavNewActionList returns when allocation fails, is never counted.
  if (list) ++RavState.initListShares[list];
}

void Release(CRavActionList* list) {
  if (!list) return;
  auto& counts = RavState.initListShares;
  auto it = counts.find(list);
  // A list with no entry in the share map is deleted at once. Otherwise the list and its entry go
  // only when the count reaches zero, so the last holder frees it.
  if (it == counts.end() || --it->second == 0) {
    if (it != counts.end()) counts.erase(it);
    RavDeleteActionList(list);
  }
}

// Keeps null file or mode arguments printable in the %s log formats.
const char* Text(const char* s) { return s ? s : "(null)"; }

void CloseSource() {
  // SourceFile is reset to null after closing, so the CloseSource that Compile and _RunPatchFile
  // call before each open never closes the same stream twice.
  if (SourceFile) RavCloseFile(SourceFile);
  SourceFile = nullptr;
}

// Runs one parse of SourceFile from its start.
void ParsePass() {
  // Rewinding and restarting the scanner lets each pass reread the same open file. LineNumber
  // restarts at 1 so the messages of every pass count lines from the top.
  std::rewind(SourceFile);
  RavScannerRestart(SourceFile);
  LineNumber = 1;
  RavResetCompileState();
  RavParse();
}

// ">>> event NAME(ARGUMENTS)" with debug_trace.
void TraceEvent(const CRavFunctionDef& def, const CRavParameterList* list) {
  if (!FlagSet(OptionDebugTrace)) return;
  CRavLogLine out;
  // With a null list the parentheses stay empty, as TraceIgnoredEvent passes for an overlong
  // chain.
  out.Format(">>> event %s(", def.Name());
  if (list) out.AddPrinted(*list);
  out.Add(")\n");
  WriteLog(out.Text());
}

void TraceIgnoredEvent(const CRavFunctionDef& def, const CRavParameterList* list) {
  if (!FlagSet(OptionDebugTrace)) return;
  // The event line comes first, then the reason the caller has already left in ConflictText.
  TraceEvent(def, list);
  RavLogFormat("<<< event ignored: %s\n", ConflictText);
}
}  // namespace

// Returns a reference to the global instance's pointer, so a caller can replace the pointer
// itself.
CRavActionList*& RavGlobalInitList() { return Ravelo.GlobalInitList; }

// Each new instance starts with a fresh INIT list holding one share.
CRavelo::CRavelo() : GlobalInitList(RavNewActionList()) { Retain(GlobalInitList); }

CRavelo::~CRavelo() { Release(GlobalInitList); }

// A copy shares the source's list and adds a share instead of duplicating the actions.
CRavelo::CRavelo(const CRavelo& other) : GlobalInitList(other.GlobalInitList) { Retain(GlobalInitList); }

CRavelo& CRavelo::operator=(const CRavelo& other) {
  // When both already share the list nothing changes. Otherwise the new list gains a share before
  // the old one loses its share.
  if (GlobalInitList != other.GlobalInitList) {
    Retain(other.GlobalInitList);
    Release(GlobalInitList);
    GlobalInitList = other.GlobalInitList;
  }
  return *this;
}

void CRavelo::RegisterTAVFunctions(TRaveloInitFunction* functions) {
  // A null table leaves the host callbacks as they were. Otherwise all four are taken from it,
  // null entries included.
  if (!functions) return;
  HostFunctions.GetTAVHandle = functions->GetTAVHandle;
  HostFunctions.TAVCall = functions->TAVCall;
  HostFunctions.TAVQuery = functions->TAVQuery;
  HostFunctions.ErrorMessage = functions->ErrorMessage;
}

bool CRavelo::OpenLogFile(const char* file, const char* mode) {
  std::FILE* f = RavOpenFile(file, mode);
  // On failure any log already open stays in use.
  if (!f) {
    ErrorMessage("Log file could not be opened.\n");
    return false;
  }
  // A second open replaces the first log instead of leaking its stream.
  if (LogFile) RavCloseFile(LogFile);
  LogFile = f;
  return true;
}

void CRavelo::CloseLogFile() {
  if (LogFile) RavCloseFile(LogFile);
  LogFile = nullptr;
}

bool CRavelo::Compile(const char* file, const char* mode) {
  // Compiling from inside a host callback would pull the story out from
  // under the operation that called the host.
  if (HostCallDepth > 0) return false;
  RavLogFormat("\n\n### Compile(\"%s\",\"%s\")\n", Text(file), Text(mode));
  CloseSource();
  SourceFile = RavOpenSource(file, mode);
  if (!SourceFile) {
    ErrorMessage("Input file could not be opened.\n");
    return false;
  }
  DeleteAllData();
  // EngineFlags is overwritten, not masked, so only these bits are set for the first parse.
  EngineFlags = ModeDeclarations | 0x1;
  LastErrorLine = -1;
  LastWarningLine = -1;
  // The counts start fresh; they decide below whether passes 2 to 4 run and what Compile returns.
  ErrorCount = 0;
  WarningCount = 0;

  RavScannerRestart(SourceFile);
  RavResetCompileState();
  RavParse();

  // Passes 2, 3 and 4 take their mode bits from this table at index pass - 2. Each pass keeps the
  // option bits of the previous word and drops its mode bits.
  static const std::uint32_t kPassModes[] = {0x1180, 0x1280, 0x10a0};
  bool networkBuilt = false;
  // The loop stops before the next pass once any pass has counted an error, so a later pass never
  // parses a story with errors.
  for (int pass = 2; pass <= 4 && ErrorCount == 0; ++pass) {
    LastErrorLine = -1;
    LastWarningLine = -1;
    EngineFlags = (EngineFlags & OptionMask) | kPassModes[pass - 2];
    if (FlagSet(OptionCompileTrace)) RavLogFormat(">>> PARSE STEP %d\n\n", pass);
    ParsePass();
    // True only once pass 4 has been parsed, whether or not that pass reported errors. An error in
    // pass 2 or 3 leaves it false and skips the orphan check.
    networkBuilt = pass == 4;
  }

  if (networkBuilt && (EngineFlags & (OptionCompileTrace | OptionListOrphans))) CheckOrphanFunctions();

  // Every Ravelo query gets its fact data base, whatever the error count.
  for (CRavFunctionDef* def : FunctionTable) {
    // A query that already has a node is skipped, so a node is made at most once per function.
    if (def->kind == FunctionRavQuery && !RavFunctionHasNode(*def)) RavCreateDataBaseNode(*def);
  }

  if (EngineFlags & (OptionFunctionList | OptionCompileTrace | OptionDebugTrace)) {
    RavLogFormat("\n%-d error(s), %-d warning(s). Compilation ended.\n", ErrorCount, WarningCount);
  }
  CloseSource();
  if (FlagSet(OptionFunctionList)) GenerateFunctionList();
  if (FlagSet(OptionNodeList) && ErrorCount == 0) GenerateNodeList();

  // Warnings alone also make Compile fail and raise the host message.
  if (ErrorCount <= 0 && WarningCount <= 0) return true;
  if (FlagSet(OptionCompileTrace)) WriteLog("Errors in compilation.\n");
  CRavLogLine line;
  line.Format("%-d error(s), %-d warning(s) in compilation.", ErrorCount, WarningCount);
  ErrorMessage(line.Text());
  return false;
}

bool CRavelo::_GetTAVHandles() {
  // Handles are cleared first, so that no handle of an earlier run stays bound when this run
  // assigns them again.
  FunctionTable.ResetHandles();
  for (CRavFunctionDef* def : FunctionTable) {
    // Only kinds in the range FunctionEvent to FunctionTavCall ask the host for a handle; every
    // other kind is skipped.
    if (def->kind < FunctionEvent || def->kind > FunctionTavCall) continue;
    std::uint32_t handle = GetTAVHandle(def->key1, def->key2, def->key3, def->key4);
    // The first handle the table refuses ends the walk and fails InitGame, leaving the remaining
    // functions and all objects without handles.
    if (!FunctionTable.SetHandle(handle, def)) return false;
  }
  ObjectTable.ResetHandles();
  for (CRavObjectDef* object : ObjectTable) {
    std::uint32_t handle = GetTAVHandle(object->key1, object->key2, object->key3, object->key4);
    if (!ObjectTable.SetHandle(handle, object)) return false;
  }
  return true;
}

bool CRavelo::InitGame() {
  // Starting a game runs and then frees the global INIT list, which an outer
  // InitGame may be running while it calls the host.
  if (HostCallDepth > 0) return false;
  // Run time keeps only the option bits and adds ResolveObjects, so identifiers in literals
  // resolve against the object table.
  EngineFlags = (EngineFlags & OptionMask) | ResolveObjects;
  // runWord is restored on every exit, which also ends the reduced word set for suppressed
  // logging.
  const std::uint32_t runWord = EngineFlags;
  const bool supressed = FlagSet(OptionSupressInitLog);
  if (FlagSet(OptionDebugTrace)) WriteLog("\n\n### Run time log:\n-----------------\n");
  if (supressed) {
    WriteLog("---+++*** Start supressed logging ***+++---\n");
    // During suppression every option but OptionSupressInitLog and ResolveObjects is dropped, so
    // the trace checks below see tracing off.
    EngineFlags = OptionSupressInitLog | ResolveObjects;
  }
  if (!_GetTAVHandles()) {
    static const char kText[] = "Ravelo::InitGame(): error in get TAV handles.\n";
    if (FlagSet(OptionDebugTrace)) WriteLog(kText);
    ErrorMessage(kText);
    if (supressed) WriteLog("---+++*** End of supressed logging ***+++---\n");
    EngineFlags = runWord;
    return false;
  }
  if (FlagSet(OptionDebugTrace)) WriteLog("\nexec global INIT section:\n");
  // The global INIT actions run once and are then cleared. The goal INIT sections follow.
  RavExecuteActionList(GlobalInitList);
  ClearGlobalActionList();
  RavRunGoalInitSections();
  if (supressed) WriteLog("---+++*** End of supressed logging ***+++---\n");
  EngineFlags = runWord;
  return true;
}

bool CRavelo::Event(unsigned handle, CRavArgumentDesc* args) {
  if (FlagSet(OptionDebugTrace)) WriteLog(">>> call CRavelo::Event\n");
  // FromArguments yields null for a chain longer than kMaxParameters. The unique_ptr frees the
  // list on every return path.
  const std::unique_ptr<CRavParameterList> list(CRavParameterList::FromArguments(args));
  CRavFunctionDef* def = FunctionTable.FindByHandle(handle);
  if (!def) {
    CRavLogLine line;
    line.Format("Function handle 0x%08x undefined.", handle);
    if (FlagSet(OptionDebugTrace)) WriteLog(line.Text());
    ErrorMessage(line.Text());
    return false;
  }
  if (!list) {
    // The counts of a fact are one byte: a longer chain cannot be a fact.
    RavFormat(ConflictText, sizeof ConflictText, "more than %d arguments", static_cast<int>(kMaxParameters));
    TraceIgnoredEvent(*def, nullptr);
    return false;
  }
  if (!list->AllTyped()) {
    TraceIgnoredEvent(*def, list.get());
    return false;
  }
  // A fact shorter or longer than the function's columns would make the
  // network read past a row: such an event is ignored like an untyped one.
  if (list->Count() != def->Arity()) {
    RavFormat(ConflictText, sizeof ConflictText, "parameter lists do not match: different arity");
    TraceIgnoredEvent(*def, list.get());
    return false;
  }
  if (RavFunctionHasNode(*def)) {
    TraceEvent(*def, list.get());
    // Only a function that a rule uses has a node to take the fact. An event for any other
    // function is still accepted and returns true.
    RavInsertFact(*def, *list);
  } else if (FlagSet(OptionDebugTrace)) {
    RavLogFormat("event %s/%-d ignored (no rules defined using it)\n", def->Name(), static_cast<int>(def->Arity()));
  }
  return true;
}

void CRavelo::DeleteAllData() {
  // Does nothing during a host callback; Compile, which calls this, refuses that case before it
  // gets here.
  if (HostCallDepth > 0) return;
  if (FlagSet(OptionDebugTrace)) WriteLog("DeleteAllData\n");
  ObjectTable.Clear();
  TypeTable.Clear();
  FunctionTable.Clear();
  RavClearNetwork();
  RavClearGoals();
  ClearGlobalActionList();
  LineNumber = 1;
}

void CRavelo::ClearGlobalActionList() { RavClearActionList(GlobalInitList); }

bool CRavelo::NoStoryLoaded() { return RavGoalTableEmpty() && RavActionListEmpty(GlobalInitList); }

bool CRavelo::GetStoryVersion(const char** version) {
  if (NoStoryLoaded()) return false;
  if (version) *version = StoryVersion;
  return true;
}

void CRavelo::SetOption(unsigned option) {
  // Only option 1 acts; any other value does nothing.
  if (option != 1) return;
  if (FlagSet(OptionDebugFacts)) {
    // When OptionDebugFacts is set, a fixed group of bits is cleared and OptionDebugTrace alone is
    // set. Otherwise every option bit is turned on.
    EngineFlags = (EngineFlags & ~0x3f70000u) | OptionDebugTrace;
    WriteLog("---+++*** Debug tracing toggled off\n");
  } else {
    EngineFlags |= OptionMask;
    WriteLog("---+++*** Debug tracing toggled on\n");
  }
}

bool CRavelo::ApplyPatchFile(const char* file, const char* mode) {
  // A patch parse from inside a host callback would re-enter the parser that
  // is running the call.
  if (HostCallDepth > 0) return false;
  // With an empty StoryVersion the patch file is not read, yet the call reports success.
  if (StoryVersion[0] == '\0') return true;
  RavLogFormat("\n\n### Applying patch file %s.\n", Text(file));
  EngineFlags = (EngineFlags & OptionMask) + 0x80000080u;
  return _RunPatchFile(file, mode);
}

bool CRavelo::_RunPatchFile(const char* file, const char* mode) {
  CloseSource();
  SourceFile = RavOpenSource(file, mode);
  if (!SourceFile) {
    CRavLogLine line;
    line.Format("fopen(\"%s\", \"%s\") failed.\n", Text(file), Text(mode));
    ErrorMessage(line.Text());
    WriteLog(line.Text());
    return false;
  }
  // A patch is parsed in one pass, unlike the four passes of Compile. It is reported as processed
  // whatever errors the parse logged.
  ParsePass();
  CloseSource();
  WriteLog("\n\nFile processed.\n\n");
  return true;
}
