// The 16-pixel body for AVX-512BW/VL (see raster_wide16.h): masked loads and
// stores for row ends and skipped pixels.
#define W16_MASKED 1
#include "raster_wide16.h"

namespace plat::raster {

SpanFn PickWide16Avx512(TargetFormat f, Sampler s, bool blend, Colour c) { return PickBody16(f, s, blend, c); }

}  // namespace plat::raster
