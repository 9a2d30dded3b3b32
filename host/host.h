#pragma once
// Shared by the sample host's demo steps.
#include <filesystem>
#include <functional>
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

class MorvaneLibrary;
struct Configuration;
struct PlatImage;

// A renderer plug-in as the demo steps run it: lib<name>.so loaded, the
// folder out/render/<folder> entered (where it writes its log; the
// configuration record, when given, is written there first as
// `configFile`), DllMorvaneInit called, `draw` run, DllMorvaneShutdown
// called and the folder left. False, with a line saying why, when a step
// fails or `draw` does.
bool WithPlugin(const HostContext& ctx, const char* name, const std::string& folder,
                const std::function<bool(const MorvaneLibrary&)>& draw, const char* configFile = nullptr,
                const Configuration* config = nullptr);
// What the plug-in's window shows, written as out/<png> and kept in `shown`.
bool WriteShown(const HostContext& ctx, const MorvaneLibrary& lib, const char* png, PlatImage* shown);
