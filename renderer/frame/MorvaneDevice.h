#pragma once
// The device functions: what each plug-in supplies exactly once, its own or
// the reference one of device/ (see CMakeLists.txt). The shared code calls
// them and never defines them. How a plug-in switches devices and modes and
// presents is its own (the DirectDraw plug-ins share the units of
// DirectDrawDevice.h). Besides these, every plug-in defines the
// exports DllMorvaneInit, DllMorvaneInternalApplyConfiguration,
// DllMorvaneShutdown, DllMorvaneStartFrame, DllMorvaneEndFrame and
// DllMorvaneGetInfo (Morvane.h), and the configuration items of
// MorvaneConfig.h (kMorvaneConfigurationFile, MorvaneDefaultConfiguration,
// LoadConfiguration).
#include "Morvane.h"

// identity: the text DllMorvaneGetIdentification answers.
extern const char kMorvaneIdentification[];

// info_extra: what DllMorvaneGetInfo answers for a selector beyond those of
// Morvane.h (0 where the plug-in has nothing more).
intptr_t MorvaneExtraInfo(int32_t selector);

// video_data: texture cache and renderer object over the surfaces in force,
// and their deletion together with the render target and the surfaces.
void MorvaneInitVideoData();
void MorvaneShutdownVideoData();

// layer_device: the device part of the layers (DevicePart.h). tile_draw, entity_draw, overlay_draw: the drawing members of CTileUnit,
// CEntityGroup and COverlay marked as theirs in TileUnit.h, EntityGroup.h
// and Overlay.h.

// shutdown: everything Init made, released (the window only minimised), and
// the settings in force reset, so that a later Init starts afresh.
void MorvaneReleaseAll();
