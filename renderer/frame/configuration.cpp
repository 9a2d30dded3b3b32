/*
 * Converts the configuration record to and from its 52-byte file: 13 little-endian 32-bit words in
 * a fixed field order. Gamma is stored as its float bits. Reading accepts only a file of exactly
 * that size. Saving encodes the record in force and replaces the file whole, but only after
 * devices and modes are listed and a positive resolution is in force.
 */
#include "MorvaneConfig.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "MorvaneFile.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"

namespace {

// Least significant byte first. For example, 0x01020304 is written as 04 03 02 01.
void PutWord(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Reverses PutWord, so a value written and read back comes out unchanged.
uint32_t GetWord(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

void EncodeConfiguration(const Configuration& r, uint8_t (&b)[kConfigurationFileSize]) {
  // This order is the file layout. Word i lives at byte 4 * i. Signed fields are stored as two's
  // complement, so -1 is written as FF FF FF FF and decodes back to -1.
  const uint32_t words[13] = {
      static_cast<uint32_t>(r.Main),       static_cast<uint32_t>(r.Dev),
      static_cast<uint32_t>(r.SubDevice),  static_cast<uint32_t>(r.ResX),
      static_cast<uint32_t>(r.ResY),       static_cast<uint32_t>(r.Fullscreen),
      std::bit_cast<uint32_t>(r.Gamma),    static_cast<uint32_t>(r.Dark),
      static_cast<uint32_t>(r.Sampling),   static_cast<uint32_t>(r.Tracing),
      static_cast<uint32_t>(r.DoubleBufferTextures), static_cast<uint32_t>(r.ForceSystemUpload),
      static_cast<uint32_t>(r.UseAlphaBit)};
  for (int i = 0; i < 13; ++i) PutWord(b + 4 * i, words[i]);
}

Configuration DecodeConfiguration(const uint8_t (&b)[kConfigurationFileSize]) {
  auto w = [&](int i) { return static_cast<int32_t>(GetWord(b + 4 * i)); };
  Configuration r;
  r.Main = w(0);
  r.Dev = w(1);
  r.SubDevice = w(2);
  r.ResX = w(3);
  r.ResY = w(4);
  r.Fullscreen = w(5);
  // Word 6, at byte 24, holds Gamma's bit pattern, so any float, NaN included, comes back bit for
  // bit.
  r.Gamma = std::bit_cast<float>(GetWord(b + 24));
  r.Dark = w(7);
  r.Sampling = w(8);
  r.Tracing = w(9);
  r.DoubleBufferTextures = w(10);
  r.ForceSystemUpload = w(11);
  r.UseAlphaBit = w(12);
  return r;
}

bool ReadConfigurationFile(const char* path, Configuration* out) {
  uint8_t bytes[kConfigurationFileSize];
  // A file of any other size is ignored as a whole.
  if (!MorvaneReadWholeFile(path, bytes, sizeof bytes)) return false;
  *out = DecodeConfiguration(bytes);
  return true;
}

void LogLoadedConfiguration(const Configuration& r) {
  LogMessage("Loaded Configuration : ");
  LogMessage("Main : %d", r.Main);
  LogMessage("Dev : %d", r.Dev);
  LogMessage("Sub : %d", r.SubDevice);
  LogMessage("Res : %d x %d", r.ResX, r.ResY);
  LogMessage("Fullscreen : %d", r.Fullscreen);
  LogMessage("Gamma : %f", static_cast<double>(r.Gamma));
  LogMessage("Dark : %d", r.Dark);
  LogMessage("Sampling : %d", r.Sampling);
  LogMessage("Tracing : %d", r.Tracing);
  LogMessage("DoubleBufferTextures : %d", r.DoubleBufferTextures);
  LogMessage("ForceSystemUpload : %d", r.ForceSystemUpload);
  LogMessage("UseAlphaBit : %d", r.UseAlphaBit);
}

void SaveConfiguration() {
  // Without a listed device and mode, no device or mode switch has worked, so there is nothing to
  // save.
  if (g_Frame.lists.deviceCount == 0 || g_Frame.lists.modeCount == 0) return;
  // No display mode was ever set (a failed Init): the record holds no settings
  // worth keeping, and the file may hold good ones.
  if (g_Frame.current.ResX <= 0 || g_Frame.current.ResY <= 0) return;
  uint8_t bytes[kConfigurationFileSize];
  EncodeConfiguration(g_Frame.current, bytes);
  // Replaced whole: a write that fails keeps the previous settings.
  MorvaneReplaceFile(kMorvaneConfigurationFile, bytes, sizeof bytes);
}
