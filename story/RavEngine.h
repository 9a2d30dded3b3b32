#pragma once
// Engine-wide state of the story engine in one record: the tables, the block
// pool, the text buffers, and one sub-record per owner (the story's flags and
// file reading, the log, the source being parsed, the run-time network, the
// host boundary, the scanner, the compile driver). Every operation runs on the
// host's thread.
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "Ravelo.h"

struct CRavEngineTables;  // engine_state.cpp: the eight tables and the token slots
class CRavGoalTable;
class CRavDBaseTable;
class CRavAdaptorTable;
class CRavNodeTable;
class CRavFunctionTable;
class CRavTypeTable;
class CRavObjectTable;
class CRavVariableTable;
struct CRavScannerState;  // lang/RavLangState.h
struct CRavCompileState;  // lang/RavLangState.h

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

// Line buffers of the log lines being built, one per line under construction
// at once, innermost last (CRavLogLine takes and returns them).
struct CRavLineBuffers {
  std::vector<std::unique_ptr<char[]>> buffers;
  std::size_t inUse = 0;
};

// Everything the engine keeps from one call to the next, grouped by owner.
// One record per process, reached under the names below; `Ravelo` is made
// after it and destroyed before it. The scanner's and the compile driver's
// records are defined with them (lang/RavLangState.h): nothing else sees them.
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
  CRavLineBuffers lines;

  // The texts, cleared whole by Reset, not just at their terminators: a saved
  // game writes all of the version's bytes.
  char storyVersion[kStoryVersionSize] = {};
  char conflictText[kConflictTextSize] = {};  // reason of the last failed check
  char syntaxErrorText[kSyntaxErrorTextSize] = {};

  // The story: its flags word and the reading of a story file.
  struct Story {
    std::uint32_t flags = 0;
    bool fileError = false;  // set by any failed read of a story file
    std::uint8_t loadedFileMajor = 0;
    std::uint8_t loadedFileMinor = 0;
  } story;

  // The log and the compile diagnostics' counters.
  struct Log {
    std::FILE* file = nullptr;
    std::int32_t errorCount = 0;
    std::int32_t warningCount = 0;
    std::int32_t lastErrorLine = -1;    // -1 = none
    std::int32_t lastWarningLine = -1;  // -1 = none
  } log;

  // The stream being parsed, opened by Compile and the patch runner, and the
  // line the scanner has reached in it, by which diagnostics are counted.
  struct Source {
    std::FILE* file = nullptr;
    std::int32_t lineNumber = 1;
  } source;

  // The run-time network's depths.
  struct Network {
    std::uint32_t actionDepth = 0;     // nesting depth of rule firings, for traces
    std::uint32_t joinTraceDepth = 1;  // indent of the multiple-match trace
    std::uint32_t nestingDepth = 0;    // nested insertions, deletions and firings
    bool nestingUnwinds = false;       // the nesting limit was reached: nothing enters until depth 0
  } network;

  // The host boundary: its callbacks and how many of them are running.
  struct Host {
    TRaveloInitFunction functions = {nullptr, nullptr, nullptr, nullptr};
    std::uint32_t callDepth = 0;
  } host;

  std::unique_ptr<CRavScannerState> scanner;  // made with the record
  std::unique_ptr<CRavCompileState> compile;  // made with the record

  // Back to the state of a freshly loaded library: the log and the source
  // stream are closed, the host's callbacks forgotten, every table made anew
  // (the story, its network and goals, the INIT list emptied), the scanner
  // released and the pool's free blocks handed back. Refused (false) while a
  // host callback runs, like every operation that would pull the state from
  // under the engine's feet.
  bool Reset();
};
extern CRavEngineState RavState;

// The tables (each class in its own header), references into `tables`.
extern CRavGoalTable& GoalTable;
extern CRavDBaseTable& DBaseTable;
extern CRavAdaptorTable& AdaptorTable;
extern CRavNodeTable& NodeTable;
extern CRavFunctionTable& FunctionTable;
extern CRavTypeTable& TypeTable;
extern CRavObjectTable& ObjectTable;
extern CRavVariableTable& VariableTable;

inline constexpr std::uint32_t& EngineFlags = RavState.story.flags;
inline constexpr auto& StoryVersion = RavState.storyVersion;
inline constexpr std::FILE*& LogFile = RavState.log.file;
inline constexpr auto& ConflictText = RavState.conflictText;
inline constexpr std::int32_t& ErrorCount = RavState.log.errorCount;
inline constexpr std::int32_t& WarningCount = RavState.log.warningCount;
inline constexpr std::int32_t& LastErrorLine = RavState.log.lastErrorLine;
inline constexpr std::int32_t& LastWarningLine = RavState.log.lastWarningLine;
inline constexpr std::int32_t& LineNumber = RavState.source.lineNumber;
inline constexpr std::FILE*& SourceFile = RavState.source.file;
inline constexpr std::uint32_t& ActionDepth = RavState.network.actionDepth;
// Indent of the multiple-match trace, in levels of three '*'; starts at 1.
inline constexpr std::uint32_t& JoinTraceDepth = RavState.network.joinTraceDepth;
// Fact insertions, deletions and rule firings nested inside one another
// (RavNetwork.h stops them at kMaxNesting).
inline constexpr std::uint32_t& NestingDepth = RavState.network.nestingDepth;
inline constexpr bool& StoryFileError = RavState.story.fileError;
inline constexpr std::uint8_t& LoadedFileMajor = RavState.story.loadedFileMajor;
inline constexpr std::uint8_t& LoadedFileMinor = RavState.story.loadedFileMinor;

// Whether every bit of `bits` is set in EngineFlags.
inline bool FlagSet(std::uint32_t bits) { return (EngineFlags & bits) == bits; }

// The host's callbacks (all null until RegisterTAVFunctions).
inline constexpr TRaveloInitFunction& HostFunctions = RavState.host.functions;

// Wrappers around the host's callbacks. A callback the host never registered
// answers 0 / false and shows nothing. While any of them runs, HostCallDepth
// is above 0: the operations that would destroy the engine's state under the
// engine's own feet refuse to run then.
std::uint32_t GetTAVHandle(std::uint32_t key1, std::uint32_t key2, std::uint32_t key3,
                           std::uint32_t key4);
bool TAVCall(std::uint32_t handle, CRavArgumentDesc* args);
bool TAVQuery(std::uint32_t handle, CRavArgumentDesc* args);
void ErrorMessage(const char* text);
inline constexpr std::uint32_t& HostCallDepth = RavState.host.callDepth;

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
