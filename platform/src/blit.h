#pragma once
// Pixel moves of Blt and BltFast between two memories of one depth. The
// surface calls have checked the rectangles: `d` and `s` lie where the
// caller allows, `cut` lies inside both `d` and the destination.
#include "internal.h"

namespace plat {

// Copies the source rectangle `s` of `src` into the target rectangle `d` of
// `dst`, drawing only the part `cut` of it; nearest-pixel stretching when
// the sizes differ. Source pixels within `key` (when given) are skipped. A
// copy within one memory moves the rectangle as a whole, overlap or not.
void BlitCopy(Pixels& dst, const RECT& d, const RECT& cut, const Pixels& src, const RECT& s, const DDCOLORKEY* key);

// Sets every pixel of `r` to the low bytes of `value`.
void BlitFill(Pixels& dst, const RECT& r, uint32_t value);

}  // namespace plat
