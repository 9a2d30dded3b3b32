// The 16-pixel body for AVX-512BW/VL (see raster_16px_16bit.h): masked loads
// and stores for row ends and skipped pixels.
#include "raster_16px_16bit.h"

namespace plat::raster {
namespace {

// Only the drawn lanes are read and written: a row end needs no room past
// it. (The store policy, see WholeStores.)
struct MaskedStores {
  static constexpr bool kSkipsLanes = true;

  template <class P, bool Blending>
  W16_INLINE static void Write(const PlatD3DStates& st, Rgba& src, V kill, uint8_t* out) {
    const __mmask16 keep = static_cast<__mmask16>(~_mm256_movepi16_mask(kill));
    if (keep == 0xFFFF) {  // a whole block: plain accesses are the faster ones
      if constexpr (Blending) src = Rules::Blend(st, src, P::Channels(_mm256_loadu_si256(reinterpret_cast<const V*>(out))));
      _mm256_storeu_si256(reinterpret_cast<V*>(out), P::Raw(src));
      return;
    }
    if constexpr (Blending) src = Rules::Blend(st, src, P::Channels(_mm256_maskz_loadu_epi16(keep, out)));
    _mm256_mask_storeu_epi16(out, keep, P::Raw(src));
  }
};

}  // namespace

SpanFn PickWide16Avx512(TargetFormat f, Sampler s, bool blend, Colour c) { return PickBody16<MaskedStores>(f, s, blend, c); }

}  // namespace plat::raster
