#pragma once
// Test side of the stand-in: the display configuration, failure injection and
// inspection (front buffer, windows, gamma ramp, counters, live objects).
// Nothing here is for deliverables; tests and hosts use it (a host reads a
// presented frame back with PlatGetWindowImage or PlatGetFrontBuffer).
//
// Without any call the stand-in has one display device, "display" /
// "Stand-in display adapter", without a GUID (the primary display driver),
// with blit, stretch, colour fill, source colour-key blit, clipping and
// primary gamma capabilities, a 1024 x 768 RGB565 desktop and the 16-bit
// RGB565 modes 640 x 480, 800 x 600 and 1024 x 768. It also reports
// DDCAPS_3D and offers three Direct3D devices in this order: a software RGB
// device (IID_IDirect3DRGBDevice, hardware colour model 0, renders 16 and
// 32 bits), a hardware device (IID_IDirect3DHALDevice, RGB colour model,
// 16-bit render depth, Gouraud RGB shading, texture operations with
// ADDSMOOTH and SELECTARG2) and a software MMX device
// (IID_IDirect3DMMXDevice, 16 and 32 bits); and the texture formats, in this
// order: 8-bit palette, RGB565, RGB555, ARGB1555, ARGB4444.
#include <string>
#include <vector>

#include "plat/d3d.h"
#include "plat/ddraw.h"
#include "plat/image.h"
#include "plat/window.h"

// ---------------------------------------------------------------------------
// Configuration.

struct PlatDisplayMode {
  DWORD width = 0;
  DWORD height = 0;
  DWORD bitsPerPixel = 16;
  DWORD pixelFormatFlags = DDPF_RGB;  // DDPF_*
  DWORD redMask = 0;
  DWORD greenMask = 0;
  DWORD blueMask = 0;
  DWORD alphaMask = 0;
  DWORD refreshRate = 60;
};

// 16-bit RGB565 (red 0xF800, green 0x07E0, blue 0x001F).
PLAT_API PlatDisplayMode PlatMode565(DWORD width, DWORD height);
// 16-bit RGB555 (red 0x7C00, green 0x03E0, blue 0x001F).
PLAT_API PlatDisplayMode PlatMode555(DWORD width, DWORD height);
// 8 bits: palette-indexed (DDPF_PALETTEINDEXED8 | DDPF_RGB); 16: RGB565;
// 24 and 32: 8 bits per channel (red 0xFF0000, green 0xFF00, blue 0xFF).
PLAT_API PlatDisplayMode PlatModeBits(DWORD width, DWORD height, DWORD bitsPerPixel);

enum class PlatDeviceKind {
  Display,            // listed by DirectDrawEnumerateA and DirectDrawEnumerateExA
  AttachedSecondary,  // DirectDrawEnumerateExA with DDENUM_ATTACHEDSECONDARYDEVICES
  DetachedSecondary,  // ... with DDENUM_DETACHEDSECONDARYDEVICES
  NonDisplay,         // ... with DDENUM_NONDISPLAYDEVICES (e.g. a 3-D add-on card)
};

// One Direct3D device of a DirectDraw device.
struct PlatD3DDeviceConfig {
  bool hasGuid = true;  // false: enumerated with a null GUID (and not creatable)
  GUID guid{};
  std::string description;
  std::string name;
  D3DDEVICEDESC hardware{};   // dwSize is set by the stand-in
  D3DDEVICEDESC emulation{};
};

struct PlatDeviceConfig {
  std::string driverName = "display";
  std::string description = "Stand-in display adapter";
  bool hasGuid = false;  // false: enumerated with a null GUID
  GUID guid{};
  PlatDeviceKind kind = PlatDeviceKind::Display;
  // What GetCaps reports for the driver (the emulation record reports blit,
  // stretch, colour fill, source colour key and clipping).
  DWORD caps = 0;          // DDCAPS_*
  DWORD caps2 = 0;         // DDCAPS2_*
  DWORD colorKeyCaps = 0;  // DDCKEYCAPS_*
  DWORD fxCaps = 0;
  DWORD videoMemory = 16u << 20;
  std::vector<PlatDisplayMode> modes;  // EnumDisplayModes order
  PlatDisplayMode desktop;             // the mode outside exclusive mode
  std::vector<PlatD3DDeviceConfig> d3dDevices;  // IDirect3D3::EnumDevices order
  std::vector<DDPIXELFORMAT> textureFormats;           // EnumTextureFormats order (any flags)
};

// The three Direct3D devices and the five texture formats of the default
// device (see the top of this file).
PLAT_API std::vector<PlatD3DDeviceConfig> PlatDefaultD3DDevices();
PLAT_API std::vector<DDPIXELFORMAT> PlatDefaultTextureFormats();
// A texture format: bits per pixel, the four masks and DDPF_ flags
// (DDPF_RGB is added; DDPF_ALPHAPIXELS when the alpha mask is non-zero).
PLAT_API DDPIXELFORMAT PlatTextureFormat(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha,
                                         DWORD flags = 0);

// The default device described at the top of this file.
PLAT_API PlatDeviceConfig PlatDefaultDevice();

// Back to a clean state with the given devices (none: the default device).
// Every live DirectDraw object, surface, clipper, gamma control, Direct3D
// device and viewport is destroyed (later calls on them answer
// DDERR_INVALIDOBJECT, as released objects do, and are not counted as uses
// after release), windows and window classes are removed, failures,
// counters, the MMX override, the last error, the draw record and the
// unsupported list are cleared, and draw calls are no longer recorded.
// Message boxes and the debugger sink are left alone.
PLAT_API void PlatReset();
PLAT_API void PlatReset(const std::vector<PlatDeviceConfig>& devices);

// ---------------------------------------------------------------------------
// Failure injection.

enum class PlatFail {
  DirectDrawEnumerate,     // DirectDrawEnumerateA
  DirectDrawEnumerateEx,   // DirectDrawEnumerateExA
  DirectDrawCreate,
  QueryDirectDraw4,        // QueryInterface for IID_IDirectDraw4
  GetCaps,                 // IDirectDraw::GetCaps
  EnumDisplayModes,
  GetDisplayMode,
  SetCooperativeLevel,
  SetDisplayMode,
  CreateSurface,           // any surface (checked after the three below)
  CreateFlipChain,         // a primary with back buffers
  CreatePlainPrimary,      // a primary without back buffers
  CreateOffscreenSurface,  // any surface that is not a primary
  GetAttachedSurface,
  CreateClipper,
  SetHWnd,
  SetClipper,
  Lock,                    // DDERR_SURFACELOST also marks the surface lost
  Unlock,
  Restore,
  Blt,
  BltFast,
  Flip,
  QueryGammaControl,       // QueryInterface for IID_IDirectDrawGammaControl
  SetGammaRamp,
  GetDC,
  RegisterClass,           // `result` becomes the last error; the call answers 0
  CreateWindow,            // `result` becomes the last error; the call answers null
  QueryDirect3D3,          // QueryInterface of IDirectDraw4 for IID_IDirect3D3
  EnumDevices,             // IDirect3D3::EnumDevices
  CreateDevice,            // IDirect3D3::CreateDevice (see PlatFailCreateDevice)
  CreateViewport,          // IDirect3D3::CreateViewport
  AddViewport,
  SetViewport2,
  SetCurrentViewport,
  BeginScene,
  EndScene,
  SetTexture,
  DrawPrimitive,           // recorded in the draw calls with the injected result
  EnumTextureFormats,
  QueryTexture2,           // QueryInterface of a surface for IID_IDirect3DTexture2
  Count_
};

// The next `times` calls of `op`, after `skip` calls that work normally,
// answer `result` instead of doing anything (except for the lost surface of
// Lock). A new injection for the same operation replaces the previous one.
PLAT_API void PlatFailNext(PlatFail op, HRESULT result, int times = 1, int skip = 0);
PLAT_API void PlatClearFailures();
// As PlatFailNext(PlatFail::CreateDevice, ...), but only calls for the device
// `guid` count (null: any device).
PLAT_API void PlatFailCreateDevice(const GUID* guid, HRESULT result, int times = 1, int skip = 0);

// Loses the video-memory surfaces of a device (-1: of every device), as when
// another program takes the display.
PLAT_API void PlatLoseSurfaces(int device = -1);
// Loses one surface (of any memory), as the next Lock would find it.
PLAT_API void PlatLoseSurface(IDirectDrawSurface* surface);

// ---------------------------------------------------------------------------
// Inspection.

// What a device shows: the visible buffer of its screen in the mode in force
// (after a Flip, the buffer that became the front). False for a bad index.
PLAT_API bool PlatGetFrontBuffer(PlatImage* out, int device = 0);
// The client area of a window as device 0 shows it; parts outside the screen
// read 0. False for an unknown window.
PLAT_API bool PlatGetWindowImage(HWND window, PlatImage* out);
// A surface's pixels, read without locking (false for a released surface).
PLAT_API bool PlatGetSurfaceImage(IDirectDrawSurface* surface, PlatImage* out);

PLAT_API PlatDisplayMode PlatCurrentMode(int device = 0);
PLAT_API bool PlatIsExclusive(int device = 0);
PLAT_API int PlatDeviceCount();
// The ramp last set on the device; false when none was set since the reset.
PLAT_API bool PlatGetGammaRamp(DDGAMMARAMP* out, int device = 0);

struct PlatWindowInfo {
  HWND handle = nullptr;
  std::string className;
  std::string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT windowRect{};        // screen coordinates, frame included
  RECT clientRectScreen{};  // client area in screen coordinates (empty when minimised)
  RECT restoredRect{};      // the placement a minimised window gets back
  bool visible = false;
  bool minimised = false;
  bool destroyed = false;
  HWND parent = nullptr;
  HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  WNDPROC windowProc = nullptr;  // the class's
};
// Every window made since the reset, destroyed ones included, in creation order.
PLAT_API std::vector<PlatWindowInfo> PlatWindows();
PLAT_API bool PlatGetWindowInfo(HWND window, PlatWindowInfo* out);

struct PlatWindowClassInfo {
  std::string name;
  UINT style = 0;
  WNDPROC windowProc = nullptr;
  int classExtra = 0;
  int windowExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON smallIcon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool hasMenuName = false;
  std::string menuName;
  int registrations = 0;  // successful registrations of this name
};
PLAT_API std::vector<PlatWindowClassInfo> PlatWindowClasses();
// The stock handles LoadIconA / LoadCursorA answer for IDI_APPLICATION / IDC_ARROW.
PLAT_API HICON PlatApplicationIcon();
PLAT_API HCURSOR PlatArrowCursor();

// Successful calls since the last reset of the counters, 64 bits wide so
// that a host drawing for days does not run them over.
struct PlatCounters {
  uint64_t directDrawCreate = 0;
  uint64_t setCooperativeLevel = 0;
  uint64_t setDisplayMode = 0;
  uint64_t createSurface = 0;
  uint64_t lock = 0;
  uint64_t unlock = 0;
  uint64_t restore = 0;
  uint64_t blt = 0;            // every Blt
  uint64_t bltColorFill = 0;   // ... of them with DDBLT_COLORFILL
  uint64_t bltKeySrc = 0;      // ... with a source colour key
  uint64_t bltStretch = 0;     // ... whose source and target sizes differ
  uint64_t bltFast = 0;        // every BltFast
  uint64_t bltFastKeySrc = 0;  // ... with DDBLTFAST_SRCCOLORKEY
  uint64_t flip = 0;
  uint64_t setGammaRamp = 0;
  uint64_t beeps = 0;          // MessageBeep
  UINT lastBeepType = 0;
};
PLAT_API PlatCounters PlatGetCounters();
PLAT_API void PlatResetCounters();

// Objects alive now (created and not yet destroyed by their last Release).
struct PlatLiveObjects {
  int directDraws = 0;
  int surfaces = 0;  // back buffers of a chain included
  int clippers = 0;
  int gammaControls = 0;
  int d3dDevices = 0;
  int viewports = 0;
  int Total() const { return directDraws + surfaces + clippers + gammaControls + d3dDevices + viewports; }
};
PLAT_API PlatLiveObjects PlatGetLiveObjects();
// One line per live object ("surface 640x480 primary refs=1", ...), for
// messages of failed leak checks.
PLAT_API std::string PlatDescribeLiveObjects();

// The live surfaces, in creation order.
struct PlatSurfaceInfo {
  IDirectDrawSurface* surface = nullptr;
  int device = 0;
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  DWORD caps = 0;  // DDSCAPS_* as GetCaps reports them
  bool primary = false;
  bool backBuffer = false;  // a back buffer of a flip chain
  int backBufferCount = 0;  // of a chain's front
  bool videoMemory = false;
  bool locked = false;
  bool lost = false;
  bool hasSourceKey = false;
  DDCOLORKEY sourceKey{};
  bool hasClipper = false;
  HWND clipperWindow = nullptr;
  ULONG refs = 0;
};
PLAT_API std::vector<PlatSurfaceInfo> PlatLiveSurfaces();

// The live DirectDraw objects, in creation order.
struct PlatDirectDrawInfo {
  IDirectDraw* directDraw = nullptr;
  int device = 0;
  bool cooperativeLevelSet = false;
  DWORD cooperativeFlags = 0;
  HWND window = nullptr;
  bool exclusive = false;
  ULONG refs = 0;
};
PLAT_API std::vector<PlatDirectDrawInfo> PlatLiveDirectDraws();

// Calls on destroyed objects since the reset: their number and, per call,
// "<Interface>::<Method>".
PLAT_API int PlatUseAfterReleaseCount();
PLAT_API std::vector<std::string> PlatUseAfterReleaseCalls();
// Destroyed objects whose shells are still kept, so that calls on them are
// reported above: the most recent 1024 at least. When an object is made and
// 2048 or more are kept, the older ones are freed (a call on one of those is
// a use after free).
PLAT_API int PlatReleasedShellCount();

// ---------------------------------------------------------------------------
// Direct3D.

// The states the rasteriser reads, as in force for one DrawPrimitive (the
// device's initial values shown).
struct PlatD3DStates {
  DWORD cullMode = D3DCULL_CCW;
  DWORD zEnable = 0;
  DWORD alphaBlendEnable = 0;
  DWORD srcBlend = D3DBLEND_ONE;
  DWORD destBlend = D3DBLEND_ZERO;
  DWORD alphaTestEnable = 0;
  DWORD alphaRef = 0;
  DWORD alphaFunc = D3DCMP_ALWAYS;
  DWORD colorKeyEnable = 0;
  DWORD colorOp = D3DTOP_MODULATE;  // stage 0 from here on
  DWORD colorArg1 = D3DTA_TEXTURE;
  DWORD colorArg2 = D3DTA_CURRENT;
  DWORD alphaOp = D3DTOP_SELECTARG1;
  DWORD alphaArg1 = D3DTA_TEXTURE;
  DWORD alphaArg2 = D3DTA_CURRENT;
  DWORD magFilter = D3DTFG_POINT;
  DWORD minFilter = D3DTFN_POINT;
  DWORD address = D3DTADDRESS_CLAMP;
};

// One DrawPrimitive call made while recording was on, in call order since
// the reset or the last clear.
struct PlatDrawCall {
  IDirect3DDevice3* device = nullptr;
  DWORD primitive = 0;
  DWORD vertexFormat = 0;
  DWORD vertexCount = 0;
  DWORD flags = 0;
  std::vector<D3DTLVERTEX144> vertices;  // when format and count were accepted
  IDirectDrawSurface* texture = nullptr;  // the surface of stage 0's texture, or null
  PlatD3DStates states;
  HRESULT result = 0;
};
PLAT_API std::vector<PlatDrawCall> PlatDrawCalls();
PLAT_API void PlatClearDrawCalls();
// Recording on or off. Off until a test turns it on, and again after each
// PlatReset: every call keeps a copy of its vertices and states, so a host,
// which never asks, must not pay for it frame after frame.
PLAT_API void PlatRecordDrawCalls(bool on);

// Time spent while timing is on (off by default, so nothing is measured
// unless asked; cleared by PlatReset, started over by PlatTimeCalls(true)):
// inside DrawPrimitive, and with texture surfaces in the caller's hands
// (from Lock to Unlock, and inside Blts into them).
struct PlatTimings {
  double drawSeconds = 0;
  uint64_t draws = 0;
  double textureSeconds = 0;
  uint64_t textureLocks = 0;
};
PLAT_API void PlatTimeCalls(bool on);
PLAT_API PlatTimings PlatGetTimings();

// What was asked of Direct3D outside the modelled set (see "plat/d3d.h"),
// one line each in call order, e.g. "SetRenderState(D3DRENDERSTATE_SRCBLEND,
// 9)", "DrawPrimitive(primitive 4)". Cleared by PlatReset.
PLAT_API std::vector<std::string> PlatUnsupported();
PLAT_API void PlatClearUnsupported();

// The live Direct3D devices, in creation order.
struct PlatD3DDeviceInfo {
  IDirect3DDevice3* device = nullptr;
  GUID guid{};
  IDirectDrawSurface* renderTarget = nullptr;
  IDirect3DViewport3* currentViewport = nullptr;
  int viewports = 0;  // added
  bool inScene = false;
  uint64_t scenes = 0;  // completed BeginScene / EndScene pairs
  PlatD3DStates states;
  IDirectDrawSurface* texture = nullptr;
  uint64_t transformsSet = 0;   // SetTransform calls
  uint64_t lightStatesSet = 0;  // SetLightState calls
  ULONG refs = 0;
};
PLAT_API std::vector<PlatD3DDeviceInfo> PlatLiveD3DDevices();
