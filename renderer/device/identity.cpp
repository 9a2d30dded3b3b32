// Identity of the hardware-blit plug-in (morva3).
#include "MorvaneConfig.h"
#include "MorvaneDevice.h"

// The name the plug-in reports itself by, and the file that LoadConfiguration reads its settings
// from.
const char kMorvaneIdentification[] = "DirectX R";
const char kMorvaneConfigurationFile[] = "morvane-directx.cfg";

Configuration MorvaneDefaultConfiguration() {
  return Configuration{.Main = 2, .Dev = 0, .SubDevice = -1, .ResX = 640, .ResY = 480, .Fullscreen = 1,
                       .Gamma = 1.0f, .Dark = 0, .Sampling = 4, .Tracing = 1, .DoubleBufferTextures = 0,
                       .ForceSystemUpload = 0, .UseAlphaBit = 0};
}
