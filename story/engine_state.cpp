// Engine-wide state and the wrappers around the host's callbacks.
#include <cstring>
#include <memory>
#include <string>

#include "RavEngine.h"
#include "RavFile.h"
#include "RavFunctions.h"
#include "RavGoals.h"
#include "RavLanguage.h"
#include "RavNetwork.h"
#include "RavSymbols.h"
#include "RavTokens.h"
#include "RavValue.h"
#include "RavVariables.h"

// Declared in the reverse of the order CRavelo::DeleteAllData empties the
// tables, so that they are destroyed in that order.
struct CRavEngineTables {
  CRavGoalTable goals;
  CRavDBaseTable dbases;
  CRavAdaptorTable adaptors;
  CRavNodeTable nodes;
  CRavFunctionTable functions;
  CRavTypeTable types;
  CRavObjectTable objects;
  CRavVariableTable variables;
  ravlang::TokenValues tokens;
};

CRavEngineState::CRavEngineState() : tables(std::make_unique<CRavEngineTables>()) {}

CRavEngineState::~CRavEngineState() {
  RavReleaseScanner();
  // The tables go before the pool (a member declared earlier), which takes
  // their blocks back.
  tables.reset();
}

// The record first, then the names into it, then the instance, whose
// destructor frees its INIT list into the record.
CRavEngineState RavState;

CRavGoalTable& GoalTable = RavState.tables->goals;
CRavDBaseTable& DBaseTable = RavState.tables->dbases;
CRavAdaptorTable& AdaptorTable = RavState.tables->adaptors;
CRavNodeTable& NodeTable = RavState.tables->nodes;
CRavFunctionTable& FunctionTable = RavState.tables->functions;
CRavTypeTable& TypeTable = RavState.tables->types;
CRavObjectTable& ObjectTable = RavState.tables->objects;
CRavVariableTable& VariableTable = RavState.tables->variables;
ravlang::TokenValues& ravlang::Tokens = RavState.tables->tokens;

CRavelo Ravelo;

namespace {
// Marks the time spent inside a host callback.
struct HostCall {
  HostCall() { ++HostCallDepth; }
  ~HostCall() { --HostCallDepth; }
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;
};
}  // namespace

std::uint32_t GetTAVHandle(std::uint32_t key1, std::uint32_t key2, std::uint32_t key3,
                           std::uint32_t key4) {
  if (!HostFunctions.GetTAVHandle) return 0;
  HostCall scope;
  return HostFunctions.GetTAVHandle(key1, key2, key3, key4);
}

bool TAVCall(std::uint32_t handle, CRavArgumentDesc* args) {
  if (!HostFunctions.TAVCall) return false;
  HostCall scope;
  return HostFunctions.TAVCall(handle, args);
}

bool TAVQuery(std::uint32_t handle, CRavArgumentDesc* args) {
  if (!HostFunctions.TAVQuery) return false;
  HostCall scope;
  return HostFunctions.TAVQuery(handle, args);
}

void ErrorMessage(const char* text) {
  if (!HostFunctions.ErrorMessage) return;
  // The host sees a copy: the text may live in a log line buffer that an
  // engine call made from inside the callback takes over.
  std::string copy = text ? text : "";
  HostCall scope;
  HostFunctions.ErrorMessage(copy.c_str());
}

bool CRavEngineState::Reset() {
  if (hostCallDepth > 0) return false;
  if (logFile) RavCloseFile(logFile);
  if (sourceFile) RavCloseFile(sourceFile);
  logFile = sourceFile = nullptr;
  flags = 0;  // so that DeleteAllData writes no trace line
  if (pendingThis && !pendingThis->IsShared()) delete pendingThis;
  pendingThis = nullptr;
  compileGoal = nullptr;
  Ravelo.DeleteAllData();
  // Made anew in place: the names into the tables stay good, and nothing the
  // last story counted (ids, generations, variable indexes) is left.
  std::destroy_at(tables.get());
  std::construct_at(tables.get());
  RavReleaseScanner();
  pool.Drain();
  // Field by field: the record is too large to build a fresh copy on the
  // stack. The texts are cleared whole, not just at their terminators: a
  // saved game writes all of the version's bytes.
  std::memset(storyVersion, 0, sizeof storyVersion);
  std::memset(conflictText, 0, sizeof conflictText);
  std::memset(syntaxErrorText, 0, sizeof syntaxErrorText);
  // No line is being built outside a call into the engine.
  if (linesInUse == 0) lineBuffers.clear();
  errorCount = warningCount = 0;
  lastErrorLine = lastWarningLine = -1;
  lineNumber = 1;
  ruleLine = 0;
  commentDepth = 0;
  scannerAtEnd = false;
  actionDepth = 0;
  joinTraceDepth = 1;
  nestingDepth = 0;
  nestingUnwinds = false;
  storyFileError = false;
  loadedFileMajor = loadedFileMinor = 0;
  hostFunctions = {nullptr, nullptr, nullptr, nullptr};
  goalForRules = 0;
  compileMode = 0;
  return true;
}

void DeleteArgumentChain(CRavArgumentDesc* chain) {
  // The head's destructor frees the rest of the chain and the strings.
  delete chain;
}

char* RavStrDup(const char* text) {
  if (!text) return nullptr;
  std::size_t n = std::strlen(text) + 1;
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

int RavStricmp(const char* a, const char* b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  for (;; ++p, ++q) {
    int c = *p, d = *q;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (d >= 'A' && d <= 'Z') d += 'a' - 'A';
    if (c != d || c == 0) return c - d;
  }
}
