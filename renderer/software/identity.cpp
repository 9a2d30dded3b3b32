// Identity of the processor-only plug-in (morva4).
#include "MorvaneConfig.h"
#include "MorvaneDevice.h"

const char kMorvaneIdentification[] = "Software R";
const char kMorvaneConfigurationFile[] = "morvane-software.cfg";

// Dev -1: the primary display driver, found while the devices are listed.
Configuration MorvaneDefaultConfiguration() {
  return Configuration{.Main = 3, .Dev = -1, .SubDevice = -1, .ResX = 640, .ResY = 480, .Fullscreen = 1,
                       .Gamma = 1.0f, .Dark = 0, .Sampling = 4, .Tracing = 1, .DoubleBufferTextures = 0,
                       .ForceSystemUpload = 0, .UseAlphaBit = 0};
}
