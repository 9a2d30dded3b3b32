#pragma once
// Process-wide state of the plug-in: one renderer per process, driven from
// the host's one thread.
#include <cstdint>
#include <string>
#include <vector>

#include "DrawingValues.h"  // g_FrameTime and the screen centre, which the frame sets
#include "Morvane.h"
#include "MorvaneConfig.h"
#include "Processor.h"
#include "plat/ddraw.h"
#include "plat/window.h"

// One enumerated DirectDraw device: its GUID, or none for the primary
// display driver.
struct DeviceGuidRecord {
  bool hasGuid = false;
  GUID guid{};
  const GUID* Pointer() const { return hasGuid ? &guid : nullptr; }
};

// One accepted display mode, with the pixel format the driver listed it in.
struct DisplayModeRecord {
  int32_t width = 0;
  int32_t height = 0;
  DDPIXELFORMAT format{};
};

// Owned texts behind one of the name arrays of DeviceModeLists.
class NameList {
 public:
  void Clear();
  void Add(const char* name);
  int32_t Count() const { return static_cast<int32_t>(names_.size()); }
  char** Data() { return pointers_.empty() ? nullptr : pointers_.data(); }
  const char* operator[](size_t i) const { return names_[i].c_str(); }

 private:
  std::vector<std::string> names_;
  std::vector<char*> pointers_;
};

struct MorvaneFrameState {
  Configuration current = UnsetConfiguration();  // the settings in force
  int32_t noConfigSave = 0;
  WNDPROC windowProc = nullptr;
  HINSTANCE instance = nullptr;
  HWND window = nullptr;
  // The Fullscreen value `window` was made for; -1 when it may not be reused
  // (none yet, or minimised by Shutdown).
  int32_t windowFullscreen = -1;

  // Devices and modes; `lists` is the view the host gets (PublishDeviceModeLists).
  NameList deviceNames;
  NameList subDeviceNames;
  std::vector<DeviceGuidRecord> devices;
  std::vector<DisplayModeRecord> modeRecords;
  std::vector<DisplayModeSize> modes;
  DeviceModeLists lists = {};

  IDirectDraw* directDraw = nullptr;
  IDirectDrawSurface* primary = nullptr;
  IDirectDrawSurface* back = nullptr;  // the flip chain's back buffer or the render target's own surface
  int32_t flipChain = 0;
  int32_t rgb565 = 0;
  uint16_t colourKey = 0;

  // The video data handed to the host.
  CVideoMem* target = nullptr;
  CTextureCacheWrapper* cache = nullptr;
  CWorldRenderer* renderer = nullptr;
};

extern MorvaneFrameState g_Frame;

// Deletes the renderer object, the render target and the texture cache, in
// this order (the target before the surfaces it may hold locked), and
// forgets them.
void DeleteVideoObjects();

// Refreshes g_Frame.lists from the device names, sub-device names and modes.
void PublishDeviceModeLists();
// Frees every device name, sub-device name, device record and mode.
void FreeDeviceModeLists();

// Sets the colour-depth pair (ColourDepth.h) from DllMorvaneGetInfo(kMorvaneInfoRGB565).
void MorvaneInitColourDepth();
