#pragma once
// Ravelo: the story engine. The host game loads libRavelo.so, registers its
// four callbacks, compiles or loads a story, starts a game and then reports
// its events; the engine calls the host back for its calls and queries.
//
// Everything the engine builds is engine-wide; `Ravelo` is the one instance a
// host uses. All calls run on the host's thread.
//
// Where this header differs for a 64-bit process, and what a host does:
// - CRavArgumentDesc::value is pointer-sized (uintptr_t), so an element is 24
//   bytes (type, value at 8, next at 16). Store a string as
//   reinterpret_cast<uintptr_t>(text); integers and float bits go in the low
//   32 bits (read them back through a uint32_t).
// - The callbacks of TRaveloInitFunction and an element's `next` are 8-byte
//   pointers: fill both records by field name.
#include <cstdint>

class CRavActionList;
class CRavSmartBuf;

// One element of an argument chain. Type 1 INTEGER (value: the i32 in the low
// 32 bits), 2 REAL (value: the bits of a 32-bit IEEE float in the low 32
// bits), 3 STRING (value: a `char*` made with `new char[]`, may be null),
// 4-255 an object type (value: the object's host handle); 0 unknown. `next`
// is null at the end; the first element is argument 1 (the "this" object of a
// method call).
//
// Deleting an element deletes the rest of its chain, then its string (type 3),
// then itself: a chain built with `new` is freed by deleting its head. So an
// element on the stack must have a null `next` and no string of type 3 that
// is not its own.
//
// A chain the host passes to `CRavelo::Event` stays the host's: the engine
// only reads it. A chain the engine passes to `TAVCall` or `TAVQuery` is the
// engine's and is freed by it after the call; in a query the host may store a
// new value into an element of an [out] parameter (a string it stores stays
// the host's: the engine copies it).
struct CRavArgumentDesc {
  std::uint8_t type;
  std::uintptr_t value;  // wide enough for a string pointer
  CRavArgumentDesc* next;

  CRavArgumentDesc() : type(0), value(0), next(nullptr) {}
  CRavArgumentDesc(std::uint8_t t, std::uintptr_t v, CRavArgumentDesc* n) : type(t), value(v), next(n) {}
  ~CRavArgumentDesc() {
    // One element at a time, so that a long chain cannot exhaust the stack.
    while (CRavArgumentDesc* rest = next) {
      next = rest->next;
      rest->next = nullptr;
      delete rest;
    }
    if (type == 3) delete[] reinterpret_cast<char*>(value);
  }
  // A copy would free the chain and the string a second time.
  CRavArgumentDesc(const CRavArgumentDesc&) = delete;
  CRavArgumentDesc& operator=(const CRavArgumentDesc&) = delete;
};

// The host's four callbacks, handed over once with RegisterTAVFunctions.
struct TRaveloInitFunction {
  // The host's handle of the TAV object or function that the four keys name.
  std::uint32_t (*GetTAVHandle)(std::uint32_t key1, std::uint32_t key2, std::uint32_t key3,
                                std::uint32_t key4);
  // Executes a TAV call; false when the call failed.
  bool (*TAVCall)(std::uint32_t handle, CRavArgumentDesc* args);
  // Answers a TAV query; false when it does not hold.
  bool (*TAVQuery)(std::uint32_t handle, CRavArgumentDesc* args);
  // Shows an engine failure text; the text is valid only during the call.
  void (*ErrorMessage)(const char* text);
};

// Story options: bits of the engine flags word, set by a story's `option`
// declarations (or all at once by `SetOption(1)`).
enum : std::uint32_t {
  RaveloOptionFunctionList = 0x10000,    // function_list
  RaveloOptionNodeList = 0x20000,        // node_list
  RaveloOptionCompileTrace = 0x40000,    // compile_trace
  RaveloOptionDebugTrace = 0x80000,      // debug_trace
  RaveloOptionDebugFacts = 0x100000,     // debug_facts
  RaveloOptionLogRuleFailures = 0x200000,  // log_rule_failures
  RaveloOptionListOrphans = 0x400000,    // list_orphans
  RaveloOptionSupressInitLog = 0x800000,   // supress_init_log
  RaveloOptionLogFactFailures = 0x1000000, // log_fact_failures
  RaveloOptionAll = 0x3ff0000,
};

class __attribute__((visibility("default"))) CRavelo {
 public:
  CRavelo();
  ~CRavelo();
  // Copies share one global INIT list; it is freed with the last of them.
  CRavelo(const CRavelo& other);
  CRavelo& operator=(const CRavelo& other);

  void RegisterTAVFunctions(TRaveloInitFunction* functions);
  bool OpenLogFile(const char* file, const char* mode);
  void CloseLogFile();
  bool Compile(const char* file, const char* mode);
  bool Load(char* file);
  bool Save(char* file);
  bool InitGame();
  bool Event(unsigned handle, CRavArgumentDesc* args);
  bool PrepareMerge();
  bool Merge();
  bool ApplyPatchFile(const char* file, const char* mode);
  void DeleteAllData();
  bool NoStoryLoaded();
  bool GetStoryVersion(const char** version);
  void SetOption(unsigned option);

 protected:
  void CheckOrphanFunctions();
  void GenerateNodeList();
  void GenerateFunctionList();
  bool _ReadHeader(CRavSmartBuf& buf, unsigned char& major, unsigned char& minor,
                   unsigned char& spare1, unsigned char& spare2, char* version,
                   unsigned long& flags);
  bool _WriteHeader(CRavSmartBuf& buf);
  bool _ReadTAVObjects(CRavSmartBuf& buf);
  bool _WriteTAVObjects(CRavSmartBuf& buf);
  bool _ReadFunctions(CRavSmartBuf& buf);
  bool _WriteFunctions(CRavSmartBuf& buf);
  bool _ReadReteNodes(CRavSmartBuf& buf);
  bool _WriteReteNodes(CRavSmartBuf& buf);
  bool _ReadReteAdaptors(CRavSmartBuf& buf);
  bool _WriteReteAdaptors(CRavSmartBuf& buf);
  bool _ReadReteDBases(CRavSmartBuf& buf);
  bool _WriteReteDBases(CRavSmartBuf& buf);
  bool _ReadGoalData(CRavSmartBuf& buf);
  bool _WriteGoalData(CRavSmartBuf& buf);
  bool _ReadGlobalActionList(CRavSmartBuf& buf);
  bool _WriteGlobalActionList(CRavSmartBuf& buf);
  bool _GetTAVHandles();
  void ClearGlobalActionList();
  bool _RunPatchFile(const char* file, const char* mode);

  // Filled by INIT sections outside any goal (or a story file); run once by
  // InitGame.
  CRavActionList* GlobalInitList;

  friend CRavActionList*& RavGlobalInitList();
};

// The engine's instance.
extern __attribute__((visibility("default"))) CRavelo Ravelo;
