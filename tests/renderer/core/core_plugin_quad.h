#pragma once
// The renderer's shared code draws its quads (frame tint, coloured overlay
// rectangles) through the plug-in's DllMorvaneGlowDrawQuad, which always
// works on the plug-in's own render target. The core tests link the shared
// code without a plug-in, so they supply that device function themselves:
// the processor quad on the target set here (nothing while none is set).
class CVideoMem;

extern CVideoMem* g_PluginTarget;

// Makes `target` the plug-in's render target for the scope's lifetime.
struct PluginTargetScope {
  explicit PluginTargetScope(CVideoMem* target) { g_PluginTarget = target; }
  ~PluginTargetScope() { g_PluginTarget = nullptr; }
  PluginTargetScope(const PluginTargetScope&) = delete;
  PluginTargetScope& operator=(const PluginTargetScope&) = delete;
};
