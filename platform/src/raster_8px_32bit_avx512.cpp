// The 8-pixel body for AVX-512BW/VL (see raster_8px_32bit.h).
#include "raster_8px_32bit.h"

namespace plat::raster {

SpanFn PickWideAvx512(TargetFormat f, Sampler s, bool blend, Colour c) { return PickBody8(f, s, blend, c); }

}  // namespace plat::raster
