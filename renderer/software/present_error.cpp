// A failed presentation: the call on a line of its own, and in a window the
// result's name on the next line.
#include "LogDDError.h"
#include "DirectDrawDevice.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"

void LogPresentFailure(const char* call, HRESULT result) {
  LogMessage("%s fails", call);
  if (!g_Frame.current.Fullscreen) LogDDError(result);
}
