#pragma once
// Helpers of the network tests: a recording host (handle = key 1 of the
// declaration; calls are recorded as "Name(args)"), compiling story text in a
// fresh temporary folder, firing events and reading the log back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RavEngine.h"
#include "RavNetwork.h"
#include "Ravelo.h"
#include "scratch_folder.h"

namespace retetest {

struct Host {
  std::map<std::uint32_t, std::string> names;  // handle -> name for the record
  std::vector<std::string> calls;
  std::vector<std::string> errors;
  // The host's answer to a query; the default answers true unchanged.
  std::function<bool(std::uint32_t, CRavArgumentDesc*)> query;
  bool callResult = true;
};

inline Host& TheHost() {
  static Host host;
  return host;
}

inline std::string ArgText(const CRavArgumentDesc* e) {
  switch (e->type) {
    case 1: return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(e->value)));
    case 2: {
      float f;
      std::uint32_t bits = static_cast<std::uint32_t>(e->value);
      std::memcpy(&f, &bits, 4);
      std::ostringstream s;
      s << f;
      return s.str();
    }
    case 3: {
      if (!e->value) return "null";
      std::string s(1, '"');
      s.append(reinterpret_cast<const char*>(e->value));
      s.push_back('"');
      return s;
    }
    default: {
      std::string s(1, '#');
      s.append(std::to_string(e->value));
      return s;
    }
  }
}

inline std::string CallText(std::uint32_t handle, const CRavArgumentDesc* args) {
  auto it = TheHost().names.find(handle);
  std::string s;
  if (it == TheHost().names.end()) {
    s.push_back('?');
    s.append(std::to_string(handle));
  } else {
    s = it->second;
  }
  s.push_back('(');
  for (const CRavArgumentDesc* e = args; e; e = e->next) {
    if (e != args) s += ", ";
    s += ArgText(e);
  }
  return s + ")";
}

inline std::uint32_t Handle(std::uint32_t key1, std::uint32_t, std::uint32_t, std::uint32_t) { return key1; }
inline bool Call(std::uint32_t handle, CRavArgumentDesc* args) {
  TheHost().calls.push_back(CallText(handle, args));
  return TheHost().callResult;
}
inline bool Query(std::uint32_t handle, CRavArgumentDesc* args) {
  std::string text(1, '?');
  text.append(CallText(handle, args));
  TheHost().calls.push_back(text);
  return TheHost().query ? TheHost().query(handle, args) : true;
}
inline void Error(const char* text) { TheHost().errors.emplace_back(text ? text : ""); }

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// An argument chain the test owns.
class Args {
 public:
  Args() = default;
  ~Args() { delete first_; }  // the head frees the chain and its strings
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;
  Args& Int(std::int32_t v) { return Add(1, static_cast<std::uint32_t>(v)); }
  Args& Str(const char* s) { return Add(3, reinterpret_cast<std::uintptr_t>(RavStrDup(s))); }
  CRavArgumentDesc* Chain() const { return first_; }

 private:
  Args& Add(std::uint8_t type, std::uintptr_t value) {
    auto* e = new CRavArgumentDesc;
    e->type = type;
    e->value = value;
    *link_ = e;
    link_ = &e->next;
    return *this;
  }
  CRavArgumentDesc* first_ = nullptr;
  CRavArgumentDesc** link_ = &first_;
};

class ReteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheHost() = Host();
    TRaveloInitFunction host{};
    host.GetTAVHandle = &Handle;
    host.TAVCall = &Call;
    host.TAVQuery = &Query;
    host.ErrorMessage = &Error;
    Ravelo.RegisterTAVFunctions(&host);
  }

  void TearDown() override {
    Ravelo.CloseLogFile();
    Ravelo.DeleteAllData();
    EngineFlags = 0;
  }

  // Compiles `source` with the log open (kept open for the run) and starts
  // the game. `names` maps handles (key 1) to the names the record uses.
  void Start(const std::string& source, std::map<std::uint32_t, std::string> names = {}) {
    TheHost().names = std::move(names);
    const auto src = dir_ / "story.txt";
    {
      std::ofstream out(src, std::ios::binary);
      out << source;
    }
    ASSERT_TRUE(Ravelo.OpenLogFile((dir_ / "story.log").c_str(), "w"));
    const bool compiled = Ravelo.Compile(src.c_str(), "r");
    if (!compiled) ADD_FAILURE() << "compile failed:\n" << Log();
    ASSERT_TRUE(compiled);
    ASSERT_TRUE(Ravelo.InitGame());
    TheHost().calls.clear();
  }

  // The log so far; Mark() starts the part that Since() returns.
  std::string Log() const {
    if (LogFile) std::fflush(LogFile);
    return ReadFile(dir_ / "story.log");
  }
  void Mark() { mark_ = Log().size(); }
  std::string Since() const { return Log().substr(mark_); }

  bool Fire(std::uint32_t handle, const Args& args) { return Ravelo.Event(handle, args.Chain()); }
  bool Fire(std::uint32_t handle, std::int32_t v) {
    Args a;
    a.Int(v);
    return Fire(handle, a);
  }
  // The calls recorded since the last Take(), then forgotten.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(TheHost().calls);
    return out;
  }

  ScratchFolder scratch_{"rav_rete"};
  std::filesystem::path dir_ = scratch_.Path();
  std::size_t mark_ = 0;
};

using Calls = std::vector<std::string>;

}  // namespace retetest
