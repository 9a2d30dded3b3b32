// Lit scene demo: loads libmorva3.so, libmorva4.so, then libmorva1.so, at
// 800 x 600 and plays the frame scene of the shared scene player (tiles,
// lights, blockers, entities in mixed modes with shadows, the shroud revealed
// in the middle) for a few frames, then writes what the window shows as
// renderer_scene.png (morva3), renderer_scene_morva4.png and
// renderer_scene_morva1.png (lit by vertex colours, so not the same pixels).
#include <cstdio>
#include <filesystem>

#include "MorvaneScene.h"
#include "host.h"
#include "morvane_library.h"
#include "plat/png.h"
#include "plat/testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 800, kH = 600, kFrames = 8;

struct Plugin {
  const char* name;
  const char* configFile;
  Configuration config;  // windowed 800 x 600, the plug-in's other defaults
  const char* png;
};

bool Draw(const HostContext& ctx, const Plugin& plugin) {
  return WithPlugin(ctx, plugin.name, std::string(plugin.name) + "_scene", [&](const MorvaneLibrary& lib) {
    const scene::Player player{lib.Renderer(), lib.Target(), lib.StartFrame, lib.EndFrame};
    scene::Scene sc = scene::Parse(scene::FrameSceneText(kW, kH, 200, 16, 1));
    int presented = sc.error.empty() ? 0 : -1;
    for (int i = 0; i < kFrames && presented == 0; ++i) presented = scene::PlayFrame(sc, player, i);
    PlatImage shown;
    if (presented != 0) {
      std::printf("the lit scene failed (%d) %s\n", presented, sc.error.c_str());
      return false;
    }
    if (!WriteShown(ctx, lib, plugin.png, &shown)) return false;
    std::printf("%s: %d frames of the lit scene, %d x %d; wrote %s\n", lib.GetIdentification(), kFrames, shown.width,
                shown.height, (ctx.out / plugin.png).c_str());
    return shown.width == kW && shown.height == kH;
  }, plugin.configFile, &plugin.config);
}

bool Run(const HostContext& ctx) {
  const Plugin plugins[] = {
      {"morva3", "morvane-directx.cfg",
       Configuration{.Main = 2, .Dev = 0, .SubDevice = -1, .ResX = kW, .ResY = kH,
                     .Fullscreen = 0, .Gamma = 1.0f, .Dark = 0, .Sampling = 4, .Tracing = 1,
                     .DoubleBufferTextures = 0, .ForceSystemUpload = 0, .UseAlphaBit = 0}, "renderer_scene.png"},
      {"morva4", "morvane-software.cfg",
       Configuration{.Main = 3, .Dev = -1, .SubDevice = -1, .ResX = kW, .ResY = kH,
                     .Fullscreen = 0, .Gamma = 1.0f, .Dark = 0, .Sampling = 4, .Tracing = 1,
                     .DoubleBufferTextures = 0, .ForceSystemUpload = 0, .UseAlphaBit = 0},
       "renderer_scene_morva4.png"},
      {"morva1", "morvane-d3d6.cfg",
       Configuration{.Main = 0, .Dev = -1, .SubDevice = -1, .ResX = kW, .ResY = kH,
                     .Fullscreen = 0, .Gamma = 1.0f, .Dark = 1, .Sampling = 1, .Tracing = 0,
                     .DoubleBufferTextures = 0, .ForceSystemUpload = 1, .UseAlphaBit = 0},
       "renderer_scene_morva1.png"},
  };
  bool ok = true;
  for (const Plugin& p : plugins) ok = Draw(ctx, p) && ok;
  return ok;
}

HostStepRegistrar reg(41, "lit scene", &Run);

}  // namespace
