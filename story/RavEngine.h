#pragma once
// Engine-wide state of the story engine: the flags word, the story version,
// the shared text buffers, the compile counters, the scanner's line and
// source, and the host's callbacks. One of each per process; every operation
// runs on the host's thread.
#include <cstdint>
#include <cstdio>

#include "Ravelo.h"

// Bits of EngineFlags. The low half is the mode of the current parse or run;
// bits 16-25 are the story options (RaveloOption* in Ravelo.h); bits 26-31
// are switches.
enum : std::uint32_t {
  ModeDeclarations = 0x10,
  ModeBuildNetwork = 0x20,
  RuleInError = 0x40,
  ResolveObjects = 0x80,
  ModeDefineProcedures = 0x100,
  ModeDefineQueries = 0x200,
  RuleAtFirstCondition = 0x1000,
  RuleUsesTavQuery = 0x2000,
  RuleHasEventOrQuery = 0x4000,

  OptionFunctionList = RaveloOptionFunctionList,
  OptionNodeList = RaveloOptionNodeList,
  OptionCompileTrace = RaveloOptionCompileTrace,
  OptionDebugTrace = RaveloOptionDebugTrace,
  OptionDebugFacts = RaveloOptionDebugFacts,
  OptionLogRuleFailures = RaveloOptionLogRuleFailures,
  OptionListOrphans = RaveloOptionListOrphans,
  OptionSupressInitLog = RaveloOptionSupressInitLog,
  OptionLogFactFailures = RaveloOptionLogFactFailures,
  OptionMask = 0x3ff0000,

  LogValidTests = 0x4000000,
  LogFailedTests = 0x8000000,
  SuppressGoalSections = 0x20000000,
  SuppressHostCalls = 0x40000000,
  PatchMode = 0x80000000,
};

// Sizes of the shared buffers.
inline constexpr std::size_t kLogLineSize = 30000;
inline constexpr std::size_t kConflictTextSize = 10000;
inline constexpr std::size_t kStoryVersionSize = 128;

extern std::uint32_t EngineFlags;
extern char StoryVersion[kStoryVersionSize];
extern std::FILE* LogFile;
extern char LogLine[kLogLineSize];          // every log or host message is built here
extern char ConflictText[kConflictTextSize];  // reason of the last failed check
extern std::int32_t ErrorCount;
extern std::int32_t WarningCount;
extern std::int32_t LastErrorLine;    // -1 = none
extern std::int32_t LastWarningLine;  // -1 = none
extern std::int32_t LineNumber;       // the scanner's current source line
extern std::FILE* SourceFile;         // the stream being parsed
extern std::uint32_t ActionDepth;     // nesting depth of rule firings, for traces
extern bool StoryFileError;           // set by any failed read of a story file
extern std::uint8_t LoadedFileMajor;
extern std::uint8_t LoadedFileMinor;

// Whether every bit of `bits` is set in EngineFlags.
inline bool FlagSet(std::uint32_t bits) { return (EngineFlags & bits) == bits; }

// The host's callbacks (all null until RegisterTAVFunctions).
extern TRaveloInitFunction HostFunctions;

// Wrappers around the host's callbacks. A callback the host never registered
// answers 0 / false and shows nothing. While any of them runs, HostCallDepth
// is above 0: the operations that would destroy the engine's state under the
// engine's own feet refuse to run then.
std::uint32_t GetTAVHandle(std::uint32_t key1, std::uint32_t key2, std::uint32_t key3,
                           std::uint32_t key4);
bool TAVCall(std::uint32_t handle, CRavArgumentDesc* args);
bool TAVQuery(std::uint32_t handle, CRavArgumentDesc* args);
void ErrorMessage(const char* text);
extern std::uint32_t HostCallDepth;

// The engine instance's global INIT list (the compile driver fills it).
CRavActionList*& RavGlobalInitList();

// Frees a chain of argument elements that the engine built: the rest of the
// chain first, then the string of a STRING element, then the element.
void DeleteArgumentChain(CRavArgumentDesc* chain);

// A copy of `text` in new[] storage (null stays null).
char* RavStrDup(const char* text);

// ASCII-only case-insensitive comparison (letters fold to lower case), the
// engine's `_stricmp`.
int RavStricmp(const char* a, const char* b);
