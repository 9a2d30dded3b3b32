// Engine-wide state and the wrappers around the host's callbacks.
#include <cstring>
#include <string>

#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavSymbols.h"
#include "RavVariables.h"

std::uint32_t EngineFlags = 0;
char StoryVersion[kStoryVersionSize] = {};
std::FILE* LogFile = nullptr;
char LogLine[kLogLineSize] = {};
char ConflictText[kConflictTextSize] = {};
std::int32_t ErrorCount = 0;
std::int32_t WarningCount = 0;
std::int32_t LastErrorLine = -1;
std::int32_t LastWarningLine = -1;
std::int32_t LineNumber = 1;
std::FILE* SourceFile = nullptr;
std::uint32_t ActionDepth = 0;
bool StoryFileError = false;
std::uint8_t LoadedFileMajor = 0;
std::uint8_t LoadedFileMinor = 0;

TRaveloInitFunction HostFunctions = {nullptr, nullptr, nullptr, nullptr};
std::uint32_t HostCallDepth = 0;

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
  // The host sees a copy: an engine call it makes from inside the callback
  // may reuse LogLine while the host still reads the text.
  std::string copy = text ? text : "";
  HostCall scope;
  HostFunctions.ErrorMessage(copy.c_str());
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
