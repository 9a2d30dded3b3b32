// The 8-pixel body for AVX2 (see raster_8px_32bit.h).
#include "raster_8px_32bit.h"

namespace plat::raster {

SpanFn PickWide(TargetFormat f, Sampler s, bool blend, Colour c) { return PickBody8(f, s, blend, c); }

}  // namespace plat::raster
