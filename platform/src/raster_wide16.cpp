// The 16-pixel body for AVX2 (see raster_wide16.h).
#include "raster_wide16.h"

namespace plat::raster {

SpanFn PickWide16(TargetFormat f, Sampler s, bool blend, Colour c) { return PickBody16(f, s, blend, c); }

}  // namespace plat::raster
