#pragma once
// What the host-level renderer tests know of each plug-in: one row per
// plug-in, and every host-level test runs once per row it applies to. A
// plug-in joins the suite by adding its row here (and its library to the
// definitions of renderer_host_tests).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Morvane.h"

struct PluginRow {
  const char* name;            // test-name suffix
  const char* library;         // the built shared library
  const char* identification;  // DllMorvaneGetIdentification
  const char* configFile;      // its configuration file
  Configuration defaults;      // the record used without a valid file
  int32_t rendererKind;        // DllMorvaneGetInfo(kMorvaneInfoRendererKind)
  // What MorvaneInitVideoData logs of the stand-in's default device.
  std::vector<std::string> probeLines;
  // The plug-in takes the reference probe and presentation units, so their
  // exact log texts hold for it.
  bool referenceDevice;
  // Init applies the record a second time once the first apply worked.
  bool reappliesAtInit;
  // The DirectDraw device, mode and presentation units (morva3's and
  // morva4's), so that their log texts and their way of failing hold.
  bool directDrawDisplay;
  // Of the stand-in's default device: what the record in force holds of
  // Main and SubDevice after Init, the name listed, how many sub-devices.
  int32_t mainInForce;
  int32_t subInForce;
  const char* deviceName;
  int32_t subDeviceCount;
  // The line that starts the device list (after any configuration lines),
  // the last line of a successful Init, and what a Shutdown logs.
  const char* listLine;
  const char* initLastLine;
  std::vector<std::string> shutdownLines;
  // The line of a device without gamma control.
  const char* noGammaLine;
};

inline const std::vector<PluginRow>& PluginRows() {
  static const std::vector<PluginRow> rows = {
      {.name = "morva3",
       .library = MORVA3_LIBRARY,
       .identification = "DirectX R",
       .configFile = "morvane-directx.cfg",
       .defaults = Configuration{.Main = 2, .Dev = 0, .SubDevice = -1, .ResX = 640, .ResY = 480,
                                 .Fullscreen = 1, .Gamma = 1.0f, .Dark = 0, .Sampling = 4, .Tracing = 1,
                                 .DoubleBufferTextures = 0, .ForceSystemUpload = 0, .UseAlphaBit = 0},
       .rendererKind = 0,
       .probeLines = {"Morvane: Hardware can blit : enabling hw tiles",
                      "Morvane: Hardware can colorkey : enabling hw entities"},
       .referenceDevice = true,
       .reappliesAtInit = false,
       .directDrawDisplay = true,
       .mainInForce = 2,
       .subInForce = -1,
       .deviceName = "display",
       .subDeviceCount = 0,
       .listLine = "Capabilities : 1 Devices found",
       .initLastLine = "DMIAC:Ok",
       .shutdownLines = {"MorvaneShutdownVideoData ()"},
       .noGammaLine = "Gamma controls not supported"},
      {.name = "morva4",
       .library = MORVA4_LIBRARY,
       .identification = "Software R",
       .configFile = "morvane-software.cfg",
       .defaults = Configuration{.Main = 3, .Dev = -1, .SubDevice = -1, .ResX = 640, .ResY = 480,
                                 .Fullscreen = 1, .Gamma = 1.0f, .Dark = 0, .Sampling = 4, .Tracing = 1,
                                 .DoubleBufferTextures = 0, .ForceSystemUpload = 0, .UseAlphaBit = 0},
       .rendererKind = 0,
       .probeLines = {},
       .referenceDevice = false,
       .reappliesAtInit = true,
       .directDrawDisplay = true,
       .mainInForce = 2,
       .subInForce = -1,
       .deviceName = "display",
       .subDeviceCount = 0,
       .listLine = "Capabilities : 1 Devices found",
       .initLastLine = "DMIAC:Ok",
       .shutdownLines = {"MorvaneShutdownVideoData ()"},
       .noGammaLine = "Gamma controls not supported"},
      // The default device's Direct3D devices: software RGB, hardware (with
      // fog), software MMX; the hardware one is picked.
      {.name = "morva1",
       .library = MORVA1_LIBRARY,
       .identification = "Direct3D 6 R",
       .configFile = "morvane-d3d6.cfg",
       .defaults = Configuration{.Main = 0, .Dev = -1, .SubDevice = -1, .ResX = 800, .ResY = 600,
                                 .Fullscreen = 1, .Gamma = 1.0f, .Dark = 1, .Sampling = 1, .Tracing = 0,
                                 .DoubleBufferTextures = 0, .ForceSystemUpload = 1, .UseAlphaBit = 0},
       .rendererKind = 1,
       .probeLines = {},
       .referenceDevice = false,
       .reappliesAtInit = false,
       .directDrawDisplay = false,
       .mainInForce = 0,
       .subInForce = 1,
       .deviceName = "Stand-in display adapter",
       .subDeviceCount = 3,
       .listLine = "Calling EnumDDDevices ()",
       .initLastLine = "DMI:Ok",
       .shutdownLines = {"MorvaneShutdownVideoData ()", "Ok", "Closing D3D...", "Closing window...",
                         "Closing capabilities...", "DllMorvaneShutdown Ok"},
       .noGammaLine = "Device doesn't support gamma control"},
  };
  return rows;
}

// The row of one plug-in, for the cases only it has.
inline const PluginRow& PluginRowNamed(const std::string& name) {
  for (const PluginRow& row : PluginRows())
    if (row.name == name) return row;
  ADD_FAILURE() << "no plug-in row " << name;
  return PluginRows().front();
}

inline void PrintTo(const PluginRow& row, std::ostream* os) { *os << row.name; }

// Test names: the row's name, then the case's.
struct RowName {
  std::string operator()(const ::testing::TestParamInfo<PluginRow>& info) const { return info.param.name; }
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<std::tuple<PluginRow, Case>>& info) const {
    return std::string(std::get<0>(info.param).name) + "_" + CaseName(std::get<1>(info.param));
  }
  static std::string CaseName(int value) { return std::to_string(value); }
  template <typename Case>
  static std::string CaseName(const Case& c) {
    return c.name;
  }
};

// Every row, or every row with every case.
inline auto EveryPlugin() { return ::testing::ValuesIn(PluginRows()); }
template <typename Generator>
auto EveryPluginWith(Generator cases) {
  return ::testing::Combine(EveryPlugin(), cases);
}

// The rows of the plug-ins with one of the behaviours flagged above, for the
// cases of that behaviour: a case runs only on the plug-ins it applies to, so
// that a skipped case is one that could not run here.
inline std::vector<PluginRow> PluginRowsWith(bool PluginRow::*behaviour) {
  std::vector<PluginRow> kept;
  for (const PluginRow& row : PluginRows())
    if (row.*behaviour) kept.push_back(row);
  return kept;
}
template <typename Generator>
auto EveryPluginWithBehaviour(bool PluginRow::*behaviour, Generator cases) {
  return ::testing::Combine(::testing::ValuesIn(PluginRowsWith(behaviour)), cases);
}

// The plug-ins that compose the frame with the blitters (morva3, morva4), for
// the scenes whose pictures the blitter and lighting models predict; the
// Direct3D one draws textured triangles.
inline const std::vector<PluginRow>& BlitterPluginRows() {
  static const std::vector<PluginRow> rows = PluginRowsWith(&PluginRow::directDrawDisplay);
  return rows;
}
inline auto EveryBlitterPlugin() { return ::testing::ValuesIn(BlitterPluginRows()); }
template <typename Generator>
auto EveryBlitterPluginWith(Generator cases) {
  return ::testing::Combine(EveryBlitterPlugin(), cases);
}
