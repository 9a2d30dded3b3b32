#pragma once
// The graphics interface's bit-block transfer between device contexts, as a
// surface hands them out (IDirectDrawSurface::GetDC).
#include "plat/win_types.h"

enum : DWORD { SRCCOPY = 0x00CC0020 };

// Copies a width x height rectangle from (sx, sy) of `source` to (x, y) of
// `target`, converting between the two surfaces' RGB formats (any of 16, 24
// and 32 bits). Only SRCCOPY is supported. The rectangle is cut to both
// surfaces. FALSE for an unknown or released device context.
PLAT_API BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy,
                     DWORD rop);
