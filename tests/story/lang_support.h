#pragma once
// Helpers of the story-language tests: a fresh temporary folder per test,
// compiling source text through the engine with the log in that folder, and
// the host's error reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Ravelo.h"
#include "scratch_folder.h"

namespace langtest {

inline std::vector<std::string>& HostErrors() {
  static std::vector<std::string> errors;
  return errors;
}

inline std::uint32_t NoHandle(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
inline bool NoCall(std::uint32_t, CRavArgumentDesc*) { return true; }
inline void RecordError(const char* text) { HostErrors().emplace_back(text ? text : ""); }

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

class LangTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TRaveloInitFunction host{};
    host.GetTAVHandle = &NoHandle;
    host.TAVCall = &NoCall;
    host.TAVQuery = &NoCall;
    host.ErrorMessage = &RecordError;
    Ravelo.RegisterTAVFunctions(&host);
    HostErrors().clear();
  }

  void TearDown() override {
    Ravelo.CloseLogFile();
    Ravelo.DeleteAllData();
  }

  // Compiles `source`; the log (when `withLog`) is read back into log_.
  bool Compile(const std::string& source, bool withLog = true) {
    const auto src = dir_ / "story.txt";
    const auto logPath = dir_ / "story.log";
    WriteFile(src, source);
    if (withLog) {
      EXPECT_TRUE(Ravelo.OpenLogFile(logPath.c_str(), "w"));
    }
    const bool ok = Ravelo.Compile(src.c_str(), "r");
    Ravelo.CloseLogFile();
    log_ = withLog ? ReadFile(logPath) : std::string();
    return ok;
  }

  // The "line N: error: ..." and "line N: warning: ..." lines of the log.
  std::vector<std::string> Diagnostics() const {
    std::vector<std::string> out;
    std::istringstream in(log_);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("line ", 0) == 0) out.push_back(line);
    return out;
  }

  bool LogHas(const std::string& text) const { return log_.find(text) != std::string::npos; }

  ScratchFolder scratch_{"rav_lang"};
  std::filesystem::path dir_ = scratch_.Path();
  std::string log_;
};

}  // namespace langtest
