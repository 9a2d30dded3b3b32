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

// video_data: texture cache and renderer object over the surfaces in force,
// and their deletion together with the render target and the surfaces.
void MorvaneInitVideoData();
void MorvaneShutdownVideoData();

// shutdown: everything Init made, released (the window only minimised), and
// the settings in force reset, so that a later Init starts afresh.
void MorvaneReleaseAll();
