#pragma once
// The DirectDraw results this plug-in names in its log.
#include "plat/ddraw.h"

// Logs the name of `result` on a line of its own, or "Unknown error code".
void LogDDError(HRESULT result);
// The text LogDDError logs for `result`.
const char* SoftwareErrorName(HRESULT result);
