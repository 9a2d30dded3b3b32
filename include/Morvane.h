#pragma once
// The host's header for the renderer plug-ins libmorva3.so, libmorva4.so and
// libmorva1.so. All three export the same fourteen plain functions, with the
// same prototypes, and hand out the same interfaces (CWorldRenderer,
// CVideoMem, CTextureCacheWrapper). A host loads one of them with dlopen and
// finds the functions by name with dlsym (the PFN_ types below).
//
// Order of calls: DllMorvaneInit once; per frame DllMorvaneStartFrame(time),
// drawing through the renderer object of
// DllMorvaneGetInfo(kMorvaneInfoRenderer),
// DllMorvaneEndFrame(); at the end DllMorvaneShutdown. The plug-in owns every
// object it hands out; pointers from DllMorvaneGetInfo are replaced by every
// device or resolution change and must be fetched again after it.
//
// Where this header differs for a 64-bit process, and what a host does:
// - DllMorvaneGetInfo returns intptr_t, wide enough for the pointers it hands
//   out. Call it through PFN_DllMorvaneGetInfo, never through an
//   `int (*)(int)` of the host's own, which cuts every pointer in half.
// - DeviceModeLists holds 8-byte pointers and is 48 bytes wide: read it by
//   field name, never by 4-byte offsets.
// - HINSTANCE, HWND and WNDPROC come from the platform stand-in
//   (plat/window.h); handles are pointers.
// - The records and sprites of MorvaneRender.h differ as its own list says.
//   Configuration keeps its 52 bytes.
#include <cstdint>

#include "MorvaneRender.h"  // CWorldRenderer, CVideoMem, CTextureCacheWrapper, records
#include "plat/window.h"     // HINSTANCE, WNDPROC, HWND

#define MORVANE_API __attribute__((visibility("default")))

// The plug-in's settings: the whole content of its 52-byte configuration file
// (thirteen little-endian 32-bit fields, in this order).
struct Configuration {
  int32_t Main;
  int32_t Dev;         // DirectDraw device index; -1: the primary display driver
  int32_t SubDevice;   // Direct3D device index (Direct3D plug-in only)
  int32_t ResX;
  int32_t ResY;
  int32_t Fullscreen;  // 0: a window on the desktop
  float Gamma;         // 1.0: linear
  int32_t Dark;
  int32_t Sampling;
  int32_t Tracing;
  int32_t DoubleBufferTextures;
  int32_t ForceSystemUpload;
  int32_t UseAlphaBit;
};
static_assert(sizeof(Configuration) == 52, "Configuration is the 52-byte file record");

struct DisplayModeSize {
  int32_t width;
  int32_t height;
};
static_assert(sizeof(DisplayModeSize) == 8, "a display mode is a pair of 32-bit words");

// Devices and display modes, handed out by DllMorvaneGetInfo(kMorvaneInfoDeviceModeLists).
// The plug-in owns the lists; a host only reads them.
struct DeviceModeLists {
  int32_t deviceCount;
  char** deviceNames;     // deviceCount names, in enumeration order
  int32_t subDeviceCount;
  char** subDeviceNames;  // Direct3D devices (Direct3D plug-in only)
  int32_t modeCount;
  int32_t* modes;         // modeCount pairs of width, height (a DisplayModeSize
                          // each), ascending by width, then height
};

// Selectors of DllMorvaneGetInfo. The Direct3D plug-in also answers 8, 9 and
// 10: its texture cache's requests, uploads and forced requests of the
// current frame. Any other selector answers 0.
enum MorvaneInfoSelector : int32_t {
  kMorvaneInfoRenderer = 0,         // the renderer object (CWorldRenderer*)
  kMorvaneInfoTextureCache = 1,     // CTextureCacheWrapper*
  kMorvaneInfoRendererKind = 2,     // 0, or 1 in the Direct3D plug-in
  kMorvaneInfoRenderTarget = 3,     // CVideoMem*
  kMorvaneInfoRGB565 = 4,           // 1: RGB565 pixels, 0: RGB555
  kMorvaneInfoConfiguration = 5,    // const Configuration* (the settings in force)
  kMorvaneInfoDeviceModeLists = 6,  // const DeviceModeLists*
  kMorvaneInfoWindow = 7,           // HWND
};

extern "C" {

// Presents the frame; the display's result code (0 on success).
MORVANE_API int32_t DllMorvaneEndFrame(void);
MORVANE_API const char* DllMorvaneGetDate(void);
MORVANE_API const char* DllMorvaneGetIdentification(void);
MORVANE_API intptr_t DllMorvaneGetInfo(int32_t selector);
MORVANE_API int32_t DllMorvaneGetMajorVersion(void);
MORVANE_API int32_t DllMorvaneGetMinorVersion(void);
// A thick additive line. The DirectDraw plug-ins ignore width0 and draw width1
// wide; the Direct3D plug-in tapers from width0 to width1.
MORVANE_API void DllMorvaneGlowDrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour,
                                        int32_t width0, int32_t width1, CVideoMem* target);
// Four corners with a 16-bit colour each; mode -1 multiply (DirectDraw plug-ins),
// 1 multiply (Direct3D plug-in), 2 add.
MORVANE_API void DllMorvaneGlowDrawQuad(int32_t x0, int32_t y0, uint16_t c0, int32_t x1, int32_t y1, uint16_t c1,
                                        int32_t x2, int32_t y2, uint16_t c2, int32_t x3, int32_t y3, uint16_t c3,
                                        int32_t mode);
MORVANE_API void DllMorvaneGlowDrawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour,
                                        int32_t width, CVideoMem* target);
// Angle in degrees; draws only in the Direct3D plug-in.
MORVANE_API void DllMorvaneGlowDrawSquare(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour,
                                          float angle, float scale);
// 1 on success, 0 on failure. noConfigSave non-zero: run windowed and never
// write the configuration file.
MORVANE_API int32_t DllMorvaneInit(HINSTANCE instance, WNDPROC windowProc, int32_t noConfigSave);
// Applies a changed copy of the record of DllMorvaneGetInfo(kMorvaneInfoConfiguration);
// 1 on success, 0 on failure.
MORVANE_API int32_t DllMorvaneInternalApplyConfiguration(Configuration* record);
MORVANE_API void DllMorvaneShutdown(void);
MORVANE_API void DllMorvaneStartFrame(int32_t time);

}  // extern "C"

// Types of the exports, for dlsym.
using PFN_DllMorvaneEndFrame = decltype(&DllMorvaneEndFrame);
using PFN_DllMorvaneGetDate = decltype(&DllMorvaneGetDate);
using PFN_DllMorvaneGetIdentification = decltype(&DllMorvaneGetIdentification);
using PFN_DllMorvaneGetInfo = decltype(&DllMorvaneGetInfo);
using PFN_DllMorvaneGetMajorVersion = decltype(&DllMorvaneGetMajorVersion);
using PFN_DllMorvaneGetMinorVersion = decltype(&DllMorvaneGetMinorVersion);
using PFN_DllMorvaneGlowDrawLine = decltype(&DllMorvaneGlowDrawLine);
using PFN_DllMorvaneGlowDrawQuad = decltype(&DllMorvaneGlowDrawQuad);
using PFN_DllMorvaneGlowDrawRect = decltype(&DllMorvaneGlowDrawRect);
using PFN_DllMorvaneGlowDrawSquare = decltype(&DllMorvaneGlowDrawSquare);
using PFN_DllMorvaneInit = decltype(&DllMorvaneInit);
using PFN_DllMorvaneInternalApplyConfiguration = decltype(&DllMorvaneInternalApplyConfiguration);
using PFN_DllMorvaneShutdown = decltype(&DllMorvaneShutdown);
using PFN_DllMorvaneStartFrame = decltype(&DllMorvaneStartFrame);
