#pragma once
// Shared by the story engine's core tests: a fresh engine state per test, a
// temporary folder, a log captured into a file, and a host that records its
// callbacks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavSymbols.h"
#include "RavVariables.h"
#include "scratch_folder.h"

namespace ravtest {

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A chain as a host builds one for Event: elements on the heap, strings in
// new[] memory, the whole chain freed by deleting its head.
using ArgChain = std::unique_ptr<CRavArgumentDesc>;
inline CRavArgumentDesc* Arg(std::uint8_t type, std::uintptr_t value, CRavArgumentDesc* next = nullptr) {
  return new CRavArgumentDesc(type, value, next);
}
inline CRavArgumentDesc* StrArg(const char* text, CRavArgumentDesc* next = nullptr) {
  return Arg(3, reinterpret_cast<std::uintptr_t>(RavStrDup(text)), next);
}

// What the recording host saw.
struct HostRecord {
  std::vector<std::string> errors;
  std::vector<std::vector<std::uint32_t>> handleRequests;
  std::vector<std::uint32_t> handles;  // answers, in request order (then 0)
  std::size_t nextHandle = 0;
  std::vector<std::pair<std::uint32_t, std::string>> calls;
  void (*onError)() = nullptr;
};

inline HostRecord* g_host = nullptr;

inline std::uint32_t HostGetHandle(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  g_host->handleRequests.push_back({a, b, c, d});
  return g_host->nextHandle < g_host->handles.size() ? g_host->handles[g_host->nextHandle++] : 0;
}
inline bool HostCall(std::uint32_t h, CRavArgumentDesc*) {
  g_host->calls.push_back({h, "call"});
  return true;
}
inline bool HostQuery(std::uint32_t h, CRavArgumentDesc*) {
  g_host->calls.push_back({h, "query"});
  return true;
}
inline void HostError(const char* text) {
  g_host->errors.push_back(text);
  if (g_host->onError) g_host->onError();
}

// Resets the engine's global state and gives each test its own folder.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    g_host = &host_;
    TRaveloInitFunction f{&HostGetHandle, &HostCall, &HostQuery, &HostError};
    Ravelo.RegisterTAVFunctions(&f);
  }
  void TearDown() override {
    Reset();
    TRaveloInitFunction none{nullptr, nullptr, nullptr, nullptr};
    Ravelo.RegisterTAVFunctions(&none);
    g_host = nullptr;
  }
  static void Reset() {
    Ravelo.CloseLogFile();
    EngineFlags = 0;
    Ravelo.DeleteAllData();
    VariableTable.Clear();
    StoryVersion[0] = '\0';
    ErrorCount = WarningCount = 0;
    LastErrorLine = LastWarningLine = -1;
    LineNumber = 1;
    ConflictText[0] = '\0';
    StoryFileError = false;
  }
  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
  void OpenLog() { ASSERT_TRUE(Ravelo.OpenLogFile(Path("log.txt").c_str(), "w")); }
  std::string Log() const { return ReadFile(dir_ / "log.txt"); }

  // Declares a function directly in the table.
  static CRavFunctionDef* AddFunction(const char* name, std::uint8_t kind, std::vector<std::uint32_t> types,
                                      std::uint32_t key1 = 0) {
    auto* def = new CRavFunctionDef;
    def->signature = new CRavFunctionSignature(name, nullptr);
    for (auto t : types) def->signature->types->Append(t);
    def->signature->outBits = CRavBitVector(static_cast<std::uint32_t>(types.size()));
    def->kind = kind;
    def->key1 = key1;
    FunctionTable.Insert(CRavFunctionTable::MakeKey(name, static_cast<std::uint8_t>(types.size())), def);
    return def;
  }
  static CRavObjectDef* AddObject(const char* name, std::uint8_t type, std::uint32_t key1 = 0) {
    auto* o = new CRavObjectDef(name);
    o->type = type;
    o->key1 = key1;
    ObjectTable.Insert(CRavObjectTable::MakeKey(name), o);
    return o;
  }

  ScratchFolder scratch_{"ravelo_core"};
  std::filesystem::path dir_ = scratch_.Path();
  HostRecord host_;
};

}  // namespace ravtest
