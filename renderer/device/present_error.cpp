// A failed presentation is logged on one line with the result's name.
#include "DirectDrawDevice.h"
#include "MorvaneDisplay.h"
#include "MorvaneLog.h"

void LogPresentFailure(const char* call, HRESULT result) {
  char name[kDDErrorNameSize];
  LogMessage("%s fails : %s", call, DDErrorName(result, name));
}
