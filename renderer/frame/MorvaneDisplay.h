#pragma once
// The plug-in's DirectDraw display: devices, display modes, the window, the
// gamma ramp and the names of DirectDraw result codes.
#include <cstddef>
#include <cstdint>

#include "plat/ddraw.h"
#include "plat/window.h"

// DirectDrawEnumerateA callback: appends the device's driver name and GUID.
BOOL EnumDDDeviceCallback(GUID* guid, const char* description, const char* driverName, void* context);
// EnumDisplayModes callback: appends 16-bit RGB modes of at least 640 x 400
// to the std::vector<DisplayModeRecord> `context`.
HRESULT EnumModeCallback(DDSURFACEDESC2* mode, void* context);
// Width ascending, then height ascending (qsort convention).
int CompareModes(const void* a, const void* b);
// Index of (width, height) in the mode list in force, -1 when not listed.
int FindMode(int width, int height);

// Creates (or, for the same kind of window, places and sizes) the window; a
// windowed window gets a client area of exactly width x height. 1/0.
int MorvaneCreateWindow(int width, int height, int fullscreen, WNDPROC windowProc, HINSTANCE instance);

// True inside -1.5 .. 3.5 (both open), where the ramp's curve is defined:
// at or below -1.5 the logarithm has no argument (an all-black ramp), at or
// above 3.5 the exponent is no longer positive (an all-white one).
bool GammaInRange(float gamma);
// Sets the primary surface's gamma ramp for `gamma`; 1 when it was set. A
// gamma outside GammaInRange (or not a number) is refused with one log line
// and the ramp stays as it was.
int ApplyGamma(float gamma);
// The ramp ApplyGamma sets: the same curve for red, green and blue. Entries
// that the curve would put outside 0 .. 65535 (gamma at or below -1.5, at
// or above 3.5, not a number) are clamped to that range.
void BuildGammaRamp(float gamma, DDGAMMARAMP* ramp);
// The gamma step of an apply. A requested value that differs from the Gamma
// in force is applied and becomes the one in force when its ramp was set.
// `newPrimary`: the device or mode was switched, so the primary surface is
// new and has the device's own ramp; the Gamma in force (or the request, when
// it changed and is in range) is set on it again. A ramp that could not be set
// there leaves the "none applied" Gamma in force, so the next apply tries again.
void MorvaneApplyGammaSetting(float requested, bool newPrimary);

// Writes the name of a DirectDraw result code into `buffer` (which must hold
// kDDErrorNameSize bytes) and returns it.
inline constexpr size_t kDDErrorNameSize = 35;
char* DDErrorName(HRESULT code, char* buffer);
