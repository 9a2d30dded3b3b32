// Engine-wide state and the wrappers around the host's callbacks.
#include <cstring>
#include <string>

#include "RavEngine.h"
#include "RavFile.h"
#include "RavFunctions.h"
#include "RavSymbols.h"
#include "RavValue.h"
#include "RavVariables.h"

CRavEngineState RavState;

CRavTypeTable TypeTable;
CRavObjectTable ObjectTable;
CRavFunctionTable FunctionTable;
CRavVariableTable VariableTable;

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
  // Field by field: the record is too large to build a fresh copy on the stack.
  flags = 0;
  storyVersion[0] = '\0';
  logFile = nullptr;
  // No line is being built outside a call into the engine.
  if (linesInUse == 0) lineBuffers.clear();
  conflictText[0] = '\0';
  syntaxErrorText[0] = '\0';
  errorCount = warningCount = 0;
  lastErrorLine = lastWarningLine = -1;
  lineNumber = 1;
  sourceFile = nullptr;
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
  compileGoal = nullptr;
  goalForRules = 0;
  compileMode = 0;
  if (pendingThis && !pendingThis->IsShared()) delete pendingThis;
  pendingThis = nullptr;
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
