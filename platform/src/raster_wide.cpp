// The 8-pixel body for AVX2 (see raster_wide.h).
#include "raster_wide.h"

namespace plat::raster {

SpanFn PickWide(TargetFormat f, Sampler s, bool blend, Colour c) { return PickBody8(f, s, blend, c); }

}  // namespace plat::raster
