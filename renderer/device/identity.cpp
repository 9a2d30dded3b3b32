// Identity of the hardware-blit plug-in (morva3).
#include "MorvaneConfig.h"
#include "MorvaneDevice.h"

const char kMorvaneIdentification[] = "DirectX R";
const char kMorvaneConfigurationFile[] = "morvane-directx.cfg";

Configuration MorvaneDefaultConfiguration() {
  Configuration c;
  c.Main = 2;
  c.Dev = 0;
  c.SubDevice = -1;
  c.ResX = 640;
  c.ResY = 480;
  c.Fullscreen = 1;
  c.Gamma = 1.0f;
  c.Dark = 0;
  c.Sampling = 4;
  c.Tracing = 1;
  c.DoubleBufferTextures = 0;
  c.ForceSystemUpload = 0;
  c.UseAlphaBit = 0;
  return c;
}
