/*
 * Ends a frame: closes the Direct3D scene, logs why EndScene failed, lets the texture cache end
 * its frame, then presents the primary and back surfaces at the resolution in force.
 */
#include "D3D6State.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"

namespace {

void LogEndSceneFailure(HRESULT hr) {
  if (hr == D3DERR_SCENE_NOT_IN_SCENE)
    LogMessage("Warning : EndScene fails (Scene not in scene)");
  else if (hr == D3DERR_SCENE_END_FAILED)
    LogMessage("Warning : EndScene fails (Scene end failed)");
  else
    LogMessage("Warning : EndScene fails (unknown error)");
}

}  // namespace

int32_t DllMorvaneEndFrame(void) {
  // After an apply that failed half way there is nothing to show.
  if (!g_Frame.cache || !g_D3D6.device || !g_Frame.primary) return DDERR_NOTINITIALIZED;
  const HRESULT hr = g_D3D6.device->EndScene();
  // A failed EndScene is only logged; the cache and presentation still run.
  if (hr != DD_OK) LogEndSceneFailure(hr);
  g_Frame.cache->EndFrame();
  const DisplaySurfaces surfaces{g_Frame.primary, g_Frame.back};
  return PresentFrame(surfaces, g_Frame.window, g_Frame.current.ResX, g_Frame.current.ResY, g_Frame.flipChain != 0);
}
