#pragma once
// A row's plug-in loaded and initialised (windowed) on a fresh stand-in
// display whose device can blit or not.
#include <gtest/gtest.h>

#include <memory>

#include "morvane_library.h"
#include "plat/testing.h"
#include "plugin_rows_support.h"

// Null, with a test failure, when the library cannot be loaded or initialised.
inline std::unique_ptr<MorvaneLibrary> LoadOnDisplay(const PluginRow& row, bool canBlit) {
  PlatDeviceConfig device = PlatDefaultDevice();
  if (!canBlit) device.caps &= ~static_cast<DWORD>(DDCAPS_BLT);
  PlatReset({device});
  auto lib = std::make_unique<MorvaneLibrary>(row.library);
  if (!lib->Loaded()) {
    ADD_FAILURE() << lib->Error();
    return nullptr;
  }
  if (lib->Init(GetModuleHandleA(nullptr), &DefWindowProcA, 1) != 1) {
    ADD_FAILURE() << row.name << ": Init failed";
    return nullptr;
  }
  return lib;
}
