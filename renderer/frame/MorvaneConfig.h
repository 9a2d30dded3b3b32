#pragma once
// The configuration record and its 52-byte file.
#include <cstddef>
#include <cstdint>

#include "Morvane.h"

inline constexpr size_t kConfigurationFileSize = 52;

// The record in force before the first apply: every setting differs from any
// real one, so the first apply switches device and mode and sets everything.
constexpr Configuration UnsetConfiguration() {
  return Configuration{.Main = 2, .Dev = -1, .SubDevice = -1, .ResX = -1, .ResY = -1, .Fullscreen = -1,
                       .Gamma = 1.001f, .Dark = -1, .Sampling = -1, .Tracing = -1, .DoubleBufferTextures = -1,
                       .ForceSystemUpload = -1, .UseAlphaBit = 0};
}

// File bytes <-> record (little-endian, fixed layout whatever the host).
void EncodeConfiguration(const Configuration& record, uint8_t (&bytes)[kConfigurationFileSize]);
Configuration DecodeConfiguration(const uint8_t (&bytes)[kConfigurationFileSize]);

// Reads the file `path`. Only a file of exactly 52 bytes counts; anything else
// (missing, shorter, longer, unreadable) answers false and leaves `out` as it was.
bool ReadConfigurationFile(const char* path, Configuration* out);

// Logs "Loaded Configuration : " and one line per field.
void LogLoadedConfiguration(const Configuration& record);

// Writes the record in force to this plug-in's file, only once a device and
// a display mode have been listed and a mode has been set. An unwritable file
// is silently skipped.
void SaveConfiguration();

// Device unit: this plug-in's file name, defaults and loader.
extern const char kMorvaneConfigurationFile[];
Configuration MorvaneDefaultConfiguration();
int LoadConfiguration(Configuration* out);
