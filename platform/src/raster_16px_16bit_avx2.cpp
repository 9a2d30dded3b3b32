// The 16-pixel body for AVX2 (see raster_16px_16bit.h): whole-register
// accesses.
#include "raster_16px_16bit.h"

namespace plat::raster {

SpanFn PickWide16(TargetFormat f, Sampler s, bool blend, Colour c) { return PickBody16<WholeStores>(f, s, blend, c); }

}  // namespace plat::raster
