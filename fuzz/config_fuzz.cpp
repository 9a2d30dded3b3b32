// Arbitrary bytes as the renderer plug-in's configuration file: read by
// LoadConfiguration inside DllMorvaneInit, whose start-up applies what it
// read (device, display mode, window, gamma ramp, lighting settings). A
// plug-in that starts draws one frame and shuts down, which writes the record
// back unless Init was told not to. Everything must be released at the end.
#include <cstdint>
#include <cstdio>

#include "Morvane.h"
#include "MorvaneConfig.h"
#include "plat/testing.h"
#include "scratch_folder.h"

namespace {

void DrawOneFrame() {
  DllMorvaneStartFrame(1);
  auto* renderer = reinterpret_cast<CWorldRenderer*>(DllMorvaneGetInfo(kMorvaneInfoRenderer));
  auto* target = reinterpret_cast<CVideoMem*>(DllMorvaneGetInfo(kMorvaneInfoRenderTarget));
  if (renderer && target) {
    renderer->BeginFrame(0, 0);
    renderer->PrepareFrame();
    renderer->RenderFrame(target);
    renderer->FinishFrame(target);
  }
  DllMorvaneEndFrame();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The configuration file and "debug.lst" live in the working folder, this
  // folder for the input's run alone.
  static const ScratchFolder folder("morvane_fuzz");
  const EnteredFolder here(folder.Path());
  std::FILE* f = std::fopen(kMorvaneConfigurationFile, "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;

  PlatReset();
  // Odd sizes (never a valid file) also try the windowed start that keeps
  // the file as it is.
  if (DllMorvaneInit(GetModuleHandleA(nullptr), &DefWindowProcA, static_cast<int32_t>(size & 1)) == 1) {
    DrawOneFrame();
  }
  DllMorvaneShutdown();
  if (PlatGetLiveObjects().Total() != 0 || PlatUseAfterReleaseCount() != 0) std::abort();
  return 0;
}
