// The test plug-in's identity: its own text, configuration file and
// defaults (windowed 800 x 600), so a host can tell it from the reference.
#include "MorvaneConfig.h"
#include "MorvaneDevice.h"

const char kMorvaneIdentification[] = "Test R";
const char kMorvaneConfigurationFile[] = "morvane-test.cfg";

Configuration MorvaneDefaultConfiguration() {
  return Configuration{.Main = 2, .Dev = -1, .SubDevice = -1, .ResX = 800, .ResY = 600,
                       .Fullscreen = 0, .Gamma = 1.0f, .Dark = 0, .Sampling = 2, .Tracing = 1,
                       .DoubleBufferTextures = 0, .ForceSystemUpload = 0, .UseAlphaBit = 0};
}
