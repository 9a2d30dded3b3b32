/*
 * Answers the host's info selectors from the frame state: objects and records come back as their
 * addresses cast to intptr_t, flags come back as plain values, and any other selector goes to
 * MorvaneExtraInfo, so an object not yet made reads as 0.
 */
#include "MorvaneDevice.h"
#include "MorvaneState.h"

intptr_t DllMorvaneGetInfo(int32_t selector) {
  switch (selector) {
    case kMorvaneInfoRenderer: return reinterpret_cast<intptr_t>(g_Frame.renderer);
    case kMorvaneInfoTextureCache: return reinterpret_cast<intptr_t>(g_Frame.cache);
    case kMorvaneInfoRendererKind: return g_RendererKind;
    case kMorvaneInfoRenderTarget: return reinterpret_cast<intptr_t>(g_Frame.target);
    case kMorvaneInfoRGB565: return g_Frame.rgb565;
    case kMorvaneInfoConfiguration: return reinterpret_cast<intptr_t>(&g_Frame.current);
    case kMorvaneInfoDeviceModeLists: return reinterpret_cast<intptr_t>(&g_Frame.lists);
    case kMorvaneInfoWindow: return reinterpret_cast<intptr_t>(g_Frame.window);
    default: return MorvaneExtraInfo(selector);
  }
}
