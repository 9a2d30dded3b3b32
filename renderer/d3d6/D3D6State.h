#pragma once
// Process-wide state of the Direct3D plug-in beside the frame's (g_Frame:
// settings in force, window, lists, DirectDraw object, surfaces, video
// data), and its device steps. Everything runs on the host's thread.
#include <cstdint>

#include "D3D6DeviceList.h"
#include "D3D6DisplayDevices.h"
#include "D3D6Surfaces.h"
#include "DrawContext.h"
#include "Morvane.h"
#include "plat/d3d.h"

struct DevicePart;

struct D3D6State {
  DDDeviceList ddDevices;
  D3DDeviceList d3dDevices;
  IDirect3D3* d3d;
  IDirect3DDevice3* device;
  IDirect3DViewport3* viewport;
  int32_t canFog;  // of the Direct3D device the last enumeration picked
  // Copies taken when a mode switch succeeds.
  int32_t doubleBufferTextures;
  int32_t forceSystemUpload;
  int32_t useAlphaBit;
  // What the render states and the drawing use: the alpha bit only where the
  // texture format has one (0 otherwise, so that colour keying stays).
  int32_t alphaBitInForce;
  RECT clientRect;  // of the window, when the viewport was set up
};

extern D3D6State g_D3D6;

// The record in force before the first apply: every setting differs from a
// real one, so that the first apply switches everything; Main is 0.
Configuration D3D6UnsetConfiguration();

// Lists the DirectDraw devices with 3-D hardware into g_D3D6 and the
// host's device names, picking *dev. 0 when the enumeration fails.
int ListDDDevices(int* dev);
// Creates the DirectDraw and Direct3D objects of device *dev (after letting
// the previous ones go), lists its display modes and its Direct3D devices,
// picking *sub. 1/0.
int MorvaneSwitchDevice(int* dev, int* sub);
// Releases the Direct3D and DirectDraw objects.
void ReleaseDirectDraw();

// Window, cooperative level, display mode and surfaces for a listed mode.
// The kind of surfaces made is g_Frame.flipChain (a windowed set-up may end
// in full screen when the user agrees). 1/0.
int SwitchMode(int width, int height, int fullscreen);
// Releases the surfaces made by the last SwitchMode.
void ReleaseSurfaces();

// Creates Direct3D device `sub` on the back buffer with its viewport and
// render states. 1/0; a refused device leaves the surfaces as they are.
int MorvaneSwitchSubdevice(int sub);
void ReleaseViewport();

// layer_device of this plug-in: the part the layers copy, made from the
// drawing context.
DevicePart* MakeDrawPart(const DrawContext& context);
