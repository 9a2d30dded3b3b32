#include "D3D6State.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"

void DllMorvaneStartFrame(int32_t time) {
  g_FrameTime = time;
  // After an apply that failed half way there is nothing to begin.
  if (!g_Frame.cache || !g_D3D6.device || !g_Frame.primary) return;
  g_Frame.cache->NewFrame();
  if (g_D3D6.device->BeginScene() != DD_OK) LogMessage("D3D::BeginScene fails");
}
