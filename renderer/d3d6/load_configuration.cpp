/*
 * Reads the configuration file into a zeroed record; only on success is it copied out and logged.
 */
#include "MorvaneConfig.h"
#include "MorvaneLog.h"

int LoadConfiguration(Configuration* out) {
  Configuration record{};  // Main 0 unless the file says otherwise
  if (!ReadConfigurationFile(kMorvaneConfigurationFile, &record)) return 0;
  *out = record;
  LogLoadedConfiguration(record);
  if (record.UseAlphaBit) LogMessage("(Note : AlphaBit use disables fog)");
  return 1;
}
