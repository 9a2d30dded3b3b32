#pragma once
// Engine-wide state of the story engine in one record: the tables, the flags
// word, the story version, the text buffers, the compile counters, the
// scanner, the nesting depths, the host's callbacks and the block pool. Every
// operation runs on the host's thread.
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "Ravelo.h"

class CRavGoal;
class CRavParameter;
struct CRavEngineTables;  // engine_state.cpp: the eight tables and the token slots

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

// Sizes of the engine's text buffers.
inline constexpr std::size_t kLogLineSize = 30000;
inline constexpr std::size_t kConflictTextSize = 10000;
inline constexpr std::size_t kStoryVersionSize = 128;
inline constexpr std::size_t kSyntaxErrorTextSize = 256;

// The block pool's free lists (pool.cpp), one per size class. Destroyed after
// the tables, whose elements hand their blocks back to it; past its end a
// block goes straight back to the heap.
struct CRavBlockPool {
  static constexpr std::size_t kClasses = 8 + 3;
  struct FreeBlock {
    FreeBlock* next;
  };
  FreeBlock* freeLists[kClasses] = {};
  bool shutDown = false;

  CRavBlockPool() = default;
  CRavBlockPool(const CRavBlockPool&) = delete;
  CRavBlockPool& operator=(const CRavBlockPool&) = delete;
  ~CRavBlockPool();
  // Hands every free block back to the heap.
  void Drain();
};

// Everything the engine keeps from one call to the next. One record per
// process, reached under the names below; `Ravelo` is made after it and
// destroyed before it.
struct CRavEngineState {
  CRavEngineState();
  ~CRavEngineState();
  CRavEngineState(const CRavEngineState&) = delete;
  CRavEngineState& operator=(const CRavEngineState&) = delete;

  CRavBlockPool pool;  // first in, last out: the tables release into it
  // The element, declaration, goal and variable tables and the scanner's
  // token slots, made with the record and held at one address for its life
  // (elements point at their table). The names NodeTable ... VariableTable
  // are references into it.
  std::unique_ptr<CRavEngineTables> tables;
  // How many copies of CRavelo share each global INIT list; a list is freed
  // with its last copy. Kept across Reset, like the copies themselves.
  std::map<const CRavActionList*, unsigned> initListShares;
  void* scanner = nullptr;  // the generated scanner's state; made by the first parse

  std::uint32_t flags = 0;
  char storyVersion[kStoryVersionSize] = {};
  std::FILE* logFile = nullptr;
  char conflictText[kConflictTextSize] = {};  // reason of the last failed check
  char syntaxErrorText[kSyntaxErrorTextSize] = {};
  std::int32_t errorCount = 0;
  std::int32_t warningCount = 0;
  std::int32_t lastErrorLine = -1;    // -1 = none
  std::int32_t lastWarningLine = -1;  // -1 = none
  std::int32_t lineNumber = 1;        // the scanner's current source line
  std::FILE* sourceFile = nullptr;    // the stream being parsed
  std::int32_t ruleLine = 0;          // the scanner's line of the rule being read
  std::int32_t commentDepth = 0;      // the scanner's nesting of block comments
  bool scannerAtEnd = false;          // the scanner read the end of its input
  std::uint32_t actionDepth = 0;      // nesting depth of rule firings, for traces
  std::uint32_t joinTraceDepth = 1;   // indent of the multiple-match trace
  std::uint32_t nestingDepth = 0;     // nested insertions, deletions and firings
  bool nestingUnwinds = false;        // the nesting limit was reached: nothing enters until depth 0
  bool storyFileError = false;        // set by any failed read of a story file
  std::uint8_t loadedFileMajor = 0;
  std::uint8_t loadedFileMinor = 0;
  TRaveloInitFunction hostFunctions = {nullptr, nullptr, nullptr, nullptr};
  std::uint32_t hostCallDepth = 0;
  // Buffers of the log lines being built, one per line under construction
  // at once, innermost last (CRavLogLine takes and returns them).
  std::vector<std::unique_ptr<char[]>> lineBuffers;
  std::size_t linesInUse = 0;

  // The compile driver's state within one parse.
  CRavGoal* compileGoal = nullptr;        // selected by the last Goal(n)
  std::int32_t goalForRules = 0;          // goal of the next rule; 0 = always active
  std::uint8_t compileMode = 0;           // 0 normal rules, 1 PROC
  CRavParameter* pendingThis = nullptr;   // "this" of a method call not yet consumed

  // Back to the state of a freshly loaded library: the log and the source
  // stream are closed, the host's callbacks forgotten, every table made anew
  // (the story, its network and goals, the INIT list emptied), the scanner
  // released and the pool's free blocks handed back. Refused (false) while a
  // host callback runs, like every operation that would pull the state from
  // under the engine's feet.
  bool Reset();
};
extern CRavEngineState RavState;

inline constexpr std::uint32_t& EngineFlags = RavState.flags;
inline constexpr auto& StoryVersion = RavState.storyVersion;
inline constexpr std::FILE*& LogFile = RavState.logFile;
inline constexpr auto& ConflictText = RavState.conflictText;
inline constexpr std::int32_t& ErrorCount = RavState.errorCount;
inline constexpr std::int32_t& WarningCount = RavState.warningCount;
inline constexpr std::int32_t& LastErrorLine = RavState.lastErrorLine;
inline constexpr std::int32_t& LastWarningLine = RavState.lastWarningLine;
inline constexpr std::int32_t& LineNumber = RavState.lineNumber;
inline constexpr std::FILE*& SourceFile = RavState.sourceFile;
inline constexpr std::uint32_t& ActionDepth = RavState.actionDepth;
inline constexpr bool& StoryFileError = RavState.storyFileError;
inline constexpr std::uint8_t& LoadedFileMajor = RavState.loadedFileMajor;
inline constexpr std::uint8_t& LoadedFileMinor = RavState.loadedFileMinor;

// Whether every bit of `bits` is set in EngineFlags.
inline bool FlagSet(std::uint32_t bits) { return (EngineFlags & bits) == bits; }

// The host's callbacks (all null until RegisterTAVFunctions).
inline constexpr TRaveloInitFunction& HostFunctions = RavState.hostFunctions;

// Wrappers around the host's callbacks. A callback the host never registered
// answers 0 / false and shows nothing. While any of them runs, HostCallDepth
// is above 0: the operations that would destroy the engine's state under the
// engine's own feet refuse to run then.
std::uint32_t GetTAVHandle(std::uint32_t key1, std::uint32_t key2, std::uint32_t key3,
                           std::uint32_t key4);
bool TAVCall(std::uint32_t handle, CRavArgumentDesc* args);
bool TAVQuery(std::uint32_t handle, CRavArgumentDesc* args);
void ErrorMessage(const char* text);
inline constexpr std::uint32_t& HostCallDepth = RavState.hostCallDepth;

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
