// Identity of the Direct3D plug-in (morva1).
#include "D3D6State.h"
#include "MorvaneConfig.h"
#include "MorvaneDevice.h"

const char kMorvaneIdentification[] = "Direct3D 6 R";
const char kMorvaneConfigurationFile[] = "morvane-d3d6.cfg";

// Dev and Sub -1: the primary display driver and the best Direct3D device,
// picked while the devices are listed.
Configuration MorvaneDefaultConfiguration() {
  return Configuration{.Main = 0, .Dev = -1, .SubDevice = -1, .ResX = 800, .ResY = 600, .Fullscreen = 1,
                       .Gamma = 1.0f, .Dark = 1, .Sampling = 1, .Tracing = 0, .DoubleBufferTextures = 0,
                       .ForceSystemUpload = 1, .UseAlphaBit = 0};
}

Configuration D3D6UnsetConfiguration() {
  Configuration c = UnsetConfiguration();
  c.Main = 0;
  return c;
}
