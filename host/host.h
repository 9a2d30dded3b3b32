#pragma once
// Shared by the sample host's demo steps.
#include <filesystem>
#include <string>

struct HostContext {
  std::filesystem::path bin;   // build folder: libraries and packtool
  std::filesystem::path data;  // the host's sample data
  std::filesystem::path out;   // where outputs go
};

// A demo step returns true on success and prints what it did.
using HostStep = bool (*)(const HostContext&);

struct HostStepEntry {
  const char* name;
  HostStep run;
};

// Each demo file registers its step with one of these at namespace scope.
struct HostStepRegistrar {
  HostStepRegistrar(int order, const char* name, HostStep run);
};

// Finds a deliverable's library below the build folder (bin/<dir>/lib<name>.so).
std::filesystem::path FindLibrary(const HostContext& ctx, const std::string& name);
