// Loading, starting and stopping a renderer plug-in for the demo steps.
#include <cstdio>
#include <fstream>

#include "Morvane.h"
#include "host.h"
#include "morvane_library.h"
#include "plat/png.h"
#include "plat/testing.h"

namespace fs = std::filesystem;

bool WithPlugin(const HostContext& ctx, const char* name, const std::string& folder,
                const std::function<bool(const MorvaneLibrary&)>& draw, const char* configFile,
                const Configuration* config) {
  const fs::path library = FindLibrary(ctx, name);
  if (library.empty()) {
    std::printf("cannot find lib%s.so\n", name);
    return false;
  }
  // lib lives to the end of the function, so its destructor unloads the plug-in only after
  // Shutdown and after the old folder is restored.
  const MorvaneLibrary lib(library.string());
  if (!lib.Loaded()) {
    std::printf("cannot load lib%s.so: %s\n", name, lib.Error().c_str());
    return false;
  }
  // The plug-in writes its log (and reads its configuration) in the working folder.
  const fs::path work = ctx.out / "render" / folder;
  fs::create_directories(work);
  const fs::path home = fs::current_path();
  // This changes the current folder for the whole process; the early returns above come before it,
  // and the path below restores it.
  fs::current_path(work);
  // The record is written as the raw bytes of Configuration, and only when both a name and a
  // record are given.
  if (configFile && config)
    std::ofstream(configFile, std::ios::binary).write(reinterpret_cast<const char*>(config), sizeof *config);
  bool ok = false;
  // Init must return exactly 1; Shutdown is called only after that, and the result of draw becomes
  // the result.
  if (lib.Init(GetModuleHandleA(nullptr), &DefWindowProcA, 1) == 1) {
    ok = draw(lib);
    lib.Shutdown();
  } else {
    std::printf("DllMorvaneInit failed (see %s)\n", (work / "debug.lst").c_str());
  }
  fs::current_path(home);
  return ok;
}

bool WriteShown(const HostContext& ctx, const MorvaneLibrary& lib, const char* png, PlatImage* shown) {
  const fs::path file = ctx.out / png;
  std::string error;
  // shown is filled here and stays with the caller even if writing the PNG fails.
  if (!PlatGetWindowImage(lib.Window(), shown)) {
    std::printf("cannot read the window\n");
    return false;
  }
  if (!PlatWritePng(file.string(), *shown, &error)) {
    std::printf("cannot write %s: %s\n", file.c_str(), error.c_str());
    return false;
  }
  return true;
}
