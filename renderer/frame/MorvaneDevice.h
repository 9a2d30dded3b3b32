#pragma once
// The device functions: what each plug-in supplies exactly once, its own or
// the reference one of device/ (see CMakeLists.txt). The shared code calls
// them and never defines them. Besides these, every plug-in defines the
// exports DllMorvaneInit, DllMorvaneInternalApplyConfiguration,
// DllMorvaneShutdown, DllMorvaneStartFrame, DllMorvaneEndFrame and
// DllMorvaneGetInfo (Morvane.h), and the configuration items of
// MorvaneConfig.h (kMorvaneConfigurationFile, MorvaneDefaultConfiguration,
// LoadConfiguration).
#include "Morvane.h"

// identity: the text DllMorvaneGetIdentification answers.
extern const char kMorvaneIdentification[];

// switch_device: lists the DirectDraw devices (names and GUIDs, from empty
// lists); 1 when the enumeration worked.
int MorvaneEnumerateDevices();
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

// video_data: texture cache and renderer object over the surfaces in force,
// and their deletion together with the render target and the surfaces.
void MorvaneInitVideoData();
void MorvaneShutdownVideoData();

// device_probe, layer_device: the device part of the layers (DevicePart.h).
// tile_draw, entity_draw, overlay_draw: the drawing members of CTileUnit,
// CEntityGroup and COverlay marked as theirs in TileUnit.h, EntityGroup.h
// and Overlay.h.

// shutdown: everything Init made, released (the window only minimised), and
// the settings in force reset, so that a later Init starts afresh.
void MorvaneReleaseAll();
