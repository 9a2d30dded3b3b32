/*
 * Turns DirectDraw results into names through a linear search of a fixed table, and logs the name
 * with "Unknown error code" as the fallback.
 */
#include "LogDDError.h"

#include "MorvaneLog.h"

namespace {

struct ErrorName {
  HRESULT code;
  const char* name;
};

// The trailing blanks of some names are part of the logged text.
constexpr ErrorName kNames[] = {
    {DDERR_UNSUPPORTED, "DDERR_UNSUPPORTED  "},
    {DDERR_GENERIC, "DDERR_GENERIC"},
    {DDERR_INVALIDPARAMS, "DDERR_INVALIDPARAMS"},
    {DDERR_INVALIDCLIPLIST, "DDERR_INVALIDCLIPLIST"},
    {DDERR_INVALIDOBJECT, "DDERR_INVALIDOBJECT"},
    {DDERR_INVALIDRECT, "DDERR_INVALIDRECT"},
    {DDERR_NOALPHAHW, "DDERR_NOALPHAHW"},
    {DDERR_NOCLIPLIST, "DDERR_NOCLIPLIST"},
    {DDERR_NOMIRRORHW, "DDERR_NOMIRRORHW  "},
    {DDERR_NORASTEROPHW, "DDERR_NORASTEROPHW  "},
    {DDERR_NOROTATIONHW, "DDERR_NOROTATIONHW"},
    {DDERR_NOSTRETCHHW, "DDERR_NOSTRETCHHW  "},
    {DDERR_NOZBUFFERHW, "DDERR_NOZBUFFERHW  "},
    {DDERR_SURFACEBUSY, "DDERR_SURFACEBUSY  "},
    {DDERR_SURFACELOST, "DDERR_SURFACELOST  "},
    {DDERR_WASSTILLDRAWING, "DDERR_WASSTILLDRAWING "},
    {DDERR_NOBLTHW, "DDERR_NOBLTHW"},
    {DDERR_NODDROPSHW, "DDERR_NODDROPSHW  "},
};

}  // namespace

const char* SoftwareErrorName(HRESULT result) {
  // The first entry whose code matches wins, and its name is returned with any trailing blanks.
  for (const ErrorName& e : kNames)
    if (e.code == result) return e.name;
  return "Unknown error code";
}

// The name is passed as the argument to "%s", so its text is never read as a format string.
void LogDDError(HRESULT result) { LogMessage("%s", SoftwareErrorName(result)); }
