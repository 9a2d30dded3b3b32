/*
 * Reads the plug-in's configuration file into out and logs it; returns 1 or 0.
 */
#include "MorvaneConfig.h"

int LoadConfiguration(Configuration* out) {
  if (!ReadConfigurationFile(kMorvaneConfigurationFile, out)) return 0;
  LogLoadedConfiguration(*out);
  return 1;
}
