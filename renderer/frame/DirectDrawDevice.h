#pragma once
// The device units of the DirectDraw plug-ins (morva3, morva4): device list,
// device and mode switches, and the details in which their presentation
// differs. The Direct3D plug-in has units of its own for all of this.
#include "Morvane.h"
#include "plat/ddraw.h"

// switch_device: lists the DirectDraw devices (names and GUIDs, from empty
// lists); 1 when the enumeration worked.
int MorvaneEnumerateDevices();
// Lists the DirectDraw devices and logs them; an index of `record` outside
// the list becomes -1, and -1 the first device without a GUID (the primary
// display driver), staying -1 when every device has one. 0 after
// "DirectDrawEnumerate fails".
int MorvaneListDevices(Configuration* record);
// Creates the DirectDraw object of device `dev` and lists its display modes,
// sorted; 1/0. On failure the device and modes in force stay as they were.
int MorvaneSwitchDevice(int dev);

// switch_mode: window, cooperative level, display mode, surfaces, render
// target and pixel format for a listed mode; 1/0.
int SwitchMode(int width, int height, int fullscreen);
// colour_key: the colour key of the pixel format just set (g_Frame.colourKey).
void MorvaneSetColourKey();

// present_source: the source rectangle of the full-screen BltFast without a
// flip chain, given the client rectangle in screen coordinates (null: the
// whole back buffer).
const RECT* FullScreenPresentSource(const RECT* clientOnScreen);

// present_error: logs a failed presentation call `call` (its text as the log
// shows it) with result `result`.
void LogPresentFailure(const char* call, HRESULT result);
