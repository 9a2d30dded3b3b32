// The texture cache's counters of the current frame; none without a cache.
#include "MorvaneDevice.h"
#include "MorvaneState.h"
#include "TextureCacheD3D6.h"

intptr_t MorvaneExtraInfo(int32_t selector) {
  if (!g_Frame.cache) return 0;
  switch (selector) {
    case 8: return g_TextureRequests;
    case 9: return g_TextureUploads;
    case 10: return g_TextureForcedRequests;
    default: return 0;
  }
}
