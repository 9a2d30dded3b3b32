// Engine-wide state and the wrappers around the host's callbacks.
#include <cstring>
#include <memory>
#include <string>

#include "RavEngine.h"
#include "RavFile.h"
#include "RavFunctions.h"
#include "RavGoals.h"
#include "RavLangState.h"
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

CRavEngineState::CRavEngineState()
    : tables(std::make_unique<CRavEngineTables>()),
      scanner(std::make_unique<CRavScannerState>()),
      compile(std::make_unique<CRavCompileState>()) {}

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
  if (host.callDepth > 0) return false;
  if (log.file) RavCloseFile(log.file);
  if (source.file) RavCloseFile(source.file);
  log.file = source.file = nullptr;
  story.flags = 0;  // so that DeleteAllData writes no trace line
  if (compile->pendingThis && !compile->pendingThis->IsShared()) delete compile->pendingThis;
  *compile = CRavCompileState{};  // before the goal it may point at goes
  Ravelo.DeleteAllData();
  // Made anew in place: the names into the tables stay good, and nothing the
  // last story counted (ids, generations, variable indexes) is left.
  std::destroy_at(tables.get());
  std::construct_at(tables.get());
  RavReleaseScanner();
  *scanner = CRavScannerState{};
  pool.Drain();
  // The texts are cleared in place: a fresh copy of them would be a large
  // temporary.
  std::memset(storyVersion, 0, sizeof storyVersion);
  std::memset(conflictText, 0, sizeof conflictText);
  std::memset(syntaxErrorText, 0, sizeof syntaxErrorText);
  // No line is being built outside a call into the engine.
  if (lines.inUse == 0) lines.buffers.clear();
  story = Story{};
  log = Log{};
  source = Source{};
  network = Network{};
  host = Host{};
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
