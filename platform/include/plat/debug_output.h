#pragma once
// Debugger output. Goes to stderr unless a test installs a sink.
#include "plat/api.h"

PLAT_API void OutputDebugStringA(const char* text);

// Test side: route debugger output to `sink` (nullptr restores stderr).
using PlatDebugSink = void (*)(const char* text, void* context);
PLAT_API void PlatSetDebugOutputSink(PlatDebugSink sink, void* context);
