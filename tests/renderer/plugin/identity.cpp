// The test plug-in's identity: its own text, configuration file and
// defaults (windowed 800 x 600), so a host can tell it from the reference.
#include "MorvaneConfig.h"
#include "MorvaneDevice.h"

const char kMorvaneIdentification[] = "Test R";
const char kMorvaneConfigurationFile[] = "morvane-test.cfg";

Configuration MorvaneDefaultConfiguration() {
  return Configuration{2, -1, -1, 800, 600, 0, 1.0f, 0, 2, 1, 0, 0, 0};
}
